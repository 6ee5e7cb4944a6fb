// The training phase machine at the end of a training cycle: the rule
// phases, the parameter steps, the loops over assets and algorithms, the
// parameters, rules and factors stored in their files, the training cycles
// and the walk-forward cycles; and, after the last of them, the factors of
// the whole run and the training page. Each says where the session goes.
// GUI thread only.
#pragma once

#include "engine/state/run_parts.h"

namespace engine {

// The training phase machine after a cycle's results: kCycleR0 for the next
// cycle, kEndError when a trained file can't be created, kEnd when the
// cycles of this run are done.
RunStep nextTrainingCycle();

// After the training cycles: the factors of the whole run, the training
// page and the trained files put in place. kCycleR0 when a factor phase
// follows, kEndError when the trained files can't be put in place.
RunStep afterTraining();

}  // namespace engine
