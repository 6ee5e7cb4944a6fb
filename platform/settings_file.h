// Reading the settings file ("#TavroFix.ini", else "Tavro.ini"): plain text
// lines of a key and its value. Pure text work on the
// file's content; the file is only read, never written. Beside the settings
// store, so that the main window and the script functions (the transfer
// security keys) read the one file the same way.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Every key is read only from a line of its own: the line begins with the key
// (after blanks or tabs), and the key is followed by anything but a letter,
// digit or '_'. So a commented line ("// Key", "; Key", "# Key"), a longer key
// ("NoKey", "KeyX") or a mention of the key inside another line's value never
// sets it. The first such line counts.

// The number after the key: characters are skipped up to one that can start a
// number ("+", "-", "." or a digit); the end of the line or file first, or a
// missing key, gives the default.
double settingsNumber(const std::string& text, const std::string& key, double defaultValue);

// The text after the key: blanks, tabs, "=" and ":" are skipped; a quoted value
// runs to the next quote or control character, otherwise the run of characters
// 33..125 without '"', ';' and ','. At most 1023 characters. A missing key gives
// the default.
std::string settingsText(const std::string& text, const std::string& key,
                         const std::string& defaultValue);

// Every line of a repeatable key (Action, Assign) in file order, at most
// maxEntries, each read as a text value.
std::vector<std::string> settingsEntries(const std::string& text, const std::string& key,
                                         int maxEntries);

// Reads "#TavroFix.ini" from the working folder, else "Tavro.ini"; false when
// neither exists. False too when the file is larger than any settings file
// (4 MB, looked at before a byte is read): its name then goes to tooLarge,
// and "Tavro.ini" is not read in place of a "#TavroFix.ini" refused so.
bool readSettingsFile(std::string* content, std::string* tooLarge = nullptr);

}  // namespace platform
