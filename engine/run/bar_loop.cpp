// The bar loop and the cycle end of a session: one pass per bar from the first
// lookback bar to the end of the simulated bars (prices, trades, the script's
// `run`, equity bookkeeping, the per-bar curves and the daily arrays), then the cycle end
// (statistics, `objective`, results) and the decision where the session goes
// next: another sample cycle, parameter step, training or walk-forward cycle,
// the switch from Train to Test, another total cycle, or the end. Statistics,
// reports and training steps are reached through the analysis interface.
// A live bar is the wait of engine/run/live_loop.h in place of the simulated bar.
// GUI thread only; reached only from runSession through runParts().
#include "engine/run/bar_loop.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/assets/history_files.h"
#include "engine/assets/history_year_files.h"
#include "engine/assets/price_advance.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/series.h"
#include "engine/core/timer.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/daily_arrays.h"
#include "engine/run/live_loop.h"
#include "engine/run/run_checks.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/account_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/numerics.h"

namespace engine {

namespace {

// Under emulation every call, return and jump across a page of code makes the
// emulator look up its next block: the steps of a bar are inlined into the
// loop (TAVRO_BAR_STEP), which starts a page of its own (barPasses), and their
// rare branches are functions out of the way (TAVRO_RARE_STEP).
#define TAVRO_BAR_STEP __attribute__((always_inline)) inline
#define TAVRO_RARE_STEP __attribute__((noinline, cold))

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
  uint32_t startModes = 0;  // Test/Train bits of RunState at the run start
  bool lookBackShown = false;  // the live lookback header was printed in this cycle
  double lastLookBackDot = 0;  // timer seconds of the last lookback dot (Trade)
  double retrainReference = 0;  // OLE time from which the next retraining counts
  int modelCycle = -1;      // walk-forward cycle whose machine-learning model is loaded
  long modelDate = 0;       // file date of that model
  // The short ways of a bar without trades (setQuietBars) for this cycle.
  bool quietBars = true;
  // The steps of every bar, resolved from the service record at the start of
  // the cycle.
  AnalysisBarSteps analysis{};
  RunBarSteps parts{};
};
bool quietBarsOn = true;  // setQuietBars
BarLoopLocals loop;
double cycleRatios[8];
// The rules that rule training produced in this cycle, until they are stored.
std::vector<char> trainedRules;
constexpr uint32_t kRulesTextLimit = 0xFFC00;  // rules copied into RuleText between steps
constexpr uint32_t kPhaseLoops = 0x25000;       // phases that end a loop element
constexpr uint32_t kPhaseStoreParameters = 0x24000;
constexpr uint32_t kPhaseTrainCycles = 0x2D000;
constexpr uint32_t kPhaseLoadRules = 0x96000;
constexpr uint32_t kPhaseParametersOrRules = kPhaseRules | kPhaseParameters |
                                             kPhaseParametersThenRules | kPhaseRulesAfterParameters |
                                             kPhaseParametersStored;
constexpr uint32_t kTrainCycleFactors = 0x40000000;  // TrainMode: factors per walk-forward cycle


struct ObjectiveCall {
  void* entry;
  double result;
};
void objectiveTrampoline(void* p) {
  auto* call = static_cast<ObjectiveCall*>(p);
  call->result = reinterpret_cast<double (*)(PerformanceStats*)>(call->entry)(&g->Stats);
}

// The script's `objective` inside the crash guard; 0 after a crash.
double callObjective() {
  ObjectiveCall call{entryPoints.objective, 0};
  if (guardedScriptCall(objectiveTrampoline, &call) != 0) {
    reportCrash("objective");
    return 0;
  }
  return call.result;
}

struct NeuralCall {
  void* entry;
  int mode;
  const char* file;
  double result;
};
void neuralTrampoline(void* p) {
  auto* call = static_cast<NeuralCall*>(p);
  call->result = reinterpret_cast<double (*)(int, int, int, void*)>(call->entry)(
      call->mode, 0, 0, const_cast<char*>(call->file));
}

// The script's `neural` with a mode and the model file of the cycle, inside
// the crash guard.
void callNeural(int mode) {
  if (!entryPoints.neural) return;
  NeuralCall call{entryPoints.neural, mode, analysisServices().mlDataFileName(), 0};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) reportCrash("neural");
}

// The script's `neural` is initialised once per run, before the first bar
// that needs it; false (printed, run stopped) when it refuses.
TAVRO_RARE_STEP bool initNeuralOnce() {
  SessionLocals& s = sessionLocals();
  if (s.neuralInitialised || !entryPoints.neural) return true;
  NeuralCall call{entryPoints.neural, kNeuralInit, nullptr, 0};
  if (guardedScriptCall(neuralTrampoline, &call) != 0) {
    reportCrash("neural");
    return false;
  }
  if (call.result <= 0) {
    printMessage(kPrintWindowLog, "\nNEURAL_INIT: failed (%.0f)", call.result);
    g->StatusFlags |= kStatusStop;
    return false;
  }
  s.neuralInitialised = true;
  return true;
}
TAVRO_BAR_STEP bool initNeural() { return !(g->StatusFlags & kStatusNeural) || initNeuralOnce(); }

// dayNumberOf, inlined where the loop asks it. A positive normal number of
// 1 .. 2^31 (exponent 0 .. 30): its integer part is the mantissa with its
// leading 1, shifted; for a positive number that is the floor.
TAVRO_RARE_STEP int floorOf(double t) { return platform::floorToInt(t); }
TAVRO_BAR_STEP int dayNumberIn(double t) {
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  const int exponent = static_cast<int>(bits >> 52) - 1023;  // the sign bit makes a negative one huge
  if (exponent >= 0 && exponent <= 30)
    return static_cast<int>(((bits & 0xFFFFFFFFFFFFFull) | 0x10000000000000ull) >> (52 - exponent));
  return floorOf(t);
}

// The tick times of the last two bar entries the loop asked, each with its
// day number: a bar asks its own entry's (for the trades, the new-day test
// and the day entry) and the previous bar's (the new-day test), which was
// the newest one on that bar. An entry is kept with the bits of the bar time
// and tick offset and with BarOffset and BarZone, of which the answer is a
// function, so a kept one is never stale (a live bar's new time, a zone the
// script changed: the words differ and the time is computed again).
struct KeptTickTime {
  uint32_t words[4];  // the record's time and tickOffset
  int32_t offset, zone;
  double tickTime;
  int day;
  bool valid;
};
struct KeptTickTimes {
  KeptTickTime entry[2];
  int newer;
};
KeptTickTimes keptTickTimes;  // zeroed: nothing kept

TAVRO_BAR_STEP bool keptFor(const KeptTickTime& k, const uint32_t* w) {
  const uint32_t apart = (k.words[0] ^ w[0]) | (k.words[1] ^ w[1]) | (k.words[2] ^ w[2]) | (k.words[3] ^ w[3]) |
                         static_cast<uint32_t>(k.offset ^ g->BarOffset) | static_cast<uint32_t>(k.zone ^ g->BarZone);
  return k.valid && apart == 0;
}
// barTickTime and currentTickTime on applyBarOffsetShort, computed and kept
// as the newest entry.
TAVRO_BAR_STEP const KeptTickTime& newTickTime(const BarTimeRecord* record) {
  KeptTickTimes& k = keptTickTimes;
  k.newer ^= 1;
  KeptTickTime& e = k.entry[k.newer];
  std::memcpy(e.words, record, sizeof e.words);
  e.offset = g->BarOffset;
  e.zone = g->BarZone;
  e.tickTime = applyBarOffsetShort(record->time) + record->tickOffset;
  e.day = dayNumberIn(e.tickTime);
  e.valid = true;
  return e;
}
__attribute__((noinline)) const KeptTickTime& newTickTimeCall(const BarTimeRecord* record) {
  return newTickTime(record);
}
TAVRO_BAR_STEP const KeptTickTime& tickTimeOf(const BarTimeRecord* record) {
  static_assert(sizeof(KeptTickTime::words) == 2 * sizeof(double), "time and tickOffset");
  uint32_t w[4];
  std::memcpy(w, record, sizeof w);
  const KeptTickTimes& k = keptTickTimes;
  if (keptFor(k.entry[k.newer], w)) return k.entry[k.newer];
  if (keptFor(k.entry[k.newer ^ 1], w)) return k.entry[k.newer ^ 1];
  return newTickTimeCall(record);
}
TAVRO_BAR_STEP const KeptTickTime* barTickTimeIn(int bar) {
  if (!g->BarTimes) return nullptr;
  return &tickTimeOf(&g->BarTimes[clampedBarIndex(bar)]);
}
TAVRO_BAR_STEP double tickTimeIn() {
  const BarTimeRecord* record = currentBarRecord();
  return record ? tickTimeOf(record).tickTime : 0.0;
}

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

TAVRO_BAR_STEP void advanceBar() {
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

// ---- trades held across years without history

// A stretch of missing history years of an asset inside the run's bars: the
// bars bridge it (the first asset's bar is stretched over it, a further
// asset's bars stay flat), so the asset's price jumps at `bar`, the first bar
// that ends after the stretch. older and newer: the ends of the last bar
// before it and of that bar.
struct HistoryGap {
  int bar;
  const AssetRecord* asset;
  double older, newer;
};
std::vector<HistoryGap> historyGaps;
size_t nextHistoryGap = 0;
// The bar of the next gap; -1 until the gaps of the cycle are known (after
// its set-up call), then INT_MAX when no gap is left.
int historyGapBar = -1;

double barEnd(int i) { return g->BarTimes[i].time + g->BarTimes[i].tickOffset; }
// The first bar that ends at or after t (NumBars when none).
int firstBarEndingFrom(double t) {
  int lo = 0, hi = g->NumBars;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (barEnd(mid) < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void findHistoryGaps() {
  historyGaps.clear();
  nextHistoryGap = 0;
  if (!g->BarTimes || g->NumBars < 2) return;
  for (const AssetRecord* a : pricedAssets()) {
    const std::vector<int>& years = yearsWithoutHistory(a);
    for (size_t k = 0; k < years.size();) {
      size_t last = k;
      while (last + 1 < years.size() && years[last + 1] == years[last] + 1) ++last;
      const int before = firstBarEndingFrom(dateFromYmd(years[k] * 10000 + 101)) - 1;
      const int after = firstBarEndingFrom(dateFromYmd((years[last] + 1) * 10000 + 101));
      if (before >= 0 && after < g->NumBars) historyGaps.push_back({after, a, barEnd(before), barEnd(after)});
      k = last + 1;
    }
  }
  std::sort(historyGaps.begin(), historyGaps.end(),
            [](const HistoryGap& x, const HistoryGap& y) { return x.bar < y.bar; });
}

// At the bar that bridges a stretch of missing years: every trade of the
// asset that is open across it gets the gap warning, as a gap in its prices.
TAVRO_RARE_STEP void warnTradesAcrossHistoryGaps() {
  if (historyGapBar < 0) {
    if (isSetupCall()) return;
    findHistoryGaps();
  }
  for (; nextHistoryGap < historyGaps.size() && historyGaps[nextHistoryGap].bar <= g->CurrentBar; ++nextHistoryGap) {
    const HistoryGap& gap = historyGaps[nextHistoryGap];
    if (gap.bar != g->CurrentBar) continue;
    const std::string date = calendarText("%a %Y-%m-%d", gap.older);
    for (const TradeRecord* t : openTrades())
      if (tradeAsset(t) == gap.asset && (t->Flags & kTradeOpen))
        printMessage(kPrintWindowLog, "\nWarning 035: %s %i days gap %s", strtr(t),
                     static_cast<int>(gap.newer - gap.older), date.c_str());
  }
  historyGapBar = nextHistoryGap < historyGaps.size() ? historyGaps[nextHistoryGap].bar : INT_MAX;
}

// Empties the trained texts of the finished walk-forward cycle.
void forgetTrainedTexts(bool factors) {
  if (g->ParameterText) g->ParameterText[0] = '\0';
  if (g->RuleText) g->RuleText[0] = '\0';
  g->DataFlags &= ~(kDataRulesPending | kDataParametersPending);
  if (factors) {
    if (g->FactorText) g->FactorText[0] = '\0';
    g->DataFlags &= ~kDataFactorsPending;
  }
}

bool cycleFactors() { return (g->TrainPhase & kPhaseCycleFactors) != 0; }

// Walk-forward bookkeeping inside the bars: a Test run goes through all test
// windows in one pass and advances WFOCycle at each window's end.
TAVRO_RARE_STEP void walkForwardStep() {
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

TAVRO_BAR_STEP void walkForwardBar() {
  if (g->WFOCycle) walkForwardStep();
}

// `optimize` must be called equally often in every bar.
TAVRO_RARE_STEP bool optimizeCallsChecked() {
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

// The factor file of the run or of the walk-forward cycle.
const char* factorFileName(int cycle) {
  const char* base = g->FactorFileName && g->FactorFileName[0] ? g->FactorFileName : "fac";
  return scriptDataFileName(base, cycle);
}

// Trained data of the cycle: factors, parameters, rules and the neural model.
// False when the run was stopped meanwhile.
TAVRO_RARE_STEP bool loadTrainedDataFully();
TAVRO_BAR_STEP bool loadTrainedData() {
  // Most runs load nothing: no trained data asked for, no second training
  // cycle, no factor phase and no rules to load. Then only the stop counts.
  constexpr uint32_t kModeTrainedData = kModeTrainFactors | kModeTrainParameters | kModeTrainRules;
  if (!(g->ModeFlags & kModeTrainedData) && g->TrainCycle < 2 &&
      !(g->TrainPhase & (kPhaseAnyFactors | kPhaseLoadRules)))
    return !runStoppedOnLoopThread();
  return loadTrainedDataFully();
}
bool loadTrainedDataFully() {
  AnalysisServices& a = analysisServices();
  SessionLocals& s = sessionLocals();
  if (!isTrainRun() && (g->ModeFlags & kModeTrainFactors) && !(g->DataFlags & kDataFactorsPending) &&
      g->FactorText) {
    static long factorDate = 0;
    const int cycle = (g->TrainMode & kTrainCycleFactors) ? g->WFOCycle : 0;
    const int n = a.readTrainingFile(g->FactorText, static_cast<int>(kEngineTextSize), &factorDate,
                                     factorFileName(cycle));
    if (n < 0) g->DataFlags |= kDataFactorsPending;
    if (n > 0)
      for (auto& entry : componentMap()) entry.second.Flags &= ~kComponentInitialised;
  }
  if (runStopped()) return false;
  // Below, the stop is asked again only after something was loaded: the
  // conditions themselves change nothing.
  const bool factorPhase = (g->TrainPhase & kPhaseAnyFactors) != 0;
  if (g->OptimizeCalls > 0 &&
      ((!isTrainRun() && (g->ModeFlags & kModeTrainParameters)) ||
       (g->TrainCycle >= 2 && s.parametersStored) || factorPhase)) {
    a.loadParameters();
    if (runStopped()) return false;
  }
  if ((g->TrainPhase & kPhaseLoadRules) || (g->TrainCycle >= 2 && s.rulesStored) ||
      (!isTrainRun() && (g->ModeFlags & kModeTrainRules))) {
    if ((g->StatusFlags & kStatusNeural) && entryPoints.neural) {
      if (isTradeRun()) {
        const long date = file_date(a.mlDataFileName());
        if (date != loop.modelDate) g->StatusFlags &= ~kStatusModelLoaded;
        loop.modelDate = date;
      }
      if (!(g->StatusFlags & kStatusModelLoaded) || g->WFOCycle != loop.modelCycle) {
        callNeural(kNeuralLoad);
        g->StatusFlags |= kStatusModelLoaded;
        loop.modelCycle = g->WFOCycle;
      }
    }
    if (g->StatusFlags & kStatusRules) a.loadRules();
    return !runStopped();
  }
  return true;
}

// Feeds the stored ticks of the bar one at a time; withTrades runs the trade
// handler at each tick before `tick`.
TAVRO_RARE_STEP void replayTicks(bool withTrades) {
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

TAVRO_RARE_STEP void lookBackBar() {
  showLiveLookBack();
  loop.analysis.readDialogSliders();
  loop.parts.tockCall();
  loop.parts.updateAssetPrices();
  if (tickSimulation())
    replayTicks(false);
  else
    if (entryPoints.tick) tickCall(static_cast<int>(barTickMode()));  // nothing without `tick`
}

TAVRO_RARE_STEP void endLookBack() {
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

// The simulated bar's steps up to `run`, on a page of its own, as the loop's
// page holds no more.
__attribute__((noinline, aligned(4096), optimize("no-reorder-blocks-and-partition"))) void simulatedBar() {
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
TAVRO_RARE_STEP void statusText() { analysisServices().statusAndBarLine(); }
TAVRO_RARE_STEP void newDayLines() {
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

TAVRO_RARE_STEP void noteRunCall() { writeDiagnostics("\nrun %i", g->CurrentBar); }
TAVRO_RARE_STEP void noteRunReturn() { writeDiagnostics("\nreturn"); }
TAVRO_RARE_STEP void reportRunCrash() { reportCrash(nullptr); }
TAVRO_RARE_STEP void callRunUnarmed() { callScriptEntry(entryPoints.run, nullptr); }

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
// crash is, and the run stops.
TAVRO_RARE_STEP void reportSeriesGuards() { reportSeriesOverwrite(); }
TAVRO_BAR_STEP void checkSeriesGuards(bool withSetupDummies) {
  if (!seriesGuardsIntact(withSetupDummies)) reportSeriesGuards();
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

TAVRO_RARE_STEP void endOfBarsFully() {
  if (isTradeRun() && g->CurrentBar == g->MaxBars - 1)
    printMessage(kPrintWindowLog, "\nTimeout - please restart!");
  if (!(g->RunState & kRunEndOfBars)) return;
  if (isTradeRun()) return;
  if (isTestRun() && g->NumTotalCycles == 0) analysisServices().writeStatusPage("status");
  if (!(g->ModeFlags & kModeKeepOpen) || (g->RunState & kRunQuit)) closeAllTrades();
  dropAllTrades();
  markToMarket();
}
// Nothing to do on a simulated bar before the end.
TAVRO_BAR_STEP void endOfBars() {
  if (isTradeRun() || (g->RunState & kRunEndOfBars)) endOfBarsFully();
}


// Live retraining every RetrainDays: counted from the session start, or from
// the last bar of the lookback, or from the last retraining.
TAVRO_RARE_STEP void retrainingStep() {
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
TAVRO_RARE_STEP void printPoolSummary() { analysisServices().printPoolSummary(); }

TAVRO_BAR_STEP void checkRetraining() {
  if (isTradeRun() && g->RetrainDays != 0) retrainingStep();
}

}  // namespace

// ---- equity bookkeeping

namespace {

using platform::bitsOf;
using platform::doubleOf;
using platform::finiteBits;
using platform::nanBits;
constexpr uint64_t kPlusZero = 0, kMinusZero = platform::kMinusZeroBits;

// The equity and the closed profit of the last asked trade figures (their
// bits), and e as a float for the equity curve: a bar that changes no trade
// figure is answered by integer comparisons.
struct KeptEquity {
  uint64_t winValue, grossWin, grossLoss, lossValue;
  double equity, closed;
  float equityFloat;
  bool valid;
};
thread_local KeptEquity keptEquity;  // zeroed: nothing kept

__attribute__((noinline)) const KeptEquity& newEquityFigures(uint64_t w, uint64_t gw, uint64_t gl, uint64_t l);
TAVRO_BAR_STEP const KeptEquity& equityFigures() {
  KeptEquity& k = keptEquity;
  const uint64_t w = bitsOf(g->WinValue), gw = bitsOf(g->Stats.GrossWin), gl = bitsOf(g->Stats.GrossLoss),
                 l = bitsOf(g->LossValue);
  const uint64_t apart = (w ^ k.winValue) | (gw ^ k.grossWin) | (gl ^ k.grossLoss) | (l ^ k.lossValue);
  if (k.valid && apart == 0) return k;
  return newEquityFigures(w, gw, gl, l);
}
const KeptEquity& newEquityFigures(uint64_t w, uint64_t gw, uint64_t gl, uint64_t l) {
  KeptEquity& k = keptEquity;
  k.winValue = w;
  k.grossWin = gw;
  k.grossLoss = gl;
  k.lossValue = l;
  k.equity = g->WinValue + g->Stats.GrossWin - g->Stats.GrossLoss - g->LossValue;
  k.closed = g->Stats.GrossWin - g->Stats.GrossLoss;
  k.equityFloat = static_cast<float>(k.equity);
  k.valid = true;
  return k;
}

// The value that a flat bar adds to its profit-curve entry, (e + c) / n
// (without the division for n = 1), for the last e, capital term and cycle
// count (bits) asked.
struct KeptCurveStep {
  uint64_t equity, capital;
  int cycles;
  double step;
  bool valid;
};
thread_local KeptCurveStep keptCurveStep;

TAVRO_BAR_STEP double flatCurveStep(uint64_t equity, double c, int n) {
  KeptCurveStep& k = keptCurveStep;
  const uint64_t cb = bitsOf(c);
  if (k.valid && ((k.equity ^ equity) | (k.capital ^ cb) | static_cast<uint32_t>(k.cycles ^ n)) == 0) return k.step;
  const double b = doubleOf(equity);
  k = KeptCurveStep{equity, cb, n, n == 1 ? b + c : (b + c) / n, true};
  return k.step;
}

TAVRO_BAR_STEP bool flatEquitySteps(double e) {
  const KeptEquity& k = equityFigures();
  const uint64_t v = bitsOf(e);
  // Flat: e, the closed profit and the four marks of peak and low are the
  // same finite value, so no comparison below moves a mark (e >= the profit
  // peak moves it onto itself) and every difference is +0. The bits are
  // compared at once (or-ed differences): one branch where emulated code
  // pays for each.
  const uint64_t apart = (bitsOf(k.equity) ^ v) | (bitsOf(k.closed) ^ v) | (bitsOf(g->ProfitPeak) ^ v) |
                         (bitsOf(g->DrawdownLow) ^ v) | (bitsOf(g->EquityPeak) ^ v) | (bitsOf(g->EquityLow) ^ v);
  if (apart != 0 || !finiteBits(v)) return false;
  // The margin term adds a zero (+0 or -0: no bit but the sign): it changes
  // nothing while the mean is not a NaN, but turns a -0 mean into +0 when the
  // zero is +0.
  const uint64_t marginSum = bitsOf(g->MarginSum), meanMargin = bitsOf(g->MeanMargin);
  if ((marginSum << 1) != 0 || nanBits(meanMargin)) return false;
  const int bar = g->CurrentBar;
  if (g->EquityCurve) g->EquityCurve[bar] = k.equityFloat;
  g->DrawdownLowBar = g->ProfitPeakBar = bar;
  // max(MaxAdverseDrawdown, +0): only a negative number below -0 (not a NaN) changes.
  const uint64_t adverse = bitsOf(g->Stats.MaxAdverseDrawdown);
  if ((adverse & kMinusZero) && adverse != kMinusZero && !nanBits(adverse)) g->Stats.MaxAdverseDrawdown = 0.0;
  if ((marginSum | (meanMargin ^ kMinusZero)) == 0) g->MeanMargin = 0.0;
  if (g->ProfitCurve) {
    const double c = isTradeRun() || (g->CurveFlags & kCurveNoCapital) ? 0 : std::fabs(g->Capital);
    const double step = flatCurveStep(v, c, std::max(g->SampleCycles, 1));
    // x + step is step when x is +0, unless step is -0 or a NaN (then the sum is computed).
    double& entry = g->ProfitCurve[bar];
    const uint64_t stepBits = bitsOf(step);
    if (bitsOf(entry) == kPlusZero && stepBits != kMinusZero && !nanBits(stepBits))
      entry = step;
    else
      entry += step;
  }
  if (g->DrawdownCurve) {
    // min(e - peak, 0) is +0 (and +0 / n too): x + 0 is x but for -0, a NaN or an infinity.
    double& entry = g->DrawdownCurve[bar];
    const uint64_t d = bitsOf(entry);
    if (d != kPlusZero && (d == kMinusZero || !finiteBits(d))) entry += 0.0;
  }
  return true;
}

TAVRO_BAR_STEP void fullEquitySteps(double e);
TAVRO_BAR_STEP void bookEquity(double e) {
  if (!flatEquitySteps(e)) fullEquitySteps(e);
}

// A quiet bar: the words that the flat steps read, as they were after the
// last bar that took them (the trade figures, the peak and low marks, margin,
// mean margin, adverse drawdown, capital and what decides the curve's capital
// term and count). After the flat steps the marks are e and the margin
// figures are settled (a second flat step leaves them), so while every word
// is the same to the bit the bar is flat with that bar's equity and curve
// step, and only the bar's own entries are written: one comparison of kept
// words (or-ed differences) instead of the flat steps' tests.
constexpr int kQuietFigures = 12;
struct KeptQuietBar {
  uint32_t words[2 * kQuietFigures];
  uint32_t flags;
  int32_t cycles;
  double equity, step;
  float equityFloat;
  bool valid;
};
thread_local KeptQuietBar keptQuietBar;  // zeroed: nothing kept

// f(figure, index of its first word) of every figure of a quiet bar, the
// answers or-ed: the one list of the figures and their words. The values of
// the open trades come first, apart (eachOpenFigure): a bar with a trade
// open is told from a quiet one by them alone.
template <typename F>
TAVRO_BAR_STEP uint32_t eachOpenFigure(F f) {
  return f(g->WinValue, 0) | f(g->LossValue, 2);
}
template <typename F>
TAVRO_BAR_STEP uint32_t eachClosedFigure(F f) {
  return f(g->Stats.GrossWin, 4) | f(g->Stats.GrossLoss, 6) | f(g->ProfitPeak, 8) | f(g->DrawdownLow, 10) |
         f(g->EquityPeak, 12) | f(g->EquityLow, 14) | f(g->MarginSum, 16) | f(g->MeanMargin, 18) |
         f(g->Stats.MaxAdverseDrawdown, 20) | f(g->Capital, 22);
}
// The flags that decide the curve's capital term: the trade bit and the curve flag.
TAVRO_BAR_STEP uint32_t quietFlags() { return (g->RunState & kRunTrade) | (g->CurveFlags & kCurveNoCapital); }

// The flat steps' entries of the bar: what flatEquitySteps writes for a bar
// whose other figures it leaves as they are.
TAVRO_BAR_STEP void quietEntries(const KeptQuietBar& k) {
  const int bar = g->CurrentBar;
  if (g->EquityCurve) g->EquityCurve[bar] = k.equityFloat;
  g->DrawdownLowBar = g->ProfitPeakBar = bar;
  if (g->ProfitCurve) {
    double& entry = g->ProfitCurve[bar];
    const uint64_t stepBits = bitsOf(k.step);
    if (bitsOf(entry) == kPlusZero && stepBits != kMinusZero && !nanBits(stepBits))
      entry = k.step;
    else
      entry += k.step;
  }
  if (g->DrawdownCurve) {
    double& entry = g->DrawdownCurve[bar];
    const uint64_t d = bitsOf(entry);
    if (d != kPlusZero && (d == kMinusZero || !finiteBits(d))) entry += 0.0;
  }
}

// After flat steps: the quiet bar kept for the next bar. Out of the page of
// the bar's bookkeeping: a run of quiet bars keeps one.
__attribute__((noinline)) void keepQuietBar(double e) {
  KeptQuietBar& k = keptQuietBar;
  const auto keep = [&k](const double& x, int i) {
    std::memcpy(k.words + i, &x, sizeof x);
    return 0u;
  };
  eachOpenFigure(keep);
  eachClosedFigure(keep);
  k.flags = quietFlags();
  k.cycles = g->SampleCycles;
  k.equity = e;
  k.equityFloat = static_cast<float>(e);
  // The step that flatEquitySteps adds (or would add, had the bar a profit curve).
  const double c = isTradeRun() || (g->CurveFlags & kCurveNoCapital) ? 0 : std::fabs(g->Capital);
  k.step = flatCurveStep(bitsOf(e), c, std::max(g->SampleCycles, 1));
  k.valid = true;
}

// The bookkeeping of a bar after the lookback: the kept quiet bar's entries
// when its words hold, else the flat steps (a flat bar kept for the next
// one) or the full steps. Returns the equity, for the day entry. Whether a
// kept bar holds is a matter of the words alone: a bar that changed nothing
// since, in any cycle, is as quiet as the kept one.
TAVRO_BAR_STEP double quietOrBookedEquity() {
  const KeptQuietBar& k = keptQuietBar;
  // Written out word by word: no loop, and no vector instructions (each one
  // a helper call of the emulator).
  const auto apart = [&k](const double& x, int i) { return keptWordsApart(x, k.words + i); };
  if (k.valid && eachOpenFigure(apart) == 0 &&
      ((quietFlags() ^ k.flags) | static_cast<uint32_t>(g->SampleCycles ^ k.cycles) | eachClosedFigure(apart)) ==
          0) {
    quietEntries(k);
    return k.equity;
  }
  const double e = equityFigures().equity;
  if (flatEquitySteps(e))
    keepQuietBar(e);
  else
    fullEquitySteps(e);
  return e;
}

// The full steps of every bar (setQuietBars off), out of the bar's page.
__attribute__((noinline)) double fullBookkeeping() {
  const double e = equityFigures().equity;
  fullEquitySteps(e);
  return e;
}

}  // namespace

double equityNow() { return equityFigures().equity; }
bool flatEquityBookkeeping(double e) { return flatEquitySteps(e); }
void equityBookkeeping(double e) { bookEquity(e); }

void equityBookkeepingFully(double e) { fullEquitySteps(e); }
double barBookkeeping() { return quietOrBookedEquity(); }
void setQuietBars(bool on) { quietBarsOn = on; }

namespace {

// Equity, drawdown and the per-bar curves of a simulated bar; e is
// equityNow(), which nothing here changes.
void fullEquitySteps(double e) {
  const int bar = g->CurrentBar;
  const double closed = g->Stats.GrossWin - g->Stats.GrossLoss;
  if (g->EquityCurve) g->EquityCurve[bar] = static_cast<float>(e);
  const double m = std::min(e, closed);
  if (m >= g->ProfitPeak) {
    g->ProfitPeak = m;
    g->DrawdownLow = e;
    g->DrawdownLowBar = g->ProfitPeakBar = bar;
  }
  if (e > g->EquityPeak) {
    g->EquityPeak = g->EquityLow = e;
    g->EquityPeakBar = g->EquityLowBar = bar;
  }
  if (e < g->EquityLow) {
    g->EquityLow = e;
    g->EquityLowBar = bar;
  }
  if (e < g->DrawdownLow) {
    g->DrawdownLow = e;
    g->DrawdownLowBar = bar;
    if (g->DrawdownLowBar - g->ProfitPeakBar > g->Stats.MaxDownBars) {
      g->Stats.MaxDownBars = g->DrawdownLowBar - g->ProfitPeakBar;
      g->LongestDrawdownStart = g->ProfitPeakBar;
    }
  }
  // Divisions that cannot change the value are left out, with the same result
  // to the bit: by a scale or a count of 1, and of a zero margin sum (whose
  // sign the positive divisor would keep).
  const double scale = g->FitWeightScale > 0 && g->FitWeightScale != 1 ? std::sqrt(g->FitWeightScale) : 1.0;
  if (e < g->ProfitPeak) {
    g->Stats.DownBars += 1;
    const double down = g->ProfitPeak - e;
    g->Stats.MaxDrawdown = std::max(g->Stats.MaxDrawdown, scale == 1 ? down : down / scale);
  }
  const double adverse = g->EquityPeak - e;
  g->Stats.MaxAdverseDrawdown = std::max(g->Stats.MaxAdverseDrawdown, scale == 1 ? adverse : adverse / scale);
  if (g->MarginSum == 0)
    g->MeanMargin += g->MarginSum;
  else
    g->MeanMargin += g->MarginSum / (std::max(g->RunBars, 1) * std::max(g->SampleCycles, 1));

  const double b = (g->ModeFlags & kModeCurveFromProfit) ? closed : e;
  const double c = isTradeRun() || (g->CurveFlags & kCurveNoCapital) ? 0 : std::fabs(g->Capital);
  const int n = std::max(g->SampleCycles, 1);
  if (g->ProfitCurve) g->ProfitCurve[bar] += n == 1 ? b + c : (b + c) / n;
  const double peak = (g->ModeFlags & kModeEquityDrawdown) ? g->EquityPeak : g->ProfitPeak;
  if (g->DrawdownCurve) g->DrawdownCurve[bar] += n == 1 ? std::min(b - peak, 0.0) : std::min(b - peak, 0.0) / n;
}

TAVRO_RARE_STEP void progressClock(bool step) {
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
TAVRO_RARE_STEP void progressOfStep() {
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
TAVRO_RARE_STEP bool barError(const char* text) {
  printMessage(kPrintWindowLog, "%s", text);
  return false;
}

// The equity of a lookback bar, out of the page: a run has few of them.
TAVRO_RARE_STEP double lookBackEquity() { return equityFigures().equity; }

// The equity of the bar: its bookkeeping after the lookback, and the day
// entry. A function of its own, on a page of its own, as the loop's page
// holds no more.
__attribute__((noinline, aligned(4096))) void barEquity() {
  double e;
  if (isLookBack()) {
    e = lookBackEquity();
  } else if (loop.quietBars) {
    e = quietOrBookedEquity();
  } else {
    e = fullBookkeeping();
  }
  recordDailyValues(e, tickTimeIn());
}

// The common part of every bar; false ends the run with an error (printed).
// The bar's date outside 1000 < t < 100000: an error outside trading (unless
// the bars ended), the present time of a live bar.
TAVRO_RARE_STEP bool checkBarDate(BarTimeRecord* r) {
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
  if (a && a->HighArray && a->LowArray && g->CurrentBar >= 0 && g->CurrentBar < g->NumBars)
    g->BarRangeSum += a->HighArray[g->CurrentBar] - a->LowArray[g->CurrentBar];
  barEquity();
  progress();
  return true;
}

// One pass of the loop; false ends the run with an error.
TAVRO_BAR_STEP bool onePass(bool* leave) {
  if (!initNeural()) return false;
  setBarFlags();
  advanceBar();
  if (g->CurrentBar >= historyGapBar) warnTradesAcrossHistoryGaps();
  walkForwardBar();
  if (!loadTrainedData()) return *leave = true, true;
  if (!optimizeCallsConsistent()) return false;
  if (g->CurrentBar < g->StartBar || (g->TrainPhase & kPhaseLookBackRerun))
    lookBackBar();
  else if (!isTradeRun())
    simulatedBar();
  else
    liveBar();
  return commonBarPart(leave);
}

// The passes over the bars until the end, a stop or a leave; false when a
// pass ended the run with an error. A page of its own: the steps of a pass are
// inlined here, so a bar's own work jumps across no page of code. Its rare
// branches stay in it too (no split into a far cold part): the compiler took
// the end of a pass for cold and moved it out of the page.
__attribute__((noinline, aligned(4096), optimize("no-reorder-blocks-and-partition"))) bool barPasses() {
  while (!runStoppedOnLoopThread() && !(g->RunState & kRunEndOfBars) && !(g->DataFlags & kDataStopBars)) {
    bool leave = false;
    if (!onePass(&leave)) return false;
    if (leave) break;
  }
  return true;
}

// ---- cycle end

void addSampleCycle() {
  writeDiagnostics("\nCycle: %i", g->SampleCycle);
  const double net = g->Stats.GrossWin - g->Stats.GrossLoss;
  g->CycleProfitMax = std::max(g->CycleProfitMax, net);
  g->CycleProfitMin = std::min(g->CycleProfitMin, net);
  analysisServices().addCycleStatistics(sessionLocals().sampleTotal, g->Stats);
  cycleRatios[std::min(g->SampleCycle - 1, 7)] = g->Stats.GrossWin / std::max(g->Stats.GrossLoss, 0.1);
  g->SampleCycle += 1;
}

// Years as a list of runs: "2019..2021, 2023".
std::string yearList(const std::vector<int>& years) {
  std::string text;
  for (size_t k = 0; k < years.size();) {
    size_t last = k;
    while (last + 1 < years.size() && years[last + 1] == years[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(years[k]);
    if (last > k) text += ".." + std::to_string(years[last]);
    k = last + 1;
  }
  return text;
}

// A Test of years of which some had no history (files missing or empty,
// each reported while loading, before or after the bars or between them):
// the result is that of the years tested, and the summary names the others.
void printTestedYears() {
  if (isTrainRun() || !isTestRun() || g->NumYears < 1 || !g->BarTimes || g->NumBars < 1) return;
  const int askedFirst = yearOfDate(g->StartDate), askedLast = askedFirst + g->NumYears - 1;
  const int first = ymdFromDate(g->BarTimes[0].time) / 10000;
  const int last = ymdFromDate(g->BarTimes[g->NumBars - 1].time) / 10000;
  std::vector<bool> without(static_cast<size_t>(askedLast - askedFirst + 1));
  for (int y = askedFirst; y <= askedLast; ++y) without[y - askedFirst] = y < first || y > last;
  for (const AssetRecord* a : pricedAssets())
    for (int y : yearsWithoutHistory(a))
      if (y >= askedFirst && y <= askedLast) without[y - askedFirst] = true;
  std::vector<int> tested, missing;
  for (int y = askedFirst; y <= askedLast; ++y) (without[y - askedFirst] ? missing : tested).push_back(y);
  if (missing.empty()) return;
  printMessage(kPrintWindowLog, "\nTested %s of %d..%d: no history for %s",
               tested.empty() ? "no year" : yearList(tested).c_str(), askedFirst, askedLast,
               yearList(missing).c_str());
}

void printResults() {
  const bool parameterStep = g->StepCycle != 0 && (g->TrainPhase & kPhaseParameterSteps);
  if (!parameterStep) {
    const PerformanceStats& s = g->Stats;
    if (!isTrainRun() && isTestRun() && g->NumTotalCycles == 0 && g->MonteCarloRuns &&
        g->ProfitCurve && s.GrossWin > s.GrossLoss) {
      printMessage(kPrintWindowLog, "\nMonte Carlo Analysis...");
      analysisServices().monteCarloAnalysis(g->ProfitCurve, g->DrawdownQuantiles);
      printMessage(kPrintWindowLog, " Median AR %.0f%%",
                   analysisServices().annualReturnOnCapital(
                       s, g->DrawdownQuantiles ? g->DrawdownQuantiles[10] : 0));
    }
    analysisServices().writePerformanceReport();
    if (s.GrossWin != 0 || s.GrossLoss != 0) analysisServices().printSummary(s);
    printTestedYears();
    return;
  }
  analysisServices().storeStepResult();
  if (g->LoopTraining) {
    printMessage(kPrintTrainLines, "\nLoop ");
    for (int c : g->LoopCycle)
      if (c) printMessage(kPrintTrainLines, "[%i]", c);
    printMessage(kPrintTrainLines, " p");
  } else {
    printMessage(kPrintTrainLines, "\nParameter ");
  }
  printMessage(kPrintTrainLines, "%i step %2i:  %.2f => %.2f  %2i/%2i", g->ParCycle, g->StepCycle, g->ParameterValue,
               g->Stats.ObjectiveResult, g->Stats.WinCount, g->Stats.LossCount);
  if (g->Stats.ObjectiveResult != 0 && g->DailyPnlFile && g->DailyEquity) exportDailyCurve();
}

// ---- the training phase machine

void appendTrainedRules() {
  if (trainedRules.size() < kEngineTextSize) trainedRules.assign(kEngineTextSize, '\0');
  analysisServices().writeTrainedRules(trainedRules.data(), static_cast<uint32_t>(trainedRules.size()));
}
const char* trainedRulesText() { return trainedRules.empty() ? "" : trainedRules.data(); }
void forgetTrainedRules() {
  if (!trainedRules.empty()) trainedRules[0] = '\0';
}

// The head of a rules file: its first line and, when the rules need them, the
// declarations of the fuzzy functions.
std::string rulesFileHead() {
  std::string head = "// Prediction rules generated by Tavro\n";
  if (g->StatusFlags & kStatusFuzzy)
    head += "\nint eqF(double);\ndouble eq0(double);\ndouble belowF(double,double);\n";
  return head;
}

// Writes text as the file's new content, which replaces the old one only
// when complete; false (reported) when it can't be written.
bool storeTrainedFile(const char* name, const std::string& text) {
  return rewriteFile(name, text.data(), text.size()) != 0;
}

// The parameters of a step phase: copies the rules of this step into
// RuleText for its test cycle (phase 0x8000 becomes 0x10000).
void rulesForStepTest() {
  if ((g->StatusFlags & kStatusNeural) && entryPoints.neural) callNeural(kNeuralSave);
  std::string text = rulesFileHead() + trainedRulesText();
  if (text.size() > kRulesTextLimit) text.resize(kRulesTextLimit);
  if (g->RuleText) std::memcpy(g->RuleText, text.c_str(), text.size() + 1);
  forgetTrainedRules();
  releaseCompiledScript(0);  // the rules of this step are compiled anew
  g->TrainPhase = kPhaseRulesAfterParameters;
}

// The loop odometer: the next element of the inner, then of the outer loop.
// True when another loop element is trained.
bool nextLoopElement() {
  for (int i = 1; i >= 0; --i) {
    if (g->LoopCycle[i] == 0) continue;
    const int old = g->LoopCycle[i]++;
    if (old < g->LoopCount[i]) return true;
    g->LoopCycle[i] = 1;
  }
  g->LoopTraining = 0;
  g->LoopCycle[0] = g->LoopCycle[1] = 0;
  g->ComponentCounter = 0;
  return false;
}

// Rule phases, parameter steps, loops and the stored files of one training
// cycle. kCycleR0 for the next cycle, kEndError when a file can't be created,
// kEnd when this training cycle is complete.
RunStep trainingSteps() {
  AnalysisServices& a = analysisServices();
  SessionLocals& s = sessionLocals();
  if (g->TrainPhase & kPhaseRuleTraining) {
    appendTrainedRules();
    g->StatusFlags &= ~kStatusTrainedWritten;
    if (g->TrainPhase & kPhaseParametersThenRules) {
      rulesForStepTest();
      return RunStep::kCycleR0;
    }
  }
  if (g->TrainPhase & kPhaseParameterSteps) {
    writeDiagnostics("\nStepCycle: %i", g->StepCycle);
    bool again = false;
    if (g->MoreSteps) {
      g->StepCycle += 1;
      again = true;
    } else {
      a.selectBestParameter();
      g->StepCycle = 0;
      g->ParCycle += 1;
      again = g->ParCycle <= g->NumParameters;
      if (!again) {
        g->ParCycle = 0;
        if (g->ParameterText) a.SimStoreBestParams(g->ParameterText, kEngineTextSize);
      }
    }
    if (again) {
      if (g->TrainPhase & kPhaseRulesAfterParameters) g->TrainPhase = kPhaseParametersThenRules;
      return RunStep::kCycleR0;
    }
  }
  if (g->TrainPhase & kPhaseRulesAfterParameters) {
    g->TrainPhase = kPhaseParametersStored;
    return RunStep::kCycleR0;
  }
  if (g->TrainPhase & kPhaseLoops) {
    writeDiagnostics("\nLoopCycle: %i %i", g->LoopCycle[0], g->LoopCycle[1]);
    a.resetParameterTable();
    if (g->LoopTraining && nextLoopElement()) {
      if (g->TrainPhase & kPhaseParametersStored) g->TrainPhase = kPhaseParametersThenRules;
      return RunStep::kCycleR0;
    }
  }
  if (g->TrainPhase & kPhaseStoreParameters) {
    const char* name = a.cycleDataFileName("par");
    if (!storeTrainedFile(name, g->ParameterText ? g->ParameterText : "")) return RunStep::kEndError;
    g->DataFlags &= ~kDataParametersPending;
    printMessage(kPrintTrainLines, "\nParameters stored in %s", stripFolder(name));
    printMessage(kPrintTrainLines, "\n");
    if (g->ParameterText) g->ParameterText[0] = '\0';
    s.parametersStored = true;
  }
  if (g->TrainPhase & kPhaseRuleTraining) {
    if ((g->StatusFlags & kStatusNeural) && entryPoints.neural) callNeural(kNeuralSave);
    if (trainedRulesText()[0]) {
      const char* name = a.cycleDataFileName("c");
      if (!storeTrainedFile(name, rulesFileHead() + trainedRulesText())) return RunStep::kEndError;
      g->DataFlags &= ~kDataRulesPending;
      printMessage(kPrintTrainLines, "\nRules stored in %s", stripFolder(name));
      printMessage(kPrintTrainLines, "\n");
      if (g->RuleText) g->RuleText[0] = '\0';
      forgetTrainedRules();
      s.rulesStored = true;
    }
  }
  if ((g->TrainPhase & kPhaseTrainCycles) && g->TrainCycle) {
    g->TrainCycle += 1;
    if (g->TrainCycle <= g->NumTrainCycles) {
      writeDiagnostics("\nTrainCycle: %i", g->TrainCycle);
      if (g->RuleText) g->RuleText[0] = '\0';
      if (g->ParameterText) g->ParameterText[0] = '\0';
      g->TrainPhase = 0;
      g->ModeFlags &= ~(kModeTrainRules | kModeTrainParameters);
      return RunStep::kCycleR0;
    }
  }
  return RunStep::kEnd;
}

// The portfolio analysis into a factor file; true when it was written.
bool storeFactors(const char* name) { return storeTrainedFile(name, portfolioAnalysisText()); }

// Switches to a factor phase; the next cycle computes the factors.
RunStep factorPhase(uint32_t phase) {
  writeDiagnostics("\nFactors");
  g->TrainPhase = phase;
  g->RunState = (g->RunState & ~(kRunTrainRules | kRunTrainParameters)) | kRunTrainFactors;
  return RunStep::kCycleR0;
}

// The training phase machine; kEnd when the cycles of this run are done.
RunStep nextTrainingCycle() {
  const RunStep step = trainingSteps();
  if (step != RunStep::kEnd) return step;
  analysisServices().resetOptimizeCounters();
  const bool trainedParametersOrRules = (g->TrainPhase & kPhaseParametersOrRules) != 0;
  if (g->TrainPhase & kPhaseCycleFactors) {
    const char* name = analysisServices().cycleDataFileName(
        g->FactorFileName && g->FactorFileName[0] ? g->FactorFileName : "fac");
    if (storeFactors(name)) {
      printMessage(kPrintTrainLines, "\nFactors stored in %s", stripFolder(name));
      printMessage(kPrintTrainLines, "\n");
    }
    g->DataFlags &= ~kDataFactorsPending;
  }
  if (trainedParametersOrRules && (g->ModeFlags & kModeTrainFactors) && (g->TrainMode & kTrainCycleFactors))
    return factorPhase(kPhaseCycleFactors);
  if ((g->TrainPhase & (kPhaseAnyTraining | kPhaseWalkForward)) && g->WFOCycle) {
    writeDiagnostics("\nWFOCycle: %i", g->WFOCycle);
    g->WFOCycle += std::max(sessionLocals().cores, 1);
    if (g->WFOCycle <= std::abs(g->NumWFOCycles) && g->WFOSelect == 0) {
      forgetTrainedTexts(cycleFactors());
      g->TrainPhase = 0;
      if (g->NumTrainCycles > 1) g->ModeFlags &= ~(kModeTrainRules | kModeTrainParameters);
      sessionLocals().parametersStored = sessionLocals().rulesStored = false;
      return RunStep::kCycleR0;
    }
    g->WFOCycle = 0;
  }
  return RunStep::kEnd;
}

// After the training cycles: the factors of the whole run and the training
// page. kCycleR0 when a factor phase follows.
RunStep afterTraining() {
  if ((g->TrainPhase & kPhaseLoops) && (g->ModeFlags & kModeTrainFactors) &&
      !(g->TrainMode & kTrainCycleFactors))
    return factorPhase(kPhaseFactors);
  if (g->TrainPhase & kPhaseFactors) {
    const char* name = factorFileName(0);
    if (storeFactors(name)) printMessage(kPrintWindowLog, "\nFactors stored in %s", stripFolder(name));
    g->StatusFlags &= ~kStatusTrainedWritten;
  }
  if (isTrainRun() && g->CoreNumber < 2 && g->NumTotalCycles == 0 && !(g->RunState & kRunNoTrainPage) &&
      (g->ModeFlags & kModeTrainParameters) && (g->ModeFlags & kModeLogs))
    analysisServices().writeTrainingPage();
  return RunStep::kEnd;
}


// The run's asset list again (an empty name: the main window's default list).
void reloadAssetList(int flags) {
  const bool named = g->AssetListName && *g->AssetListName;
  loadAssetList(named ? g->AssetListName : nullptr, flags);
}

// The global reset between the session's passes; the daily arrays stay for
// the session (unless the prices and with them the arrays were unloaded).
void resetForNextPass() {
  double* times = g->DailyTimes;
  double* equity = g->DailyEquity;
  initGlobalState(1);
  g->DailyTimes = times;
  g->DailyEquity = equity;
}

// The end of the session's cycles: the daily P&L export of a test, the
// switch from Train to Test and the total cycles.
RunStep finishCycles() {
  if (!isTrainRun() && (g->ModeFlags & kModeLogs) && (g->RunState & kRunNoStatusFile) && g->DailyEquity)
    exportDailyCurve();
  if (isTrainRun() && g->CoreNumber < 2 && (g->ModeFlags & kModeTrainThenTest)) {
    g->RunState = (g->RunState & ~(kRunTrain | kRunShowChart)) | kRunTest;
    if (g->NumTotalCycles == 0) {
      analysisServices().resetPlots();
      sessionLocals().firstPass = true;
    }
    const uint32_t rulesAndParameters = kModeTrainRules | kModeTrainParameters;
    if ((g->ModeFlags & rulesAndParameters) == rulesAndParameters) runParts().unloadPrices();
    reloadAssetList(0);
    runParts().clearTradeLists(3);
    resetForNextPass();
    printMessage(kPrintWindow, "\nRun %s..", g->ScriptName ? g->ScriptName : "");
    return RunStep::kCycleR0;
  }
  if (isTradeRun()) return RunStep::kEnd;
  const int done = g->TotalCycle;
  g->TotalCycle += 1;
  if (done >= g->NumTotalCycles) return RunStep::kEnd;
  g->RunState = (g->RunState & ~kRunModes) | loop.startModes;
  if (g->ModeFlags & kModeHistory10) runParts().unloadPrices();
  if ((g->DetrendMode & kDetrendShuffle) || (g->ModeFlags & kModeHistory10))
    reloadAssetList(kListReloadMark);
  runParts().clearTradeLists(3);
  resetForNextPass();
  printMessage(kPrintWindowLog, "\n");
  return RunStep::kCycleR0;
}

RunStep cycleEnd() {
  writeDiagnostics("\nExit State %x", g->TrainPhase);
  if (isTestRun() && g->WFOCycle) markCycleResults();
  if (isTradeRun() && sessionLocals().tradingStarted) brokerHost().saveTradeStatus();
  writeDiagnostics(" TA-Lib");
  runParts().freeTaBuffers();
  analysisServices().freeSignalBuffers();
  writeDiagnostics(" Series");
  if (!stopRequested()) checkSeriesGuards(true);
  freeSeries(0);
  pumpRunMessages();
  writeDiagnostics(" Statistics");
  analysisServices().computeCycleStatistics(1, g->Stats);
  if (entryPoints.objective) g->Stats.ObjectiveResult = callObjective();
  g->CycleProfitMax = g->CycleProfitMin = g->Stats.GrossWin - g->Stats.GrossLoss;
  if (runStopped() || isTradeRun()) {
    writeDiagnostics(" Performance");
    if (isTestRun() && g->Stats.WinCount + g->Stats.LossCount > 0)
      analysisServices().printSummary(g->Stats);
    return runStopped() ? RunStep::kEndError : RunStep::kEnd;
  }
  if ((!isTrainRun() || (g->TrainPhase & kPhaseAnyFactors)) && g->WFOCycle) {
    g->WFOCycle = 1;
    forgetTrainedTexts(false);
  }
  if (g->SampleCycle) {
    addSampleCycle();
    if (g->SampleCycle <= g->SampleCycles) return RunStep::kCycleR1;
    g->SampleCycle = 0;
    averageCycleStats(&g->Stats, sessionLocals().sampleTotal, g->SampleCycles);
  }
  printResults();
  analysisServices().showRunProgress();
  const RunStep next = nextTrainingCycle();
  if (next != RunStep::kEnd) return next;
  return endOfCyclesStep();
}

}  // namespace

const double* sampleCycleRatios() { return cycleRatios; }

int dayNumberOf(double t) { return dayNumberIn(t); }

RunStep runBarLoop() {
  assert(!installedWindowPort || onWindowThread());  // the passes ask runStoppedOnLoopThread
  loop.lastProgress = 0;
  loop.lastClockRead = 0;
  loop.progressStride = 1;
  loop.passesToClock = 0;
  loop.lookBackShown = false;
  historyGapBar = -1;  // the gaps are looked for after the set-up call
  loop.firstOptimizeCalls = kOptimizeUnknown;
  loop.quietBars = quietBarsOn;
  loop.analysis = analysisServices().barSteps();
  loop.parts = runParts().barSteps();
  renewDiagnosticsSwitch();  // the window's switch, kept for the quick checks of every bar
  checkConstantParams(1);
  if (g->RunState & kRunFirstCycle) {
    loop.startModes = g->RunState & (kRunTest | kRunTrain);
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
      return cycleEnd();
    }
    armedRun = &calls;
  }
  const bool passed = barPasses();
  armedRun = nullptr;
  if (!passed) {
    g->StatusFlags |= kStatusStop;
    return RunStep::kEndError;
  }
  return cycleEnd();
}

RunStep endOfCyclesStep() {
  if (g->CoreNumber > 1 && !g->CoreHandOff) return RunStep::kEnd;
  if (!waitForTrainingProcesses()) return RunStep::kEndError;
  const RunStep next = afterTraining();
  if (next != RunStep::kEnd) return next;
  return finishCycles();
}

}  // namespace engine
