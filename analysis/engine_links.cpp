// The run links on the engine's records and the main window.
#include "analysis/engine_links.h"

#include "engine/assets/asset_record.h"
#include "engine/assets/file_names.h"
#include "engine/core/bar_time.h"
#include "engine/core/price_access.h"
#include "engine/linkage/script_linkage.h"
#include "engine/run/run_session.h"
#include "ui/main_window.h"

namespace analysis {
namespace {

using engine::g;

ui::ZAzeveVezUdoriVad* window() { return ui::theMainWindow; }

// The current asset when it has a name (the price reader needs one).
engine::AssetRecord* namedAsset() {
  engine::AssetRecord* a = g->CurrentAsset;
  return a && a->Name[0] ? a : nullptr;
}

double priceAt(engine::AssetRecord* a, double* array) {
  return engine::currentBarPrice(a, array ? array : a->CloseArray);
}

}  // namespace

std::string EngineLinks::currentAssetName() {
  engine::AssetRecord* a = namedAsset();
  return a ? a->Name : "";
}

bool EngineLinks::currentAssetPrices(AssetPrices& out) {
  engine::AssetRecord* a = namedAsset();
  if (!a || !a->CloseArray) return false;
  out.open = priceAt(a, a->OpenArray);
  out.high = priceAt(a, a->HighArray);
  out.low = priceAt(a, a->LowArray);
  out.close = priceAt(a, a->CloseArray);
  out.spread = a->Spread;
  return true;
}

double EngineLinks::currentBarTime() { return engine::barTime(engine::currentBarRecord()); }

RunLoopFlags EngineLinks::runLoopFlags() {
  RunLoopFlags f;
  f.tickMode = (g->ModeFlags & engine::kModeTicks) && !(g->ModeFlags & engine::kModeTicksOff);
  f.walkForwardTest = (g->RunState & engine::kRunTest) && g->WFOCycle != 0;
  return f;
}

void EngineLinks::setResultText(const std::string& text) {
  if (window())
    window()->resultText = text;
  else
    StandInLinks::setResultText(text);
}

std::string EngineLinks::resultText() {
  return window() ? window()->resultText : StandInLinks::resultText();
}

std::string EngineLinks::logFileName() { return engine::logFileName(0, 0); }
std::string EngineLinks::dataFileName() { return engine::dataFileName(); }
double EngineLinks::barTime(int bar) { return engine::barTimeOf(bar); }
double EngineLinks::barTickTime(int bar) { return engine::barTickTime(bar); }
int EngineLinks::barAtTime(double ole) { return engine::barAtTime(ole); }
double EngineLinks::utcNow() { return engine::nowUtc(0); }

bool EngineLinks::currentAssetFigures(AssetFigures& out) {
  const engine::AssetRecord* a = g->CurrentAsset;
  if (!a) return false;
  out.spread = a->Spread;
  out.pip = a->PIP;
  out.rollLong = a->RollLong;
  out.rollShort = a->RollShort;
  out.commission = a->Commission;
  out.lotAmount = a->LotAmount;
  out.hasTicks = false;  // per-bar tick counts are kept by the price advance, not built yet
  out.ticksPerBar = 0;
  return true;
}

bool EngineLinks::callEvaluate(engine::PerformanceStats* stats) {
  void* evaluate = engine::entryPoints.evaluate;
  if (!evaluate) return false;
  engine::callScriptEntry(evaluate, stats, nullptr, "evaluate");
  return true;
}

std::string EngineLinks::accountName() { return window() ? window()->accountName : ""; }
std::string EngineLinks::statusText() { return window() ? window()->statusText : ""; }

std::vector<std::string> EngineLinks::messageLines() {
  std::vector<std::string> lines;
  if (!window()) return lines;
  const platform::WindowLayer& layer = window()->layer();
  for (int i = 0; i < layer.messageLineCount(); ++i) lines.push_back(layer.messageLine(i));
  return lines;
}

void EngineLinks::selectAsset(const std::string& name) {
  ui::ZAzeveVezUdoriVad* w = window();
  if (!w) return;
  const int index = w->assetBox.findExact(name);
  if (index >= 0) w->assetBox.select(index);
  w->assetName = name;
}

void EngineLinks::setQuitText(const std::string& text) {
  if (window()) window()->quitText = text;
}

void EngineLinks::setProgressRange(int minimum, int maximum) {
  if (window()) window()->setProgressRange(minimum, maximum);
}

void EngineLinks::drawProgress(int position, unsigned colour) {
  if (window()) window()->drawProgress(position, colour);
}

}  // namespace analysis
