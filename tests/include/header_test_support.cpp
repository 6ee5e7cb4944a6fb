// The readers and tables of header_test_support.h. The host signatures are
// taken from the registration list itself, expanded with the same host
// column as the binding of the hosts.
#include "header_test_support.h"

#include <sstream>

#include "bindings/script_function_host_headers.h"

namespace header_test {

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Strips the carriage return of a CRLF line end, so that readICode can compare whole lines
    // with its markers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Array dimensions are dropped first, so double[3][4] counts as kDouble. An integer that is not
// four bytes wide, such as char or short, falls through to kOther.
template <typename T>
FieldKind kindOf() {
  using E = std::remove_all_extents_t<T>;
  if constexpr (std::is_same_v<E, double>) return FieldKind::kDouble;
  if constexpr (std::is_same_v<E, float>) return FieldKind::kFloat;
  if constexpr (std::is_integral_v<E> && sizeof(E) == 4) return FieldKind::kInt;
  if constexpr (std::is_pointer_v<E>) return FieldKind::kPointer;
  return FieldKind::kOther;
}

template <typename T>
size_t elementsOf() {
  // extent_v gives the outermost dimension only: 3 for T[3][4].
  return std::is_array_v<T> ? std::extent_v<T> : 0;
}

#define STUB nullptr
// Each script function row adds one entry, so the index is the row's place in the list; rule rows
// expand to nothing and take no index. STUB in the host column becomes nullptr, which picks the
// hostSignature overload that returns an empty text.
const std::vector<std::string> kHostSignatures = {
#define TAVRO_SCRIPT_FUNCTION(N, O, R, H) hostSignature(H),
#define TAVRO_RULE_FUNCTION(N, R, H)
#include "engine/linkage/script_functions.tbl"
#undef TAVRO_SCRIPT_FUNCTION
#undef TAVRO_RULE_FUNCTION
};
#undef STUB

}  // namespace

ICode readICode(const std::string& text) {
  ICode code;
  enum { kOutside, kSymbols, kCode } part = kOutside;
  enum { kStructures, kGlobals, kOther } section = kOther;
  for (const std::string& line : lines(text)) {
    if (line == "#SYMBOLTABLE_BEGIN#") part = kSymbols;
    else if (line == "#CODE_BEGIN#") part = kCode;
    else if (line == "#SYMBOLTABLE_END#" || line == "#CODE_END#") part = kOutside;
    else if (part == kCode && line.rfind("CALL;", 0) == 0)
      code.calls.push_back(line.substr(5, line.find(';', 5) - 5));
    // The chain above has already updated part, so the end marker counts as outside and is skipped
    // here; the begin marker needs its own test.
    if (part != kSymbols || line == "#SYMBOLTABLE_BEGIN#") continue;
    code.symbolLines.push_back(line);
    if (line == "##Structures") {
      section = kStructures;
    } else if (line == "##Global") {
      section = kGlobals;
    } else if (line.rfind("#", 0) == 0) {
      // Must come after the two known headings, which also start with '#'.
      section = kOther;
    } else if (section == kStructures) {
      const size_t colon = line.find(':');
      // "STRUCT@3:" has its number from position 7 up to the colon, giving key 3. A line shorter
      // than 7 characters makes substr throw.
      code.structs[std::stoi(line.substr(7, colon - 7))] = line.substr(colon + 1);
    } else if (section == kGlobals) {
      const size_t semi = line.find(';');
      code.globals[line.substr(0, semi)] = line.substr(semi + 1);
    }
  }
  return code;
}

int structNumber(const std::string& type) {
  const size_t at = type.find("STRUCT@");
  // stoi stops at the first non-digit, so "POINTER(STRUCT@3)" gives 3.
  return at == std::string::npos ? -1 : std::stoi(type.substr(at + 7));
}

const std::vector<RecordField>& recordFields() {
  // Offsets and sizes come from the C++ compiler itself, which makes them the reference for the
  // script layout. The two size macros expand to nothing, since the same include also feeds
  // recordSizes.
  static const std::vector<RecordField> fields = {
#define TAVRO_RECORD_FIELD(record, type, field)                                                    \
  {record, #field, offsetof(type, field), sizeof(type::field), kindOf<decltype(type::field)>(), \
   elementsOf<decltype(type::field)>()},
#define TAVRO_RECORD_SIZE(record, type)
#define TAVRO_SCRIPT_RECORD_SIZE(record, size)
#include "record_fields.inc"
#undef TAVRO_RECORD_FIELD
#undef TAVRO_RECORD_SIZE
#undef TAVRO_SCRIPT_RECORD_SIZE
  };
  return fields;
}

const std::map<std::string, size_t>& recordSizes() {
  static const std::map<std::string, size_t> sizes = {
#define TAVRO_RECORD_FIELD(record, type, field)
#define TAVRO_RECORD_SIZE(record, type) {record, sizeof(type)},
#define TAVRO_SCRIPT_RECORD_SIZE(record, size) {record, size},
#include "record_fields.inc"
#undef TAVRO_RECORD_FIELD
#undef TAVRO_RECORD_SIZE
#undef TAVRO_SCRIPT_RECORD_SIZE
  };
  return sizes;
}

// at() throws for a number outside the list, including -1.
const std::string& hostSignatureOf(int registration) { return kHostSignatures.at(registration); }

}  // namespace header_test
