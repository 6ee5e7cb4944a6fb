// The fatal-signal hook of a run. Runs inside a signal handler after the
// program's own memory may be damaged: it formats into a buffer on the stack
// and writes only through the async-signal-safe writes of the crash guard.
#include "engine/run/fatal_signal.h"

#include <cstdint>
#include <cstdio>

#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "platform/crash_guard.h"

namespace engine {

void endRunOnFatalSignal(int signal, unsigned long faultAddress) {
  const bool inRun = sessionUnderWay();
  if (!g || (!inRun && scriptCallCount() == 0)) return;
  char place[48] = "";
  if (faultAddress) std::snprintf(place, sizeof place, " at 0x%08lx", faultAddress);
  char line[160];
  if (inRun)
    std::snprintf(line, sizeof line, "\nError 111: Program fault (%s%s) at bar %i - run ended",
                  platform::fatalSignalName(signal), place, g->CurrentBar);
  else
    std::snprintf(line, sizeof line, "\nError 111: Program fault (%s%s) after the run - program ended",
                  platform::fatalSignalName(signal), place);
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
