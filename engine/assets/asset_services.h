// What the asset, history, price and file code takes from outside the engine:
// the window's asset choice box, selected account, settings and live
// price display, the current quote of a web price source, the script's `bar`
// function and the trade engine's quote hooks. The broker is reached through
// the broker host (engine/broker/broker_host.h).
// The program installs its implementation when the main window starts; until
// then (and in tests that install no double) the defaults below answer: no
// window, no broker, no web quotes, no script callbacks, plain price texts.
// GUI thread only.
#pragma once
#include <string>

namespace engine {

struct AssetRecord;
class WindowPort;

class AssetServices {
 public:
  virtual ~AssetServices() = default;

  // ---- the main window
  // The asset list name of the selected account, or "AssetsFix".
  virtual std::string defaultAssetList() const { return "AssetsFix"; }
  // The price source (account list column 11) of the selected account when
  // the window's price-source option is on; else empty.
  virtual std::string accountPriceSource() const { return ""; }
  // The "HistoryFolder" setting.
  virtual std::string historyFolder() const { return "History"; }
  // The "Comma" setting: CSV files are written in the decimal-comma form.
  virtual bool commaSetting() const { return false; }
  // The asset choice box.
  virtual void assetBoxReset() {}
  virtual void assetBoxAdd(const std::string& name) { (void)name; }
  // True when the box holds the name (compared without case).
  virtual bool assetBoxHas(const std::string& name) const { (void)name; return false; }
  // Selects the entry equal to name without case; false when there is none.
  virtual bool assetBoxSelect(const std::string& name) { (void)name; return false; }
  // The box's first entry, empty when the box is empty.
  virtual std::string assetBoxFirst() const { return ""; }
  // Makes the name the main window's selected asset.
  virtual void setSelectedAsset(const std::string& name) { (void)name; }
  // Full path of the selected script's source; empty when none is selected.
  virtual std::string scriptPath() const { return ""; }
  // Marks that asset prices changed (the window refreshes its price text).
  virtual void markPricesChanged() {}
  // The system's file-open dialog; the chosen path, or empty when cancelled.
  virtual std::string selectFile(const std::string& folder, const std::string& filter) {
    (void)folder;
    (void)filter;
    return "";
  }
  // Progress bar of the quote-built bars and a refresh of the window texts.
  virtual void setProgressRange(int minimum, int maximum) { (void)minimum; (void)maximum; }
  virtual void drawProgress(int position) { (void)position; }
  virtual void refreshWindow() {}
  // Pumps window messages once (`wait` with 0); true when a stop was requested.
  virtual bool pumpStopped() { return false; }
  // The live price display: whether prices flow, and the price text.
  virtual void setPriceFlow(bool flowing) { (void)flowing; }
  virtual void setPriceText(const std::string& text) { (void)text; }
  // The account identifier of the run's broker account calls; empty = none.
  virtual std::string runAccount() const { return ""; }

  // ---- web sources
  // Source code of a price or download source keyword: above 0 for a web source.
  virtual int historySourceCode(const char* text) { (void)text; return 0; }
  // The current quote of a web price source as the bar's open, high, low and
  // close; 0 when there is none.
  virtual int webQuote(const char* symbol, int source, double* open, double* high, double* low,
                       double* close) {
    (void)symbol, (void)source, (void)open, (void)high, (void)low, (void)close;
    return 0;
  }

  // ---- the script and the trade engine (the defaults are the engine's own)
  // True when the script has a `bar` function.
  virtual bool hasBarFunction() const;
  // The script's `bar` function with the five prices of a bar, the bar's time
  // and the given time, inside the crash guard; its result, or 0 when the
  // script has none or it crashed (then reported as "Error 111" in "bar").
  virtual int callBarFunction(double* open, double* high, double* low, double* close,
                              double* mean, double barTime, double time);
  // The trade engine's check of open trades at a quote, before and after the
  // quote is taken (simulation with FillMode bit 8 only): delayed entries and
  // exits whose time has come are filled, then the trades are marked to market.
  virtual void checkTradesAtQuote(double time);
  virtual void markTradesAtQuote();
};

// Installs the services (null: back to the defaults). Not owned.
void setAssetServices(AssetServices* services);
AssetServices& assetServices();

// Installs services backed by the window port (null: back to the defaults).
void useWindowAssetServices(WindowPort* window);

}  // namespace engine
