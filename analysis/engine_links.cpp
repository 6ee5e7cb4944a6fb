// The run links on the engine's records and the window port.
#include "analysis/engine_links.h"

#include "engine/assets/asset_record.h"
#include "engine/assets/file_names.h"
#include "engine/core/bar_time.h"
#include "engine/core/price_access.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/script_texts.h"
#include "engine/run/run_session.h"
#include "engine/run/window_port.h"

namespace analysis {
namespace {

using engine::g;

engine::WindowPort* window() { return engine::windowPort(); }

// The current asset when it has a name (the price reader needs one).
engine::AssetRecord* namedAsset() {
  engine::AssetRecord* a = g->CurrentAsset;
  return a && a->Name[0] ? a : nullptr;
}

// The engine's checked reader at the current bar; a missing array reads the close.
double priceAt(engine::AssetRecord* a, double* array) {
  return engine::currentBarPrice(a, array ? array : a->CloseArray);
}

class EngineLinks final : public StandInLinks {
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

  double currentBarTime() override { return engine::barTime(engine::currentBarRecord()); }

  // Tick mode: tick simulation on (the tick bit without the ticks-off bit).
  // Walk-forward test: a Test run inside a walk-forward cycle, as the run
  // loop's title shows it. The other flags belong to the bar loop and the
  // trade engine.
  RunLoopFlags runLoopFlags() override {
    RunLoopFlags f;
    f.tickMode = (g->ModeFlags & engine::kModeTicks) && !(g->ModeFlags & engine::kModeTicksOff);
    f.walkForwardTest = engine::isTestRun() && g->WFOCycle != 0;
    return f;
  }

  void setResultText(const std::string& text) override {
    if (window())
      window()->setResultText(text);
    else
      StandInLinks::setResultText(text);
  }
  std::string resultText() override {
    return window() ? window()->resultText() : StandInLinks::resultText();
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

  std::string accountName() override { return window() ? window()->accountName() : ""; }
  std::string statusText() override { return window() ? window()->statusText() : ""; }

  std::vector<std::string> messageLines() override {
    std::vector<std::string> lines;
    if (!window()) return lines;
    const engine::WindowPort& w = *window();
    for (int i = 0; i < w.messageLineCount(); ++i) lines.push_back(w.messageLine(i));
    return lines;
  }

  // The name is stored even when the selector does not hold it.
  void selectAsset(const std::string& name) override {
    engine::WindowPort* w = window();
    if (!w) return;
    w->assetBoxSelect(name);
    w->setAssetName(name);
  }

  void setQuitText(const std::string& text) override {
    if (window()) window()->setQuitText(text);
  }
  void setProgressRange(int minimum, int maximum) override {
    if (window()) window()->setProgressRange(minimum, maximum);
  }
  void drawProgress(int position, unsigned colour) override {
    if (window()) window()->drawProgress(position, colour);
  }

  // The main window has no chart window yet: every chart becomes an image.
  bool showChartWindow(double, double, int, uint32_t, const std::string&) override { return false; }
  std::string viewerPath() override { return window() ? window()->viewerPath() : StandInLinks::viewerPath(); }
};

}  // namespace

RunLinks& engineLinks() {
  static EngineLinks links;
  return links;
}

}  // namespace analysis
