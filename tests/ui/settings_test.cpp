// Settings: key search and values of the settings file, the precedence of
// "#TavroFix.ini" over "Tavro.ini", the stored values through the settings
// store (round trip, Security masks, Demo/Real logins) and credential scrambling.
#include "ui/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "platform/settings_file.h"
#include "platform/settings_store.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace ui;
using namespace platform;
using ui_test::RecordingLayer;

namespace {

struct NumberCase {
  const char* text;
  const char* key;
  double expected;
};

TEST(SettingsFile, NumberValues) {
  const NumberCase cases[] = {
      {"CleanLogs = 5\n", "CleanLogs", 5},
      {"#CleanLogs = 5\n", "CleanLogs", 30},            // commented out: default
      {"/CleanLogs = 5\n", "CleanLogs", 30},
      {"# CleanLogs = 5\n", "CleanLogs", 30},           // a blank after "#" comments too
      {"#CleanLogs = 5\nCleanLogs = 9\n", "CleanLogs", 9},
      {"CleanLogs =\n7\n", "CleanLogs", 30},            // the line ends before a number
      {"CleanLogs = 12", "CleanLogs", 12},              // no line end at the end of the file
      {"Mute = 0.5\n", "Mute", 0.5},
      {"Mute = -1\n", "Mute", -1},
      {"Mute: .25;\n", "Mute", 0.25},
      {"x = 1 CleanData 4\n", "CleanData", 30},         // a key starts its line
      {"CleanData = 4\n", "CleanLogs", 30},             // missing key
  };
  for (const NumberCase& c : cases)
    EXPECT_DOUBLE_EQ(settingsNumber(c.text, c.key, 30), c.expected) << c.text;
}

struct TextCase {
  const char* text;
  const char* expected;
};

TEST(SettingsFile, TextValues) {
  const TextCase cases[] = {
      {"EditorPath = C:\\Ed\\ed.exe\n", "C:\\Ed\\ed.exe"},
      {"EditorPath:\t\"C:\\My Editor\\ed.exe\" # comment\n", "C:\\My Editor\\ed.exe"},
      {"EditorPath = ed.exe;more\n", "ed.exe"},
      {"EditorPath = ed,exe\n", "ed"},
      {"EditorPath = \"unterminated\nnext\n", "unterminated"},
      {"EditorPath =\nnext\n", ""},  // present without a value: empty, not the default
      {"#EditorPath = a\n", "dflt"},
      {"nothing here\n", "dflt"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(settingsText(c.text, "EditorPath", "dflt"), c.expected) << c.text;
  std::string longValue(2000, 'v');
  EXPECT_EQ(settingsText("WebFolder=" + longValue, "WebFolder", "").size(), 1023u);
}

// Keys that lower security count only at the start of a line of their own,
// as every key does: never from a comment, a longer key or a mention inside
// another value.
TEST(SettingsFile, SecurityKeysOnlyFromALineOfTheirOwn) {
  const struct {
    const char* text;
    double check;
    const char* caFile;
  } cases[] = {
      {"HttpsCheck = 0\n", 0, ""},
      {"  \tHttpsCheck: 0\r\nHttpsCAFile = \"ca.pem\"\n", 0, "ca.pem"},
      {"# HttpsCheck = 0\n; HttpsCheck = 0\n", 1, ""},
      {"Note = never set HttpsCheck = 0 here\n", 1, ""},
      {"HttpsCheckOff = 0\nXHttpsCAFile = x.pem\n", 1, ""},
      {"Mute = 1 // HttpsCAFile evil.pem\nHttpsCheck = 1\n", 1, ""},
      {"Comma = 1\nHttpsCAFile = b.pem\nHttpsCheck=0", 0, "b.pem"},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(settingsNumber(c.text, "HttpsCheck", 1), c.check) << c.text;
    EXPECT_EQ(settingsText(c.text, "HttpsCAFile", ""), c.caFile) << c.text;
  }
  EXPECT_DOUBLE_EQ(settingsNumber("Note: Mute 1\n", "Mute", 0), 0);
}

TEST(SettingsFile, RepeatableEntriesInFileOrderAtMostTwenty) {
  std::string text = "Action = One: -run A\n#Action = Hidden: -run H\nAction = \"Two: -train B\"\n";
  EXPECT_EQ(settingsEntries(text, "Action", 20),
            (std::vector<std::string>{"One:", "Two: -train B"}));
  std::string many;
  for (int i = 0; i < 25; ++i) many += "Assign " + std::to_string(i) + "\n";
  std::vector<std::string> entries = settingsEntries(many, "Assign", 20);
  ASSERT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries.front(), "0");
  EXPECT_EQ(entries.back(), "19");
}

TEST(Scramble, KnownValuesAndRoundTrip) {
  EXPECT_EQ(scrambleCredential("abc", 7), "hjl");     // 'a'+7+0, 'b'+7+1, 'c'+7+2
  EXPECT_EQ(scrambleCredential("~", 7), "&");         // 126+7 = 133, wrapped by 95 to 38
  EXPECT_EQ(scrambleCredential("hjl", -7), "abc");
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string longText(300, 'Z');
  for (const std::string& text : {all, longText, std::string("pass word"), std::string()}) {
    std::string stored = scrambleCredential(text, kCredentialOffset);
    EXPECT_EQ(scrambleCredential(stored, -kCredentialOffset), text);
  }
  EXPECT_NE(scrambleCredential("secret1", kCredentialOffset), "secret1");
}

class SettingsTest : public ui_test::TempFolderTest {
 protected:
  RecordingLayer layer;
};

TEST_F(SettingsTest, FixFileWinsEvenWhenItLacksAKey) {
  writeFile("Tavro.ini", "CleanLogs = 5\nCleanData = 7\nHistoryFolder = Old\n");
  writeFile("#TavroFix.ini", "CleanLogs = 11\nHistoryFolder = \"D:\\Price Data\"\n");
  MainWindow w(&layer);
  ASSERT_TRUE(loadSettingsFile(w));
  EXPECT_EQ(w.CleanLogs, 11);
  EXPECT_EQ(w.CleanData, 0);
  EXPECT_EQ(w.HistoryFolder, "D:/Price Data");
  EXPECT_EQ(w.EditorPath, "") << "no editor set: the desktop's opener";
}

// A byte order mark that an editor put in front of the file hides no key of
// its first line: "Security = 2" there keeps passwords out of the store.
TEST_F(SettingsTest, AByteOrderMarkHidesNoKeyOfTheFirstLine) {
  for (const char* key : {"Security = 2\nCleanLogs = 5\n", "CleanLogs = 5\nSecurity = 2\n"}) {
    writeFile("Tavro.ini", std::string("\xEF\xBB\xBF") + key);
    MainWindow w(&layer);
    ASSERT_TRUE(loadSettingsFile(w));
    EXPECT_EQ(w.Security, 2) << key;
    EXPECT_EQ(w.CleanLogs, 5) << key;
  }
}

TEST_F(SettingsTest, PlainFileKeysInTheirKinds) {
  writeFile("Tavro.ini",
            "CleanLogs = 14.9\nSecurity = 3\nMute = 0.5\nComma = 0\nAutoCompile = 1\n"
            "ViewerPath = Tools\\View\nQuandlKey = abc123\n"
            "Action = Test A: -run A\nAction = :bad\nAction = noColon\nAction = Go!: gedit!x\n");
  MainWindow w(&layer);
  ASSERT_TRUE(loadSettings(w));
  EXPECT_EQ(w.CleanLogs, 14);
  EXPECT_EQ(w.Security, 3);
  EXPECT_TRUE(w.Mute);
  EXPECT_FALSE(w.Comma);
  EXPECT_TRUE(w.AutoCompile);
  EXPECT_EQ(w.ViewerPath, "Tools/View");
  EXPECT_EQ(w.QuandlKey, "abc123");
  EXPECT_EQ(w.AVApiKey, "");
  EXPECT_EQ(w.Action[0], "Test");  // the value ends at the first blank
  EXPECT_EQ(w.actionBox.entries(), (std::vector<std::string>{"Go!"}));
}

// Every key of the settings file, read by the main window, is taken only from
// a line of its own: a line that sets it, and a table of commented and
// look-alike lines that must leave it as it is without a file (so that
// "// StorePasswords = 1" or "NoStorePasswords = 1" never stores a password).
TEST_F(SettingsTest, EveryKeyOnlyFromALineOfItsOwn) {
  using Field = std::function<std::string(const MainWindow&)>;
  auto number = [](auto member) -> Field {
    return [member](const MainWindow& w) { return std::to_string(w.*member); };
  };
  auto text = [](std::string MainWindow::*member) -> Field {
    return [member](const MainWindow& w) { return w.*member; };
  };
  const struct {
    const char* key;
    const char* value;
    Field field;
  } keys[] = {
      {"CleanLogs", "5", number(&MainWindow::CleanLogs)},
      {"CleanData", "7", number(&MainWindow::CleanData)},
      {"Security", "3", number(&MainWindow::Security)},
      {"StorePasswords", "1", number(&MainWindow::StorePasswords)},
      {"Mute", "1", number(&MainWindow::Mute)},
      {"Comma", "1", number(&MainWindow::Comma)},
      {"AutoCompile", "1", number(&MainWindow::AutoCompile)},
      {"WebFolder", "web", text(&MainWindow::WebFolder)},
      {"HistoryFolder", "hist", text(&MainWindow::HistoryFolder)},
      {"RTermPath", "rterm", text(&MainWindow::RTermPath)},
      {"PythonPath", "python", text(&MainWindow::PythonPath)},
      {"EditorPath", "editor", text(&MainWindow::EditorPath)},
      {"ViewerPath", "viewer", text(&MainWindow::ViewerPath)},
      {"QuandlKey", "qkey", text(&MainWindow::QuandlKey)},
      {"AVApiKey", "avkey", text(&MainWindow::AVApiKey)},
      {"QuandlURL", "http://127.0.0.1:1/q", text(&MainWindow::QuandlURL)},
      {"GoogleURL", "http://127.0.0.1:1/g", text(&MainWindow::GoogleURL)},
      {"YahooURL", "http://127.0.0.1:1/y", text(&MainWindow::YahooURL)},
      {"StooqURL", "http://127.0.0.1:1/s", text(&MainWindow::StooqURL)},
      {"AVURL", "http://127.0.0.1:1/a", text(&MainWindow::AVURL)},
      {"BittrexURL", "http://127.0.0.1:1/b", text(&MainWindow::BittrexURL)},
      {"CryptoCURL", "http://127.0.0.1:1/c", text(&MainWindow::CryptoCURL)},
      {"Action", "Go:", [](const MainWindow& w) { return w.Action[0]; }},
      {"Assign", "x1", [](const MainWindow& w) { return w.Assign[0]; }},
  };
  const char* const lookAlikes[] = {
      "// {k} = {v}\n", "//{k} = {v}\n", "; {k} = {v}\n", ";{k} = {v}\n", "# {k} = {v}\n",
      "#{k} = {v}\n",   "/{k} = {v}\n",  "No{k} = {v}\n", "{k}X = {v}\n", "{k}_2 = {v}\n",
      "Note = {k} {v}\n", "Mute = 0 // {k} {v}\n",
  };
  auto fill = [](std::string pattern, const char* key, const char* value) {
    for (size_t at; (at = pattern.find("{k}")) != std::string::npos;) pattern.replace(at, 3, key);
    for (size_t at; (at = pattern.find("{v}")) != std::string::npos;) pattern.replace(at, 3, value);
    return pattern;
  };
  const MainWindow defaults(&layer);
  for (const auto& k : keys) {
    const std::string unset = k.field(defaults);
    for (const char* pattern : lookAlikes) {
      const std::string line = fill(pattern, k.key, k.value);
      writeFile("Tavro.ini", line);
      MainWindow w(&layer);
      ASSERT_TRUE(loadSettingsFile(w));
      EXPECT_EQ(k.field(w), unset) << line;
    }
    for (const char* pattern : {"{k} = {v}\n", " \t{k}: {v}\r\n", "# {k} = 0\n{k}={v}"}) {
      const std::string line = fill(pattern, k.key, k.value);
      writeFile("Tavro.ini", line);
      MainWindow w(&layer);
      ASSERT_TRUE(loadSettingsFile(w));
      EXPECT_NE(k.field(w), unset) << line;
    }
  }
}

TEST_F(SettingsTest, WebServiceAddressesAreSettingsWithDefaults) {
  writeFile("Tavro.ini", "QuandlURL = http://127.0.0.1:8080/q\nAVApiKey = k1\n");
  MainWindow w(&layer);
  ASSERT_TRUE(loadSettingsFile(w));
  EXPECT_EQ(w.QuandlURL, "http://127.0.0.1:8080/q");
  EXPECT_EQ(w.AVApiKey, "k1");
  EXPECT_EQ(w.StooqURL, "https://stooq.com");
  EXPECT_EQ(w.CryptoCURL, "https://min-api.cryptocompare.com");
}

TEST_F(SettingsTest, NoSettingsFileKeepsDefaults) {
  MainWindow w(&layer);
  EXPECT_FALSE(loadSettings(w));
  EXPECT_EQ(w.CleanLogs, 30);
  EXPECT_EQ(w.HistoryFolder, "History");
  EXPECT_EQ(w.assetName, "EUR/USD");  // nothing stored yet: the defaults stay
}

// The sample settings file of the program folder: as shipped it gives the
// values Tavro takes without a file (its comments never set a key), and each
// line that it ships switched off ("#Name = value") sets its value once the
// "#" is taken away.
TEST_F(SettingsTest, SampleFileGivesTheDefaultsAndItsSwitchedOffLinesWork) {
  std::ifstream in(std::string(TAVRO_RUNTIME_DIR) + "/Samples/Tavro.ini");
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(sample.empty());
  MainWindow defaults(&layer), shipped(&layer);
  writeFile("Tavro.ini", sample);
  ASSERT_TRUE(loadSettingsFile(shipped));
  EXPECT_EQ(shipped.CleanLogs, defaults.CleanLogs);
  EXPECT_EQ(shipped.CleanData, defaults.CleanData);
  EXPECT_EQ(shipped.Security, defaults.Security);
  EXPECT_EQ(shipped.Mute, defaults.Mute);
  EXPECT_EQ(shipped.Comma, defaults.Comma);
  EXPECT_EQ(shipped.AutoCompile, defaults.AutoCompile);
  EXPECT_EQ(shipped.HistoryFolder, "History");
  EXPECT_EQ(shipped.EditorPath, "");
  EXPECT_EQ(shipped.QuandlKey, "");
  EXPECT_EQ(shipped.AVApiKey, "");
  EXPECT_TRUE(shipped.actionBox.entries().empty());

  std::string on;
  std::istringstream lines(sample);
  for (std::string line; std::getline(lines, line);) on += (line.rfind("#", 0) == 0 ? line.substr(1) : line) + "\n";
  writeFile("Tavro.ini", on);
  MainWindow switched(&layer);
  ASSERT_TRUE(loadSettingsFile(switched));
  EXPECT_TRUE(switched.Comma);
  EXPECT_TRUE(switched.AutoCompile);
  EXPECT_EQ(switched.EditorPath, "/usr/bin/gedit");
  EXPECT_EQ(switched.QuandlKey, "your-key");
  EXPECT_EQ(switched.actionBox.entries(), (std::vector<std::string>{"Train MeanRevert", "Test Trend"}));
  EXPECT_EQ(switched.CleanLogs, 30);
}

// A run saved while the asset box was empty must not leave later runs
// without an asset: the empty choice is not stored, and an empty stored one
// keeps the default.
TEST_F(SettingsTest, EmptyAssetChoiceKeepsTheDefault) {
  {
    MainWindow w(&layer);
    ASSERT_TRUE(platform::writeSetting("Ass", "GBP/USD"));
    ASSERT_TRUE(saveSettings(w));  // nothing selected in the asset box
    MainWindow next(&layer);
    loadSettings(next);
    EXPECT_EQ(next.assetName, "GBP/USD");
  }
  ASSERT_TRUE(platform::writeSetting("Ass", ""));
  MainWindow w(&layer);
  loadSettings(w);
  EXPECT_EQ(w.assetName, "EUR/USD");
}

// Without the opt-in no password is stored; the rest of the login is.
TEST_F(SettingsTest, StoredValuesRoundTripWithoutPasswords) {
  {
    MainWindow w(&layer);
    w.accountBox.add("Demo");
    w.accountBox.select(0);
    w.user = "demoUser";
    w.password = "demo pass!";
    w.otherPassword = "realSecret";
    ASSERT_TRUE(saveSettings(w));
  }
  const std::string stored = readFile(storeFile());
  EXPECT_EQ(stored.find("demo pass!"), std::string::npos);
  EXPECT_EQ(stored.find("realSecret"), std::string::npos);
  EXPECT_EQ(stored.find("Pwd"), std::string::npos);
  EXPECT_EQ(stored.find("Password"), std::string::npos);
  MainWindow w(&layer);
  loadSettings(w);
  EXPECT_EQ(w.user, "demoUser");
  EXPECT_EQ(w.password, "");
  EXPECT_EQ(w.otherPassword, "");
}

// With "StorePasswords" on, the passwords are kept in the store, which only
// its owner can read.
TEST_F(SettingsTest, StoredValuesRoundTripWithOptedInPasswords) {
  {
    MainWindow w(&layer);
    w.StorePasswords = true;
    w.scriptName = "Trend";
    w.assetBox.add("GBP/USD");
    w.assetBox.selectPrefix("GBP");
    w.brokerBox.add("Mirel FX");
    w.brokerBox.selectPrefix("Mirel");
    w.accountBox.add("Demo");
    w.accountBox.add("Real");
    w.accountBox.select(0);
    w.user = "demoUser";
    w.password = "demo pass!";
    w.otherUser = "realUser";
    w.otherPassword = "realSecret";
    w.windowRect[0] = -5;
    w.windowRect[3] = 700;
    ASSERT_TRUE(saveSettings(w));
  }
  struct stat st;
  ASSERT_EQ(stat(storeFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  MainWindow w(&layer);
  w.fillScriptList();
  loadSettings(w);
  EXPECT_EQ(w.scriptName, "Trend");
  EXPECT_EQ(w.assetName, "GBP/USD");
  EXPECT_EQ(w.brokerName, "Mirel FX");
  EXPECT_EQ(w.accountName, "Demo");
  EXPECT_TRUE(w.demo);
  EXPECT_EQ(w.user, "demoUser");
  EXPECT_EQ(w.password, "demo pass!");
  EXPECT_EQ(w.otherUser, "realUser");
  EXPECT_EQ(w.otherPassword, "realSecret");
  EXPECT_EQ(w.windowRect[0], -5);
  EXPECT_EQ(w.windowRect[3], 700);
}

TEST_F(SettingsTest, RealChoiceStoresItsLoginUnderTheRealNames) {
  {
    MainWindow w(&layer);
    w.accountBox.add("Demo");
    w.accountBox.add("Real");
    w.accountBox.select(1);
    w.StorePasswords = true;
    w.user = "realUser";
    w.password = "realPw";
    w.otherUser = "demoUser";
    w.otherPassword = "demoPw";
    ASSERT_TRUE(saveSettings(w));
  }
  std::string usr, usrR;
  ASSERT_TRUE(platform::readSetting("Usr", &usr));
  ASSERT_TRUE(platform::readSetting("UsrR", &usrR));
  EXPECT_EQ(usr, "demoUser");
  EXPECT_EQ(usrR, "realUser");

  MainWindow w(&layer);
  w.accountBox.add("Demo");
  w.accountBox.add("Real");
  loadSettings(w);
  EXPECT_EQ(w.accountName, "Real");
  EXPECT_FALSE(w.demo);
  EXPECT_EQ(w.user, "realUser");
  EXPECT_EQ(w.password, "realPw");
  EXPECT_EQ(w.otherPassword, "demoPw");
}

TEST_F(SettingsTest, SecurityMasksStoredLogins) {
  struct Case {
    int security;
    bool userKept, passwordKept;
  };
  for (Case c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, false}}) {
    writeFile("Tavro.ini", "Security = " + std::to_string(c.security) + "\nStorePasswords = 1\n");
    MainWindow w(&layer);
    loadSettingsFile(w);
    w.accountBox.add("Demo");
    w.accountBox.select(0);
    w.user = "u1";
    w.password = "p1";
    ASSERT_TRUE(saveSettings(w));
    std::string usr, pwd;
    platform::readSetting("Usr", &usr);
    platform::readSetting("Password1", &pwd);
    EXPECT_EQ(usr.empty(), !c.userKept) << c.security;
    EXPECT_EQ(pwd.empty(), !c.passwordKept) << c.security;
  }
}

// Passwords that earlier versions stored scrambled are read back, and
// replaced by the new form (or dropped) at the next save.
TEST_F(SettingsTest, OldScrambledPasswordsAreReadThenReplaced) {
  ASSERT_TRUE(platform::writeSetting("AcctNo", "00000000"));
  ASSERT_TRUE(platform::writeSetting("Pwd1", scrambleCredential("old demo", kCredentialOffset)));
  ASSERT_TRUE(platform::writeSetting("PwdR1", scrambleCredential("old-real", kCredentialOffset)));
  MainWindow w(&layer);
  w.accountBox.add("Demo");
  w.accountBox.add("Real");
  loadSettings(w);
  EXPECT_EQ(w.password, "old demo");
  EXPECT_EQ(w.otherPassword, "old-real");
  ASSERT_TRUE(saveSettings(w));
  std::string value;
  EXPECT_FALSE(platform::readSetting("Pwd1", &value));
  EXPECT_FALSE(platform::readSetting("PwdR1", &value));
  EXPECT_FALSE(platform::readSetting("Password1", &value)) << "not opted in";
}

}  // namespace
