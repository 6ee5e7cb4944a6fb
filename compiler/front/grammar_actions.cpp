// Helpers of the grammar's actions (see grammar_actions.h).
#include "grammar_actions.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "compiler_object.h"

namespace grammar {
namespace {

// Pointer types made in this parse -> the type they were made from.
std::map<const char*, std::string> g_baseTypes;
// The parameter names of the header being read, each followed by ";". Like the
// declaration that takes them, they outlive a compilation.
std::string g_parameterNames;

// One character of a literal at `at`, escapes decoded; advances `at`.
unsigned char nextCharacter(const char* text, size_t& at) {
  unsigned char c = static_cast<unsigned char>(text[at++]);
  // A backslash at the very end of the text stands for itself. Returning here keeps the
  // terminating zero unread, so `at` never moves past the end.
  if (c != '\\' || text[at] == '\0') return c;
  c = static_cast<unsigned char>(text[at++]);
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'x': {
      unsigned value = 0;
      // The digits run on without a limit and only the low byte of the value is kept: \x141
      // collects 0x141 and returns 0x41.
      while (std::isxdigit(static_cast<unsigned char>(text[at]))) {
        char digit[2] = {text[at++], '\0'};
        value = value * 16 + static_cast<unsigned>(std::strtoul(digit, nullptr, 16));
      }
      return static_cast<unsigned char>(value);
    }
    default:
      if (c >= '0' && c <= '7') {
        unsigned value = c - '0';
        // An octal escape takes at most three digits, so \1012 gives 65 (octal 101) and leaves the
        // 2 for the next call.
        for (int digits = 1; digits < 3 && text[at] >= '0' && text[at] <= '7'; ++digits)
          value = value * 8 + (text[at++] - '0');
        return static_cast<unsigned char>(value);
      }
      return c;  // \\ \' \" \? and any other character stand for themselves
  }
}

}  // namespace

// The map is keyed by the address of a kept text, and those texts are freed after the parse. An
// entry left over could match a new text that happens to get the same address.
void startParse() { g_baseTypes.clear(); }

char* stringConstant(CCompiler& compiler, const char* literal) {
  std::string text;
  for (const char* c = literal; *c; ++c) {
    // A ";" would end the field of the definition, and CR or LF would end its line in the
    // intermediate code, so each is written as an escape: a;b becomes a\sb.
    if (*c == ';') text += "\\s";
    else if (*c == '\r') text += "\\r";
    else if (*c == '\n') text += "\\n";
    else text += *c;
  }
  // A literal that comes with its two quotes counts one less than its length: "ab" has 4
  // characters and gives 3, the two letters and a terminating zero. Escapes count as they are
  // spelled, including those put in above.
  std::string count = std::to_string(static_cast<int>(text.size()) - 1);
  return compiler.keep(compiler.newConstant("ARRAY(CHAR);" + text + ";" + count));
}

int32_t charCode(const char* literal) {
  std::string text(literal);
  if (text.size() < 2) return 0;
  text = text.substr(1, text.size() - 2);  // without the quotes
  size_t at = 0;
  unsigned char first = text.empty() ? 0 : nextCharacter(text.c_str(), at);
  // A single character is sign-extended, so '\xff' gives -1 and not 255. An empty constant also
  // ends here, as 0.
  if (at >= text.size()) return static_cast<signed char>(first);
  // Several characters shift in from the first to the last: 'ab' gives 0x6162. With more than
  // four, the earliest ones are shifted out of the 32 bits.
  uint32_t value = first;
  while (at < text.size()) value = (value << 8) | nextCharacter(text.c_str(), at);
  return static_cast<int32_t>(value);
}

char* charConstant(CCompiler& compiler, const char* literal) {
  char code[16];
  // The cast writes a negative code as its 32-bit pattern: -1 becomes 0xffffffff.
  std::snprintf(code, sizeof code, "0x%x", static_cast<uint32_t>(charCode(literal)));
  return compiler.keep(compiler.newConstant(std::string("LONG;") + code));
}

// True when an integer literal's value fits in 32 bits (its suffix letters
// end the digits).
static bool integerFits(const char* text) {
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = hex ? text + 2 : text;
  uint64_t value = 0;
  for (const char* c = digits; std::isxdigit(static_cast<unsigned char>(*c)); ++c) {
    const int digit = std::isdigit(static_cast<unsigned char>(*c)) ? *c - '0' : std::tolower(*c) - 'a' + 10;
    // The loop accepts hexadecimal digits, so in a decimal literal a letter from a to f has to end
    // the number here.
    if (!hex && digit > 9) break;
    value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Testing after each digit keeps the 64-bit value from overflowing, however long the literal
    // is: 4294967295 passes and 4294967296 does not.
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

// True when a real literal is within the range of double (a value too small
// for it reads as 0 and is no error). Read without the process locale, as
// the loader reads it.
static bool realFits(const char* text) {
  const char* end = text + std::strlen(text);
  double value = 0;
  // Only an out-of-range result needs a closer look. A suffix letter merely ends the number and is
  // no error.
  if (std::from_chars(text, end, value).ec != std::errc::result_out_of_range) return true;
  long double wide = 0;
  // The error code does not tell too large from too small, so the wider type decides where it has
  // more range: 1e400 lies above DBL_MAX and fails, 1e-400 passes.
  if (std::from_chars(text, end, wide).ec == std::errc()) return std::fabs(wide) <= DBL_MAX;
  // When long double cannot hold the value either, the sign of the exponent decides. A literal
  // without an exponent can then only be too large.
  const char* exponent = std::strpbrk(text, "eE");
  return exponent && exponent[1] == '-';
}

char* integerConstant(CCompiler& compiler, const char* text) {
  if (!integerFits(text)) compiler.errorAtSource(std::string("Integer constant too large: ") + text);
  return compiler.keep(compiler.newConstant(std::string("LONG;") + text));
}

char* floatConstant(CCompiler& compiler, const char* text) {
  if (!realFits(text)) compiler.errorAtSource(std::string("Float constant too large: ") + text);
  return compiler.keep(compiler.newConstant(std::string("DOUBLE;") + text));
}

char* sizeofConstant(CCompiler& compiler, const std::string& type) {
  // The structure may sit inside another type: from ARRAY(STRUCT@12) the name STRUCT@12 is cut
  // out, 7 being the length of the prefix. The size itself stays a text for the back end to
  // resolve.
  size_t at = type.find("STRUCT@");
  if (at != std::string::npos) {
    size_t end = at + 7;
    while (end < type.size() && std::isdigit(static_cast<unsigned char>(type[end]))) ++end;
    compiler.symbols.markStructUsed(type.substr(at, end - at));
  }
  return compiler.keep(compiler.newConstant("LONG;SIZEOF:" + type));
}

char* listConstant(CCompiler& compiler, const char* text, bool negative) {
  std::string item = text;
  const bool hex = item.compare(0, 2, "0x") == 0 || item.compare(0, 2, "0X") == 0;
  // Hexadecimal is ruled out first because e is also a hexadecimal digit; 0x1e would otherwise
  // count as a real number.
  const bool real = !hex && item.find_first_of(".eE") != std::string::npos;
  // A character constant such as '.' or 'e' can look like a real number, so it is kept out of the
  // range checks.
  if (item[0] != '\'' && !(real ? realFits(text) : integerFits(text)))
    compiler.errorAtSource(std::string(real ? "Float" : "Integer") + " constant too large: " + item);
  if (item.size() >= 2 && item[0] == '\'') return compiler.keep(std::to_string(charCode(text)));
  // Going through uint32_t to int64_t keeps the full unsigned value before the sign is changed:
  // 0xFFFFFFFF becomes -4294967295, not 1.
  if (negative && item.compare(0, 2, "0x") == 0)
    return compiler.keep(std::to_string(-static_cast<int64_t>(static_cast<uint32_t>(
        CSymbolTable::parseNumber(item)))));
  return compiler.keep(negative ? "-" + item : item);
}

char* pointerType(CCompiler& compiler, const char* type, intptr_t stars) {
  char* pointer = compiler.keep(CCompiler::adjustPointerLevel(type, static_cast<int>(stars)));
  // Asking baseType first carries the original type through repeated calls, so a pointer made from
  // a pointer still leads back to the type without the added stars.
  g_baseTypes[pointer] = baseType(type);
  return pointer;
}

std::string baseType(const char* type) {
  // The lookup compares addresses, not characters. Only the very pointer that pointerType returned
  // is found; any other text is its own base type.
  auto it = g_baseTypes.find(type);
  return it == g_baseTypes.end() ? std::string(type) : it->second;
}

char* firstParameter(CCompiler& compiler, const char* type, const char* name) {
  std::string parameter = type ? type : "FIXED";
  // A lone unnamed VOID means no parameters and leaves no name. Any other first parameter assigns
  // rather than appends, which drops names left by an earlier header.
  if (parameter == "VOID" && !name)
    g_parameterNames.clear();
  else
    g_parameterNames = std::string(name ? name : "") + ";";
  return compiler.keep(parameter);
}

char* nextParameter(CCompiler& compiler, const char* list, const char* type, const char* name) {
  std::string parameter = type ? type : "DOUBLE";
  // The "..." joins the type list but adds no name, so the names line up with the types before it.
  if (parameter != "...") g_parameterNames += std::string(name ? name : "") + ";";
  return compiler.keep(std::string(list) + "," + parameter);
}

void clearParameterNames() { g_parameterNames.clear(); }

std::string takeParameterNames() {
  std::string names;
  // The swap hands over the names and leaves the collection empty in one step.
  names.swap(g_parameterNames);
  return names;
}

std::string parameterTypes(const char* list) {
  std::string types = list;
  // Only a list that is exactly VOID becomes empty; parameterTypes leaves every other list as it
  // is.
  return types == "VOID" ? "" : types;
}

char* memberEntry(CCompiler& compiler, const std::string& type, const char* name,
                  const char* dimensions) {
  std::string entry = std::string(name) + ";";
  entry += dimensions ? "ARRAY(" + type + ");;" + dimensions : type;
  return compiler.keep(entry);
}

char* memberFunction(CCompiler& compiler, const char* result, const char* convention,
                     const char* name, const char* parameters) {
  // Without parameters the entry still ends with the "," after the result type.
  return compiler.keep(std::string(name) + ";POINTER;0;Function," + convention + "," + result +
                       "," + parameterTypes(parameters));
}

char* joined(CCompiler& compiler, const char* first, const char* separator, const char* second) {
  return compiler.keep(std::string(first) + separator + second);
}

void checkSelfContainment(CCompiler& compiler, const std::string& structName, const char* memberList) {
  if (structName.empty() || !memberList) return;
  std::string list = memberList;
  // Entries are separated by "|". The last one has no separator, so its end is the list's end, and
  // the step past it stops the loop.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    const std::string member = list.substr(start, end - start);
    const size_t semicolon = member.find(';');
    if (semicolon != std::string::npos) {
      std::string type = member.substr(semicolon + 1);
      type = type.substr(0, type.find(';'));
      // Whole type texts are compared, so a member of type POINTER(...) to the same structure
      // passes, as a linked list needs.
      if (type == structName || type == "ARRAY(" + structName + ")")
        compiler.errorAtSource("'" + member.substr(0, semicolon) + "' : struct contains itself");
    }
    start = end + 1;
  }
}

}  // namespace grammar
