// Reading the settings file ("#TavroFix.ini", else "Tavro.ini"): plain text in
// which a key is found anywhere and its value follows it. Pure text work on the
// file's content; the file is only read, never written. Beside the settings
// store, so that the main window and the script functions (the transfer
// security keys) read the one file the same way.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Position of the key in text at or after from, or npos. An occurrence directly
// preceded by "#" or "/" is skipped (unless it lies exactly at from) and the
// search goes on from the next line.
size_t findSettingsKey(const std::string& text, const std::string& key, size_t from = 0);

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

// The same two readers for keys that lower security (certificate checks):
// such a key counts only at the start of a line of its own (after blanks or
// tabs), followed by anything but a letter, digit or '_', so that a comment,
// a longer key or a mention inside another value never sets it.
double settingsLineNumber(const std::string& text, const std::string& key, double defaultValue);
std::string settingsLineText(const std::string& text, const std::string& key,
                             const std::string& defaultValue);

// Every occurrence of a repeatable key (Action, Assign) in file order, at most
// maxEntries, each read as a text value.
std::vector<std::string> settingsEntries(const std::string& text, const std::string& key,
                                         int maxEntries);

// Reads "#TavroFix.ini" from the working folder, else "Tavro.ini"; false when
// neither exists.
bool readSettingsFile(std::string* content);

}  // namespace platform
