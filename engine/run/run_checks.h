// Small checks of the run loop that other modules ask too: the script-name
// check, whether the current sample cycle is the last one, and whether the
// current training step's output is printed. They read GlobalState only.
// GUI thread only.
#pragma once

namespace engine {

// 1 when the name holds no blank and has at most maxLength characters; else
// prints "\nError 018: Bad name \"<name>\"" (mode 5) and returns 0.
int checkName(const char* name, int maxLength);

// 1 in the set-up call or while trading, with fewer than two sample cycles, or
// in the last sample cycle.
int isLastSampleCycle();

// Whether training output of the current step is printed: 1 in factor
// training; 0 outside Train or without PrintSelect; else PrintSelect's digits
// A BCD E (ten-thousands first) must equal the walk-forward cycle, the two
// loop cycles, the parameter and the step (each counted from 1).
int trainStepSelected();

}  // namespace engine
