// The installed AssetServices, and the implementation backed by the window
// port.
#include "engine/assets/asset_services.h"

#include "engine/assets/history_download.h"
#include "engine/run/global_state.h"
#include "engine/run/window_port.h"

namespace engine {

namespace {

AssetServices defaultServices;
AssetServices* installed = nullptr;

// The window's answers, read through the installed port at each call; while
// there is none, the defaults answer.
class WindowAssetServices : public AssetServices {
 public:
  std::string defaultAssetList() const override {
    const std::string list = w() ? w()->assetListName() : "";
    return list.empty() ? "AssetsFix" : list;
  }
  std::string accountPriceSource() const override { return w() ? w()->accountPriceSource() : ""; }
  std::string historyFolder() const override {
    const std::string folder = w() ? w()->historyFolder() : "";
    return folder.empty() ? "History" : folder;
  }
  bool commaSetting() const override { return w() && w()->decimalComma(); }
  void assetBoxReset() override {
    if (w()) w()->assetBoxReset();
  }
  void assetBoxAdd(const std::string& name) override {
    if (w()) w()->assetBoxAdd(name);
  }
  bool assetBoxHas(const std::string& name) const override { return w() && w()->assetBoxHas(name); }
  bool assetBoxSelect(const std::string& name) override { return w() && w()->assetBoxSelect(name); }
  std::string assetBoxFirst() const override { return w() ? w()->assetBoxFirst() : ""; }
  void setSelectedAsset(const std::string& name) override {
    if (w()) w()->setAssetName(name);
  }
  std::string scriptPath() const override { return w() ? w()->scriptPath() : ""; }
  void setProgressRange(int minimum, int maximum) override {
    if (w()) w()->setProgressRange(minimum, maximum);
  }
  void drawProgress(int position) override {
    if (w()) w()->drawProgress(position, kProgressDefault);
  }
  int historySourceCode(const char* text) override { return engine::historySourceCode(text); }
  bool pumpStopped() override {
    if (!w()) return AssetServices::pumpStopped();
    return !w()->pumpMessages(false) || stopRequested() ||
           w()->runMode() == kRunModeIdle;
  }
  bool runIdle() const override { return w() ? w()->runMode() == kRunModeIdle : AssetServices::runIdle(); }
  void setPriceFlow(bool flowing) override {
    if (w()) w()->brokerDisplay().priceFlow = flowing;
  }
  void setPriceText(const std::string& text) override {
    if (w()) w()->brokerDisplay().priceText = text;
  }
  std::string runAccount() const override { return w() ? w()->accountId() : ""; }

 private:
  static WindowPort* w() { return windowPort(); }
};

}  // namespace

void setAssetServices(AssetServices* services) { installed = services; }

AssetServices& assetServices() { return installed ? *installed : defaultServices; }

void useWindowAssetServices(WindowPort* window) {
  static WindowAssetServices services;
  setAssetServices(window ? &services : nullptr);
}

}  // namespace engine
