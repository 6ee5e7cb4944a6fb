// The back end's byte string and its string-resource loader. Owns the library's
// own resource table; never touches files or the console.
#include "compiler/back/mfc_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mfc_rep {

namespace {

// The library's own string resources. The compiler names no resource ids, so
// the table is empty; an id therefore loads as the empty string.
const ResourceModule kLibraryResources{};
const ResourceModule* g_resourceModule = &kLibraryResources;

constexpr uintptr_t kFirstPointerValue = 0x10000;

// Copies resource `id` of `module` into `buffer` like the system's string
// loader: at most size - 1 bytes and a NUL. Returns the bytes copied; 0 when
// the resource is missing or empty.
int copyResourceString(const ResourceModule* module, uint32_t id, char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = 0;
  if (!module) return 0;
  auto it = module->strings.find(id);
  if (it == module->strings.end()) return 0;
  size_t n = it->second.size();
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memcpy(buffer, it->second.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

const ResourceModule* resourceModule() { return g_resourceModule; }

void setResourceModule(const ResourceModule* module) {
  g_resourceModule = module ? module : &kLibraryResources;
}

void String::assign(const char* text) {
  if (!text) {
    m_str.clear();
  } else if (reinterpret_cast<uintptr_t>(text) < kFirstPointerValue) {
    loadString(g_resourceModule, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)));
  } else {
    m_str.assign(text);
  }
}

String& String::assignText(const char* text) {
  assign(text);
  return *this;
}

bool String::loadString(const ResourceModule* module, uint32_t id) {
  std::vector<char> buffer(256);
  int copied = copyResourceString(module, id, buffer.data(), static_cast<int>(buffer.size()));
  while (static_cast<int>(buffer.size()) - copied < 2) {
    buffer.resize(buffer.size() * 2);
    copied = copyResourceString(module, id, buffer.data(), static_cast<int>(buffer.size()));
  }
  m_str.assign(buffer.data(), static_cast<size_t>(copied));
  return copied > 0;
}

String& String::format(const char* fmt, ...) {
  std::vector<char> buffer(1024);
  for (;;) {
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(buffer.data(), buffer.size(), fmt, args);
    va_end(args);
    if (n < 0) {  // an encoding error: nothing usable was written
      m_str.clear();
      return *this;
    }
    if (static_cast<size_t>(n) < buffer.size()) {
      m_str.assign(buffer.data(), static_cast<size_t>(n));
      return *this;
    }
    buffer.resize(buffer.size() * 2);
  }
}

String& String::replace(const char* oldText, const char* newText) {
  if (!oldText || !*oldText) return *this;
  const size_t oldLen = strlen(oldText);
  const size_t newLen = newText ? strlen(newText) : 0;
  size_t pos = 0;
  while ((pos = m_str.find(oldText, pos, oldLen)) != std::string::npos) {
    m_str.replace(pos, oldLen, newText ? newText : "", newLen);
    pos += newLen;
  }
  return *this;
}

String String::left(int n) const {
  if (n <= 0) return String();
  return String(m_str.substr(0, static_cast<size_t>(n)));
}

String String::right(int n) const {
  if (n <= 0) return String();
  if (static_cast<size_t>(n) >= m_str.size()) return *this;
  return String(m_str.substr(m_str.size() - static_cast<size_t>(n)));
}

String String::mid(int pos, int n) const {
  if (pos < 0) pos = 0;
  if (n <= 0 || static_cast<size_t>(pos) >= m_str.size()) return String();
  return String(m_str.substr(static_cast<size_t>(pos), static_cast<size_t>(n)));
}

String& String::operator+=(const char* text) {
  *this += String(text);
  return *this;
}

bool String::equalsText(const char* text) const { return compareText(text) == 0; }

int String::compareText(const char* text) const { return strcmp(m_str.c_str(), text ? text : ""); }

void String::setAt(int index, char c) {
  if (index >= 0 && static_cast<size_t>(index) < m_str.size()) m_str[static_cast<size_t>(index)] = c;
}

void String::clear() { std::string().swap(m_str); }

char* String::getBuffer(bool keep) {
  if (!keep) m_str.clear();
  return m_str.data();
}

String operator+(const String& a, const String& b) {
  String r(a);
  r += b;
  return r;
}

String operator+(const String& a, const char* b) {
  String r(a);
  r += b;
  return r;
}

String operator+(const char* a, const String& b) {
  String r(a);
  r += b;
  return r;
}

}  // namespace mfc_rep
