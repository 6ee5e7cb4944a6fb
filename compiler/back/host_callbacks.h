// The compiler library's process-wide words and its one message path: the
// host's four callbacks, the abort flag, the position trace word and the debug
// flag, and `WriteMessage`, through which every message of the front end, the
// loader, code generation and the linker reaches the host. The words are
// unguarded: the host sets them on its one thread before a compile.
#pragma once
#include <cstdint>

#ifndef TAVRO_STDCALL
// Library entries and host callbacks remove their own arguments.
#define TAVRO_STDCALL __attribute__((stdcall))
#endif

namespace compiler {

// Receives every message; a non-zero answer asks the compiler to stop.
using MessageCallback = int32_t(TAVRO_STDCALL*)(const char* text);
// Asked for an import that nothing else resolves; returns the address of a
// function that stands in for it.
using UndefinedFunctionCallback = void*(TAVRO_STDCALL*)(const char* name);
// Receives the text of every printf call of compiled code; result ignored.
using PrintfCallback = int32_t(TAVRO_STDCALL*)(const char* text);
// Receives the pragmas the preprocessor does not handle; result ignored.
using PragmaCallback = int32_t(TAVRO_STDCALL*)(const char* name, const char* value);

// 0 in a field means that callback is not installed.
struct HostCallbacks {
  MessageCallback onMessage = nullptr;
  UndefinedFunctionCallback onUndefinedFunction = nullptr;
  PrintfCallback onPrintf = nullptr;
  PragmaCallback onPragma = nullptr;
};

extern HostCallbacks hostCallbacks;

// 1 after the host answered the last message with a request to stop, else 0.
// The compile driver clears it when a compile starts.
extern int32_t abortFlag;

// While non-zero when a function is generated, the function's code stores its
// own start on entry and its return address on exit into this very word, so
// after a crash it points into the code entered or returned to last. Written by
// compiled code, possibly from the debugger's thread.
extern volatile uint32_t positionTraceWord;

// Non-zero: code generation puts break sites and debug records before every
// quadruple and the loader writes the debug information into the image.
extern int32_t debugFlag;

// Hands `text` to the host's onMessage and sets the abort flag from its answer.
// Without onMessage the text's bytes go to standard output as they are (no
// line end added) and the abort flag keeps its value.
void WriteMessage(const char* text);

}  // namespace compiler

extern "C" {

// Stores the four callbacks; 0 is allowed for each.
void TAVRO_STDCALL SetHostCallbacks(compiler::MessageCallback onMessage,
                                    compiler::UndefinedFunctionCallback onUndefinedFunction,
                                    compiler::PrintfCallback onPrintf,
                                    compiler::PragmaCallback onPragma);

void TAVRO_STDCALL SetDebugFlag(int32_t flag);

// Value 1 reads the position trace word and returns it unchanged; any other
// value (0 included) is stored into it and returned.
uint32_t TAVRO_STDCALL CompilerOption(uint32_t value);

}
