// Key search and value reading of the settings file.
#include "platform/settings_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

constexpr size_t kMaxTextValue = 1023;

bool canStartNumber(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// Reads the text value that starts at pos (just after a key).
std::string textValueAt(const std::string& text, size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '=' || text[pos] == ':'))
    ++pos;
  std::string value;
  if (pos < text.size() && text[pos] == '"') {
    for (++pos; pos < text.size() && value.size() < kMaxTextValue; ++pos) {
      unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c == '"' || c < 32) break;
      value += static_cast<char>(c);
    }
    return value;
  }
  for (; pos < text.size() && value.size() < kMaxTextValue; ++pos) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 33 || c > 125 || c == '"' || c == ';' || c == ',') break;
    value += static_cast<char>(c);
  }
  return value;
}

bool readWhole(const char* name, std::string* content) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *content = s.str();
  return true;
}

}  // namespace

size_t findSettingsKey(const std::string& text, const std::string& key, size_t from) {
  if (key.empty()) return std::string::npos;
  while (from < text.size()) {
    size_t p = text.find(key, from);
    if (p == std::string::npos) return p;
    if (p > from && (text[p - 1] == '#' || text[p - 1] == '/')) {
      size_t eol = text.find('\n', p);
      if (eol == std::string::npos) return std::string::npos;
      from = eol + 1;
      continue;
    }
    return p;
  }
  return std::string::npos;
}

double settingsNumber(const std::string& text, const std::string& key, double defaultValue) {
  size_t p = findSettingsKey(text, key);
  if (p == std::string::npos) return defaultValue;
  for (p += key.size(); p < text.size(); ++p) {
    char c = text[p];
    if (c == '\n' || c == '\r') return defaultValue;
    if (canStartNumber(c)) return std::strtod(text.c_str() + p, nullptr);
  }
  return defaultValue;
}

std::string settingsText(const std::string& text, const std::string& key,
                         const std::string& defaultValue) {
  size_t p = findSettingsKey(text, key);
  if (p == std::string::npos) return defaultValue;
  return textValueAt(text, p + key.size());
}

std::vector<std::string> settingsEntries(const std::string& text, const std::string& key,
                                         int maxEntries) {
  std::vector<std::string> entries;
  size_t from = 0;
  while (static_cast<int>(entries.size()) < maxEntries) {
    size_t p = findSettingsKey(text, key, from);
    if (p == std::string::npos) break;
    entries.push_back(textValueAt(text, p + key.size()));
    from = p + key.size();
  }
  return entries;
}

bool readSettingsFile(std::string* content) {
  return readWhole("#TavroFix.ini", content) || readWhole("Tavro.ini", content);
}

}  // namespace platform
