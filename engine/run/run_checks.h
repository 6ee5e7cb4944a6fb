// Small checks of the run loop that other modules ask too: the script-name
// check, whether the current sample cycle is the last one, and whether the
// current training step's output is printed. They read GlobalState only.
// GUI thread only.
#pragma once

#include "engine/state/global_state.h"

namespace engine {

// 1 when the name holds no blank and has at most maxLength characters; else
// prints "\nError 018: Bad name \"<name>\"" (mode 5) and returns 0.
int checkName(const char* name, int maxLength);

// 1 in the set-up call or while trading, with fewer than two sample cycles, or
// in the last sample cycle. Inline: every printed line and the bar line's
// check ask it.
inline int isLastSampleCycle() {
  if (g->RunState & (kRunSetup | kRunTrade)) return 1;
  if (g->SampleCycles < 2) return 1;
  return g->SampleCycle == g->SampleCycles ? 1 : 0;
}

// Whether training output of the current step is printed: 1 in factor
// training; 0 outside Train or without PrintSelect; else PrintSelect's digits
// A BCD E (ten-thousands first) must equal the walk-forward cycle, the two
// loop cycles, the parameter and the step (each counted from 1).
int trainStepSelected();

}  // namespace engine
