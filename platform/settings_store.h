// The settings store: window position, selected account and stored logins, kept
// under the key "Software\Tavro" in a text file $XDG_CONFIG_HOME/tavro/settings
// (default ~/.config/tavro), mode 0600. Each value is one "name=value" line.
#pragma once
#include <string>

namespace platform {

bool readSetting(const std::string& name, std::string* value);
bool writeSetting(const std::string& name, const std::string& value);
bool deleteSetting(const std::string& name);
std::string settingsFilePath();
// True when the store's file is larger than any store (4 MB): it is not read,
// every value reads as missing, and the next write replaces it.
bool settingsStoreTooLarge();

}  // namespace platform
