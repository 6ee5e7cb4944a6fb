// The back end's byte string: a thin value class over std::string with the few
// conversions the loader, the program database and the XML document need.
// A C-string argument whose pointer value is below 0x10000 is not a pointer but
// the id of a string resource of the library's resource module. Copies are deep;
// nothing here reports errors or throws beyond what std::string does on
// allocation failure.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace mfc_rep {

// A module's string resources: id to text. The library keeps one module handle
// (`resourceModule`); ids that the module does not hold load as empty texts.
struct ResourceModule {
  std::map<uint32_t, std::string> strings;
};

// The module used for resource ids in C-string arguments. Starts as the
// library's own table, which holds no texts.
const ResourceModule* resourceModule();
void setResourceModule(const ResourceModule* module);

class String {
 public:
  String() = default;
  String(const String&) = default;
  String(String&&) noexcept = default;
  String(const char* text) { assign(text); }  // NOLINT: implicit, like a C string
  String(const std::string& text) : m_str(text) {}  // NOLINT
  String& operator=(const String&) = default;
  String& operator=(String&&) noexcept = default;
  String& operator=(const char* text) { return assignText(text); }

  // Sets the contents from a C string: null gives the empty string, a value
  // below 0x10000 loads that string resource, anything else is copied up to
  // its NUL.
  void assign(const char* text);
  String& assignText(const char* text);

  // Loads string resource `id` of `module` (null module: none). Works like the
  // system loader: a buffer of 256 bytes, doubled while fewer than 2 bytes stay
  // free. Returns true when a non-empty text was found; else the string is
  // empty.
  bool loadString(const ResourceModule* module, uint32_t id);

  // printf-style formatting into this string; the work buffer starts at 1024
  // bytes and doubles until the text fits.
  String& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Replaces every occurrence of `oldText` from left to right; the search goes
  // on after each inserted text. An empty `oldText` leaves the string as it is.
  String& replace(const char* oldText, const char* newText);

  String left(int n) const;
  String right(int n) const;
  String mid(int pos, int n) const;

  String& operator+=(const String& other) {
    m_str += other.m_str;
    return *this;
  }
  String& operator+=(const char* text);
  String& operator+=(char c) {
    m_str += c;
    return *this;
  }

  // Exact, case-sensitive equality with a C string (null counts as empty).
  bool equalsText(const char* text) const;
  // Byte comparison like strcmp: 0 equal, negative when this sorts first.
  int compareText(const char* text) const;

  // Sets character `index` when it is below the length; else does nothing.
  void setAt(int index, char c);
  // Releases the buffer; the string is empty afterwards.
  void clear();
  // The writable characters (length() bytes and a NUL). keep == false empties
  // the string first. Writes must stay within the current length.
  char* getBuffer(bool keep);

  const char* c_str() const { return m_str.c_str(); }
  int length() const { return static_cast<int>(m_str.size()); }
  bool isEmpty() const { return m_str.empty(); }
  char operator[](int index) const { return m_str[static_cast<size_t>(index)]; }
  std::string& str() { return m_str; }
  const std::string& str() const { return m_str; }

  friend bool operator==(const String& a, const String& b) { return a.m_str == b.m_str; }
  friend bool operator!=(const String& a, const String& b) { return a.m_str != b.m_str; }
  // Ascending byte order, the order of every map keyed by a String.
  friend bool operator<(const String& a, const String& b) { return a.m_str < b.m_str; }

 private:
  std::string m_str;
};

String operator+(const String& a, const String& b);
String operator+(const String& a, const char* b);
String operator+(const char* a, const String& b);

}  // namespace mfc_rep
