// What the engine calls in analysis, charts and learning: statistics and
// reports, plots, training control, training processes and the text
// formatters of messages. The engine reaches them only through this
// interface, which has no default: the program installs the analysis
// library's implementation in the service record (engine/state/service_record.h)
// and a run refuses to start while it is missing. Method names and signatures
// follow the analysis library's own functions, so each method of the real
// implementation is one call. GUI thread only.
#pragma once

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/service_record.h"

namespace engine {

// The two services that the bar loop takes on every bar, as plain functions:
// the loop asks AnalysisServices::barSteps once at the start of each cycle
// and calls these for every bar of it.
struct AnalysisBarSteps {
  void (*readDialogSliders)();
  void (*resetCycleState)();
};

class AnalysisServices {
 public:
  virtual ~AnalysisServices() = default;

  // ---- statistics, reports and status output
  // Statistics of the finished cycle into the record (the run loop passes 1).
  virtual void computeCycleStatistics(int step, PerformanceStats& s) = 0;
  // Adds a cycle's record into the sample-cycle accumulator.
  virtual void addCycleStatistics(PerformanceStats& total, const PerformanceStats& cycle) = 0;
  // Annual return in percent on the drawdown-based capital.
  virtual float annualReturnOnCapital(const PerformanceStats& s, double drawdown) = 0;
  // The drawdown figure for the capital computation.
  virtual double drawdownEstimate(const PerformanceStats& s, double drawdown) = 0;
  // Monte Carlo analysis of the per-bar profit curve into the 20 quantiles.
  virtual void monteCarloAnalysis(const double* equity, double* quantiles) = 0;
  // Live drawdown analysis against the stored profit curve (new day).
  virtual void analyseDrawdown() = 0;
  // At the start of every run: forgets what the run before left for the
  // output of the next (its drawdown text, the mark of a stopped Monte Carlo
  // analysis, which status page it wrote), so that nothing this run prints is
  // the run before's and its page is another run's.
  virtual void forgetLastRunOutput() = 0;
  virtual void printSummary(const PerformanceStats& s) = 0;
  virtual void writePerformanceReport() = 0;
  // The HTML status page; null = the minutely page of live trading.
  virtual void writeStatusPage(const char* pageName) = 0;
  // The status page that a Test asking for it wrote at the end of its bars,
  // again with the run's final report and chart image (the run's end, after
  // the chart); nothing when it wrote none.
  virtual void writeFinalStatusPage() = 0;
  virtual void refreshStatusOutput() = 0;
  // The main window's info line from the script's text or the run counters.
  virtual void statusInfoText() = 0;
  // Progress lines of the finished cycle.
  virtual void showRunProgress() = 0;
  virtual void updateProgressBar(int flag) = 0;
  // The per-bar header line and the day separator of the log.
  virtual void printBarLine() = 0;
  // Whether this bar's line will show the status text (statusInfoText is
  // needed per bar only then).
  virtual bool barLineShowsStatus() = 0;
  // Per bar: statusInfoText when barLineShowsStatus, then printBarLine; an
  // implementation may answer both questions with one check.
  virtual void statusAndBarLine() = 0;
  virtual void printDateSeparator() = 0;
  virtual void printOpenTrades() = 0;
  virtual void printPoolSummary() = 0;
  // The asset name for report lines ("" with several assets or none).
  virtual const char* reportAssetName() = 0;
  // "Trade", "WFA Test", "OOS Test" or "Test".
  virtual const char* sessionModeName() = 0;

  // ---- plots and charts
  virtual void resetPlots() = 0;
  virtual void freePlotBuffers() = 0;
  // The run's "_plot.csv".
  virtual void exportPlotCsv() = 0;
  // Renders the current chart to a ".png" and opens it in the chart viewer.
  virtual void showChart(const char* title) = 0;
  // Gets the drawing of the chart that the run shows at its end ready while
  // the run loads its prices and runs its bars; changes no output.
  virtual void prepareChart() = 0;

  // ---- training, optimisation and training processes
  // Per-cycle (and per-bar) optimisation counters and flags.
  virtual void resetCycleState() = 0;
  virtual void resetOptimizeCounters() = 0;
  virtual void resetParameterTable() = 0;
  // Bar period and slider values of the main window into GlobalState.
  virtual void readDialogSliders() = 0;
  // Pushes a value from GlobalState into slider 1..3 (0 = the bar period).
  virtual void writeDialogSlider(int slider) = 0;
  virtual void storeStepResult() = 0;
  virtual void selectBestParameter() = 0;
  // Appends the current component's line of best parameters to out (size
  // bytes, NUL-terminated); 1 when it was stored.
  virtual int SimStoreBestParams(char* out, uint32_t size) = 0;
  // The cycle's parameter file into ParameterText; the cycle's rules file
  // into RuleText and the rules image.
  virtual void loadParameters() = 0;
  virtual void loadRules() = 0;
  // Reads a trained file into buffer unless it holds text: the length read,
  // 0 when the buffer already held text, -1 when missing or empty.
  virtual int readTrainingFile(char* buffer, int size, long* date, const char* name) = 0;
  // The training page "train.htm" with the parameter charts of the run.
  virtual void writeTrainingPage() = 0;
  // Gets the drawing of that page's charts ready beside a wait, so that the
  // page is written sooner once the wait is over; changes no output.
  virtual void prepareTrainingPage() = 0;
  // readDialogSliders and resetCycleState as the plain functions that the bar
  // loop calls on every bar of a cycle: they do what the two methods do. The
  // analysis library answers its own bodies; a test double answers
  // analysisStepsThroughRecord(), which calls its methods.
  virtual AnalysisBarSteps barSteps() = 0;
  // Starts training process `core` for a total cycle (-1: the handed-off run).
  virtual void startCoreProcess(int core, int totalCycle) = 0;
  // 1 when the run continues in this process, 0 when it was handed to the
  // training process `CoreHandOff`. With no hand-off set the run continues.
  virtual int startCoreProcesses() = 0;

  // ---- advise functions and training files
  // Room for n doubles that a trade owns for its copy of the advise signals
  // until it closes; null when refused.
  virtual double* allocSignalBuffer(int n) = 0;
  // A closing trade that records no sample gives its copy back.
  virtual void releaseSignalBuffer(double* signals) = 0;
  // The signals of the last advise call, which a new trade copies.
  virtual const double* adviseSignals() = 0;
  // End of a cycle: every signal copy and the learners' sample arrays go.
  virtual void freeSignalBuffers() = 0;
  // A closing trade's signals recorded with its result as the objective; the
  // copy is given back.
  virtual void exportTrainingSamples(double* signals, ComponentStatus* status, double result) = 0;
  // Trains every component's rule and appends the rules to the text in out
  // (size bytes, NUL-terminated).
  virtual void writeTrainedRules(char* out, uint32_t size) = 0;
  // "Data\<script>[_<cycle>].<extension>" of the current training cycle.
  virtual const char* cycleDataFileName(const char* extension) = 0;
  // Full path of the current cycle's ".ml" file.
  virtual const char* mlDataFileName() = 0;

  // The current asset as the main window selects it (null when none).
  virtual AssetRecord* syncAssetSelector() = 0;

  // ---- text formatters; each text stays valid for the next ten formatter calls
  virtual char* nextTempString() = 0;
  virtual const char* formatPrice(double value, int mode) = 0;
  // The date of a bar, or "no bars".
  virtual const char* barDateText(int bar) = 0;
  virtual const char* sftoa(double value, int digits) = 0;
  virtual const char* formatNumber(double value) = 0;
  virtual const char* formatAmount(double value) = 0;
  virtual const char* formatSignedAmount(double value) = 0;
  virtual const char* formatMoney(double value) = 0;
  virtual const char* formatDuration(int minutes) = 0;
};

// The print mode of a bar's line: lookback lines reach neither the log file
// nor the window (only the diagnostics file keeps them); normal lines go to
// the log, to the window while trading or stepping, in the last sample cycle.
inline int barLinePrintMode() {
  return g->CurrentBar < g->StartBar ? kPrintLiveWindow | kPrintLastCycle : kPrintLiveLogLastCycle;
}
// A bar surely without a line, asked before anything else: quiet (verbosity
// 0, no trade closed or open, not trading), or a line that would reach nothing
// (the printer's quick answer). Outside trading such a bar needs no status
// text either, so the bar loop asks it before statusAndBarLine.
inline bool barLineSurelyNone() {
  const bool quiet = (g->OptionFlags & kOptVerbosity) == 0 && !isTradeRun() &&
                     !(g->Stats.WinCount + g->Stats.LossCount > 0 || g->ActiveTradeCount > 0);
  return quiet || printSurelyIdle(barLinePrintMode());
}

// Puts the implementation in the service record (null: not installed). Not
// owned.
void setAnalysisServices(AnalysisServices* services);
// The installed implementation; inline, as the bar loop asks it several times
// a bar. A missing one stops the program with "service AnalysisServices not
// installed" (a run checks the record at its start, so it never gets here).
inline AnalysisServices& analysisServices() {
  if (__builtin_expect(installedRecord.analysis == nullptr, 0)) serviceMissing("AnalysisServices");
  return *installedRecord.analysis;
}

// The bar steps that call the methods of the installed services (a test
// double's barSteps).
inline AnalysisBarSteps analysisStepsThroughRecord() {
  return {[] { analysisServices().readDialogSliders(); }, [] { analysisServices().resetCycleState(); }};
}

}  // namespace engine
