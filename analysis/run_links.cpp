// The registered run links, and the stand-in used until the owners register theirs.
#include "analysis/run_links.h"

#include "platform/clock.h"

namespace analysis {
namespace {

// No assets, no trades, no flags, no chart window; the result text is kept so that
// the bar line can copy it. File names follow the script name.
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
  std::string logFileName() override { return "Log/" + scriptName(); }
  std::string dataFileName() override { return "Data/" + scriptName(); }
  double barTime(int) override { return 0; }
  double barTickTime(int) override { return 0; }
  int barAtTime(double) override { return 0; }
  double utcNow() override { return platform::utcNowOle(); }
  bool currentAssetFigures(AssetFigures&) override { return false; }
  std::vector<StatusTrade> statusTrades() override { return {}; }
  std::string portfolioAnalysis() override { return ""; }
  bool callEvaluate(engine::PerformanceStats*) override { return false; }
  std::string scriptReportText() override { return ""; }
  std::string scriptPageText() override { return ""; }
  double cbi(const double*, int, int, double, double) override { return 0; }
  std::string accountName() override { return ""; }
  std::string statusText() override { return ""; }
  std::vector<std::string> messageLines() override { return {}; }
  void selectAsset(const std::string&) override {}
  void setQuitText(const std::string&) override {}
  void setProgressRange(int, int) override {}
  void drawProgress(int, unsigned) override {}
  bool showChartWindow(double, double, int, uint32_t, const std::string&) override { return false; }
  std::string viewerPath() override { return ""; }

 private:
  static std::string scriptName() {
    return engine::g->ScriptName ? engine::g->ScriptName : "";
  }
  std::string result_;
};

StandInLinks standIn;
RunLinks* registered = nullptr;

}  // namespace

void setRunLinks(RunLinks* links) { registered = links; }

RunLinks& runLinks() { return registered ? *registered : standIn; }

}  // namespace analysis
