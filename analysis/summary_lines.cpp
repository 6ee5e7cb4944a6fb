// Summary lines of a run, pool counts, open trades and report heading names.
#include "analysis/summary_lines.h"

#include <cstdio>
#include <string>

#include "analysis/run_links.h"
#include "analysis/number_format.h"
#include "analysis/performance_stats.h"
#include "analysis/run_progress.h"
#include "engine/messages/message_printer.h"

namespace analysis {
namespace {

using engine::g;
using engine::printMessage;


// The masked bits are used unshifted as a level, which printOpenTrades compares with 2.
int verbosity() { return int(g->OptionFlags & engine::kOptVerbosity); }

}  // namespace

void printSummary(const PerformanceStats& s) {
  const double net = s.GrossWin - s.GrossLoss;
  const int trades = s.WinCount + s.LossCount;
  // A net of exactly 0 is headed "Loss". MI is the net scaled to a year and divided by 12: a net
  // of 2400 at an annual factor of 0.5 gives 100.
  printMessage(engine::kPrintWindowLog, "\n%s %s  MI %s  DD %s  Capital %s", net > 0 ? "Win" : "Loss",
               formatMoney(net), formatMoney(annualFactor() * net / 12), formatMoney(s.MaxDrawdown),
               formatMoney(requiredCapital(s)));

  // Guards the divisions by the trade count; a run without trades skips this line but still prints
  // the next one.
  if (trades > 0) {
    // A ReportScale of 0 counts as 1, so the average pips are never divided by zero.
    const double scale = g->ReportScale != 0 ? g->ReportScale : 1;
    printMessage(engine::kPrintWindowLog, "\nTrades %i  Win %.1f%%  Avg %+.1fp  Bars %i", trades,
                 s.WinCount * 100.0 / trades, s.NetPips / trades / scale, s.TradeBars / trades);
  }

  // The return figure: growth rate with a capital, else annual return, or the
  // return on investment when the capital is margin only.
  const char* label = "ROI";
  int decimals = 0;
  // A training run never gets CAGR, even with a capital set; it falls through to AR or ROI. Only
  // the label and decimals are chosen here, the number comes from annualReturnPercent.
  if (!engine::isTrainRun() && g->Capital != 0) {
    label = "CAGR";
    decimals = 2;
  } else if (!(g->DataFlags & engine::kDataMarginCapital)) {
    label = "AR";
  }
  // Without a loss the profit factor is shown as 10.
  const double profitFactor = s.LossCount == 0 || s.GrossLoss <= 0 ? 10 : s.GrossWin / s.GrossLoss;
  printMessage(engine::kPrintWindowLog, "\n%s %.*f%%  PF %.2f  SR %.2f  UI %.0f%%  R2 %.2f", label, decimals,
               annualReturnPercent(s), profitFactor, sharpeRatio(s), s.UlcerIndex, s.R2);
  // Bar 0 is a valid stop; a negative number means there is none to print.
  const int stopped = runLinks().stoppedAtBar();
  if (stopped >= 0) printMessage(engine::kPrintWindowLog, "\nStopped at bar %i (%s)", stopped, barDateText(stopped));
}

void printPoolSummary() {
  RunLinks& links = runLinks();
  for (const std::string& asset : links.poolCheckAssets()) {
    links.updatePoolTrades(asset);
    // Read only after updatePoolTrades, so that the comparison sees the reconciled trades.
    const int pool = links.poolLots(asset), virtualLots = links.virtualLots(asset);
    if (pool == virtualLots)
      links.clearPoolCheck(asset);
    else
      printMessage(engine::kPrintLog, "\n%s Pool: %i  Virtual: %i", asset.c_str(), pool, virtualLots);
  }
}

void printOpenTrades() {
  if (verbosity() <= 2) return;
  const std::vector<OpenTradeLine> trades = runLinks().openTrades();
  if (trades.empty()) return;
  for (const OpenTradeLine& t : trades) {
    printMessage(engine::kPrintLiveLogLastCycle, "\n%s %s s%s c%s e%s", t.name.c_str(), formatSignedAmount(t.profit),
                 formatPrice(t.stop, t.priceMode), formatPrice(t.price, t.priceMode),
                 formatPrice(t.entry, t.priceMode));
  }
  // Ends the list with a line break, reached only when at least one trade was printed.
  printMessage(engine::kPrintLiveLogLastCycle, "\n");
}

// The first match wins: a walk-forward test with a DataSplit is still "WFA Test".
const char* sessionModeName() {
  if (engine::isTradeRun()) return "Trade";
  if (runLinks().runLoopFlags().walkForwardTest) return "WFA Test";
  if ((g->ModeFlags & engine::kModeSkipModes) || g->DataSplit != 0) return "OOS Test";
  return "Test";
}

const char* reportAssetName() {
  // Static, so the returned pointer outlives the call; a later call can change the text behind it.
  static std::string name;
  if ((g->RunState & (engine::kRunTrain | engine::kRunAssetList)) || g->AssetCount > 1)
    name.clear();
  else
    name = runLinks().currentAssetName();
  return name.c_str();
}

}  // namespace analysis
