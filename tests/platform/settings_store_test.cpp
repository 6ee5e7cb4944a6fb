// The settings store against a private XDG_CONFIG_HOME: file rights, round
// trips of awkward values, case-insensitive names and deletion.
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Each case gets a fresh directory from mkdtemp and names it in XDG_CONFIG_HOME, so the settings
// functions work on tavro/settings below it. The cases write through those functions, then check
// what reads back or, through fileText(), the raw bytes on disk. TearDown removes the file first
// and the directories from the inside out, because rmdir takes only empty ones.
class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(TAVRO_TEST_BIN_DIR) + "/settings_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    unlink((dir_ + "/tavro/settings").c_str());
    rmdir((dir_ + "/tavro").c_str());
    rmdir(dir_.c_str());
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string fileText() {
    std::ifstream in(dir_ + "/tavro/settings", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir_;
};

TEST_F(SettingsStoreTest, FileIsPrivateWhateverTheUmask) {
  EXPECT_EQ(platform::settingsFilePath(), dir_ + "/tavro/settings");
  // A umask of 0 strips nothing, so the modes checked below must come from the store itself; a
  // file created with 0666 would show as 0666.
  mode_t old = umask(0);
  ASSERT_TRUE(platform::writeSetting("Login", "user"));
  ASSERT_TRUE(platform::writeSetting("Password", "secret"));  // replaces the file
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/tavro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(platform::settingsFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, ValuesRoundTrip) {
  const struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"Account", "Demo"},
      {"Empty", ""},
      {"WithEquals", "a=b==c"},
      {"MultiLine", "first\nsecond\r\nthird\n"},
      {"Backslashes", "C:\\Tavro\\n\\\\x\\"},
      {"Spaces", "  padded  "},
  };
  // Everything is written before anything is read, so each write must also carry over the entries
  // already stored.
  for (const auto& c : cases) ASSERT_TRUE(platform::writeSetting(c.name, c.value)) << c.name;
  for (const auto& c : cases) {
    // No case uses this text, so a read that leaves the string alone fails even for the empty
    // value.
    std::string value = "unset";
    EXPECT_TRUE(platform::readSetting(c.name, &value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  // One line per value in the file, whatever the values hold.
  std::string text = fileText();
  // MultiLine holds three line feeds; stored raw they would make nine here instead of six.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

TEST_F(SettingsStoreTest, NamesIgnoreCase) {
  ASSERT_TRUE(platform::writeSetting("WindowPos", "10,20"));
  ASSERT_TRUE(platform::writeSetting("windowpos", "30,40"));
  std::string value;
  EXPECT_TRUE(platform::readSetting("WINDOWPOS", &value));
  EXPECT_EQ(value, "30,40");
  // The second write replaces the value in place and keeps the spelling of the first name.
  EXPECT_EQ(fileText(), "WindowPos=30,40\n");
}

TEST_F(SettingsStoreTest, DeleteAndMissing) {
  std::string value = "kept";
  EXPECT_FALSE(platform::readSetting("Nothing", &value));
  EXPECT_EQ(value, "kept");
  ASSERT_TRUE(platform::writeSetting("A", "1"));
  ASSERT_TRUE(platform::writeSetting("B", "2"));
  EXPECT_TRUE(platform::deleteSetting("a"));
  // Already removed through "a" above, so there is nothing left to delete.
  EXPECT_FALSE(platform::deleteSetting("A"));
  EXPECT_FALSE(platform::readSetting("A", &value));
  EXPECT_TRUE(platform::readSetting("B", &value));
  EXPECT_EQ(value, "2");
}

TEST_F(SettingsStoreTest, NamesThatWouldBreakTheFileAreRefused) {
  for (const char* name : {"", "a=b", "two\nlines"}) {
    EXPECT_FALSE(platform::writeSetting(name, "x")) << name;
  }
  ASSERT_TRUE(platform::writeSetting("Fine", "x"));
  EXPECT_EQ(fileText(), "Fine=x\n");
}

}  // namespace
