// Loading and saving the main window's settings: the stored values through the
// platform's settings store, the keys of the settings file, and the credential
// scrambling. Never prints a user name or password.
#include "ui/settings.h"

#include <cstdint>
#include <cstdio>

#include "platform/folders.h"
#include "platform/settings_file.h"
#include "platform/settings_store.h"
#include "ui/main_window.h"

namespace ui {

namespace {

using platform::readSettingsFile;
using platform::settingsEntries;
using platform::settingsNumber;
using platform::settingsText;

constexpr size_t kStoredTextLimit = 255;  // stored texts are read into 256 bytes

// A value missing from the store keeps the given one (on the first start, the
// window's default); the program itself always writes the values it reads.
std::string readStored(const char* name, const std::string& missing = std::string()) {
  std::string value;
  if (!platform::readSetting(name, &value)) return missing;
  if (value.size() > kStoredTextLimit) value.resize(kStoredTextLimit);
  return value;
}

// Raw byte values are stored as hex digits, lowest byte first.
std::string encodeInts(const int* values, int count) {
  std::string text;
  char hex[3];
  for (int i = 0; i < count; ++i) {
    uint32_t v = static_cast<uint32_t>(values[i]);
    for (int b = 0; b < 4; ++b) {
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>((v >> (8 * b)) & 0xFF));
      text += hex;
    }
  }
  return text;
}

bool decodeInts(const std::string& text, int* values, int count) {
  if (text.size() != static_cast<size_t>(count) * 8) return false;
  for (int i = 0; i < count; ++i) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
      unsigned byte = 0;
      if (std::sscanf(text.c_str() + i * 8 + b * 2, "%2x", &byte) != 1) return false;
      v |= static_cast<uint32_t>(byte) << (8 * b);
    }
    values[i] = static_cast<int>(v);
  }
  return true;
}

// A stored password: the clear value under its own name (written only when
// the user opted in, in the store that only its owner can read), else an old
// scrambled value under the earlier name.
std::string storedPassword(const char* name, const char* oldName) {
  std::string value;
  if (platform::readSetting(name, &value)) return value;
  return scrambleCredential(readStored(oldName), -kCredentialOffset);
}
std::string demoPassword() { return storedPassword("Password1", "Pwd1"); }
std::string realPassword() { return storedPassword("PasswordR1", "PwdR1"); }

void loadStoredValues(MainWindow& w) {
  if (platform::settingsStoreTooLarge())
    w.print("\nError 062: Can't read " + platform::settingsFilePath() + " (too large for stored settings)");
  int rect[4];
  if (decodeInts(readStored("Winpos"), rect, 4)) {
    for (int i = 0; i < 4; ++i) w.windowRect[i] = rect[i];
    w.placeWindow = true;
  }

  w.scriptName = readStored("Scr", w.scriptName);
  w.scriptBox.selectPrefix(w.scriptName);
  // An empty stored asset (saved while the asset box was empty) keeps the
  // default: a run without an asset would have no bars.
  const std::string asset = readStored("Ass");
  if (!asset.empty()) w.assetName = asset;
  w.brokerName = readStored("Acct", w.brokerName);
  int index = 0;
  if (decodeInts(readStored("AcctNo"), &index, 1)) w.selectedAccountIndex = index;
  w.accountBox.select(w.selectedAccountIndex);

  if (w.accountListLoaded) {
    w.user = readStored("Usr");
    w.password = demoPassword();
    w.applyAccountChoice();
  } else if (w.selectedAccountIndex == 0) {
    w.accountName = "Demo";
    w.demo = true;
    w.user = readStored("Usr");
    w.otherUser = readStored("UsrR");
    w.password = demoPassword();
    w.otherPassword = realPassword();
    w.rememberAccountIndex(0);
  } else {
    w.accountName = "Real";
    w.demo = false;
    w.user = readStored("UsrR");
    w.otherUser = readStored("Usr");
    w.password = realPassword();
    w.otherPassword = demoPassword();
    w.rememberAccountIndex(w.selectedAccountIndex);
  }
}

int numberAsInt(double v) {
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(v);
}

}  // namespace

std::string scrambleCredential(const std::string& text, int offset) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    int c = static_cast<signed char>(out[i]);
    if (c < 33 || c > 127) continue;
    int shift = offset >= 1 ? offset + static_cast<int>(i) : offset - static_cast<int>(i);
    int moved = (c - 33 + shift) % 95;
    if (moved < 0) moved += 95;
    out[i] = static_cast<char>(moved + 33);
  }
  return out;
}

bool loadSettingsFile(MainWindow& w) {
  std::string t, tooLarge;
  if (!readSettingsFile(&t, &tooLarge)) {
    if (!tooLarge.empty()) w.print("\nError 062: Can't read " + tooLarge + " (too large for a settings file)");
    return false;
  }
  w.CleanLogs = numberAsInt(settingsNumber(t, "CleanLogs", 30));
  w.CleanData = numberAsInt(settingsNumber(t, "CleanData", 0));
  w.Security = numberAsInt(settingsNumber(t, "Security", 0));
  w.StorePasswords = settingsNumber(t, "StorePasswords", 0) > 0;
  w.Mute = settingsNumber(t, "Mute", 0) > 0;
  w.Comma = settingsNumber(t, "Comma", 0) > 0;
  w.AutoCompile = settingsNumber(t, "AutoCompile", 0) > 0;
  w.WebFolder = platform::convertPath(settingsText(t, "WebFolder", ""));
  w.HistoryFolder = platform::convertPath(settingsText(t, "HistoryFolder", "History"));
  w.RTermPath = platform::convertPath(settingsText(t, "RTermPath", ""));
  w.PythonPath = platform::convertPath(settingsText(t, "PythonPath", ""));
  w.EditorPath = platform::convertPath(settingsText(t, "EditorPath", ""));
  w.ViewerPath = platform::convertPath(settingsText(t, "ViewerPath", "TView.exe"));
  w.QuandlKey = settingsText(t, "QuandlKey", "");
  w.AVApiKey = settingsText(t, "AVApiKey", "");
  const MainWindow defaults(nullptr);
  w.QuandlURL = settingsText(t, "QuandlURL", defaults.QuandlURL);
  w.GoogleURL = settingsText(t, "GoogleURL", defaults.GoogleURL);
  w.YahooURL = settingsText(t, "YahooURL", defaults.YahooURL);
  w.StooqURL = settingsText(t, "StooqURL", defaults.StooqURL);
  w.AVURL = settingsText(t, "AVURL", defaults.AVURL);
  w.BittrexURL = settingsText(t, "BittrexURL", defaults.BittrexURL);
  w.CryptoCURL = settingsText(t, "CryptoCURL", defaults.CryptoCURL);

  std::vector<std::string> actions = settingsEntries(t, "Action", kMaxActions);
  for (int i = 0; i < kMaxActions; ++i)
    w.Action[i] = i < static_cast<int>(actions.size()) ? actions[static_cast<size_t>(i)] : "";
  w.fillActionCombo();
  std::vector<std::string> assigns = settingsEntries(t, "Assign", kMaxActions);
  for (int i = 0; i < kMaxActions; ++i)
    w.Assign[i] = i < static_cast<int>(assigns.size()) ? assigns[static_cast<size_t>(i)] : "";
  return true;
}

// The settings file is read on every start, the first one (with nothing
// stored yet) included.
bool loadSettings(MainWindow& w) {
  loadStoredValues(w);
  return loadSettingsFile(w);
}

bool saveSettings(MainWindow& w) {
  bool ok = platform::writeSetting("Winpos", encodeInts(w.windowRect, 4));
  if (!w.scriptName.empty()) ok = platform::writeSetting("Scr", w.scriptName) && ok;
  if (!w.assetBox.text().empty()) ok = platform::writeSetting("Ass", w.assetBox.text()) && ok;
  w.brokerName = w.brokerBox.text();
  if (!w.brokerName.empty()) ok = platform::writeSetting("Acct", w.brokerName) && ok;

  bool keepUsers = !(w.Security & 2);
  bool keepPasswords = w.StorePasswords && !(w.Security & 3);
  auto user = [&](const std::string& u) { return keepUsers ? u : std::string(); };
  // Passwords stay in memory only, unless the user opted in; old scrambled
  // values are dropped once the new form is written.
  auto password = [&](const char* name, const std::string& p) {
    bool written = keepPasswords ? platform::writeSetting(name, p) : (platform::deleteSetting(name), true);
    platform::deleteSetting(std::string(name) == "Password1" ? "Pwd1" : "PwdR1");
    return written;
  };
  int index = w.accountBox.selection() >= 0 ? w.accountBox.selection() : w.selectedAccountIndex;
  if (w.accountListLoaded) {
    ok = platform::writeSetting("Usr", user(w.user)) && ok;
    ok = password("Password1", w.password) && ok;
  } else {
    const bool demoChoice = index == 0;
    ok = platform::writeSetting(demoChoice ? "Usr" : "UsrR", user(w.user)) && ok;
    ok = platform::writeSetting(demoChoice ? "UsrR" : "Usr", user(w.otherUser)) && ok;
    ok = password(demoChoice ? "Password1" : "PasswordR1", w.password) && ok;
    ok = password(demoChoice ? "PasswordR1" : "Password1", w.otherPassword) && ok;
  }
  ok = platform::writeSetting("AcctNo", encodeInts(&index, 1)) && ok;
  return ok;
}

}  // namespace ui
