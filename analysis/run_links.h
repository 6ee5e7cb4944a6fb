// The seam between analysis and the records it does not own: the current
// asset's prices and figures and the bar times (asset map, bar-time records),
// the trades (trade lists), the pool check of hedged assets (virtual hedging),
// the run loop's flags, the run's file names, the script's entry points and
// collected texts, the script library's CBI, and the main window's result
// line, status text, quit text, asset selector, message list, progress bar,
// chart window and chart viewer setting. Nothing else in analysis reaches past
// GlobalState. Analysis's start (attachToEngine, analysis/engine_services.h)
// installs the engine-backed links (analysis/engine_links.h); a test installs
// them or its own double. There is no default: a call without installed links
// ends the program with "service RunLinks not installed". GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/state/global_state.h"

namespace analysis {

struct AssetPrices {
  double open, high, low, close, spread;
};

// One open trade as printOpenTrades shows it.
struct OpenTradeLine {
  std::string name;  // the trade's name text
  double profit;     // current profit at the current price
  double stop, price, entry;
  int priceMode;     // formatPrice mode of the trade's component
};

// Flags of the run loop that decide the bar line of the log, the session name
// and the set-up lines of the report.
struct RunLoopFlags {
  bool hiddenBar = false;        // a test bar flagged as not to be shown
  bool trainingLogs = false;     // a training run that writes logs
  bool tickData = false;         // the run is on tick data
  bool blankLineDue = false;     // a blank line is to come before the next bar line
  bool walkForwardTest = false;  // the run loop's walk-forward test flag
  bool tickMode = false;         // trades are simulated tick by tick
  bool fastMode = false;         // the engine's fast simulation mode
  bool virtualHedging = false;   // virtual hedging is in use
};

// The current asset's trading figures as the report shows them.
struct AssetFigures {
  double spread = 0, pip = 0;         // spread in price units, pip size
  double rollLong = 0, rollShort = 0;
  double commission = 0, lotAmount = 0;
  bool hasTicks = false;              // the asset keeps tick counts per bar
  double ticksPerBar = 0;
};

// One open or pending trade as a row of the status page.
struct StatusTrade {
  std::string name;        // the trade's name text
  int id = 0;              // broker id; 0 = none
  int lots = 0;
  bool pool = false;       // a pool trade of virtual hedging
  int extraPoolLots = 0;   // further pool lots of the asset
  bool pending = false;
  bool phantom = false;
  double entryTime = 0;    // OLE date, UTC
  double entryLimit = 0;
  double entryPrice = 0;
  double price = 0;        // current price
  double stop = 0, trail = 0, target = 0;  // 0 = none
  double targetProfit = 0; // expected profit at the target, money
  double profit = 0;       // current profit, money
  double unitsFactor = 1;  // money per price unit and lot
  double pip = 0;          // the asset's pip size
  int priceMode = 0;       // formatPrice mode of the asset
};

class RunLinks {
 public:
  virtual ~RunLinks() = default;

  // Name of the current asset, or "" when there is none.
  virtual std::string currentAssetName() = 0;
  // Prices of the current asset at the current bar; false without prices.
  virtual bool currentAssetPrices(AssetPrices& out) = 0;
  // The close of currentAssetPrices alone (the bar line of every bar shows
  // only it); false without prices.
  virtual bool currentAssetClose(double& close) = 0;
  // Time of the current bar (OLE date), shifted by the bar offset.
  virtual double currentBarTime() = 0;

  // The open trades of the trade lists, in list order.
  virtual std::vector<OpenTradeLine> openTrades() = 0;

  // Names of the assets with price data whose pool-check flag is set, in asset map order.
  virtual std::vector<std::string> poolCheckAssets() = 0;
  // Brings the asset's pool trades in line with its virtual trades at its
  // current price and the current bar's time.
  virtual void updatePoolTrades(const std::string& asset) = 0;
  virtual int poolLots(const std::string& asset) = 0;
  virtual int virtualLots(const std::string& asset) = 0;
  virtual void clearPoolCheck(const std::string& asset) = 0;

  virtual RunLoopFlags runLoopFlags() = 0;
  virtual void clearBlankLine() = 0;

  // The main window's result line.
  virtual void setResultText(const std::string& text) = 0;
  virtual const std::string& resultText() = 0;
  // The bar at which the last run stopped before its end (the Stop button,
  // the window closed, a fault or an error) after it came to its bars; -1
  // when it ran to its end.
  virtual int stoppedAtBar() = 0;
  // Whether the run is to stop (a stop requested, or the window's run mode
  // idle); with `pump`, the window's messages are pumped once before, as
  // long steps ask so that a Stop pressed meanwhile is seen.
  virtual bool runStopped(bool pump) = 0;

  // ---- run files and bars
  // Base name of the run's files in the Log folder, without extension.
  virtual std::string logFileName() = 0;
  // The script's name in the Data folder, without extension.
  virtual std::string dataFileName() = 0;
  // Time of a bar (OLE date) shifted by the bar offset; time of its last price.
  virtual double barTime(int bar) = 0;
  virtual double barTickTime(int bar) = 0;
  // Index of the last bar whose time is not after the date.
  virtual int barAtTime(double ole) = 0;
  // The current UTC time, OLE date.
  virtual double utcNow() = 0;

  // ---- assets, trades, script
  // Figures of the current asset; false without one.
  virtual bool currentAssetFigures(AssetFigures& out) = 0;
  // The open and pending trades of the run's trade list, in list order.
  virtual std::vector<StatusTrade> statusTrades() = 0;
  // The text of the portfolio analysis table that ends the report; its
  // cycle column marks the walk-forward test cycles the report describes.
  virtual std::string portfolioAnalysis(int testCycles) = 0;
  // Calls the script's `evaluate` with the record; false when it has none.
  virtual bool callEvaluate(engine::PerformanceStats* stats) = 0;
  // What the script printed for the report and for the status page.
  virtual std::string scriptReportText() = 0;
  virtual std::string scriptPageText() = 0;
  // The script library's CBI (curve, length, mode, drawdown, days).
  virtual double cbi(const double* curve, int length, int mode, double drawdown, double days) = 0;

  // ---- main window
  virtual std::string accountName() = 0;
  virtual std::string statusText() = 0;
  virtual std::vector<std::string> messageLines() = 0;
  // Selects the asset in the asset selector and stores its name in the window.
  virtual void selectAsset(const std::string& name) = 0;
  // The script's quit text, shown as the window's info text.
  virtual void setQuitText(const std::string& text) = 0;
  // The progress bar; colours are 0x00BBGGRR.
  virtual void setProgressRange(int minimum, int maximum) = 0;
  virtual void drawProgress(int position, unsigned colour) = 0;
  // Hands a chart to the main window's chart window, which is created and
  // shown when it has none: the full x range (chart times, or indexes), the
  // number of bars, the chart kind flags and the window title. False when the
  // main window has no chart window (none built, or no display); the chart
  // then becomes an image.
  virtual bool showChartWindow(double x0, double x1, int bars, uint32_t flags, const std::string& title) = 0;
  // The chart viewer program of the settings ("" = the image's associated program).
  virtual std::string viewerPath() = 0;
};

// Installs the links (null: none). Not owned.
void setRunLinks(RunLinks* links);
RunLinks& runLinks();

}  // namespace analysis
