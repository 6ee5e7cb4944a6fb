// The end of a cycle and of the session's cycles.
#include "engine/run/cycle_end.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_year_files.h"
#include "engine/assets/price_advance.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/dates.h"
#include "engine/core/series.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/bar_range.h"
#include "engine/run/daily_arrays.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/run/trained_data.h"
#include "engine/run/training_phases.h"
#include "engine/run/training_processes.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/trades/component_status.h"

namespace engine {

namespace {

uint32_t startModes = 0;  // Test/Train bits of RunState at the run start
// The 50 % entry of the Monte Carlo drawdown quantiles (5 %, 10 % ... 100 %).
constexpr int kMedianQuantile = 9;
double cycleRatios[8];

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

// The parts of the asked years that the asset's cut files no longer cover,
// each as "<first day>..<day of the first record there is>".
std::vector<std::string> partYearTexts(const AssetRecord* a, double askedFrom, double askedTo) {
  std::vector<std::string> texts;
  for (const HistoryStretch& s : partYearsWithoutHistory(a))
    if (s.to > askedFrom && s.from < askedTo)
      texts.push_back(calendarText("%Y-%m-%d", s.from) + ".." + calendarText("%Y-%m-%d", s.to));
  return texts;
}

// A Test of years of which some had no history (files missing or empty,
// each reported while loading, before or after the bars or between them),
// or had it only in part (a file cut inside a record): the result is that of
// the history tested, and the summary names the rest. With more than one
// asset, each asset's own years and parts are named with the asset; years
// outside the bars are named alone.
void printTestedYears() {
  if (isTrainRun() || !isTestRun() || g->NumYears < 1 || !g->BarTimes || g->NumBars < 1) return;
  const int askedFirst = yearOfDate(g->StartDate), askedLast = askedFirst + g->NumYears - 1;
  const double askedFrom = dateFromYmd(askedFirst * 10000 + 101), askedTo = dateFromYmd((askedLast + 1) * 10000 + 101);
  const int first = ymdFromDate(g->BarTimes[0].time) / 10000;
  const int last = ymdFromDate(g->BarTimes[g->NumBars - 1].time) / 10000;
  std::vector<bool> without(static_cast<size_t>(askedLast - askedFirst + 1));
  std::vector<int> outside;
  for (int y = askedFirst; y <= askedLast; ++y) {
    without[y - askedFirst] = y < first || y > last;
    if (without[y - askedFirst]) outside.push_back(y);
  }
  const std::vector<AssetRecord*>& assets = pricedAssets();
  const bool named = assets.size() > 1;
  std::vector<std::string> parts, perAsset;
  for (const AssetRecord* a : assets) {
    std::vector<int> own;
    for (int y : yearsWithoutHistory(a))
      if (y >= askedFirst && y <= askedLast && y >= first && y <= last) {
        without[y - askedFirst] = true;
        own.push_back(y);
      }
    const std::vector<std::string> cut = partYearTexts(a, askedFrom, askedTo);
    parts.insert(parts.end(), cut.begin(), cut.end());
    std::string text = own.empty() ? "" : yearList(own);
    for (const std::string& p : cut) text += (text.empty() ? "" : ", ") + p;
    if (!text.empty()) perAsset.push_back(std::string(a->Name) + " " + text);
  }
  std::vector<int> tested, missing;
  for (int y = askedFirst; y <= askedLast; ++y) (without[y - askedFirst] ? missing : tested).push_back(y);
  if (missing.empty() && parts.empty()) return;
  std::string lacking = named ? yearList(outside) : yearList(missing);
  for (const std::string& p : named ? perAsset : parts) lacking += (lacking.empty() ? "" : named ? "; " : ", ") + p;
  printMessage(kPrintWindowLog, "\nTested %s of %d..%d: no history for %s",
               tested.empty() ? "no year" : yearList(tested).c_str(), askedFirst, askedLast, lacking.c_str());
}

// The Monte Carlo analysis of a Test with a profit to analyse (not a run of
// total cycles), on the equity curve of its bars.
void analyseMonteCarlo() {
  const PerformanceStats& s = g->Stats;
  if (isTrainRun() || !isTestRun() || g->NumTotalCycles != 0 || !g->MonteCarloRuns || !g->ProfitCurve ||
      s.GrossWin <= s.GrossLoss)
    return;
  const bool stoppedBefore = runStopped();
  printMessage(kPrintWindowLog, "\nMonte Carlo Analysis...");
  analysisServices().monteCarloAnalysis(g->ProfitCurve, g->DrawdownQuantiles);
  // Stopped meanwhile: the analysis ended without drawdowns.
  if (!stoppedBefore && runStopped()) {
    printMessage(kPrintWindowLog, " stopped");
    return;
  }
  // The report's 50 % confidence row: the median drawdown on the record's
  // drawdown basis.
  const double median = g->DrawdownQuantiles ? g->DrawdownQuantiles[kMedianQuantile] : 0;
  printMessage(kPrintWindowLog, " Median AR %.0f%%",
               analysisServices().annualReturnOnCapital(s, analysisServices().drawdownEstimate(s, median)));
}

void printResults() {
  const bool parameterStep = g->StepCycle != 0 && (g->TrainPhase & kPhaseParameterSteps);
  if (!parameterStep) {
    const PerformanceStats& s = g->Stats;
    analyseMonteCarlo();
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

// A Test that ended before its last bar (Stop, a closed window, a fault or
// an error of the script, quit): its range ends at the bar where it ended,
// as that of a Test whose closing pass was that bar, and its report and
// summary say where it stopped. A Test that ended in or after its closing
// pass left out no bar and says nothing of it. Any other cycle of a Test
// says nothing either. True when bars were left out.
bool endTestRange(bool endedEarly) {
  const bool cut = endedEarly && endRangeAtCurrentBar();
  sessionLocals().stoppedAtBar = cut ? g->CurrentBar : -1;
  return cut;
}

// The daily P&L export at the end of a run's cycles outside training: a run
// that entered trades, with its logs on.
void exportRunDailyCurve() {
  if (!isTrainRun() && (g->ModeFlags & kModeLogs) && (g->RunState & kRunNoStatusFile) && g->DailyEquity)
    exportDailyCurve();
}

// A Test that stopped (before its end, or in its objective after all its
// bars): the results of the bars that ran (the Monte Carlo analysis, the
// report, the summary and the daily P&L export).
void printStoppedTestResults() {
  analyseMonteCarlo();
  analysisServices().writePerformanceReport();
  if (g->Stats.WinCount + g->Stats.LossCount > 0) analysisServices().printSummary(g->Stats);
  exportRunDailyCurve();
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
  exportRunDailyCurve();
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
  g->RunState = (g->RunState & ~kRunModes) | startModes;
  if (g->ModeFlags & kModeHistory10) runParts().unloadPrices();
  if ((g->DetrendMode & kDetrendShuffle) || (g->ModeFlags & kModeHistory10))
    reloadAssetList(kListReloadMark);
  runParts().clearTradeLists(3);
  resetForNextPass();
  printMessage(kPrintWindowLog, "\n");
  return RunStep::kCycleR0;
}

}  // namespace

RunStep cycleEnd() {
  writeDiagnostics("\nExit State %x", g->TrainPhase);
  if (isTestRun() && g->WFOCycle) markCycleResults();
  if (isTradeRun() && sessionLocals().tradingStarted) brokerHost().saveTradeStatus();
  writeDiagnostics(" TA-Lib");
  runParts().freeTaBuffers();
  analysisServices().freeSignalBuffers();
  writeDiagnostics(" Series");
  if (!stopRequested() && !seriesGuardsIntact(true)) reportSeriesOverwrite(nullptr);
  freeSeries(0);
  pumpRunMessages();
  writeDiagnostics(" Statistics");
  // A Test that stopped, or that its script ended with quit and a text.
  if (isTestRun()) endTestRange(runStopped() || (g->DataFlags & kDataStopBars));
  analysisServices().computeCycleStatistics(1, g->Stats);
  if (entryPoints.objective) g->Stats.ObjectiveResult = callObjective();
  g->CycleProfitMax = g->CycleProfitMin = g->Stats.GrossWin - g->Stats.GrossLoss;
  if (runStopped() || isTradeRun()) {
    writeDiagnostics(" Performance");
    if (isTestRun()) printStoppedTestResults();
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

RunStep endOfCyclesStep() {
  if (g->CoreNumber > 1 && !g->CoreHandOff) return RunStep::kEnd;
  if (!waitForTrainingProcesses()) return RunStep::kEndError;
  const RunStep next = afterTraining();
  if (next != RunStep::kEnd) return next;
  return finishCycles();
}

void rememberRunModes() { startModes = g->RunState & (kRunTest | kRunTrain); }

const double* sampleCycleRatios() { return cycleRatios; }

}  // namespace engine
