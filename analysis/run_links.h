// TEMPORARY SEAM between analysis and the parts of the program that are not
// built yet: the current asset's prices and the bar time (asset map, bar-time
// records), the open trades (trade lists), the pool check of hedged assets
// (virtual hedging), the run loop's bar-line flags and the main window's result
// line. The engine and the main window implement RunLinks and register it once;
// until then a stand-in without assets, trades or flags is used, and it keeps
// the result text. Each group moves onto the owner's own records when those
// land; nothing else in analysis reaches past GlobalState.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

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

// Flags of the run loop that decide the bar line of the log and the session name.
struct RunLoopFlags {
  bool hiddenBar = false;        // a test bar flagged as not to be shown
  bool trainingLogs = false;     // a training run that writes logs
  bool tickData = false;         // the run is on tick data
  bool blankLineDue = false;     // a blank line is to come before the next bar line
  bool walkForwardTest = false;  // the run loop's walk-forward test flag
};

class RunLinks {
 public:
  virtual ~RunLinks() = default;

  // Name of the current asset, or "" when there is none.
  virtual std::string currentAssetName() = 0;
  // Prices of the current asset at the current bar; false without prices.
  virtual bool currentAssetPrices(AssetPrices& out) = 0;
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
  virtual std::string resultText() = 0;
};

// Registers the implementation (null restores the stand-in). Not owned.
void setRunLinks(RunLinks* links);
RunLinks& runLinks();

}  // namespace analysis
