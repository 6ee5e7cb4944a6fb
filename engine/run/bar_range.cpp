// Bar range, walk-forward windows, cores and training phase of a cycle.
#include "engine/run/bar_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/bar_time_record.h"
#include "engine/core/flags.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

constexpr int kDefaultSplit = 85;


// value * percent / 100, truncated, in exact integer arithmetic (a fraction
// like 1 - 0.9 is not exact in binary and would lose a bar).
int percentOf(int value, int percent) {
  // The product is widened to 64 bits because it can pass the int range before the division:
  // 30,000,000 bars * 85 already does.
  return static_cast<int>(static_cast<int64_t>(value) * percent / 100);
}

double barTimeAt(int index) {
  const BarTimeRecord& r = g->BarTimes[index];
  return r.time + r.tickOffset;
}

}  // namespace

double applyDataSplit() {
  // A split the script set is kept. With 0 left in place, setBarRange would count the whole
  // WFOPeriod as test bars.
  if (g->DataSplit == 0 && (g->WFOPeriod != 0 || g->NumWFOCycles != 0))
    g->DataSplit = kDefaultSplit;
  return g->DataSplit / 100.0;
}

void boundStartBar() {
  // Without bars this is 0, not -1, so the clamp below never gets an upper bound under its lower
  // one.
  const int last = std::max(g->NumBars - 1, 0);
  if (g->StartBar >= 0 && g->StartBar <= last) return;
  const int asked = g->StartBar;
  g->StartBar = std::clamp(g->StartBar, 0, last);
  printMessage(kPrintWindowLog, "\nWarning 047: StartBar %i outside the bars 0..%i - set to %i", asked, last,
               g->StartBar);
}

void keepMovedStartInBars() {
  boundStartBar();
  // With 1000 bars, RunBars 900 and StartBar moved to 200, RunBars becomes 800 and EndBar 999.
  g->RunBars = std::min(g->RunBars, std::max(g->NumBars - g->StartBar, 0));
  g->EndBar = g->RunBars - 1 + g->StartBar;
}

bool setBarRange(int previousStart, int previousEnd, bool* scriptRange) {
  *scriptRange = false;
  if (g->NumWFOCycles == 0 && (g->StartBar != previousStart || g->EndBar != previousEnd)) {
    // Within the bars there are, as every other range: the loop writes each
    // bar's entries (prices, curves) from the first lookback bar up to the
    // pass after EndBar, and the arrays end with the bars.
    boundStartBar();
    // StartBar 100 and EndBar 5000 in 1000 bars give 999 - 100 + 1 = 900. The result is 0 or less
    // when EndBar lies before StartBar, and the function still returns true, so true does not
    // promise a bar to run.
    g->RunBars = std::min(g->EndBar, g->NumBars - 1) - g->StartBar + 1;
    *scriptRange = true;
    return true;
  }
  const int first = std::max(g->FirstBar, g->LookBack);
  g->StartBar = first;
  if (testFlag(static_cast<int>(kModeStartAtHistory)) && g->HistoryStart > 0 && g->BarTimes) {
    // The bar tested is the first one of the lookback, so the lookback too begins no earlier than
    // HistoryStart. If no bar qualifies, StartBar ends at NumBars and RunBars becomes 0.
    while (g->StartBar < g->NumBars && g->StartBar - g->LookBack >= 0 &&
           g->BarTimes[g->StartBar - g->LookBack].time < g->HistoryStart)
      ++g->StartBar;
  }
  if ((g->OptionFlags & kOptVerbosity) > 1 && g->StartBar > first)
    printMessage(kPrintWindowLog, "\nStart at bar %i (%s)", g->StartBar,
                 analysisServices().barDateText(g->StartBar));
  if (g->WFOPeriod != 0 && !isTradeRun()) {
    if (g->NumBars < g->WFOPeriod)
      printMessage(kPrintWindow | kPrintLog | kPrintClass3, "\nError 030: no bars for WFOPeriod");
    const int t = percentOf(g->WFOPeriod, 100 - g->DataSplit);  // test bars of one step
    // Stops before the divisions by t below. A WFOPeriod of 6 with DataSplit 85 gives 6 * 15 / 100
    // = 0.
    if (t < 1) {
      printMessage(kPrintWindowLog,
                   "\nError 030: WFOPeriod %i with DataSplit %i%% leaves no test bars",
                   g->WFOPeriod, g->DataSplit);
      return false;
    }
    // With 2100 bars, LookBack 100, WFOPeriod 1000 and DataSplit 80, t is 200 and the cycles are
    // (2000 - 800) / 200 + 1 = 7. Bars that fill no whole step are dropped at the start, not the
    // end: with 2150 bars there are still 7 cycles, and StartBar moves from 100 to 150.
    g->NumWFOCycles = ((g->NumBars - g->LookBack) - (g->WFOPeriod - t)) / t + 1;
    g->StartBar = std::max(g->StartBar,
                           g->NumBars - (g->NumWFOCycles - 1) * t - (g->WFOPeriod - t));
  }
  g->RunBars = g->NumBars - g->StartBar;
  g->EndBar = g->RunBars - 1 + g->StartBar;
  return true;
}

void reportTooFewBars(bool scriptRange) {
  if (scriptRange)
    printMessage(kPrintWindowLog, "\nError 047: Not enough bars (EndBar %i before StartBar %i)", g->EndBar,
                 g->StartBar);
  else
    printMessage(kPrintWindowLog, "\nError 047: Not enough bars (%i missing)", 1 - g->RunBars);
}

int trainingCores(bool trainSetupCall, int processors, bool scriptInFolder) {
  int n = g->NumCores;
  // NumCores -1 on 8 processors gives 7. Outside the set-up call a negative value passes through
  // the minimum unchanged.
  if (trainSetupCall && n < 0) n += processors;
  n = std::min({n, std::abs(g->NumWFOCycles), kMaxTrainProcesses});
  if (scriptInFolder || g->WFOSelect != 0) n = 0;
  return n;
}

void setTrainingPhase() {
  if (!isTrainRun() || g->TrainPhase != 0) return;
  // Cleared first, so that at most one of the three flags is set by the branches below.
  g->RunState &= ~(kRunTrainRules | kRunTrainFactors | kRunTrainParameters);
  const bool parameters = g->ModeFlags & kModeTrainParameters;
  const bool rules = g->ModeFlags & kModeTrainRules;
  if (parameters && rules) {
    g->TrainPhase = kPhaseParametersThenRules;
    g->RunState |= kRunTrainRules;
  } else if (parameters) {
    g->TrainPhase = kPhaseParameters;
    g->RunState |= kRunTrainParameters;
  } else if (rules) {
    g->TrainPhase = kPhaseRules;
    g->RunState |= kRunTrainRules;
    g->MoreSteps = 0;
  } else if (g->ModeFlags & kModeTrainFactors) {
    g->TrainPhase = (g->TrainMode & 0x40000000) ? kPhaseCycleFactors : kPhaseFactors;
    g->LoopTraining = g->MoreSteps = 0;
    g->RunState |= kRunTrainFactors;
  } else if (std::abs(g->NumWFOCycles) > 1) {
    g->TrainPhase = kPhaseWalkForward;
  }
}

void setWalkForwardWindows(int cores, int ownCore) {
  g->TrainWindow = g->TestWindow = g->RunBars;
  const int c = std::abs(g->NumWFOCycles);
  // WFOSelect counts from 1, or back from the end when negative: with 7 cycles, -1 is cycle 7 and
  // -2 is cycle 6. A value above the count selects nothing, and a WFOCycle already set then stays.
  if (c > 1) {
    if (g->WFOSelect >= 1 && g->WFOSelect <= c)
      g->WFOCycle = g->WFOSelect;
    else if (g->WFOSelect < 0)
      g->WFOCycle = c + 1 + g->WFOSelect;
    else if (g->WFOCycle == 0)
      g->WFOCycle = cores < 2 ? 1 : std::clamp(ownCore, 1, cores);
  }
  if (g->DataSplit != 0) {
    g->TrainWindow = percentOf(g->RunBars, g->DataSplit);
    // Taken as the remainder, so truncation loses no bar between the two windows.
    g->TestWindow = g->RunBars - g->TrainWindow;
  }
  if (g->WFOCycle != 0) {
    const float split = static_cast<float>(g->DataSplit / 100.0);
    // The range holds one training window and c - 1 test windows, hence split + (c - 1) * (1 -
    // split), rearranged. With 7 cycles, split 0.8 and 2000 bars, f is 2, and the windows shrink
    // from 1600 and 400 to 800 and 200. One cycle without a split gives 0, which must not divide.
    const float f = static_cast<float>(c - 1) - static_cast<float>(c - 2) * split;
    if (f > 0) {
      g->TrainWindow = static_cast<int>(g->TrainWindow / f);
      g->TestWindow = static_cast<int>(g->TestWindow / f);
    }
  }
  if (g->TrainPhase & kPhaseAnyTraining) {
    if (g->NumWFOCycles < -1) {  // anchored: every training window starts at the first bar
      g->RunBars = (g->WFOCycle - 1) * g->TestWindow + g->TrainWindow;
    } else if (c > 1) {
      // Rolling windows: with StartBar 100 and windows of 800 and 200, cycle 3 trains on 800 bars
      // from bar 500. Anchored, it would train on 1200 bars from bar 100.
      g->StartBar += (g->WFOCycle - 1) * g->TestWindow;
      g->RunBars = g->TrainWindow;
    } else if (g->DataSplit != 0) {
      g->RunBars = g->TrainWindow;
    }
  } else if (g->DataSplit != 0) {
    if (!isTradeRun() && testFlag(static_cast<int>(kModeSkipModes)))
      printMessage(kPrintWindowLog, "\nWarning: Data both split and skipped!");
    if (g->WFOSelect == 0) {
      // One run covers the test windows of all cycles in a row, starting right after the first
      // training window.
      g->StartBar += g->TrainWindow;
      g->RunBars -= g->TrainWindow;
    } else if (!isTrainRun() && g->WFOCycle >= c) {
      // A rolling last cycle trains up to the end of the data, leaving no bars after it to test,
      // so the range becomes the bars before that training window.
      g->StartBar = std::max(g->FirstBar, g->LookBack);
      g->RunBars = g->NumBars - g->TrainWindow - g->StartBar;
    } else {
      g->StartBar += (g->WFOCycle - 1) * g->TestWindow + g->TrainWindow;
      g->RunBars = g->TestWindow;
    }
  }
  g->RunBars = std::min(g->RunBars, g->NumBars - g->StartBar);
}

int runMinutes() {
  if (!g->BarTimes || g->MaxBars < 1) return 0;
  const int last = g->MaxBars - 1;
  const int from = std::clamp(g->StartBar, 0, last);
  const int to = std::clamp(g->StartBar + g->RunBars, 0, last);
  const double days = barTimeAt(to) - barTimeAt(from);
  // Bar times are binary fractions of a day, so a span of whole minutes can come out slightly
  // short and would lose a minute when truncated. The half second takes the sign of the span.
  const double halfSecond = std::copysign(0.5 / 86400, days);
  return static_cast<int>((days + halfSecond) * 1440);
}

bool endRangeAtCurrentBar() {
  const int ran = g->CurrentBar - g->StartBar;
  if (ran >= g->RunBars) return false;
  // A stop at bar 1500 with StartBar 900 leaves 600 bars, 900 to 1499. RunBars has to be cut
  // before runMinutes is called, which reads it.
  g->RunBars = std::max(ran, 0);
  g->RunMinutes = runMinutes();
  return true;
}

ElapsedClock elapsedClock(double days) {
  const double sign = days < 0 ? -1 : 1;
  // Hours are not wrapped at 24, so 1.5 days gives 36. The same half second goes into all three
  // products, so they carry together: 59.7 seconds becomes 0:01:00.
  const int hours = static_cast<int>(days * 24 + sign * 0.5 / 3600);
  const int minutes = static_cast<int>(days * 1440 + sign * 0.5 / 60) % 60;
  const int seconds = static_cast<int>(days * 86400 + sign * 0.5) % 60;
  return {hours, minutes, seconds};
}

}  // namespace engine
