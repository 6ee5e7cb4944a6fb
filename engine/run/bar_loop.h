// The bar loop and cycle end of a session (bar_loop.cpp): the pass per bar
// and where the session goes after each cycle. GUI thread only.
#pragma once

#include "engine/state/run_parts.h"

namespace engine {

// Runs the current cycle's bars and its cycle end; says where the session
// goes next (R0, R1 or the end).
RunStep runBarLoop();

// The end of the session's cycles (reached after the last training cycle or
// when the run was handed to a training process): the switch from Train to
// Test and the total cycles.
RunStep endOfCyclesStep();

// won / max(lost, 0.1) of each sample cycle; 8 entries, the 8th shared by all
// later cycles.
const double* sampleCycleRatios();

}  // namespace engine
