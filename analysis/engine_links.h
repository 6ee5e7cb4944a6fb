// The run links backed by the engine's own records: GlobalState, the current
// asset and its per-bar prices, the bar times, the run's file names, the
// script's `evaluate` entry point and the main window (`ui::theMainWindow`).
// The trade lists, virtual hedging, the component status, the script's
// collected report and page texts, the script library's CBI and the chart
// part are not reached from here yet: those methods keep the stand-in's
// answers, and of the run loop's flags only tick mode and the walk-forward
// test are known. Without a main window the window methods answer as the
// stand-in does. Registered at start-up by attachToEngine
// (analysis/engine_services.h). GUI thread only.
#pragma once

#include "analysis/run_links.h"

namespace analysis {

class EngineLinks : public StandInLinks {
 public:
  // The asset record's name; "" without a current asset.
  std::string currentAssetName() override;
  // Open, high, low and close of the current asset at the current bar through
  // the engine's checked price reader (a missing high, low or open array reads
  // the close); false without an asset that has a close array.
  bool currentAssetPrices(AssetPrices& out) override;
  double currentBarTime() override;
  // Tick mode: tick simulation on (ModeFlags tick bit without the ticks-off
  // bit). Walk-forward test: a Test run inside a walk-forward cycle.
  RunLoopFlags runLoopFlags() override;
  void setResultText(const std::string& text) override;
  std::string resultText() override;
  std::string logFileName() override;
  std::string dataFileName() override;
  double barTime(int bar) override;
  double barTickTime(int bar) override;
  int barAtTime(double ole) override;
  double utcNow() override;
  bool currentAssetFigures(AssetFigures& out) override;
  // Calls the `evaluate` found at the run start inside the crash guard.
  bool callEvaluate(engine::PerformanceStats* stats) override;
  std::string accountName() override;
  std::string statusText() override;
  std::vector<std::string> messageLines() override;
  void selectAsset(const std::string& name) override;
  void setQuitText(const std::string& text) override;
  void setProgressRange(int minimum, int maximum) override;
  void drawProgress(int position, unsigned colour) override;
};

}  // namespace analysis
