// The analysis services of the engine: one call per method, and their
// registration with the engine-backed run links.
#include "analysis/engine_services.h"

#include "analysis/bar_lines.h"
#include "analysis/engine_links.h"
#include "analysis/learning/advise.h"
#include "analysis/learning/learning_links.h"
#include "analysis/learning/optimize.h"
#include "analysis/learning/training_page.h"
#include "analysis/learning/rules_files.h"
#include "analysis/learning/signal_buffers.h"
#include "analysis/live_drawdown.h"
#include "analysis/monte_carlo.h"
#include "analysis/number_format.h"
#include "analysis/performance_report.h"
#include "analysis/performance_stats.h"
#include "analysis/plot_export.h"
#include "analysis/plot_store.h"
#include "analysis/run_progress.h"
#include "analysis/status_info.h"
#include "analysis/status_page.h"
#include "analysis/summary_lines.h"
#include "analysis/training_processes.h"

namespace analysis {

using engine::PerformanceStats;

// The analysis:: qualifier is needed here and in the forwards below: inside a member function an
// unqualified name finds the member first, so the method would call itself without end. Arguments
// pass through unchecked, so a null or out-of-range value reaches the analysis function as the
// engine gave it.
void EngineServices::computeCycleStatistics(int step, PerformanceStats& s) {
  analysis::computeCycleStatistics(step, s);
}
void EngineServices::addCycleStatistics(PerformanceStats& total, const PerformanceStats& cycle) {
  analysis::addCycleStatistics(total, cycle);
}
float EngineServices::annualReturnOnCapital(const PerformanceStats& s, double drawdown) {
  return analysis::annualReturnOnCapital(s, drawdown);
}
double EngineServices::drawdownEstimate(const PerformanceStats& s, double drawdown) {
  return analysis::drawdownEstimate(s, drawdown);
}
void EngineServices::monteCarloAnalysis(const double* equity, double* quantiles) {
  analysis::monteCarloAnalysis(equity, quantiles);
}
void EngineServices::analyseDrawdown() { analysis::analyseDrawdown(); }
void EngineServices::printSummary(const PerformanceStats& s) { analysis::printSummary(s); }
// The engine's method has no file parameter, so the null that stands for "no open file" is fixed
// here.
void EngineServices::writePerformanceReport() { analysis::writePerformanceReport(nullptr); }
void EngineServices::writeStatusPage(const char* pageName) { analysis::writeStatusPage(pageName); }
void EngineServices::writeFinalStatusPage() { analysis::writeFinalStatusPage(); }
void EngineServices::refreshStatusOutput() { analysis::refreshStatusOutput(); }
void EngineServices::statusInfoText() { analysis::statusInfoText(); }
void EngineServices::showRunProgress() { analysis::showRunProgress(); }
void EngineServices::updateProgressBar(int flag) { analysis::updateProgressBar(flag); }
void EngineServices::printBarLine() { analysis::printBarLine(); }
bool EngineServices::barLineShowsStatus() { return analysis::barLineShowsStatus(); }
void EngineServices::statusAndBarLine() { analysis::statusAndBarLine(); }
void EngineServices::printDateSeparator() { analysis::printDateSeparator(); }
void EngineServices::printOpenTrades() { analysis::printOpenTrades(); }
void EngineServices::printPoolSummary() { analysis::printPoolSummary(); }
// No single analysis function stands behind this method: it drops three separate leftovers of a
// run, the drawdown text, the Monte Carlo stop and the run page. Output state that must not carry
// over into the next run has to be cleared here too.
void EngineServices::forgetLastRunOutput() {
  analysis::clearDrawdownText();
  analysis::forgetMonteCarloStop();
  analysis::forgetRunPage();
}
const char* EngineServices::reportAssetName() { return analysis::reportAssetName(); }
const char* EngineServices::sessionModeName() { return analysis::sessionModeName(); }

void EngineServices::resetPlots() { analysis::resetPlots(); }
void EngineServices::freePlotBuffers() { analysis::freePlotBuffers(); }
void EngineServices::exportPlotCsv() { analysis::exportPlotCsv(); }
void EngineServices::showChart(const char* title) { analysis::showChart(title); }
void EngineServices::prepareChart() { analysis::prepareChart(); }

// resetCycleState, readDialogSliders and barSteps: in learning/optimize.cpp.
void EngineServices::resetOptimizeCounters() { analysis::resetOptimizeCounters(); }
void EngineServices::resetParameterTable() { analysis::resetParameterTable(); }
void EngineServices::storeStepResult() { analysis::storeStepResult(); }
void EngineServices::selectBestParameter() { analysis::selectBestParameter(); }
int EngineServices::SimStoreBestParams(char* out, uint32_t size) {
  return analysis::SimStoreBestParams(out, size);
}
void EngineServices::loadParameters() { analysis::loadParameters(); }
void EngineServices::loadRules() { analysis::loadRules(); }
int EngineServices::readTrainingFile(char* buffer, int size, long* date, const char* name) {
  return analysis::readTrainingFile(buffer, size, date, name);
}
void EngineServices::writeTrainingPage() { analysis::writeTrainingPage(); }
void EngineServices::prepareTrainingPage() { analysis::prepareTrainingPage(); }
void EngineServices::writeDialogSlider(int slider) { analysis::writeDialogSlider(slider); }

void EngineServices::startCoreProcess(int core, int totalCycle) {
  analysis::startCoreProcess(core, totalCycle);
}
int EngineServices::startCoreProcesses() { return analysis::startCoreProcesses(); }

// A block from here goes back through releaseSignalBuffer, or goes with a status record to
// exportTrainingSamples, which releases it itself; the caller must not release it a second time.
double* EngineServices::allocSignalBuffer(int n) { return analysis::allocSignalBuffer(n); }
void EngineServices::releaseSignalBuffer(double* signals) { analysis::releaseSignalBuffer(signals); }
// Hands out the pointer without the signal count. It refers to the fixed array or, after an
// array-form advise call, to the script's own array, so it is good only while that array lives,
// and the next advise call can redirect it.
const double* EngineServices::adviseSignals() { return analysis::adviseSignals().signals; }
void EngineServices::freeSignalBuffers() { analysis::freeSignalBuffers(); }
// The result becomes the sample's objective. With signals 0.5 and -1 and a result of 12.5, a tree
// component records "0.50000,-1.00000,1", a neural one ends the line with 12.50000. A balanced
// component whose SampleBalance is -5 gets min(5 - 1, 4) = 4 copies of a winning sample, which
// moves the balance to -1.
void EngineServices::exportTrainingSamples(double* signals, engine::ComponentStatus* status,
                                           double result) {
  analysis::exportTrainingSamples(signals, status, result);
}
void EngineServices::writeTrainedRules(char* out, uint32_t size) {
  analysis::writeTrainedRules(out, size);
}
const char* EngineServices::cycleDataFileName(const char* extension) {
  return analysis::cycleDataFileName(extension);
}
const char* EngineServices::mlDataFileName() { return analysis::mlDataFileName(); }

engine::AssetRecord* EngineServices::syncAssetSelector() { return analysis::syncAssetSelector(); }

char* EngineServices::nextTempString() { return analysis::nextTempString(); }
const char* EngineServices::formatPrice(double value, int mode) {
  return analysis::formatPrice(value, mode);
}
const char* EngineServices::barDateText(int bar) { return analysis::barDateText(bar); }
const char* EngineServices::sftoa(double value, int digits) { return analysis::sftoa(value, digits); }
const char* EngineServices::formatNumber(double value) { return analysis::formatNumber(value); }
const char* EngineServices::formatAmount(double value) { return analysis::formatAmount(value); }
const char* EngineServices::formatSignedAmount(double value) {
  return analysis::formatSignedAmount(value);
}
const char* EngineServices::formatMoney(double value) { return analysis::formatMoney(value); }
const char* EngineServices::formatDuration(int minutes) { return analysis::formatDuration(minutes); }

namespace {

// Declares no data members, since the state lives behind the analysis functions. Static storage
// keeps the address valid for as long as the engine holds it.
EngineServices services;

}  // namespace

// The links go in first and the services last: once the engine can call in, functions such as
// advise already reach the run through learningLinks().
void attachToEngine() {
  setRunLinks(&engineLinks());
  setLearningLinks(&engineLearningLinks());
  engine::setAnalysisServices(&services);
}

void detachFromEngine() {
  engine::setAnalysisServices(nullptr);
  setLearningLinks(nullptr);
  setRunLinks(nullptr);
}

}  // namespace analysis
