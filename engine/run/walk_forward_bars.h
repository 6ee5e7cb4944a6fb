// The walk-forward cycles inside the bars: a Test run goes through all test
// windows in one pass and advances WFOCycle at each window's end (the cycle's
// results marked, its trained texts emptied, and with kModeReloadTrained the
// next window's lookback run again); a training cycle notes where its bars
// start. GUI thread only.
#pragma once

#include "engine/state/global_state.h"

namespace engine {

void walkForwardStep();
// Every bar: the step of a walk-forward run.
[[gnu::always_inline]] inline void walkForwardBar() {
  if (g->WFOCycle) walkForwardStep();
}

}  // namespace engine
