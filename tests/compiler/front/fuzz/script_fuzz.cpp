// Fuzz target of the compiler front end: any bytes are compiled as a script.
// Besides not crashing or hanging, a compile must keep the promises of the
// intermediate-code text: it is empty or a whole frame, every code line has
// its four fields, every jump has a target position inside the code, and the
// same text compiles to the same result again, whatever its first line's
// number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/back/host_callbacks.h"
#include "compiler/front/compiler_object.h"
#include "compiler/front/driver.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

int32_t TAVRO_STDCALL quietMessage(const char*) { return 0; }

std::vector<std::string> lines(const std::string& text, size_t from, size_t to) {
  std::vector<std::string> result;
  for (size_t at = from; at < to;) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos || end > to) end = to;
    result.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return result;
}

bool isLabel(const std::string& field, size_t count) {
  if (field.size() != 5) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  long position = std::strtol(field.c_str(), nullptr, 10);
  return position > 0 && static_cast<size_t>(position) < count;
}

void checkCode(const std::string& icode) {
  const std::string begin = "#CODE_BEGIN#\r\n", end = "#CODE_END#\r\n";
  check(icode.compare(0, 19, "#SYMBOLTABLE_BEGIN#") == 0);
  check(icode.size() >= end.size() && icode.compare(icode.size() - end.size(), end.size(), end) == 0);
  size_t start = icode.find(begin);
  check(start != std::string::npos);
  start += begin.size();
  std::vector<std::string> code = lines(icode, start, icode.size() - end.size());
  for (const std::string& line : code) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == ';') fields.emplace_back();
      else fields.back() += c;
    }
    check(fields.size() == 4);
    const std::string& operation = fields[0];
    if (operation == "GOTO" || operation == "TRUEGOTO" || operation == "FALSEGOTO" ||
        operation == "LOCALCALL")
      check(isLabel(fields[3], code.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_compiler) {
    createCompiler();
    SetHostCallbacks(quietMessage, nullptr, nullptr, nullptr);
  }
  std::string source(reinterpret_cast<const char*>(data), size);
  // A text that is already intermediate code only passes through.
  if (source.compare(0, 19, "#SYMBOLTABLE_BEGIN#") == 0) return 0;
  std::string first = CompileToICode(source, "fuzz.c");
  if (!first.empty()) checkCode(first);
  check(CompileToICode(source, "fuzz.c") == first);
  // Line numbers only move messages: a text whose first line is numbered 0
  // (a line put in front by the host) compiles to the same code.
  check(CompileToICode(source, "fuzz.c", 0) == first);
  return 0;
}
