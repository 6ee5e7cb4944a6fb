// Settings of a REST plug-in: its settings file beside its library and the
// "key = value" lines in it.
#include "plugins/common/plugin_settings.h"

#include <cstdio>
#include <cstring>

#include "platform/dynamic_library.h"

namespace plugin_settings {

namespace {

// Loads a plug-in's settings file into a string and picks values out of it. readSettingsText looks
// in the folder of the library that holds the anchor; settingsValue scans the resulting text line
// by line, so one read can serve several keys.
constexpr size_t kMaxSettingsText = 65536;

std::string settingsPath(const char* fileName, const void* anchor) {
  const std::string library = platform::libraryFileOf(anchor);
  if (library.empty()) return fileName;
  const size_t slash = library.rfind('/');
  return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + fileName;
}

}  // namespace

std::string readSettingsText(const char* fileName, const void* anchor) {
  std::string text;
  if (FILE* f = std::fopen(settingsPath(fileName, anchor).c_str(), "rb")) {
    char chunk[4096];
    // The size is tested before each append, so with full 4096-byte chunks the text stops after 16
    // of them, at 65536 bytes.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < kMaxSettingsText;)
      text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

std::string settingsValue(const std::string& text, const char* key) {
  const size_t keyLength = std::strlen(key);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, keyLength, key) != 0) continue;
    p = line.find_first_not_of(" \t", p + keyLength);
    // Rejects longer keys that merely begin with this one: for "Url", the line "UrlTest = x" has a
    // 'T' where the '=' must stand.
    if (p == std::string::npos || line[p] != '=') continue;
    const std::string value = line.substr(p + 1);
    const size_t first = value.find_first_not_of(" \t\"");
    const size_t last = value.find_last_not_of(" \t\r\"");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
  }
  return std::string();
}

}  // namespace plugin_settings
