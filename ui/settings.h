// The main window's settings: the stored values under "Software\Tavro" (the
// settings store of the platform: window position, script, asset, broker,
// account choice and logins), then the settings file, both at start; the stored
// values are written back when the window closes. Passwords are stored only
// when the settings file's "StorePasswords" is on, and then in the settings
// store (a file only its owner can read); scrambled values of earlier versions
// are still read. Passwords are never printed.
#pragma once
#include <string>

namespace ui {

class MainWindow;

// The settings store part, then the settings file ("#TavroFix.ini", else
// "Tavro.ini"). False when the file part did not run (no settings file).
bool loadSettings(MainWindow& w);

// Reads the settings file's keys into the window; false when there is no file.
bool loadSettingsFile(MainWindow& w);

// Writes the stored values; false when the store could not be written.
bool saveSettings(MainWindow& w);

// Kept to read the values of earlier versions: scrambles (offset above 0) or
// unscrambles (the same offset negated) a stored
// credential: each character c from 33 to 127 at position i moves to c + k + i
// (k above 0) or c + k - i (otherwise), wrapped into 33..127; other characters
// stay as they are, so every text comes back unchanged.
std::string scrambleCredential(const std::string& text, int offset);

// The offset the program stores credentials with.
inline constexpr int kCredentialOffset = 7;

}  // namespace ui
