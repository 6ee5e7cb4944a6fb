// The installed AssetServices, and the implementation backed by the main
// window.
#include "engine/assets/asset_services.h"

#include "engine/assets/history_download.h"
#include "engine/run/global_state.h"
#include "ui/main_window.h"

namespace engine {

namespace {

AssetServices defaultServices;
AssetServices* installed = nullptr;

class WindowAssetServices : public AssetServices {
 public:
  explicit WindowAssetServices(ui::MainWindow* window) : w_(window) {}

  std::string defaultAssetList() const override {
    return w_->assetListName.empty() ? "AssetsFix" : w_->assetListName;
  }
  std::string accountPriceSource() const override {
    if (!w_->usePriceSource) return "";
    return w_->accountRecord(w_->accountName).priceSource;
  }
  std::string historyFolder() const override {
    return w_->HistoryFolder.empty() ? "History" : w_->HistoryFolder;
  }
  bool commaSetting() const override { return w_->Comma; }
  void assetBoxReset() override { w_->assetBox.reset(); }
  void assetBoxAdd(const std::string& name) override { w_->assetBox.add(name); }
  bool assetBoxHas(const std::string& name) const override {
    return w_->assetBox.findExact(name) >= 0;
  }
  bool assetBoxSelect(const std::string& name) override {
    int index = w_->assetBox.findExact(name);
    return index >= 0 && w_->assetBox.select(index);
  }
  std::string assetBoxFirst() const override {
    return w_->assetBox.count() ? w_->assetBox.entry(0) : "";
  }
  void setSelectedAsset(const std::string& name) override { w_->assetName = name; }
  std::string scriptPath() const override { return w_->buildScriptPath(); }
  void setProgressRange(int minimum, int maximum) override { w_->setProgressRange(minimum, maximum); }
  void drawProgress(int position) override { w_->drawProgressDefault(position); }
  int historySourceCode(const char* text) override { return engine::historySourceCode(text); }
  bool pumpStopped() override {
    return !w_->pumpMessages() || (g->StatusFlags & kStatusStopped) || w_->runMode == ui::kRunIdle;
  }
  bool runIdle() const override { return w_->runMode == ui::kRunIdle; }
  void setPriceFlow(bool flowing) override { w_->priceFlow = flowing; }
  void setPriceText(const std::string& text) override { w_->priceText = text; }
  std::string runAccount() const override { return w_->accountId; }

 private:
  ui::MainWindow* w_;
};

}  // namespace

void setAssetServices(AssetServices* services) { installed = services; }

AssetServices& assetServices() { return installed ? *installed : defaultServices; }

void useWindowAssetServices(ui::MainWindow* window) {
  static WindowAssetServices* services = nullptr;
  delete services;
  services = window ? new WindowAssetServices(window) : nullptr;
  setAssetServices(services);
}

}  // namespace engine
