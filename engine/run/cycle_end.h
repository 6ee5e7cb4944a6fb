// The end of a cycle and of the session's cycles: the cycle's statistics,
// the script's `objective`, the sample cycles summed and averaged, the
// results printed (report, summary, Monte Carlo analysis, the years tested;
// for a Test that stopped before its end, those of the bars up to the stop)
// or a parameter step stored, then the training phase machine
// (training_phases.h); after the last cycle, the switch from Train to Test
// and the total cycles. Each says where the session goes. GUI thread only.
#pragma once

#include "engine/state/run_parts.h"

namespace engine {

// The end of the current cycle, after its bars; where the session goes next.
RunStep cycleEnd();

// The end of the session's cycles (reached after the last training cycle or
// when the run was handed to a training process): the switch from Train to
// Test and the total cycles.
RunStep endOfCyclesStep();

// At the run's first cycle: the Test and Train bits of RunState, which each
// total cycle starts with again.
void rememberRunModes();

// won / max(lost, 0.1) of each sample cycle; 8 entries, the 8th shared by all
// later cycles.
const double* sampleCycleRatios();

}  // namespace engine
