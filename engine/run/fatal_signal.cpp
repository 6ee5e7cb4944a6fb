// The fatal-signal hook of a run. Runs inside a signal handler after the
// program's own memory may be damaged: it formats into a buffer on the stack
// and writes only through the async-signal-safe writes of the crash guard.
#include "engine/run/fatal_signal.h"

#include <cstdint>
#include <cstdio>

#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "platform/crash_guard.h"

namespace engine {

void endRunOnFatalSignal(int signal, unsigned long faultAddress) {
  if (!sessionUnderWay() || !g) return;
  char place[48] = "";
  if (faultAddress) std::snprintf(place, sizeof place, " at 0x%08lx", faultAddress);
  char line[160];
  std::snprintf(line, sizeof line, "\nError 111: Program fault (%s%s) at bar %i - run ended",
                platform::fatalSignalName(signal), place, g->CurrentBar);
  writeLogsOnFatalSignal(line);
  platform::exitOnFatalSignal(1);
}

namespace {
void fatalSignalHook(int signal, uintptr_t faultAddress) {
  endRunOnFatalSignal(signal, static_cast<unsigned long>(faultAddress));
}
}  // namespace

void endRunsOnFatalSignals() { platform::setFatalSignalHook(fatalSignalHook); }

}  // namespace engine
