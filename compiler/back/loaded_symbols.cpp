// Symbol lines to CMachineSymbol and CStructItem, type sizes, number reading
// and the writer of initial values. Every write into the data block stays
// inside the object it initialises: the size handed down bounds scalars,
// struct members, array value lists and texts alike, so a malformed symbol
// table cannot write past a symbol's space.
#include "compiler/back/loaded_symbols.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/program_database.h"
#include "compiler/back/symbol_table_reader.h"
#include "compiler/back/text_utils.h"

namespace compiler {

namespace {

// The first `maxPieces` pieces of `text` cut at every `separator`; the rest
// is dropped. An empty text has no pieces.
std::vector<std::string> firstPieces(const std::string& text, const char* separator, int maxPieces) {
  std::vector<std::string> pieces(static_cast<size_t>(maxPieces));
  int count = maxPieces;
  splitToArray(text, separator, pieces.data(), count);
  pieces.resize(static_cast<size_t>(count));
  return pieces;
}

bool startsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }

// The low 32 bits of a decimal integer at the start of `text` (after blanks,
// with an optional sign); 0 when there is none.
int32_t readDecimal(const std::string& text) {
  return static_cast<int32_t>(static_cast<uint32_t>(strtoll(text.c_str(), nullptr, 10)));
}

// The low 32 bits of a "0x" hexadecimal text.
int32_t readHex(const std::string& text) {
  return static_cast<int32_t>(static_cast<uint32_t>(strtoull(text.c_str(), nullptr, 16)));
}

// A real number at the start of `text` (after blanks, with an optional sign),
// read to the nearest double whatever the process locale; 0.0 when there is
// none. Beyond the double range: infinity, or zero for tiny values.
double readReal(const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '+') ++p;
  double value = 0.0;
  const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
  if (error == std::errc::invalid_argument) return 0.0;
  if (error == std::errc::result_out_of_range) {
    const std::string number(p, stop);
    const size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
    const bool negative = *p == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return value;
}

// Truncation toward zero as the x87 does it: a value out of range (or NaN)
// gives 0x80000000.
int32_t truncateToInt32(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The element count at the start of an array's extra field: decimal digits,
// or "0x" and hexadecimal digits as the front end writes a count given in
// hexadecimal; 0 when none.
uint32_t readElementCount(const std::string& text) {
  if (startsWith(text, "0x") || startsWith(text, "0X"))
    return isxdigit(static_cast<unsigned char>(text.c_str()[2])) ? static_cast<uint32_t>(strtoul(text.c_str() + 2, nullptr, 16)) : 0;
  return isdigit(static_cast<unsigned char>(text.c_str()[0])) ? static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10)) : 0;
}

template <typename T>
void storeValue(uint8_t* at, uint32_t room, T value) {
  if (room >= sizeof(T)) memcpy(at, &value, sizeof(T));
}

// Stores integer `value` for a scalar integer type word (LONG, POINTER,
// FIXED, SHORT, CHAR), with room bytes available.
void storeInteger(uint8_t* at, uint32_t room, const std::string& type, int32_t value) {
  if (type == "SHORT")
    storeValue(at, room, static_cast<uint16_t>(value));
  else if (type == "CHAR")
    storeValue(at, room, static_cast<uint8_t>(value));
  else
    storeValue(at, room, value);
}

// A FIXED value: the real × 1024 when there is one, else the integer × 1024.
int32_t fixedValue(int32_t integer, double real) {
  if (real != 0.0) return truncateToInt32(real * 1024.0);
  return static_cast<int32_t>(static_cast<uint32_t>(integer) << 10);
}

// The integer that an initial-value text gives an integer type: SIZEOF:,
// ADDROF:, OFFSET:, hexadecimal, real (truncated) or decimal. `real` is set
// only for a text with "."; `address` tells that the value is the data-block
// offset of a known symbol.
int32_t integerInitialValue(const std::string& text, CMachineSymbolMap* map, double& real, bool& address) {
  address = false;
  if (startsWith(text, "SIZEOF:")) return typeSize(text.substr(7));
  if (startsWith(text, "ADDROF:")) {
    const CMachineSymbol* target = map ? map->findSymbol(text.substr(7)) : nullptr;
    if (!target) return 0;
    address = true;
    return static_cast<int32_t>(target->dwOffset);
  }
  if (startsWith(text, "OFFSET:")) {
    const std::string rest = text.substr(7);
    const size_t colon = rest.find(':');
    if (!map || colon == std::string::npos) return 0;
    const uint32_t offset = map->getFieldOffset(rest.substr(0, colon), rest.substr(colon + 1));
    return offset == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(offset);
  }
  if (startsWith(text, "0x")) return readHex(text);
  if (text.find('.') != std::string::npos) {
    real = readReal(text);
    return truncateToInt32(real);
  }
  return readDecimal(text);
}

void writeStructValue(uint8_t* slot, uint32_t size, const std::string& type, const std::string& value,
                      CMachineSymbolMap* map) {
  for (const std::string& piece : splitToVector(value, "|")) {
    const size_t colon = piece.find(':');
    if (colon == std::string::npos) continue;
    const CMachineSymbol* field = map->findField(type, piece.substr(0, colon));
    if (!field || field->dwOffset > size || field->dwSize > size - field->dwOffset) continue;
    writeInitialValue(slot + field->dwOffset, field->dwSize, field->strType, field->strInnerType,
                      piece.substr(colon + 1), map);
  }
}

// A quoted text into a CHAR array: the characters between the quotes with
// their escapes, at most `size` bytes, no terminator.
void writeQuotedText(uint8_t* slot, uint32_t size, const std::string& value) {
  uint32_t written = 0;
  for (size_t i = 1; i + 1 < value.size() && written < size; ++i) {
    char c = value[i];
    if (c == '\\') {
      if (i + 2 >= value.size()) break;  // a backslash right before the closing quote
      switch (c = value[++i]) {
        case '0': c = 0; break;
        case 'a': c = 7; break;
        case 'b': c = 8; break;
        case 't': c = 9; break;
        case 'n': c = 10; break;
        case 'v': c = 11; break;
        case 'f': c = 12; break;
        case 'r': c = 13; break;
        case 's': c = ';'; break;
        default: break;  // '?', '\\', '"' and any other stand for themselves
      }
    }
    slot[written++] = static_cast<uint8_t>(c);
  }
}

// Element width of the array element types that take a value list; 0 for
// the others ("POINTER(CHAR)" takes a list but writes nothing).
uint32_t listElementWidth(const std::string& inner) {
  if (inner == "LONG" || inner == "FLOAT" || inner == "FIXED") return 4;
  if (inner == "DOUBLE") return 8;
  if (inner == "SHORT") return 2;
  if (inner == "CHAR") return 1;
  return 0;
}

void writeValueList(uint8_t* slot, uint32_t size, const std::string& inner, const std::string& value) {
  const uint32_t width = listElementWidth(inner);
  if (!width) return;
  std::vector<std::string> values = splitToVector(value, ",");
  // A value list stops at the array's size.
  if (values.size() > size / width) values.resize(size / width);
  for (size_t i = 0; i < values.size(); ++i) {
    int32_t integer = 0;
    double real = 0.0;
    const int kind = parseNumber(values[i], integer, real);
    uint8_t* at = slot + i * width;
    if (inner == "DOUBLE")
      storeValue(at, width, real);
    else if (inner == "FLOAT")
      storeValue(at, width, static_cast<float>(real));
    else if (inner == "FIXED")
      storeValue(at, width, kind == 1 ? truncateToInt32(real * 1024.0) : fixedValue(integer, 0.0));
    else
      storeInteger(at, width, inner, integer);
  }
}

}  // namespace

std::map<mfc_rep::String, uint32_t>& structSizeMap() {
  static std::map<mfc_rep::String, uint32_t> sizes;
  return sizes;
}

int32_t typeSize(const mfc_rep::String& type) {
  const std::string& t = type.str();
  if (t == "CHAR") return 1;
  if (t == "SHORT") return 2;
  if (t == "LONG" || t == "FIXED" || t == "FLOAT") return 4;
  if (t == "DOUBLE") return 8;
  if (startsWith(t, "POINTER")) return 4;
  if (startsWith(t, "STRUCT@")) {
    const auto& sizes = structSizeMap();
    auto it = sizes.find(type);
    return it == sizes.end() ? 0 : static_cast<int32_t>(it->second);
  }
  return 0;
}

int parseNumber(const mfc_rep::String& text, int32_t& integer, double& real) {
  const std::string& t = text.str();
  if (startsWith(t, "0x")) {
    integer = readHex(t);
    real = integer;
    return 0;
  }
  if (t.find_first_of(".eE") != std::string::npos) {
    real = readReal(t);
    integer = truncateToInt32(real);
    return 1;
  }
  integer = readDecimal(t);
  real = integer;
  return 0;
}

CMachineSymbol::CMachineSymbol(const mfc_rep::String& line) {
  std::vector<std::string> fields = firstPieces(line.str(), ";", 5);
  fields.resize(5);
  strName = fields[0];

  const std::string& typeText = fields[1];
  std::string head, inner;
  if (splitAtBrackets(typeText, "()", head, inner) && !head.empty() && !inner.empty()) {
    strType = head;
    strInnerType = inner;
  } else {
    strType = typeText;
  }
  strInitValue = fields[2];

  const std::string& extra = fields[3];
  if (!extra.empty()) {
    std::vector<std::string> pieces = firstPieces(extra, ",", 4);
    pieces.resize(4);
    if (pieces[0] == "Function") {
      strCallingConvention = pieces[1];
      bReturnsDouble = pieces[2] == "DOUBLE";
      bReturnsFloat = pieces[2] == "FLOAT";
      bVariadic = extra.find("...") != std::string::npos;
      bZeroFrame = fields[4] == "ZERO";
    }
  }

  if (strType.equalsText("ARRAY"))
    dwSize = readElementCount(extra) * static_cast<uint32_t>(typeSize(strInnerType));
  else if (strType.equalsText("POINTER"))
    dwSize = 4;
  else
    dwSize = static_cast<uint32_t>(typeSize(strType));
}

int CMachineSymbol::initData(uint8_t* slot, CMachineSymbolMap* map) const {
  if (!bInDataBlock) return 0;
  writeInitialValue(slot, dwSize, strType, strInnerType, strInitValue, map);
  if (!strType.equalsText("POINTER") || !startsWith(strInnerType.str(), "STRUCT")) return 0;

  CheckerItem* item = programDatabase().dataChecker.findItem(strName);
  if (!item) return 0;
  item->dwDataPos = dwOffset;
  std::string mask(static_cast<uint32_t>(typeSize(strInnerType)), '0');
  for (const std::string& piece : splitToVector(item->strInitString.str(), "|")) {
    const size_t colon = piece.find(':');
    if (colon == std::string::npos || !map) continue;
    // The bytes of every field the initialiser names, arrays included.
    const CMachineSymbol* field = map->findField(strInnerType, piece.substr(0, colon));
    if (!field) continue;
    for (uint64_t i = field->dwOffset; i < uint64_t(field->dwOffset) + field->dwSize && i < mask.size(); ++i)
      mask[static_cast<size_t>(i)] = '1';
  }
  item->strMask = mask;
  return 0;
}

void CStructItem::ParseDefinition(const mfc_rep::String& definition) {
  fields.clear();
  uint32_t offset = 0;
  for (std::string piece : splitToVector(definition.str(), "|")) {
    piece.erase(std::remove(piece.begin(), piece.end(), '\''), piece.end());
    CMachineSymbol field{mfc_rep::String(piece)};
    if (field.strName.isEmpty()) continue;
    field.dwOffset = offset;
    offset += field.dwSize;
    fields[field.strName] = field;
  }
  dwSize = offset;
}

int writeInitialValue(uint8_t* slot, uint32_t size, const mfc_rep::String& type, const mfc_rep::String& inner,
                      const mfc_rep::String& value, CMachineSymbolMap* map) {
  if (!slot || value.isEmpty()) return 0;
  const std::string& t = type.str();
  const std::string& v = value.str();
  if (startsWith(t, "STRUCT")) {
    if (map) writeStructValue(slot, size, t, v, map);
  } else if (t == "LONG" || t == "FIXED" || t == "POINTER" || t == "SHORT" || t == "CHAR") {
    double real = 0.0;
    bool address = false;
    const int32_t integer = integerInitialValue(v, map, real, address);
    storeInteger(slot, size, t, t == "FIXED" ? fixedValue(integer, real) : integer);
    // The linker adds the data block's address to a 32-bit slot; a slot that
    // does not hold the plain offset in 32 bits must not be touched by it.
    if (address && (t == "LONG" || t == "POINTER") && size >= 4)
      map->addRelocation(reinterpret_cast<uintptr_t>(slot));
  } else if (t == "DOUBLE" || t == "FLOAT") {
    int32_t integer = 0;
    double real = 0.0;
    parseNumber(value, integer, real);
    if (t == "DOUBLE")
      storeValue(slot, size, real);
    else
      storeValue(slot, size, static_cast<float>(real));
  } else if (t == "ARRAY") {
    if (inner.equalsText("CHAR") && v.size() >= 2 && v.front() == '"' && v.back() == '"')
      writeQuotedText(slot, size, v);
    else
      writeValueList(slot, size, inner.str(), v);
  }
  return 0;
}

}  // namespace compiler
