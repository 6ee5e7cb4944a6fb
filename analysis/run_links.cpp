// The registered run links, and the stand-in used until the owners register theirs.
#include "analysis/run_links.h"

namespace analysis {
namespace {

// No assets, no trades, no flags; the result text is kept so that the bar line
// can copy it.
class StandInLinks : public RunLinks {
 public:
  std::string currentAssetName() override { return ""; }
  bool currentAssetPrices(AssetPrices&) override { return false; }
  double currentBarTime() override { return 0; }
  std::vector<OpenTradeLine> openTrades() override { return {}; }
  std::vector<std::string> poolCheckAssets() override { return {}; }
  void updatePoolTrades(const std::string&) override {}
  int poolLots(const std::string&) override { return 0; }
  int virtualLots(const std::string&) override { return 0; }
  void clearPoolCheck(const std::string&) override {}
  RunLoopFlags runLoopFlags() override { return {}; }
  void clearBlankLine() override {}
  void setResultText(const std::string& text) override { result_ = text; }
  std::string resultText() override { return result_; }

 private:
  std::string result_;
};

StandInLinks standIn;
RunLinks* registered = nullptr;

}  // namespace

void setRunLinks(RunLinks* links) { registered = links; }

RunLinks& runLinks() { return registered ? *registered : standIn; }

}  // namespace analysis
