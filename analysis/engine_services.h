// The analysis library as the engine reaches it: the implementation of
// engine::AnalysisServices, each method one call of the analysis function of
// the same name, and the start-up hooks that register it with the engine
// together with the engine-backed run links. GUI thread only.
#pragma once

#include "engine/state/analysis_services.h"

namespace analysis {

class EngineServices final : public engine::AnalysisServices {
 public:
  // ---- statistics, reports and status output
  void computeCycleStatistics(int step, engine::PerformanceStats& s) override;
  void addCycleStatistics(engine::PerformanceStats& total,
                          const engine::PerformanceStats& cycle) override;
  float annualReturnOnCapital(const engine::PerformanceStats& s, double drawdown) override;
  double drawdownEstimate(const engine::PerformanceStats& s, double drawdown) override;
  void monteCarloAnalysis(const double* equity, double* quantiles) override;
  void analyseDrawdown() override;
  void printSummary(const engine::PerformanceStats& s) override;
  // The report file of the run (writePerformanceReport with no open file).
  void writePerformanceReport() override;
  void writeStatusPage(const char* pageName) override;
  void writeFinalStatusPage() override;
  void refreshStatusOutput() override;
  void statusInfoText() override;
  void showRunProgress() override;
  void updateProgressBar(int flag) override;
  void printBarLine() override;
  bool barLineShowsStatus() override;
  void statusAndBarLine() override;
  void printDateSeparator() override;
  void printOpenTrades() override;
  void printPoolSummary() override;
  void forgetLastRunOutput() override;
  const char* reportAssetName() override;
  const char* sessionModeName() override;

  // ---- plots
  void resetPlots() override;
  void freePlotBuffers() override;
  void exportPlotCsv() override;
  // The chart image (an empty name: the run's log name) and its viewer.
  void showChart(const char* title) override;
  void prepareChart() override;

  // ---- training and optimisation
  void resetCycleState() override;
  void resetOptimizeCounters() override;
  void resetParameterTable() override;
  void storeStepResult() override;
  void selectBestParameter() override;
  int SimStoreBestParams(char* out, uint32_t size) override;
  void loadParameters() override;
  void loadRules() override;
  int readTrainingFile(char* buffer, int size, long* date, const char* name) override;
  void writeTrainingPage() override;
  void prepareTrainingPage() override;
  void readDialogSliders() override;
  void writeDialogSlider(int slider) override;
  engine::AnalysisBarSteps barSteps() override;

  // ---- training processes
  void startCoreProcess(int core, int totalCycle) override;
  int startCoreProcesses() override;

  // ---- advise functions and training files
  double* allocSignalBuffer(int n) override;
  void releaseSignalBuffer(double* signals) override;
  const double* adviseSignals() override;
  void freeSignalBuffers() override;
  void exportTrainingSamples(double* signals, engine::ComponentStatus* status, double result) override;
  void writeTrainedRules(char* out, uint32_t size) override;
  const char* cycleDataFileName(const char* extension) override;
  const char* mlDataFileName() override;

  engine::AssetRecord* syncAssetSelector() override;

  // ---- text formatters
  char* nextTempString() override;
  const char* formatPrice(double value, int mode) override;
  const char* barDateText(int bar) override;
  const char* sftoa(double value, int digits) override;
  const char* formatNumber(double value) override;
  const char* formatAmount(double value) override;
  const char* formatSignedAmount(double value) override;
  const char* formatMoney(double value) override;
  const char* formatDuration(int minutes) override;
};

// Start-up: registers the analysis services with the engine and the
// engine-backed run links and learning links with analysis. Both objects live for the process.
void attachToEngine();
// Exit: the engine's analysis slot empty and the stand-in links again.
void detachFromEngine();

}  // namespace analysis
