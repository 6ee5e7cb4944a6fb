// The run loop's name, sample-cycle and training-step checks.
#include "engine/run/run_checks.h"

#include <algorithm>
#include <cstring>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {

int checkName(const char* name, int maxLength) {
  // Clamping to 0 keeps a negative maxLength from turning into a huge size_t; only an empty name
  // passes then. A null name fails.
  if (name && std::strchr(name, ' ') == nullptr &&
      std::strlen(name) <= static_cast<size_t>(std::max(maxLength, 0)))
    return 1;
  printMessage(kPrintWindowLog, "\nError 018: Bad name \"%s\"", name ? name : "");
  return 0;
}

int trainStepSelected() {
  if (g->TrainPhase & kPhaseAnyFactors) return 1;
  if (!isTrainRun() || g->PrintSelect == 0) return 0;
  const int select = g->PrintSelect;
  // PrintSelect 21131 asks for WFOCycle 2, both loops 1, ParCycle 3 and StepCycle 1. Only the
  // first number can exceed 9.
  const int wanted[5] = {select / 10000, select / 1000 % 10, select / 100 % 10, select / 10 % 10,
                         select % 10};
  // A counter still at 0 counts as 1, so a 0 digit in PrintSelect matches no step.
  const int actual[5] = {std::max(g->WFOCycle, 1), std::max(g->LoopCycle[0], 1),
                         std::max(g->LoopCycle[1], 1), std::max(g->ParCycle, 1),
                         std::max(g->StepCycle, 1)};
  for (int i = 0; i < 5; ++i)
    if (wanted[i] != actual[i]) return 0;
  return 1;
}

}  // namespace engine
