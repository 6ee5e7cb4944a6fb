// Escaping of saved grid fields and the cutting of pasted text.
#include "ui/grid/grid_text.h"

#include <cctype>

namespace ui {
namespace {

// Returns -1 for anything but a hex digit, which UnescapeGridField uses to recognise a real
// escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  // The casts matter because isspace is undefined for negative char values, such as bytes of UTF-8
  // text.
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string EscapeGridField(const std::string& text, char separator) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A backslash is escaped only before an x, so that text already looking like an escape
    // survives: \x41 is written as \x5Cx41 and reads back as \x41. A comma becomes \x2C.
    const bool escape = c == ',' || c == ';' || c == '\r' || c == '\n' || c == separator ||
                        (c == '\\' && i + 1 < text.size() && text[i + 1] == 'x');
    if (!escape) {
      out += c;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

std::string UnescapeGridField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Incomplete or malformed escapes are copied as they stand.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Commas separate fields just as tabs do. An empty line yields one empty field, a final line feed
// adds no line, and empty text yields no lines.
std::vector<std::vector<std::string>> SplitPasteText(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    std::vector<std::string> fields;
    size_t fieldStart = 0;
    for (;;) {
      const size_t cut = line.find_first_of("\t,", fieldStart);
      // Trimming also removes the carriage return left at the end of a line by CR LF breaks.
      fields.push_back(Trim(line.substr(fieldStart, cut == std::string::npos ? std::string::npos
                                                                             : cut - fieldStart)));
      if (cut == std::string::npos) break;
      fieldStart = cut + 1;
    }
    lines.push_back(std::move(fields));
    start = end + 1;
  }
  return lines;
}

}  // namespace ui
