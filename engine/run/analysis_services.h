// What the engine calls in analysis, charts and learning: statistics and
// reports, plots, training control, training processes and the text
// formatters of messages. The engine reaches them only through this
// interface; the analysis library registers its implementation at start-up.
// Until then (and in engine tests) the default below does nothing: it keeps no
// state, writes no file, changes no GlobalState field, and returns empty texts
// and neutral values. Method names and signatures follow the analysis
// library's own functions, so each method of the real implementation is one
// call. GUI thread only.
#pragma once

#include "engine/run/global_state.h"

namespace engine {

class AnalysisServices {
 public:
  virtual ~AnalysisServices() = default;

  // ---- statistics, reports and status output
  // Statistics of the finished cycle into the record (the run loop passes 1).
  virtual void computeCycleStatistics(int step, PerformanceStats& s) { (void)step, (void)s; }
  // Adds a cycle's record into the sample-cycle accumulator.
  virtual void addCycleStatistics(PerformanceStats& total, const PerformanceStats& cycle) {
    (void)total, (void)cycle;
  }
  // Annual return in percent on the drawdown-based capital.
  virtual float annualReturnOnCapital(const PerformanceStats& s, double drawdown) {
    (void)s, (void)drawdown;
    return 0;
  }
  // The drawdown figure for the capital computation.
  virtual double drawdownEstimate(const PerformanceStats& s, double drawdown) {
    (void)s, (void)drawdown;
    return 0;
  }
  // Monte Carlo analysis of the per-bar profit curve into the 20 quantiles.
  virtual void monteCarloAnalysis(const double* equity, double* quantiles) {
    (void)equity, (void)quantiles;
  }
  // Live drawdown analysis against the stored profit curve (new day).
  virtual void analyseDrawdown() {}
  virtual void printSummary(const PerformanceStats& s) { (void)s; }
  virtual void writePerformanceReport() {}
  // The HTML status page; null = the minutely page of live trading.
  virtual void writeStatusPage(const char* pageName) { (void)pageName; }
  virtual void refreshStatusOutput() {}
  // The main window's info line from the script's text or the run counters.
  virtual void statusInfoText() {}
  // Progress lines of the finished cycle.
  virtual void showRunProgress() {}
  virtual void updateProgressBar(int flag) { (void)flag; }
  // The per-bar header line and the day separator of the log.
  virtual void printBarLine() {}
  // Whether this bar's line will show the status text (statusInfoText is
  // needed per bar only then).
  virtual bool barLineShowsStatus() { return true; }
  // Per bar: statusInfoText when barLineShowsStatus, then printBarLine; an
  // implementation may answer both questions with one check.
  virtual void statusAndBarLine() {
    if (barLineShowsStatus()) statusInfoText();
    printBarLine();
  }
  virtual void printDateSeparator() {}
  virtual void printOpenTrades() {}
  virtual void printPoolSummary() {}
  // The asset name for report lines ("" with several assets or none).
  virtual const char* reportAssetName() { return ""; }
  // "Trade", "WFA Test", "OOS Test" or "Test". The default knows only the run
  // mode: "Trade" while trading, else "Test".
  virtual const char* sessionModeName() { return isTradeRun() ? "Trade" : "Test"; }

  // ---- plots and charts
  virtual void resetPlots() {}
  virtual void freePlotBuffers() {}
  // The run's "_plot.csv".
  virtual void exportPlotCsv() {}
  // Renders the current chart to a ".png" and opens it in the chart viewer.
  virtual void showChart(const char* title) { (void)title; }

  // ---- training, optimisation and training processes
  // Per-cycle (and per-bar) optimisation counters and flags.
  virtual void resetCycleState() {}
  virtual void resetOptimizeCounters() {}
  virtual void resetParameterTable() {}
  // Bar period and slider values of the main window into GlobalState.
  virtual void readDialogSliders() {}
  // Pushes a value from GlobalState into slider 1..3 (0 = the bar period).
  virtual void writeDialogSlider(int slider) { (void)slider; }
  virtual void storeStepResult() {}
  virtual void selectBestParameter() {}
  // Appends the current component's line of best parameters to out (size
  // bytes, NUL-terminated); 1 when it was stored.
  virtual int SimStoreBestParams(char* out, uint32_t size) {
    (void)out, (void)size;
    return 0;
  }
  // The cycle's parameter file into ParameterText; the cycle's rules file
  // into RuleText and the rules image.
  virtual void loadParameters() {}
  virtual void loadRules() {}
  // Reads a trained file into buffer unless it holds text: the length read,
  // 0 when the buffer already held text, -1 when missing or empty.
  virtual int readTrainingFile(char* buffer, int size, long* date, const char* name) {
    (void)buffer, (void)size, (void)date, (void)name;
    return -1;
  }
  // The training page "train.htm" with the parameter charts of the run.
  virtual void writeTrainingPage() {}
  // Starts training process `core` for a total cycle (-1: the handed-off run).
  virtual void startCoreProcess(int core, int totalCycle) { (void)core, (void)totalCycle; }
  // 1 when the run continues in this process, 0 when it was handed to the
  // training process `CoreHandOff`. With no hand-off set the run continues.
  virtual int startCoreProcesses() { return 1; }

  // ---- advise functions and training files
  // Room for n doubles that a trade owns for its copy of the advise signals
  // until it closes; null when refused.
  virtual double* allocSignalBuffer(int n) {
    (void)n;
    return nullptr;
  }
  // A closing trade that records no sample gives its copy back.
  virtual void releaseSignalBuffer(double* signals) { (void)signals; }
  // The signals of the last advise call, which a new trade copies.
  virtual const double* adviseSignals() { return nullptr; }
  // End of a cycle: every signal copy and the learners' sample arrays go.
  virtual void freeSignalBuffers() {}
  // A closing trade's signals recorded with its result as the objective; the
  // copy is given back.
  virtual void exportTrainingSamples(double* signals, ComponentStatus* status, double result) {
    (void)signals, (void)status, (void)result;
  }
  // Trains every component's rule and appends the rules to the text in out
  // (size bytes, NUL-terminated).
  virtual void writeTrainedRules(char* out, uint32_t size) { (void)out, (void)size; }
  // "Data\<script>[_<cycle>].<extension>" of the current training cycle.
  virtual const char* cycleDataFileName(const char* extension) {
    (void)extension;
    return "";
  }
  // Full path of the current cycle's ".ml" file.
  virtual const char* mlDataFileName() { return ""; }

  // The current asset as the main window selects it (null when none).
  virtual AssetRecord* syncAssetSelector() { return g->CurrentAsset; }

  // ---- text formatters; each text stays valid for the next ten formatter calls
  virtual char* nextTempString() {
    static char scratch[512];
    scratch[0] = '\0';
    return scratch;
  }
  virtual const char* formatPrice(double value, int mode) {
    (void)value, (void)mode;
    return "";
  }
  // The date of a bar, or "no bars".
  virtual const char* barDateText(int bar) {
    (void)bar;
    return "";
  }
  virtual const char* sftoa(double value, int digits) {
    (void)value, (void)digits;
    return "";
  }
  virtual const char* formatNumber(double value) {
    (void)value;
    return "";
  }
  virtual const char* formatAmount(double value) {
    (void)value;
    return "";
  }
  virtual const char* formatSignedAmount(double value) {
    (void)value;
    return "";
  }
  virtual const char* formatMoney(double value) {
    (void)value;
    return "";
  }
  virtual const char* formatDuration(int minutes) {
    (void)minutes;
    return "";
  }
};

// Registers the implementation (null: back to the default). Not owned.
void setAnalysisServices(AnalysisServices* services);
// The registered implementation (never null); inline, as the bar loop asks it
// several times a bar.
extern AnalysisServices* registeredAnalysis;
inline AnalysisServices& analysisServices() { return *registeredAnalysis; }

}  // namespace engine
