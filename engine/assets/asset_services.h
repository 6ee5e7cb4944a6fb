// What the asset, history, price and file code takes from outside the engine:
// the window's asset choice box, selected account, settings and live
// price display, the current quote of a web price source, the script's `bar`
// function and the trade engine's quote hooks. The broker is reached through
// the broker host (engine/broker/broker_host.h).
// No answer has a default: the program installs the window-backed
// implementation (useWindowAssetServices) in the service record
// (engine/state/service_record.h), which a run checks at its start.
// GUI thread only.
#pragma once
#include <string>

namespace engine {

struct AssetRecord;

class AssetServices {
 public:
  virtual ~AssetServices() = default;

  // ---- the main window
  // The asset list name of the selected account, or "AssetsFix".
  virtual std::string defaultAssetList() const = 0;
  // The price source (account list column 11) of the selected account when
  // the window's price-source option is on; else empty.
  virtual std::string accountPriceSource() const = 0;
  // The "HistoryFolder" setting.
  virtual std::string historyFolder() const = 0;
  // The "Comma" setting: CSV files are written in the decimal-comma form.
  virtual bool commaSetting() const = 0;
  // The asset choice box.
  virtual void assetBoxReset() = 0;
  virtual void assetBoxAdd(const std::string& name) = 0;
  // True when the box holds the name (compared without case).
  virtual bool assetBoxHas(const std::string& name) const = 0;
  // Selects the entry equal to name without case; false when there is none.
  virtual bool assetBoxSelect(const std::string& name) = 0;
  // The box's first entry, empty when the box is empty.
  virtual std::string assetBoxFirst() const = 0;
  // Makes the name the main window's selected asset.
  virtual void setSelectedAsset(const std::string& name) = 0;
  // Full path of the selected script's source; empty when none is selected.
  virtual std::string scriptPath() const = 0;
  // Marks that asset prices changed (the window refreshes its price text).
  virtual void markPricesChanged() = 0;
  // The system's file-open dialog; the chosen path, or empty when cancelled.
  virtual std::string selectFile(const std::string& folder, const std::string& filter) = 0;
  // Progress bar of the quote-built bars and a refresh of the window texts.
  virtual void setProgressRange(int minimum, int maximum) = 0;
  virtual void drawProgress(int position) = 0;
  virtual void refreshWindow() = 0;
  // Pumps window messages once (`wait` with 0); true when a stop was requested.
  virtual bool pumpStopped() = 0;
  // The live price display: whether prices flow, and the price text.
  virtual void setPriceFlow(bool flowing) = 0;
  virtual void setPriceText(const std::string& text) = 0;
  // The account identifier of the run's broker account calls; empty = none.
  virtual std::string runAccount() const = 0;

  // ---- web sources
  // Source code of a price or download source keyword: above 0 for a web source.
  virtual int historySourceCode(const char* text) = 0;
  // The current quote of a web price source as the bar's open, high, low and
  // close; 0 when there is none.
  virtual int webQuote(const char* symbol, int source, double* open, double* high, double* low,
                       double* close) = 0;

  // ---- the script and the trade engine (the engine's own, below)
  // True when the script has a `bar` function.
  virtual bool hasBarFunction() const = 0;
  // The script's `bar` function with the five prices of a bar, the bar's time
  // and the given time, inside the crash guard; its result, or 0 when the
  // script has none or it crashed (then reported as "Error 111" in "bar").
  virtual int callBarFunction(double* open, double* high, double* low, double* close,
                              double* mean, double barTime, double time) = 0;
  // The trade engine's check of open trades at a quote, before and after the
  // quote is taken (simulation with FillMode bit 8 only): delayed entries and
  // exits whose time has come are filled, then the trades are marked to market.
  virtual void checkTradesAtQuote(double time) = 0;
  virtual void markTradesAtQuote() = 0;
};

// Puts the services in the service record (null: not installed). Not owned.
void setAssetServices(AssetServices* services);
// The installed services; a missing one stops the program with "service
// AssetServices not installed".
AssetServices& assetServices();

// Installs the services backed by the window port: they read the installed
// port at each call (an empty list name is "AssetsFix", an empty history
// folder "History"). The program's main installs them once.
void useWindowAssetServices();

// The engine's own answers behind the script and trade-engine methods, for
// every implementation: the script's `bar` function (hasScriptBarFunction,
// callScriptBarFunction, as above) and the trade engine's quote checks.
bool hasScriptBarFunction();
int callScriptBarFunction(double* open, double* high, double* low, double* close, double* mean,
                          double barTime, double time);
void checkTradesAtQuote(double time);
void markTradesAtQuote();

}  // namespace engine
