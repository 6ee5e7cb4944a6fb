// The registered run links, and the stand-in used until the owners register theirs.
#include "analysis/run_links.h"

#include "platform/clock.h"

namespace analysis {
namespace {

std::string scriptName() { return engine::g->ScriptName ? engine::g->ScriptName : ""; }

StandInLinks standIn;
RunLinks* registered = nullptr;

}  // namespace

std::string StandInLinks::currentAssetName() { return ""; }
bool StandInLinks::currentAssetPrices(AssetPrices&) { return false; }
bool StandInLinks::currentAssetClose(double&) { return false; }
double StandInLinks::currentBarTime() { return 0; }
std::vector<OpenTradeLine> StandInLinks::openTrades() { return {}; }
std::vector<std::string> StandInLinks::poolCheckAssets() { return {}; }
void StandInLinks::updatePoolTrades(const std::string&) {}
int StandInLinks::poolLots(const std::string&) { return 0; }
int StandInLinks::virtualLots(const std::string&) { return 0; }
void StandInLinks::clearPoolCheck(const std::string&) {}
RunLoopFlags StandInLinks::runLoopFlags() { return {}; }
void StandInLinks::clearBlankLine() {}
void StandInLinks::setResultText(const std::string& text) { result_ = text; }
const std::string& StandInLinks::resultText() { return result_; }
std::string StandInLinks::logFileName() { return "Log/" + scriptName(); }
std::string StandInLinks::dataFileName() { return "Data/" + scriptName(); }
double StandInLinks::barTime(int) { return 0; }
double StandInLinks::barTickTime(int) { return 0; }
int StandInLinks::barAtTime(double) { return 0; }
double StandInLinks::utcNow() { return platform::utcNowOle(); }
bool StandInLinks::currentAssetFigures(AssetFigures&) { return false; }
std::vector<StatusTrade> StandInLinks::statusTrades() { return {}; }
std::string StandInLinks::portfolioAnalysis() { return ""; }
bool StandInLinks::callEvaluate(engine::PerformanceStats*) { return false; }
std::string StandInLinks::scriptReportText() { return ""; }
std::string StandInLinks::scriptPageText() { return ""; }
double StandInLinks::cbi(const double*, int, int, double, double) { return 0; }
std::string StandInLinks::accountName() { return ""; }
std::string StandInLinks::statusText() { return ""; }
std::vector<std::string> StandInLinks::messageLines() { return {}; }
void StandInLinks::selectAsset(const std::string&) {}
void StandInLinks::setQuitText(const std::string&) {}
void StandInLinks::setProgressRange(int, int) {}
void StandInLinks::drawProgress(int, unsigned) {}
bool StandInLinks::showChartWindow(double, double, int, uint32_t, const std::string&) { return false; }
std::string StandInLinks::viewerPath() { return ""; }

void setRunLinks(RunLinks* links) { registered = links; }

RunLinks& runLinks() { return registered ? *registered : standIn; }

}  // namespace analysis
