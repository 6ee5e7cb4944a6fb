// The host callbacks handed to the compiler and the two engine functions
// that generated code calls by itself. Talks to the user only through the
// message printer.
#include "engine/linkage/script_callbacks.h"

#include <bit>
#include <cstdio>

#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"

namespace engine {

namespace {

constexpr int kCompilerMessageSize = 256;
constexpr int kCompareLength = 256;
// The bound is exclusive: 99998 is refused and 99999 is taken as a text pointer. It catches small
// numbers passed where a text belongs, before printfSink reads through them.
constexpr uintptr_t kLowestTextAddress = 99999;

char compilerMessage[kCompilerMessageSize];
// A negative count marks "nothing recorded". The signature word can't serve as that mark, since
// takeCallSignature tests the count alone.
int parameterNumber = -1;
int parameterWord = -1;

int lowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

HostCallbacks scriptHostCallbacks() {
  HostCallbacks callbacks;
  callbacks.onMessage = compilerMessageOut;
  callbacks.onUndefinedFunction = resolveUndefinedFunction;
  callbacks.onPrintf = printfSink;
  callbacks.onPragma = debugHookStub;
  return callbacks;
}

int32_t TAVRO_STDCALL compilerMessageOut(const char* text) {
  if (!text) return 0;
  // The text goes through "%s" here and in the print below, so percent signs in a compiler message
  // are never read as formats.
  std::snprintf(compilerMessage, sizeof compilerMessage, "%s", text);
  // One print: the printer opens a line only for a break followed by text.
  const bool newLine = static_cast<signed char>(compilerMessage[0]) > '.';
  // The first byte decides the break: "Error" starts above '.' and gets one, while "(12)", an
  // empty text or a first byte from 0x80 up, negative when signed, continues the line.
  printMessage(kPrintWindow, "%s%s", newLine ? "\n" : "", compilerMessage);
  return 0;
}

const char* lastCompilerMessage() { return compilerMessage; }
void clearCompilerMessage() { compilerMessage[0] = '\0'; }

int undefinedFunctionCalled() {
  printMessage(kPrintWindow | kPrintClass2, "\nUndefined function called!");
  return 0;
}

void* TAVRO_STDCALL resolveUndefinedFunction(const char* name) {
  if (!findScriptExport("scriptVersion"))
    printMessage(kPrintWindow | kPrintClass2, "\nUndefined function: %s", name ? name : "");
  // A real address is returned even after the message, so the fault shows again only if the script
  // reaches the call.
  return reinterpret_cast<void*>(&undefinedFunctionCalled);
}

int32_t TAVRO_STDCALL printfSink(const char* text) {
  if (reinterpret_cast<uintptr_t>(text) < kLowestTextAddress) {
    printMessage(kPrintWindow | kPrintClass2, "\nWrong printf parameters");
    return 0;
  }
  if (text[0] == '#')
    printMessage(kPrintTradeLine, "%s", text + 1);
  else if (text[0] == '&')
    writeDiagnostics("%s", text + 1);
  else
    printMessage(kPrintWindowLogLastCycle, "%s", text);
  return 0;
}

int32_t TAVRO_STDCALL debugHookStub(const char* name, const char* value) {
  (void)name, (void)value;
  return 0;
}

int compareStrings(const char* a, const char* b) {
  // Two null pointers also count as unequal.
  if (!a || !b) return 0;
  for (int i = 0; i < kCompareLength; ++i) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[i]);
    if (lowerAscii(ca) != lowerAscii(cb)) return 0;
    // Both bytes matched, so a zero in one is a zero in both, and neither text is read past its
    // end.
    if (ca == 0) return 1;
  }
  return 1;
}

int paraNumber(int signature, int count) {
  parameterWord = signature;
  parameterNumber = count;
  return count;
}

int argumentTypeCode(uint32_t signature, int index, int unknown) {
  if (index < 0 || index > 9) return unknown;
  // With DOUBLE first and LONG second the word is (4 << 3) | 6 = 38; index 1 gives 38 >> 3 = 4.
  // Index 9 uses bits 27 to 29, the last full group in 32 bits.
  return static_cast<int>((signature >> (3 * index)) & 7);
}

double variadicNumber(int type, va_list* args) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
      return va_arg(*args, int);
    case 5:
      return std::bit_cast<float>(va_arg(*args, uint32_t));
    case 7:
      (void)va_arg(*args, void*);
      // The pointer must still be consumed, or the next call would read it as its own argument.
      return 0;
    default:
      return va_arg(*args, double);
  }
}

int currentParameterNumber() { return parameterNumber; }
int secondParameterWord() { return parameterWord; }

void resetParameterWords() {
  parameterNumber = -1;
  parameterWord = -1;
}

bool takeCallSignature(int* count, uint32_t* signature) {
  if (parameterNumber < 0) return false;
  if (count) *count = parameterNumber;
  if (signature) *signature = static_cast<uint32_t>(parameterWord);
  // Resetting the count alone is enough to make the next take fail; secondParameterWord still
  // returns the old word.
  parameterNumber = -1;
  return true;
}

}  // namespace engine
