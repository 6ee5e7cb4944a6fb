// The walk-forward step of a bar.
#include "engine/run/walk_forward_bars.h"

#include <cstdlib>

#include "engine/core/series.h"
#include "engine/messages/message_printer.h"
#include "engine/run/trained_data.h"
#include "engine/state/run_parts.h"
#include "engine/trades/component_status.h"

namespace engine {

// Moves a walk-forward run from cycle to cycle as its bars pass. The training side only notes the
// bar on which the cycle starts. The test side works out where the current window ends, marks the
// results there, and then either ends the bars or opens the next cycle.
void walkForwardStep() {
  const bool testSide = !(isTrainRun() || isTradeRun()) || ((g->TrainPhase & kPhaseFactors) && !cycleFactors());
  if (!testSide) {
    if (g->CurrentBar != g->StartBar) return;
    g->CycleStartBar = g->CurrentBar;
    if ((g->TrainPhase & kPhaseParameterSteps) && g->LoopCycle[0] < 2 && g->LoopCycle[1] < 2 &&
        g->ParCycle < 2 && g->StepCycle < 2 && g->SampleCycle < 2) {
      printMessage(kPrintTrainLines, "\nWalk[%i] Bar %i..%i", g->WFOCycle, g->StartBar, g->StartBar + g->RunBars - 1);
      printMessage(kPrintTrainLines, "\n");
    }
    return;
  }
  if (g->CycleStartBar == 0) g->CycleStartBar = g->CurrentBar;
  const int cycles = std::abs(g->NumWFOCycles);
  // The first bar after the window: with StartBar 100, TestWindow 50 and WFOCycle 2 it is 200, so
  // bar 199 is the window's last.
  const int end = g->TestWindow * g->WFOCycle + g->StartBar;
  if (g->CurrentBar == end - 1 && (g->WFOSelect || g->WFOCycle == cycles - 1))
    g->StatusFlags |= kStatusLastBar;
  if (g->CurrentBar < end) return;
  markCycleResults();
  if (g->WFOSelect || g->WFOCycle == cycles - 1) {
    g->RunState |= kRunEndOfBars;
    return;
  }
  forgetTrainedTexts(cycleFactors());
  g->WFOCycle += 1;
  // Taken before the lookback rewind below, so it holds the new window's first bar.
  g->CycleStartBar = g->CurrentBar;
  if (g->SampleCycle <= 1) g->StatusFlags &= ~kStatusErrorClasses;
  if (g->ModeFlags & kModeReloadTrained) {
    freeSeries(0);
    runParts().allocSeriesSlots(0);
    g->CurrentBar -= g->LookBack;
    g->RunState |= kRunLookBack;
    g->TrainPhase |= kPhaseLookBackRerun;
  }
}

}  // namespace engine
