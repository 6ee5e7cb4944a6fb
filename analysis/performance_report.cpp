// The text performance report.
#include "analysis/performance_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <utility>

#include "analysis/monte_carlo.h"
#include "analysis/number_format.h"
#include "analysis/output_files.h"
#include "analysis/performance_stats.h"
#include "analysis/plot_store.h"
#include "analysis/run_links.h"
#include "analysis/run_progress.h"
#include "analysis/summary_lines.h"
#include "engine/core/dates.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

using engine::g;
using engine::PerformanceStats;

// The fill mode bit of high-frequency simulation: no spread line, no
// confidence table, a report even without test bars.
constexpr uint32_t kFillHighFrequency = 0x8;
// Multiples of 5, since addConfidenceTable finds the quantile as level / 5 - 1: 10 reads entry 1,
// 95 entry 18 and 100 the last, 19.
constexpr int kConfidenceLevels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 100};

using engine::isTradeRun;
using engine::isTrainRun;
bool barTimesExist() { return g->BarTimes != nullptr && g->NumBars > 0; }

// The text of the report file written last, until taken.
std::string writtenReport;

// a / b, or 0 when b is 0.
double ratio(double a, double b) { return b != 0 ? a / b : 0; }

// Appends formatted text to the report.
class Lines {
 public:
  // One call adds at most 1023 characters and the rest is cut, so texts of unknown length go
  // through addText. The format attribute counts the hidden object as argument 1, which makes the
  // format number 2.
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text_ += line;
  }
  void addText(const std::string& text) { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The walk-forward cycles that the report describes, and their test bars:
// the run's, or those of a walk-forward Test that stopped before its end: the
// test cycles whose bars ran (the last perhaps in part) and the training
// cycle after them, as a Test of that many cycles describes them.
struct WalkForward {
  int cycles;
  int testBars;
};
// The sign of NumWFOCycles marks anchored training, so the count is its absolute value. The
// stopped case needs a positive test window, as it divides by it.
WalkForward reportedCycles() {
  const int wfo = std::abs(g->NumWFOCycles);
  if (wfo < 2 || isTrainRun() || runLinks().stoppedAtBar() < 0 || g->TestWindow <= 0) return {wfo, g->RunBars};
  // A window begun counts as a whole one: with 500 bars per window, 1200 bars run and 6 cycles, 3
  // test cycles ran, and the result is 4 cycles with 1500 test bars. The limits keep at least one
  // test cycle and no more than the run had.
  const int ran = std::min(std::max((g->RunBars + g->TestWindow - 1) / g->TestWindow, 1), wfo - 1);
  return {ran + 1, ran * g->TestWindow};
}

// Writes the date and window lines. A trading run gets its period alone, because test, lookback
// and training windows describe a simulation. The cycle figures come from reportedCycles, while
// the simulation and test periods use the bars that ran.
void addPeriods(Lines& r) {
  const WalkForward cycles = reportedCycles();
  const int wfo = cycles.cycles;
  if (isTradeRun()) {
    r.add("\nTrade period        %s..%s", barDateText(g->StartBar), barDateText(g->CurrentBar));
    return;
  }
  // The simulated bars: from the lookback to the end of the test bars (the
  // end of the bars, or the bar where a stopped run stopped).
  if (wfo > 1)
    r.add("\nSimulation period   %s..%s (%i bars)", barDateText(g->LookBack),
          barDateText(g->StartBar + g->RunBars), g->StartBar + g->RunBars - g->LookBack);
  r.add("\nTest period         %s..%s (%i bars)", barDateText(g->StartBar),
        barDateText(g->StartBar + g->RunBars), g->RunBars);
  if (g->DetrendMode & 0x7) r.add(", detrended");
  if (g->DetrendMode & 0x8) r.add(", inverted");
  if (g->DetrendMode & engine::kDetrendShuffle) r.add(", shuffled");
  const int stopped = runLinks().stoppedAtBar();
  if (stopped >= 0) r.add("\nStopped at bar      %i (%s): the results are those of the bars before", stopped,
                         barDateText(stopped));
  r.add("\nLookback period     %i bars (%s)", g->LookBack, barsDuration(g->LookBack));
  if (wfo < 2 && g->DataSplit != 0) {
    r.add("\nOut of sample test  %i bars (%s)", g->TestWindow, barsDuration(g->TestWindow));
    r.add("\nTraining period     %i bars (%s)", g->TrainWindow, barsDuration(g->TrainWindow));
  } else if (wfo >= 2) {
    // One cycle fewer than counted, as the last one is training without a test after it. Windows
    // shorter than a day show as 1 day.
    r.add("\nWFO test cycles     %i x %i bars (%i days)", wfo - 1, g->TestWindow,
          std::max(1, int(g->TestWindow * g->BarPeriod / 1440)));
    if (g->NumWFOCycles < 0)
      r.add("\nTraining cycles     %i..%i bars (%s, anchored)", g->TrainWindow, cycles.testBars - g->TestWindow,
            barsDuration(cycles.testBars - g->TestWindow));
    else
      r.add("\nTraining cycles     %i x %i bars (%s)", wfo, g->TrainWindow, barsDuration(g->TrainWindow));
  }
}

void addSetup(Lines& r, RunLinks& links, const RunLoopFlags& flags) {
  const PerformanceStats& s = g->Stats;
  const double net = s.GrossWin - s.GrossLoss;
  r.add("%s %s %s%s\n", sessionModeName(), g->ScriptName ? g->ScriptName : "", reportAssetName(),
        flags.tickMode ? " (TICKS)" : "");
  if (!isTradeRun())
    r.add("\nSimulated account   %s %s", links.accountName().c_str(),
          (g->ModeFlags & engine::kModeNfa) ? "(NFA)" : "");
  if (barTimesExist()) {
    const PeriodUnit unit = periodUnit(g->BarPeriod);
    // Bar times count in days, so the factor turns them into minutes. From bar 1 to the current
    // bar there are CurrentBar - 1 steps; gaps between bars are included, so the average can
    // exceed the nominal period.
    const double minutes = (links.barTime(g->CurrentBar) - links.barTime(1)) * 24 * 60;
    r.add("\nBar period          %i %s (avg %i min)", unit.count, unit.unit,
          int(minutes / std::max(g->CurrentBar - 1, 1)));
  }
  addPeriods(r);
  // Entry 9 is the drawdown at 50 % of the runs; at 0 the table is empty or half of the runs had
  // no drawdown, and the line is left out.
  if (!isTradeRun() && g->MonteCarloRuns != 0 && net > 0 && g->DrawdownQuantiles &&
      g->DrawdownQuantiles[9] != 0) {
    r.add("\nMontecarlo cycles   %i", g->MonteCarloRuns);
    if (g->Confidence != 0) r.add("(Confidence %i%%)", g->Confidence);
  }
  if (!isTradeRun())
    r.add("\nSimulation mode     %s%s%s(slippage %.1f sec)", g->FillMode != 0 ? "Realistic " : "Naive ",
          flags.fastMode ? "fast " : "", flags.tickMode ? "ticks " : "", g->Slippage);
}

void addAsset(Lines& r, RunLinks& links) {
  AssetFigures a;
  // The figures are asked for last, after the checks for a single asset, and a false result leaves
  // the whole section out.
  const bool oneAsset = !(g->RunState & engine::kRunAssetList) && g->AssetCount <= 1 &&
                        links.currentAssetFigures(a);
  if (!oneAsset) return;
  // The mean range of the bars the cycle went over.
  const bool range = g->BarRangeSum > 0 && g->BarRangeBars > 0;
  if (!isTradeRun() && g->CurrentBar > 0 && (a.hasTicks || range)) {
    r.add("\nAvg bar             ");
    if (a.hasTicks) r.add("%.1f ticks  ", a.ticksPerBar + 0.05);
    // The mean range is in price units; dividing by the pip size gives pips, or 0 when the pip
    // size is 0.
    if (range) r.add("%.1f pips range", ratio(g->BarRangeSum / g->BarRangeBars, a.pip));
  }
  if (isTradeRun() || !(g->FillMode & kFillHighFrequency)) {
    r.add("\nSpread              %.1f pips (roll %.2f/%.2f)", ratio(a.spread, a.pip), a.rollLong, a.rollShort);
    if (a.commission != 0) r.add("\nCommission          %.2f", a.commission);
    r.add("\nContracts per lot   %.1f", a.lotAmount);
  }
}

// Writes the money section for the whole run. No line takes more than three formatter texts, which
// stays within the ring of ten; a line with more than ten would show overwritten texts.
void addMoneyLines(Lines& r, const RunLoopFlags& flags) {
  const PerformanceStats& s = g->Stats;
  const double net = s.GrossWin - s.GrossLoss;
  const double A = annualFactor();
  r.add("\n");
  r.add("\nGross win/loss      %s / -%s (%+.fp)", formatMoney(s.GrossWin), formatMoney(s.GrossLoss), s.NetPips);
  if (flags.virtualHedging)
    r.add("\nVirtual win/loss    %s / -%s", formatMoney(s.VirtualWin), formatMoney(s.VirtualLoss));
  // The net result is scaled to a year and then split: 600 with a factor of 2 gives 1200 a year,
  // 100 a month and 4.62 a day.
  r.add("\nAverage profit      %s/year, %s/month, %s/day", formatMoney(A * net), formatMoney(A * net / 12),
        formatMoney(A * net / 260));
  // Both percentages relate to the net profit, not to the capital: a drawdown of 300 with a net of
  // 600 shows 50 %. A net of 0 shows 0 %, a net loss a negative percentage.
  r.add("\nMax drawdown        -%s %.1f%% (MAE -%s %.1f%%)", formatMoney(s.MaxDrawdown),
        ratio(s.MaxDrawdown * 100, net), formatMoney(s.MaxAdverseDrawdown), ratio(s.MaxAdverseDrawdown * 100, net));
  if (!isTradeRun() && g->RunBars > 0)
    r.add("\nTotal down time     %i%% (TAE %i%%)", s.DownBars * 100 / g->RunBars, s.BarsBelowPeak * 100 / g->RunBars);
  if (barTimesExist()) {
    r.add("\nMax down time       %s from %s", barsDuration(s.MaxDownBars),
          engine::calendarText("%b %Y", runLinks().barTime(g->LongestDrawdownStart)).c_str());
  }
  r.add("\nMax open margin     %s", formatMoney(s.MaxOpenMargin));
  r.add("\nMax open risk       %s", formatMoney(s.MaxOpenRisk));
  r.add("\nTrade volume        %s (%s/year)", formatMoney(s.TradeVolume), formatMoney(A * s.TradeVolume));
  r.add("\nTransaction costs   %s spr, %s slp, %s rol", formatMoney(s.SpreadCost),
        formatMoney(s.SlippageWin - s.SlippageLoss), formatMoney(s.RolloverSum));
  if (s.CommissionSum < 0) r.add(", %s com", formatMoney(s.CommissionSum));
  r.add("\nCapital required    %s", formatMoney(requiredCapital(s)));
}

void addTradeLines(Lines& r) {
  const PerformanceStats& s = g->Stats;
  const double net = s.GrossWin - s.GrossLoss;
  // At least 1, as the section is also written when trades are open but none has closed, and n is
  // a divisor below.
  const int n = std::max(s.WinCount + s.LossCount, 1);
  const double A = annualFactor();
  // An unset scale counts as 1. A set one divides the results per trade and multiplies the trade
  // frequency.
  const double S = g->ReportScale != 0 ? g->ReportScale : 1;
  // Turns the average win and loss into pips: a net of 200 with 100 pips gives 0.5, so 3 wins of
  // 300 together show +50.0p. Without its sign, a losing run keeps the printed plus and minus
  // right.
  const double k = std::fabs(ratio(s.NetPips, net));  // pips per money unit
  const double T = n * A * S + 0.5;
  r.add("\n");
  r.add("\nNumber of trades    %i (%.0f/year, %.0f/week, %.0f/day)", n, T, T / 52, T / 252);
  r.add("\nPercent winning     %.1f%%", s.WinCount * 100.0 / n);
  r.add("\nMax win/loss        %s / -%s", formatMoney(s.LargestWin / S), formatMoney(s.LargestLoss / S));
  r.add("\nAvg trade profit    %s %.1fp (+%.1fp / -%.1fp)", formatMoney(net / n / S), s.NetPips / n / S,
        ratio(s.GrossWin, s.WinCount) / S * k, ratio(s.GrossLoss, s.LossCount) / S * k);
  const double D = s.SlippageWin - s.SlippageLoss;
  r.add("\nAvg trade slippage  %s %.1fp (+%.1fp / -%.1fp)", formatMoney(D / n / S), k * D / n / S,
        ratio(s.SlippageWin, s.WinCount) / S * k, ratio(s.SlippageLoss, s.LossCount) / S * k);
  r.add("\nAvg trade bars      %i (+%i / -%i)", s.TradeBars / n, s.WinBars / std::max(s.WinCount, 1),
        s.LossBars / std::max(s.LossCount, 1));
  r.add("\nMax trade bars      %i (%s)", s.MaxTradeBars, barsDuration(s.MaxTradeBars));
  if (!isTradeRun() && g->RunBars > 0) r.add("\nTime in market      %.0f%%", s.TradeBars * 100.0 / g->RunBars);
  r.add("\nMax open trades     %i", g->MaxOpenTrades);
  r.add("\nMax loss streak     %i", s.LossStreakMax);
  if (!isTradeRun()) {
    int uncorrelated = 0;
    // A separate case, since the logarithm of a loss rate of 1 is 0 and would be the divisor
    // below.
    if (s.LossCount == n)
      uncorrelated = s.LossCount;
    else if (s.LossCount > 0)
      uncorrelated = int(std::log(0.5 / n) / std::log(double(s.LossCount) / n));
    r.add(" (uncorrelated %i)", uncorrelated);
  }
}

void addReturnLines(Lines& r) {
  const PerformanceStats& s = g->Stats;
  r.add("\n");
  // Both lines print the same function's result; the capital setting and the run type change just
  // the label and the decimals.
  if (!isTrainRun() && g->Capital != 0)
    r.add("\nAnnual growth rate  %.2f%%", annualReturnPercent(s));
  else
    r.add("\nAnnual return       %.0f%%", annualReturnPercent(s));
  // Needs wins and losses, because the loss sum and the roots of both counts are divisors. The PRR
  // lowers the factor for few trades: 2.00 with 25 wins and 16 losses becomes 2 x 0.8 / 1.25 =
  // 1.28.
  if (s.WinCount > 0 && s.LossCount > 0) {
    const double pf = s.GrossWin / s.GrossLoss;
    r.add("\nProfit factor       %.2f (PRR %.2f)", pf,
          pf * (1 - 1 / std::sqrt(double(s.WinCount))) / (1 + 1 / std::sqrt(double(s.LossCount))));
  }
  // The deviation is squared as the Kelly divisor: a mean of 0.001 with a deviation of 0.02 gives
  // 2.50. At 0 the whole group is left out.
  if (s.ReturnDeviation != 0) {
    r.add("\nSharpe ratio        %.2f", sharpeRatio(s));
    r.add("\nKelly criterion     %.2f", s.MeanReturn / (s.ReturnDeviation * s.ReturnDeviation));
    r.add("\nR2 coefficient      %.3f", s.R2);
    r.add("\nUlcer index         %.1f%%", s.UlcerIndex);
  }
  if (!isTradeRun() && g->SampleCycles > 1) {
    r.add("\nCycle performance   ");
    // At most eight factors are printed, however many sample cycles ran.
    for (int i = 0; i < std::min(g->SampleCycles, 8); i++) r.add("%.2f ", g->CycleProfitFactors[i]);
  }
}

// The confidence table from the Monte Carlo drawdowns. A run of total cycles
// has none (the analysis runs only without them), stopped or not. A run that
// stopped before its end has them only when the analysis ran on its bars
// (the table is cleared at every run's start); without them (a Monte Carlo
// step that Stop ended, or no drawdown in any order of its bars) the table is
// left out with a line that says so.
void addConfidenceTable(Lines& r) {
  const PerformanceStats& s = g->Stats;
  r.add("\n");
  if (g->NumTotalCycles != 0) {
    r.add("\nConfidence level     left out: no Monte Carlo analysis in a run of total cycles");
    return;
  }
  if (monteCarloStopped()) {
    r.add("\nConfidence level     left out: the Monte Carlo analysis was stopped");
    return;
  }
  // The quantiles ascend, so a 0 in the last one means that all are 0.
  if (runLinks().stoppedAtBar() >= 0 && g->DrawdownQuantiles[kDrawdownQuantileCount - 1] == 0) {
    r.add("\nConfidence level     left out: no Monte Carlo drawdowns of the bars before the stop");
    return;
  }
  r.add("\nConfidence level     AR   DDMax  Capital");
  r.add("\n");
  for (int level : kConfidenceLevels) {
    // The estimate made from the quantile feeds both other columns: the return on capital, and the
    // capital itself as the scaled drawdown plus the largest open margin.
    const double d = drawdownEstimate(s, g->DrawdownQuantiles[level / 5 - 1]);
    r.add("\n%3i%%                %3.0f%%  %4.0f   %s", level, annualReturnOnCapital(s, d), d,
          formatMoney(drawdownFactor() * d + s.MaxOpenMargin));
  }
}

}  // namespace

// Has to run before the report text is built: it finishes the plots and lets the script's
// evaluation work on the statistics that the text then reads. False means that no report is due.
// With several total cycles the evaluation still runs each time, though the result is false unless
// the run was stopped.
bool prepareReport() {
  const bool highFrequency = !isTradeRun() && (g->FillMode & kFillHighFrequency);
  if (!highFrequency && g->RunBars <= 0) return false;
  if (g->NumTotalCycles <= 1) finalisePlots();
  // Marks the time of the evaluation call and is cleared straight after it, so the flag must not
  // stay set on a path added between.
  g->DataFlags |= engine::kDataInEvaluate;
  runLinks().callEvaluate(&g->Stats);
  g->DataFlags &= ~engine::kDataInEvaluate;
  // A run of several total cycles that stopped ends with the cycle that ran:
  // its report is the run's.
  return g->NumTotalCycles <= 1 || runLinks().stoppedAtBar() >= 0 || engine::stopRequested();
}

namespace {

// Builds the report in its printed order from the current statistics and changes none of them
// itself. Without the confidence table the other sections stay the same.
std::string reportText(bool confidenceTable) {
  RunLinks& links = runLinks();
  const RunLoopFlags flags = links.runLoopFlags();
  const PerformanceStats& s = g->Stats;
  const double net = s.GrossWin - s.GrossLoss;
  Lines r;
  addSetup(r, links, flags);
  addAsset(r, links);
  if (!isTrainRun() && !isTradeRun() && g->Capital != 0) r.add("\nCapital invested    %s", formatMoney(std::fabs(g->Capital)));
  const bool trades = s.WinCount + s.LossCount > 0 || g->ActiveTradeCount > 0;
  // Without closed or open trades and without any win or loss sum, the set-up and asset lines are
  // the whole report.
  if (!trades && s.GrossWin + s.GrossLoss <= 0) return r.text();

  addMoneyLines(r, flags);
  addTradeLines(r);
  addReturnLines(r);
  r.addText(links.scriptReportText());
  // The table is written for simulated runs with a net profit; the null check comes before
  // addConfidenceTable, which reads the quantiles unchecked.
  if (confidenceTable && !isTradeRun() && !(g->FillMode & kFillHighFrequency) && g->MonteCarloRuns != 0 &&
      net > 0 && g->DrawdownQuantiles)
    addConfidenceTable(r);
  r.add("\n");
  // Passes the number of test cycles, one less than the cycles reported; a run without
  // walk-forward would give -1 and passes 0.
  r.addText(links.portfolioAnalysis(std::max(reportedCycles().cycles - 1, 0)));
  return r.text();
}

}  // namespace

std::string performanceReportText() { return reportText(true); }

std::string reportTextSoFar() { return reportText(false); }

// Hands the text over and leaves an empty one, so a second call before the next report returns
// nothing.
std::string takeWrittenReport() { return std::exchange(writtenReport, std::string()); }

void writePerformanceReport(FILE* file) {
  if (!prepareReport()) return;
  const std::string text = performanceReportText();
  // A file given by the caller gets the text and stays open for the caller to close; the kept
  // report and the log folder's report stay untouched.
  if (file) {
    std::fwrite(text.data(), 1, text.size(), file);
    return;
  }
  // A training cycle without trade results would replace the last Test's
  // report with one of set-up lines alone.
  const PerformanceStats& s = g->Stats;
  if (isTrainRun() && s.WinCount + s.LossCount == 0 && s.GrossWin + s.GrossLoss <= 0) return;
  // Kept before the file is written, so the text can be taken even when writing fails.
  writtenReport = text;
  engine::FileRewrite report(runLinks().logFileName() + ".txt");
  // The commit is tried after a complete write; a failure of either step marks the result as not
  // written.
  if (!(report.write(text) && report.commit())) engine::markResultNotWritten();
}

}  // namespace analysis
