// The bar loop of a session: one pass per bar from the first lookback bar to
// the end of the simulated bars (prices, trades, the script's `run`, the
// checks of every bar, the equity bookkeeping and the day entry, the
// progress display), then the cycle end (engine/run/cycle_end.h). The steps
// that other owners take on every bar come from the service record, resolved
// once at the start of each cycle (barSteps). Where the execution's bars come
// by the clock (engine/trades/execution.h), a bar after the lookback is the
// wait of engine/run/live_loop.h in place of the simulated bar. GUI thread only;
// reached only from runSession through runParts().
#include "engine/run/bar_loop.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/assets/price_advance.h"
#include "engine/assets/price_step.h"
#include "engine/core/bar_time.h"
#include "engine/core/series.h"
#include "engine/core/timer.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/bar_range.h"
#include "engine/run/bar_step.h"
#include "engine/run/bar_tick_times.h"
#include "engine/run/cycle_end.h"
#include "engine/run/daily_arrays.h"
#include "engine/run/equity_bookkeeping.h"
#include "engine/run/history_gaps.h"
#include "engine/run/live_loop.h"
#include "engine/run/run_checks.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/run/trained_data.h"
#include "engine/run/walk_forward_bars.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_value.h"
#include "platform/numerics.h"

namespace engine {

namespace {

using bar_tick_times::barTickTimeIn;
using bar_tick_times::KeptTickTime;
using bar_tick_times::dayNumberIn;
using bar_tick_times::newTickTime;
using bar_tick_times::tickTimeIn;
using bar_tick_times::tickTimeOf;

constexpr double kProgressInterval = 0.15;  // seconds between progress repaints
constexpr double kLookBackDotInterval = 10;  // seconds between the dots of a live lookback
constexpr int kOptimizeUnknown = -1;

// The progress clock is read every `progressStride` passes: the stride
// doubles (up to kMaxProgressStride) while that many passes take less than a
// tenth of the repaint interval and falls back to 1 when they take longer, so
// a fast loop reads the clock rarely and a slow script is still shown (and
// can still be stopped) in time.
constexpr int kMaxProgressStride = 1024;

struct BarLoopLocals {
  double lastProgress = 0;
  double lastClockRead = 0;
  int progressStride = 1;
  int passesToClock = 0;  // passes left before the next clock read
  int firstOptimizeCalls = kOptimizeUnknown;
  int firstOptimizeBar = 0;
  bool lookBackShown = false;  // the live lookback header was printed in this cycle
  double lastLookBackDot = 0;  // timer seconds of the last lookback dot (Trade)
  double retrainReference = 0;  // OLE time from which the next retraining counts
  int startBar = 0;  // the StartBar that RunBars counts from (the script may move it)
  unsigned scriptCallsChecked = 0;  // scriptCallCount at the last check of the series' guards
  // What the cycle ran with, at the start of its bars: the run's mode bits and
  // the numbers of walk-forward and sample cycles (a script that changes them
  // during the bars ends the run with an error).
  uint32_t modes = 0;
  int wfoCycles = 0;
  int sampleCycles = 0;
  // The short ways of a bar without trades (setQuietBars) for this cycle.
  bool quietBars = true;
  // The steps of every bar, resolved from the service record at the start of
  // the cycle.
  AnalysisBarSteps analysis{};
  RunBarSteps parts{};
};
bool quietBarsOn = true;  // setQuietBars
BarLoopLocals loop;

// The bar loop's tick mode: kHandleTickWalk when ticks are asked for but
// their simulation is off.
uint32_t barTickMode() {
  return (g->ModeFlags & kModeTicks) ? kHandleTickWalk : kHandleBar;
}
bool tickSimulation() { return (g->ModeFlags & kModeTicks) && !(g->ModeFlags & kModeTicksOff); }

// ---- the steps of one pass

TAVRO_BAR_STEP void setBarFlags() {
  if (isSetupCall())
    g->RunState |= kRunFirstBar;
  else
    g->RunState &= ~kRunFirstBar;
  g->RunState &= ~(kRunRestart | kRunSetup | kRunFirstCycle);
  g->StatusFlags &= ~kStatusRestartRun;
}

// A StartBar that the script moved during the bars is kept within them, and
// so is the loop's end that moves with it.
void startBarMoved() {
  keepMovedStartInBars();
  loop.startBar = g->StartBar;
}

TAVRO_BAR_STEP void advanceBar() {
  if (__builtin_expect(g->StartBar != loop.startBar, 0)) startBarMoved();
  g->CurrentBar = std::max(g->StartBar - g->LookBack, g->CurrentBar + 1);
  // Loop training over assets the script chose: no bars before the asset's prices.
  if (g->LoopTraining && !(g->TrainPhase & kPhaseAnyFactors) && (g->RunState & kRunScriptAssets) &&
      g->CurrentAsset)
    g->CurrentBar = std::max(g->CurrentBar, g->CurrentAsset->FirstPriceBar);
  const int end = g->StartBar + g->RunBars;
  if (g->CurrentBar == end - 1) g->StatusFlags |= kStatusLastBar;
  if (g->CurrentBar >= end) g->RunState |= kRunEndOfBars;
  if ((g->TrainPhase & kPhaseLookBackRerun) && g->CurrentBar >= g->CycleStartBar) {
    g->RunState &= ~kRunLookBack;
    g->TrainPhase &= ~kPhaseLookBackRerun;
  }
}

// `optimize` must be called equally often in every bar.
bool optimizeCallsChecked() {
  if (loop.firstOptimizeCalls == kOptimizeUnknown) {
    loop.firstOptimizeCalls = g->OptimizeCalls;
    loop.firstOptimizeBar = g->CurrentBar;
    return true;
  }
  if (isTradeRun() || g->OptimizeCalls == loop.firstOptimizeCalls) return true;
  printMessage(kPrintErrorStop, "\nError 040: Inconsistent %s calls!\nBar %i: %i - bar %i: %i", "optimize",
               loop.firstOptimizeBar, loop.firstOptimizeCalls, g->CurrentBar, g->OptimizeCalls);
  return false;
}
TAVRO_BAR_STEP bool optimizeCallsConsistent() {
  return (loop.firstOptimizeCalls != kOptimizeUnknown && g->OptimizeCalls == loop.firstOptimizeCalls) ||
         optimizeCallsChecked();
}

// Feeds the stored ticks of the bar one at a time; withTrades runs the trade
// handler at each tick before `tick`.
void replayTicks(bool withTrades) {
  saveCurrentBars();
  for (double t = processNextTick(); t != 0 && !runStopped(); t = processNextTick()) {
    if (withTrades) handleTrades(t, 0, kHandleNewTicks);
    tickCall(kHandleNewTicks);
  }
  restoreCurrentBars();
}

// A live run shows that it works through its lookback: a header at the first
// lookback bar, then a dot at most every 10 seconds.
void showLiveLookBack() {
  if (!isTradeRun() || g->LookBack <= 0) return;
  const double now = readTimer(kTimerReal);
  if (!loop.lookBackShown) {
    printMessage(kPrintWindowLog, "\nLookback period (%i bars) ", g->LookBack);
    loop.lookBackShown = true;
    loop.lastLookBackDot = now;
  } else if (now - loop.lastLookBackDot >= kLookBackDotInterval) {
    printMessage(kPrintWindowLog, ".");
    loop.lastLookBackDot = now;
  }
}

void lookBackBar() {
  showLiveLookBack();
  loop.analysis.readDialogSliders();
  loop.parts.tockCall();
  loop.parts.updateAssetPrices();
  if (tickSimulation())
    replayTicks(false);
  else
    if (entryPoints.tick) tickCall(static_cast<int>(barTickMode()));  // nothing without `tick`
}

void endLookBack() {
  if (isLastSampleCycle()) printMessage(kPrintLogLastCycle | kPrintMark, "\nEnd of lookback period");
  g->RunState &= ~kRunLookBack;
}

// markToMarket on a bar that leaves it nothing to change: no trade on the
// open list and no valued pass to forget, the open figures it clears already
// cleared (+0 and 0, the run's and every component's), and the highest margin
// and number of open trades not below zero (their max with the cleared 0
// keeps them; -0 and a NaN margin stay too). The words are compared at once
// (or-ed): one branch where emulated code pays for each.
TAVRO_BAR_STEP bool markToMarketSurelyIdle() {
  using platform::bitsOf;
  if (!openTrades().empty() || valuedPass.valid) return false;
  const uint32_t counts =
      static_cast<uint32_t>(g->PhantomCount | g->PendingCount | g->ActiveTradeCount | g->OpenLongCount |
                            g->OpenShortCount | g->WinningOpenCount | g->LosingOpenCount | g->SecuredWinCount);
  const uint64_t values = bitsOf(g->WinValue) | bitsOf(g->LossValue) | bitsOf(g->MarginSum);
  if ((values | counts) != 0 || g->MaxOpenTrades < 0) return false;
  const uint64_t margin = bitsOf(g->Stats.MaxOpenMargin);
  if ((margin & platform::kMinusZeroBits) && margin != platform::kMinusZeroBits && !platform::nanBits(margin))
    return false;
  for (const ComponentStatus* c : componentRecords()) {
    const uint64_t open = bitsOf(c->WinValue) | bitsOf(c->LossValue) |
                          static_cast<uint32_t>(c->WinningOpen | c->LosingOpen | c->PendingCount);
    if (open != 0) return false;
  }
  return true;
}

// The simulated bar's steps up to `run`.
void simulatedBar() {
  if (isLookBack()) endLookBack();
  loop.analysis.readDialogSliders();
  loop.parts.updateAssetPrices();
  loop.parts.tockCall();
  if (tickSimulation()) {
    replayTicks(true);
  } else {
    // The first to ask for this bar's tick time: computed here, inline.
    const BarTimeRecord* record = currentBarRecord();
    const double time = record ? newTickTime(record).tickTime : 0.0;
    if (!(loop.quietBars && handleNoTrades(time, 0))) handleTrades(time, 0, barTickMode());
    if (entryPoints.tick) tickCall(static_cast<int>(barTickMode()));  // nothing without `tick`
  }
  if (!(loop.quietBars && markToMarketSurelyIdle())) markToMarket();
  loop.parts.updateAccountState();
}

// Day number of an OLE date (the day of the year changes with it).
TAVRO_BAR_STEP int dayOf(double t) { return dayNumberIn(t); }

// The current bar's entry (currentBarRecord) is given, as the caller has it.
// The day numbers of both tick times come with them (tickTimeOf); a missing
// one is that of time 0.
TAVRO_BAR_STEP void noteNewDay(const BarTimeRecord* current) {
  const KeptTickTime* previous = barTickTimeIn(std::max(g->CurrentBar - 1, 0));
  const int previousDay = previous ? previous->day : dayOf(0.0);
  const int day = current ? tickTimeOf(current).day : dayOf(0.0);
  if (previousDay != day)
    g->RunState |= kRunNewDay;
  else
    g->RunState &= ~kRunNewDay;
}

// The status text of every bar serves the bar line; the window gets it from
// the progress display. Outside trading, a bar surely without a line needs
// neither, and the analysis is not asked.
void statusText() { analysisServices().statusAndBarLine(); }
void newDayLines() {
  g->DayCounter += 1;
  analysisServices().printDateSeparator();
  analysisServices().printOpenTrades();
  analysisServices().analyseDrawdown();
}
TAVRO_BAR_STEP void statusAndBarLine() {
  if (isTradeRun() || !barLineSurelyNone()) statusText();
  if (isLookBack())
    g->DayCounter = 0;
  else if (g->RunState & kRunNewDay)
    newDayLines();
}

// The lean loop's calls of `run` (see runBarLoop): through the guard that the
// loop armed once; null in any other loop.
platform::ArmedScriptCalls* armedRun = nullptr;

void noteRunCall() { writeDiagnostics("\nrun %i", g->CurrentBar); }
void noteRunReturn() { writeDiagnostics("\nreturn"); }
void reportRunCrash() { reportCrash(nullptr); }
void callRunUnarmed() { callScriptEntry(entryPoints.run, nullptr); }

TAVRO_BAR_STEP bool callRun() {
  if (!diagnosticsSurelyIdle()) noteRunCall();
  g->DataFlags |= kDataInRun;
  if (armedRun) {
    if (callArmedEntry(armedRun, entryPoints.run) != 0) reportRunCrash();
  } else {
    callRunUnarmed();
  }
  g->DataFlags &= ~kDataInRun;
  if (!diagnosticsSurelyIdle()) noteRunReturn();
  return !runStoppedOnLoopThread();
}

// A script's write just outside a series, found by the series' guards after
// `run` (or, at the cycle's end, after the last script calls): reported as a
// crash is, and the run stops. The report names `run` when no other script
// code ran since the last check: no `tock`, `tick` or trade function before
// it in this bar and none called from it (a guarded call of its own, unlike
// `run` in the lean loop).
void reportSeriesGuards() {
  const unsigned calls = scriptCallCount() - loop.scriptCallsChecked;
  reportSeriesOverwrite(calls == (armedRun ? 0u : 1u) ? "run" : nullptr);
}
TAVRO_BAR_STEP void checkSeriesGuards(bool withSetupDummies) {
  if (!seriesGuardsIntact(withSetupDummies)) reportSeriesGuards();
  loop.scriptCallsChecked = scriptCallCount();
}

// After a fault in `run` of the lean loop, landed where the loop armed its
// guard: what the guarded call and callRun do after a crash.
void runCrashed(platform::ArmedScriptCalls* calls) {
  armedRun = nullptr;
  landArmedEntryCalls(calls);
  reportCrash(nullptr);
  g->DataFlags &= ~kDataInRun;
  if (!diagnosticsSurelyIdle()) writeDiagnostics("\nreturn");
}

// The lean loop fits a cycle of one asset with prices, a `run` and no `tick`,
// no tick replay, no time frame, no diagnostics and no live trading.
bool leanLoopFits() {
  return entryPoints.run && !entryPoints.tick && !isTradeRun() && !(g->ModeFlags & kModeTicks) &&
         g->TimeFrame <= 1 && g->FrameOffset == 0 && diagnosticsSurelyIdle() && pricedAssets().size() == 1;
}

// The trades of a simulation at its end: closed at the current bar (unless
// they are to stay open), the open list emptied.
void closeTradesAtEnd() {
  if (!(g->ModeFlags & kModeKeepOpen) || (g->RunState & kRunQuit)) closeAllTrades();
  dropAllTrades();
}

// The status page of a Test (not one of total cycles) at the end of its bars,
// with the trades still open there.
void writeEndPage() {
  if (isTestRun() && g->NumTotalCycles == 0) analysisServices().writeStatusPage("status");
}

void endOfBarsFully() {
  if (isTradeRun() && g->CurrentBar == g->MaxBars - 1)
    printMessage(kPrintWindowLog, "\nTimeout - please restart!");
  if (!(g->RunState & kRunEndOfBars)) return;
  if (isTradeRun()) return;
  writeEndPage();
  closeTradesAtEnd();
  markToMarket();
}
// Nothing to do on a simulated bar before the end.
TAVRO_BAR_STEP void endOfBars() {
  if (isTradeRun() || (g->RunState & kRunEndOfBars)) endOfBarsFully();
}


// Live retraining every RetrainDays: counted from the session start, or from
// the last bar of the lookback, or from the last retraining.
void retrainingStep() {
  const double t = currentTickTime();
  if (isLookBack()) {
    loop.retrainReference = t;
    return;
  }
  if (t - loop.retrainReference < g->RetrainDays) return;
  printMessage(kPrintWindowLog, "\nRetraining...");
  startRetraining();
  loop.retrainReference = nowUtc(0);
}
void printPoolSummary() { analysisServices().printPoolSummary(); }

TAVRO_BAR_STEP void checkRetraining() {
  if (isTradeRun() && g->RetrainDays != 0) retrainingStep();
}

void progressClock(bool step) {
  const double now = readTimer(kTimerReal);
  if (now - loop.lastClockRead < kProgressInterval / 10)
    loop.progressStride = std::min(2 * loop.progressStride, kMaxProgressStride);
  else
    loop.progressStride = 1;
  loop.passesToClock = loop.progressStride;
  loop.lastClockRead = now;
  if (!step && now - loop.lastProgress <= kProgressInterval) return;
  loop.lastProgress = now;
  analysisServices().statusInfoText();
  analysisServices().updateProgressBar(0);
  checkRunContinues();
}
void progressOfStep() {
  if (isTradeRun() && !isLookBack()) return;
  const bool step = (g->ModeFlags & kModeSingleStep) && !isLookBack();
  if (!step && --loop.passesToClock > 0) return;
  progressClock(step);
}
// Neither trading nor single steps (the usual run): the clock every stride.
TAVRO_BAR_STEP void progress() {
  if (__builtin_expect(!isTradeRun() && !(g->ModeFlags & kModeSingleStep), 1)) {
    if (__builtin_expect(--loop.passesToClock > 0, 1)) return;
    progressClock(false);
    return;
  }
  progressOfStep();
}

// An error that ends the run, printed.
bool barError(const char* text) {
  printMessage(kPrintWindowLog, "%s", text);
  return false;
}

// The common part of every bar; false ends the run with an error (printed).
// The bar's date outside 1000 < t < 100000: an error outside trading (unless
// the bars ended), the present time of a live bar.
bool checkBarDate(BarTimeRecord* r) {
  const double t = r->time;
  if (!(t > 1000 && t < 100000) && !(g->RunState & kRunEndOfBars)) {
    if (!isTradeRun()) return barError("\nError 030 - Check dates and price history");
    r->time = nowUtc(0);
  }
  return true;
}

TAVRO_BAR_STEP bool commonBarPart(bool* leave) {
  if (g->RunState & kRunQuit) g->RunState |= kRunEndOfBars;
  BarTimeRecord* const r = currentBarRecord();  // the checks below change no bar
  // A date of 1000 < t < 100000 (bits of a number above 0 order as the
  // numbers do): tested on the high word, 0x408F4000 .. 0x40F86A00, without a
  // 64-bit compare; the bounds' low words are 0, so a high word equal to a
  // bound takes the full test.
  constexpr uint32_t kDateAbove = 0x408F4000u, kDateBelow = 0x40F86A00u;  // 1000, 100000
  if (r) {
    uint32_t high;
    std::memcpy(&high, reinterpret_cast<const char*>(&r->time) + 4, sizeof high);
    if (!(high > kDateAbove && high < kDateBelow) && !checkBarDate(r)) return false;
  }
  if (!loop.parts.runConstantsUnchanged())
    return barError("\nError 030 - Check lookback, settings, asset order");
  if (runStoppedOnLoopThread()) return *leave = true, true;
  noteNewDay(r);
  statusAndBarLine();
  loop.analysis.resetCycleState();
  // The pass that ends the bars calls `run` too: the script sees the end
  // (is(EXITRUN)) and can print its report before the trades are closed.
  if (!callRun()) return *leave = true, true;
  // The pool lines of virtual hedging: only when an asset with prices is flagged.
  if (!isLookBack() && anyPricedAssetFlagged(kAssetPoolCheck)) printPoolSummary();
  checkRetraining();
  checkSeriesGuards((g->RunState & (kRunSetup | kRunFirstBar)) != 0);
  checkSeriesConsistency();
  if (!checkConstantParams(0)) return barError("\nError 032: Constant parameter changed");
  const uint32_t mode = g->RunState & kRunModes;
  if (mode != kRunTest && mode != kRunTrain && mode != kRunTrade) return barError("\nError 032: Wrong status");
  if (runStoppedOnLoopThread()) return *leave = true, true;
  endOfBars();
  if (isTrainRun()) {
    const float x = 1 + static_cast<float>(g->CurrentBar - g->StartBar) / g->RunBars *
                            static_cast<float>(g->FitWeightRatio - 1);
    g->FitWeight = static_cast<float>(2 * x / (g->FitWeightRatio + 1) * g->FitWeightScale);
  }
  AssetRecord* a = g->CurrentAsset;
  if (a && a->HighArray && a->LowArray && g->CurrentBar >= 0 && g->CurrentBar < g->NumBars) {
    g->BarRangeSum += a->HighArray[g->CurrentBar] - a->LowArray[g->CurrentBar];
    g->BarRangeBars++;
  }
  recordDailyValues(barEquity(loop.quietBars), tickTimeIn());
  progress();
  return true;
}

// One pass of the loop; false ends the run with an error.
TAVRO_BAR_STEP bool onePass(bool* leave) {
  if (!initNeural()) return false;
  setBarFlags();
  advanceBar();
  warnAtHistoryGaps();
  walkForwardBar();
  if (!loadTrainedData()) return *leave = true, true;
  if (!optimizeCallsConsistent()) return false;
  if (g->CurrentBar < g->StartBar || (g->TrainPhase & kPhaseLookBackRerun))
    lookBackBar();
  else if (execution().barsByClock())
    liveBar();
  else
    simulatedBar();
  return commonBarPart(leave);
}

// The passes over the bars until the end, a stop or a leave; false when a
// pass ended the run with an error. *inPass is set when the loop ended inside
// a pass (a leave or an error), before the bar's bookkeeping. The steps of a
// pass are written in here.
bool barPasses(bool* inPass) {
  while (!runStoppedOnLoopThread() && !(g->RunState & kRunEndOfBars) && !(g->DataFlags & kDataStopBars)) {
    bool leave = false;
    if (!onePass(&leave)) return *inPass = true, false;
    if (leave) return *inPass = true, true;
  }
  return true;
}

// A Test that stopped before the end of its closing pass (Stop, a closed
// window, a fault or an error of the script, quit without a text) ends as
// its closing pass would have ended it at the bar where it stopped:
// - the run's mode and its numbers of walk-forward and sample cycles are
//   those it ran with (an error may have come from the script changing them);
// - its status page is written with the trades still open, and then these
//   are closed at the bar's prices, so that the trade list, the trade count,
//   the net result and the curves agree;
// - when it stopped inside the pass of the bar (inPass), the bar's equity and
//   day entry are booked after that, so the run's curves end at the bar.
// A run that was not a Test keeps what it has.
void endStoppedBars(bool inPass) {
  if (loop.modes != kRunTest) return;
  g->RunState = (g->RunState & ~kRunModes) | loop.modes;
  g->NumWFOCycles = loop.wfoCycles;
  g->SampleCycles = loop.sampleCycles;
  if (isLookBack()) return;
  writeEndPage();
  closeTradesAtEnd();
  markToMarketAtStop();
  if (inPass) recordDailyValues(barEquity(loop.quietBars), tickTimeIn());
}

}  // namespace

void setQuietBars(bool on) { quietBarsOn = on; }

RunStep runBarLoop() {
  windowPort();  // installed, on this thread: the passes ask runStoppedOnLoopThread
  loop.lastProgress = 0;
  loop.lastClockRead = 0;
  loop.progressStride = 1;
  loop.passesToClock = 0;
  loop.lookBackShown = false;
  forgetHistoryGaps();  // the gaps are looked for after the set-up call
  loop.firstOptimizeCalls = kOptimizeUnknown;
  loop.startBar = g->StartBar;
  loop.scriptCallsChecked = scriptCallCount();
  loop.quietBars = quietBarsOn;
  loop.analysis = analysisServices().barSteps();
  loop.parts = runParts().barSteps();
  renewDiagnosticsSwitch();  // the window's switch, kept for the quick checks of every bar
  checkConstantParams(1);
  loop.modes = g->RunState & kRunModes;
  loop.wfoCycles = g->NumWFOCycles;
  loop.sampleCycles = g->SampleCycles;
  if (g->RunState & kRunFirstCycle) {
    rememberRunModes();
    loop.retrainReference = g->SessionStart;
  }
  if (g->SampleCycles > 1 && g->SampleCycle == 0) g->SampleCycle = 1;
  // A further sample cycle re-enters the cycle after the point that marks the
  // lookback; its lookback bars are lookback bars all the same (no entries,
  // the day count starts again, "End of lookback period" in the last cycle).
  if (g->SampleCycle > 1 && (g->DataFlags & kDataHasRun)) g->RunState |= kRunLookBack;
  if (g->RunBars < 1) g->RunState |= kRunEndOfBars;  // a run without bars makes one setup-only pass
  // The lean loop: `run` is called through a crash guard armed here once for
  // the cycle instead of one set up around every call. A fault in `run` lands
  // here (as after a crashed guarded call, the loop ends: the crash set the
  // stop bit). The arming keeps nothing in registers that the loop changes:
  // its state lives in `g` and the loop's statics.
  platform::ArmedScriptCalls calls;
  if (leanLoopFits() && prepareArmedEntryCalls(&calls)) {
    if (TAVRO_ARM_GUARD(&calls.guard) != 0) {
      runCrashed(&calls);
      endStoppedBars(true);
      return cycleEnd();
    }
    armedRun = &calls;
  }
  bool inPass = false;
  const bool passed = barPasses(&inPass);
  armedRun = nullptr;
  if (!passed) g->StatusFlags |= kStatusStop;
  if (runStopped()) endStoppedBars(inPass);
  // An error ends a Test as any stop does: with the results of its bars so far.
  if (!passed && !isTestRun()) return RunStep::kEndError;
  return cycleEnd();
}

}  // namespace engine
