// Settings of a REST plug-in: the text of its own settings file beside its
// library ("Mirel.ini", "Lastova.ini") and the "key = value" lines in it.
// Compiled into each plug-in, like the JSON tokenizer; reads files only.
#ifndef TAVRO_PLUGINS_COMMON_PLUGIN_SETTINGS_H
#define TAVRO_PLUGINS_COMMON_PLUGIN_SETTINGS_H

#include <string>

namespace plugin_settings {

// The text (at most 64 KB) of the file `fileName` in the folder of the
// library that holds `anchor` (an address inside the plug-in), or of
// `fileName` in the working folder when that library can't be named; empty
// when the file can't be read.
std::string readSettingsText(const char* fileName, const void* anchor);

// The value of "key = value" on a line of its own (blanks before the key
// allowed), blanks and quotes around the value removed; empty when missing.
std::string settingsValue(const std::string& text, const char* key);

}  // namespace plugin_settings

#endif
