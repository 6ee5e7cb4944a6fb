// The run links on the engine's records and the window port.
#include "analysis/engine_links.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/file_names.h"
#include "engine/assets/price_access.h"
#include "engine/assets/price_advance.h"
#include "engine/core/bar_time.h"
#include "engine/core/flags.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/script_texts.h"
#include "engine/run/run_session.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"

namespace analysis {
namespace {

using engine::g;

CbiFunction cbiFunction = nullptr;
ChartWindowOpener chartWindowOpener = nullptr;

engine::WindowPort& window() { return engine::windowPort(); }

// The current asset when it has a name (the price reader needs one).
engine::AssetRecord* namedAsset() {
  engine::AssetRecord* a = g->CurrentAsset;
  return a && a->Name[0] ? a : nullptr;
}

// The engine's checked reader at the current bar; a missing array reads the close.
double priceAt(engine::AssetRecord* a, double* array) {
  return engine::currentBarPrice(a, array ? array : a->CloseArray);
}

class EngineLinks final : public RunLinks {
 public:
  std::string currentAssetName() override {
    engine::AssetRecord* a = namedAsset();
    return a ? a->Name : "";
  }

  // False without an asset that has prices (a close array).
  bool currentAssetPrices(AssetPrices& out) override {
    engine::AssetRecord* a = namedAsset();
    if (!a || !a->CloseArray) return false;
    out.open = priceAt(a, a->OpenArray);
    out.high = priceAt(a, a->HighArray);
    out.low = priceAt(a, a->LowArray);
    out.close = priceAt(a, a->CloseArray);
    out.spread = a->Spread;
    return true;
  }

  bool currentAssetClose(double& close) override {
    engine::AssetRecord* a = namedAsset();
    if (!a || !a->CloseArray) return false;
    close = priceAt(a, a->CloseArray);
    return true;
  }

  double currentBarTime() override { return engine::barTime(engine::currentBarRecord()); }

  // The open trades of the open list, in list order (pending entries left out).
  std::vector<OpenTradeLine> openTrades() override {
    std::vector<OpenTradeLine> lines;
    for (const engine::TradeRecord* t : engine::openTrades()) {
      if (!t || !(t->Flags & engine::kTradeOpen)) continue;
      lines.push_back({engine::strtr(t), t->Profit, t->StopLevel, t->Price, t->EntryPrice, 0});
    }
    return lines;
  }

  // Virtual hedging: the assets with prices whose pool check is due.
  std::vector<std::string> poolCheckAssets() override {
    std::vector<std::string> names;
    if (!engine::anyPricedAssetFlagged(engine::kAssetPoolCheck)) return names;
    for (auto& [name, a] : engine::assetMap())
      if (a.CloseArray && (a.AssetFlags & engine::kAssetPoolCheck)) names.push_back(name);
    return names;
  }
  void updatePoolTrades(const std::string& asset) override {
    if (engine::AssetRecord* a = engine::findAsset(asset.c_str()))
      engine::updatePoolTrades(nullptr, a, a->Price, engine::barTime(engine::currentBarRecord()));
  }
  int poolLots(const std::string& asset) override {
    const engine::AssetRecord* a = engine::findAsset(asset.c_str());
    return a ? a->PoolPosition : 0;
  }
  int virtualLots(const std::string& asset) override {
    const engine::AssetRecord* a = engine::findAsset(asset.c_str());
    return a ? a->VirtualPosition : 0;
  }
  void clearPoolCheck(const std::string& asset) override {
    if (engine::AssetRecord* a = engine::findAsset(asset.c_str())) a->AssetFlags &= ~engine::kAssetPoolCheck;
  }

  // Tick mode: tick simulation on (the tick bit without the ticks-off bit).
  // Walk-forward test: a Test run inside a walk-forward cycle, as the run
  // loop's title shows it. The other flags belong to the bar loop and the
  // trade engine.
  RunLoopFlags runLoopFlags() override {
    RunLoopFlags f;
    f.tickMode = (g->ModeFlags & engine::kModeTicks) && !(g->ModeFlags & engine::kModeTicksOff);
    f.walkForwardTest = engine::isTestRun() && g->WFOCycle != 0;
    f.trainingLogs = engine::isTrainRun() && engine::testFlag(static_cast<int>(engine::kModeLogs));
    f.tickData = (g->DataFlags & engine::kDataT1) != 0;
    f.virtualHedging = (g->TradeMode & engine::kTradeModeVirtualHedging) != 0 && !engine::isTrainRun();
    return f;
  }

  // The engine keeps no blank-line request (blankLineDue is never set), so
  // there is nothing to clear.
  void clearBlankLine() override {}

  void setResultText(const std::string& text) override { window().setResultText(text); }
  const std::string& resultText() override { return window().resultText(); }
  int stoppedAtBar() override { return engine::lastRunStoppedAtBar(); }
  bool runStopped(bool pump) override {
    if (pump && !window().pumpMessages(false)) return true;
    return engine::runStopped();
  }

  std::string logFileName() override { return engine::logFileName(0, 0); }
  std::string dataFileName() override { return engine::dataFileName(); }
  double barTime(int bar) override { return engine::barTimeOf(bar); }
  double barTickTime(int bar) override { return engine::barTickTime(bar); }
  int barAtTime(double ole) override { return engine::barAtTime(ole); }
  double utcNow() override { return engine::nowUtc(0); }

  // Per-bar tick counts are kept by the price advance, which is not built yet.
  bool currentAssetFigures(AssetFigures& out) override {
    const engine::AssetRecord* a = g->CurrentAsset;
    if (!a) return false;
    out = AssetFigures();
    out.spread = a->Spread;
    out.pip = a->PIP;
    out.rollLong = a->RollLong;
    out.rollShort = a->RollShort;
    out.commission = a->Commission;
    out.lotAmount = a->LotAmount;
    return true;
  }

  // The open and pending trades of the open list, in list order.
  std::vector<StatusTrade> statusTrades() override {
    std::vector<StatusTrade> rows;
    for (const engine::TradeRecord* t : engine::openTrades()) {
      if (!t || !(t->Flags & (engine::kTradeOpen | engine::kTradePending))) continue;
      const engine::AssetRecord* a = engine::tradeAsset(t);
      StatusTrade r;
      r.name = engine::strtr(t);
      r.id = t->Id;
      r.lots = t->Lots;
      r.pool = (t->Flags & engine::kTradePool) != 0;
      if (r.pool && a) r.extraPoolLots = std::max(std::abs(a->PoolPosition) - t->Lots, 0);
      r.pending = (t->Flags & engine::kTradePending) != 0;
      r.phantom = (t->Flags & engine::kTradePhantom) != 0;
      r.entryTime = t->EntryTime;
      r.entryLimit = t->EntryLimit;
      r.entryPrice = t->EntryPrice;
      r.price = t->Price;
      r.stop = t->StopLevel;
      r.trail = t->TrailLevel;
      r.target = t->TakeProfit;
      const double side = engine::tradeIsLong(t) ? 1 : -1;
      if (t->TakeProfit != 0) r.targetProfit = side * (t->TakeProfit - t->EntryPrice) * t->Units * t->Lots;
      r.profit = t->Profit;
      r.unitsFactor = t->Units;
      r.pip = a ? a->PIP : 0;
      rows.push_back(r);
    }
    return rows;
  }

  std::string portfolioAnalysis(int testCycles) override { return engine::portfolioAnalysisText(testCycles); }

  double cbi(const double* curve, int length, int mode, double drawdown, double days) override {
    if (!cbiFunction) return 0;
    return cbiFunction(const_cast<double*>(curve), length, mode, drawdown, static_cast<int>(days), 0);
  }

  // The `evaluate` found at the run start, inside the crash guard.
  bool callEvaluate(engine::PerformanceStats* stats) override {
    void* evaluate = engine::entryPoints.evaluate;
    if (!evaluate) return false;
    engine::callScriptEntry(evaluate, stats, nullptr, "evaluate");
    return true;
  }

  // What the script printed with `print` to the report and the page.
  std::string scriptReportText() override { return engine::scriptReportText(); }
  std::string scriptPageText() override { return engine::scriptPageText(); }

  std::string accountName() override { return window().accountName(); }
  std::string statusText() override { return window().statusText(); }

  std::vector<std::string> messageLines() override {
    std::vector<std::string> lines;
    const engine::WindowPort& w = window();
    for (int i = 0; i < w.messageLineCount(); ++i) lines.push_back(w.messageLine(i));
    return lines;
  }

  // The name is stored even when the selector does not hold it.
  void selectAsset(const std::string& name) override {
    engine::WindowPort& w = window();
    w.assetBoxSelect(name);
    w.setAssetName(name);
  }

  void setQuitText(const std::string& text) override { window().setQuitText(text); }
  void setProgressRange(int minimum, int maximum) override { window().setProgressRange(minimum, maximum); }
  void drawProgress(int position, unsigned colour) override { window().drawProgress(position, colour); }

  // Without an installed chart window every chart becomes an image.
  bool showChartWindow(double x0, double x1, int bars, uint32_t flags, const std::string& title) override {
    return chartWindowOpener && chartWindowOpener(x0, x1, bars, flags, title);
  }
  std::string viewerPath() override { return window().viewerPath(); }
};

}  // namespace

void setCbiFunction(CbiFunction function) { cbiFunction = function; }
void setChartWindowOpener(ChartWindowOpener opener) { chartWindowOpener = opener; }

RunLinks& engineLinks() {
  static EngineLinks links;
  return links;
}

}  // namespace analysis
