// The sound player is found in PATH and gets the file as one argument; with
// no player or no file nothing is started.
#include "platform/sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// The cases run playSound against shell scripts that stand in for real players. The fixture makes
// its own bin directory the only entry in PATH, so a player exists only once makePlayer has
// written it. The script records the arguments it got, and waitForPlayed polls for that record so
// that a case can compare the exact list.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
  // The temporary stream closes at the end of this statement, so the text is written out before
  // the mode changes or a script runs.
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::string(TAVRO_TEST_BIN_DIR) + "/sound_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    mkdir((dir_ + "/bin").c_str(), 0700);
    setenv("PATH", (dir_ + "/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    for (const char* f : {"/bin/aplay", "/bin/paplay", "/played", "/a b.wav"})
      unlink((dir_ + f).c_str());
    rmdir((dir_ + "/bin").c_str());
    rmdir(dir_.c_str());
  }
  // A stand-in player that records its arguments, one per line.
  void makePlayer(const char* name) {
    // The script fills played.tmp and then renames it, so the poll never sees a half-written
    // record. It calls mv by its full path because PATH holds only the test's directory.
    writeFile(dir_ + "/bin/" + name,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir_ +
                  "/played.tmp\"\n/bin/mv \"" + dir_ + "/played.tmp\" \"" + dir_ + "/played\"\n",
              0700);
  }
  std::string waitForPlayed() {
    std::string played = dir_ + "/played";
    struct stat st;
    // Gives up after 20000 sleeps of 1 ms, at least 20 seconds; the missing file then reads as an
    // empty string and the comparison fails.
    for (int i = 0; i < 20000 && stat(played.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return readFile(played);
  }
  std::string dir_;
  std::string oldPath_;
};

TEST_F(SoundTest, NoPlayerOrNoFilePlaysNothing) {
  std::string wav = dir_ + "/a b.wav";
  writeFile(wav, "RIFF", 0600);
  EXPECT_FALSE(platform::playSound(wav));
  makePlayer("aplay");
  EXPECT_FALSE(platform::playSound(dir_ + "/missing.wav"));
  EXPECT_FALSE(platform::playSound(""));
}

TEST_F(SoundTest, FirstPlayerGetsTheFile) {
  std::string wav = dir_ + "/a b.wav";
  writeFile(wav, "RIFF", 0600);
  makePlayer("paplay");
  ASSERT_TRUE(platform::playSound(wav));
  EXPECT_EQ(waitForPlayed(), "--\n" + wav + "\n");
  // Without this the next wait would return the old record at once.
  unlink((dir_ + "/played").c_str());

  makePlayer("aplay");  // preferred when both exist
  std::string windowsName = wav;
  for (char& c : windowsName)
    if (c == '/') c = '\\';
  ASSERT_TRUE(platform::playSound(windowsName));
  EXPECT_EQ(waitForPlayed(), "-q\n--\n" + wav + "\n");
}

}  // namespace
