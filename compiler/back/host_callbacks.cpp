// The process-wide words of the compiler library and its one message path.
// Nothing else in the library writes to the host or to standard output.
#include "compiler/back/host_callbacks.h"

#include <cstdio>
#include <cstring>

namespace compiler {

HostCallbacks hostCallbacks;
int32_t abortFlag = 0;
volatile uint32_t positionTraceWord = 0;
int32_t debugFlag = 0;

void WriteMessage(const char* text) {
  if (!text) text = "";
  if (hostCallbacks.onMessage) {
    abortFlag = hostCallbacks.onMessage(text) != 0 ? 1 : 0;
    return;
  }
  if (fileno(stdout) < 0) return;
  fwrite(text, 1, strlen(text), stdout);
  fflush(stdout);
}

}  // namespace compiler

extern "C" {

void TAVRO_STDCALL SetHostCallbacks(compiler::MessageCallback onMessage,
                                    compiler::UndefinedFunctionCallback onUndefinedFunction,
                                    compiler::PrintfCallback onPrintf,
                                    compiler::PragmaCallback onPragma) {
  compiler::hostCallbacks.onMessage = onMessage;
  compiler::hostCallbacks.onUndefinedFunction = onUndefinedFunction;
  compiler::hostCallbacks.onPrintf = onPrintf;
  compiler::hostCallbacks.onPragma = onPragma;
}

void TAVRO_STDCALL SetDebugFlag(int32_t flag) { compiler::debugFlag = flag; }

uint32_t TAVRO_STDCALL CompilerOption(uint32_t value) {
  if (value == 1) return compiler::positionTraceWord;
  compiler::positionTraceWord = value;
  return value;
}

}
