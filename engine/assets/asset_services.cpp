// The implementation of AssetServices backed by the window port, and the
// engine's own answers behind its script and trade-engine methods.
#include "engine/assets/asset_services.h"

#include "engine/assets/history_download.h"
#include "engine/linkage/script_linkage.h"
#include "engine/state/global_state.h"
#include "engine/state/entry_points.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "platform/folders.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_value.h"

namespace engine {

namespace {

// The script's `bar` function: bar(open, high, low, close, mean, barTime, time)
// in cdecl, a double in two argument words.
using BarFunction = int (*)(double*, double*, double*, double*, double*, double, double);

struct BarCall {
  BarFunction function;
  double* prices[5];
  double barTime, time;
  int result;
};

void callBar(void* argument) {
  BarCall* c = static_cast<BarCall*>(argument);
  c->result = c->function(c->prices[0], c->prices[1], c->prices[2], c->prices[3], c->prices[4],
                          c->barTime, c->time);
}

// The window's answers, read through the installed port at each call.
class WindowAssetServices final : public AssetServices {
 public:
  std::string defaultAssetList() const override {
    const std::string list = w().assetListName();
    return list.empty() ? "AssetsFix" : list;
  }
  std::string accountPriceSource() const override { return w().accountPriceSource(); }
  std::string historyFolder() const override {
    const std::string folder = w().historyFolder();
    return folder.empty() ? "History" : folder;
  }
  bool commaSetting() const override { return w().decimalComma(); }
  void assetBoxReset() override { w().assetBoxReset(); }
  void assetBoxAdd(const std::string& name) override { w().assetBoxAdd(name); }
  bool assetBoxHas(const std::string& name) const override { return w().assetBoxHas(name); }
  bool assetBoxSelect(const std::string& name) override { return w().assetBoxSelect(name); }
  std::string assetBoxFirst() const override { return w().assetBoxFirst(); }
  void setSelectedAsset(const std::string& name) override { w().setAssetName(name); }
  std::string scriptPath() const override { return w().scriptPath(); }
  // Not built yet: the window port has no price-text refresh to call, so a
  // change of prices is not shown until the window repaints on its own.
  void markPricesChanged() override {}
  std::string selectFile(const std::string& folder, const std::string& filter) override {
    return w().chooseFile(platform::convertPath(folder), filter);
  }
  void setProgressRange(int minimum, int maximum) override { w().setProgressRange(minimum, maximum); }
  void drawProgress(int position) override { w().drawProgress(position, kProgressDefault); }
  // Not built yet: the window port has no call that refreshes its texts.
  void refreshWindow() override {}
  int historySourceCode(const char* text) override { return engine::historySourceCode(text); }
  // Not built yet: no web price source gives current quotes, so a web source
  // builds no bar from quotes (0 = no quote).
  int webQuote(const char* symbol, int source, double* open, double* high, double* low,
               double* close) override {
    (void)symbol, (void)source, (void)open, (void)high, (void)low, (void)close;
    return 0;
  }
  bool pumpStopped() override { return !w().pumpMessages(false) || runStopped(); }
  void setPriceFlow(bool flowing) override { w().brokerDisplay().priceFlow = flowing; }
  void setPriceText(const std::string& text) override { w().brokerDisplay().priceText = text; }
  std::string runAccount() const override { return w().accountId(); }
  bool hasBarFunction() const override { return hasScriptBarFunction(); }
  int callBarFunction(double* open, double* high, double* low, double* close, double* mean,
                      double barTime, double time) override {
    return callScriptBarFunction(open, high, low, close, mean, barTime, time);
  }
  void checkTradesAtQuote(double time) override { engine::checkTradesAtQuote(time); }
  void markTradesAtQuote() override { engine::markTradesAtQuote(); }

 private:
  static WindowPort& w() { return windowPort(); }
};

}  // namespace

bool hasScriptBarFunction() { return entryPoints.bar != nullptr; }

int callScriptBarFunction(double* open, double* high, double* low, double* close, double* mean,
                          double barTime, double time) {
  if (!entryPoints.bar) return 0;
  BarCall call{reinterpret_cast<BarFunction>(entryPoints.bar), {open, high, low, close, mean},
               barTime, time, 0};
  if (guardedScriptCall(callBar, &call) != 0) {
    reportCrash("bar");
    return 0;
  }
  return call.result;
}

void checkTradesAtQuote(double time) { fillDelayedOrders(time); }

void markTradesAtQuote() { markToMarket(); }

void useWindowAssetServices() {
  static WindowAssetServices services;
  setAssetServices(&services);
}

}  // namespace engine
