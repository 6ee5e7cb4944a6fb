// Key search and value reading of the settings file.
#include "platform/settings_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/file_status.h"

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

// The most a settings file can hold: a few dozen keys and their comments
// take a few kilobytes. Every key is looked for through the whole text.
constexpr int64_t kMaxSettingsFileSize = int64_t{4} << 20;

// The whole file; false when it is missing, no regular file (a named pipe
// is never waited on) or (errno EFBIG) larger than any settings file.
bool readWhole(const char* name, std::string* content) {
  if (!readRegularFile(name, content, kMaxSettingsFileSize)) return false;
  dropByteOrderMark(*content);
  return true;
}

bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Position just behind the key on the first line at or after from that
// begins with it; npos when no line does.
size_t findLineKey(const std::string& text, const std::string& key, size_t from = 0) {
  if (key.empty()) return std::string::npos;
  for (size_t line = from; line < text.size();) {
    size_t p = line;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    const size_t end = p + key.size();
    if (text.compare(p, key.size(), key) == 0 && (end >= text.size() || !isKeyCharacter(text[end])))
      return end;
    const size_t eol = text.find('\n', line);
    if (eol == std::string::npos) break;
    line = eol + 1;
  }
  return std::string::npos;
}

double numberAt(const std::string& text, size_t p, double defaultValue) {
  for (; p < text.size(); ++p) {
    char c = text[p];
    if (c == '\n' || c == '\r') return defaultValue;
    if (canStartNumber(c)) return std::strtod(text.c_str() + p, nullptr);
  }
  return defaultValue;
}

}  // namespace

double settingsNumber(const std::string& text, const std::string& key, double defaultValue) {
  const size_t p = findLineKey(text, key);
  return p == std::string::npos ? defaultValue : numberAt(text, p, defaultValue);
}

std::string settingsText(const std::string& text, const std::string& key,
                         const std::string& defaultValue) {
  const size_t p = findLineKey(text, key);
  return p == std::string::npos ? defaultValue : textValueAt(text, p);
}

std::vector<std::string> settingsEntries(const std::string& text, const std::string& key,
                                         int maxEntries) {
  std::vector<std::string> entries;
  for (size_t p = findLineKey(text, key); p != std::string::npos;) {
    if (static_cast<int>(entries.size()) >= maxEntries) break;
    entries.push_back(textValueAt(text, p));
    const size_t eol = text.find('\n', p);
    p = eol == std::string::npos ? std::string::npos : findLineKey(text, key, eol + 1);
  }
  return entries;
}

bool readSettingsFile(std::string* content, std::string* tooLarge) {
  for (const char* name : {"#TavroFix.ini", "Tavro.ini"}) {
    if (readWhole(name, content)) return true;
    if (errno != EFBIG) continue;
    if (tooLarge) *tooLarge = name;
    return false;
  }
  return false;
}

}  // namespace platform
