// Analysis attached to the engine as the program attaches it: the engine's
// analysis services reach the analysis functions, and those read the engine's
// own records through the engine-backed run links (a real asset record with
// its price arrays, real bar times, the engine's file names) and write into
// the window, a recording window here.
#include "analysis/engine_links.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/chart_rendering.h"
#include "analysis/engine_services.h"
#include "analysis/plot_functions.h"
#include "analysis/plot_store.h"
#include "analysis/run_progress.h"
#include "analysis_fixture.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "tests/engine/run/recording_window.h"

namespace analysis {
namespace {

// Daily bars from Monday 2024-01-08 (stored at the bar end, 00:00); the
// engine shows bar times one minute earlier (BarOffset -1 after the reset).
// The per-bar arrays have room for two more bars, as a run allocates them.
constexpr int kBars = 10;
constexpr int kMaxBars = kBars + 2;
constexpr double kMonday = 45299;

class EngineLinksTest : public AnalysisFixture {
 protected:
  // The fixture's recording links give way to the engine links.
  void SetUp() override {
    AnalysisFixture::SetUp();
    attachToEngine();
    window.answers.assetBox = {"EUR/USD", "GBP/USD"};
    window.install();

    for (int i = 0; i < kMaxBars; ++i) {
      times[i] = {kMonday + i, 0};
      open[i] = 1.1000 + 0.001 * i;
      high[i] = open[i] + 0.0030;
      low[i] = open[i] - 0.0020;
      close[i] = open[i] + 0.0005;
    }
    std::snprintf(asset.Name, sizeof asset.Name, "EUR/USD");
    asset.OpenArray = open;
    asset.HighArray = high;
    asset.LowArray = low;
    asset.CloseArray = close;
    asset.Spread = 0.0002;
    asset.PIP = 0.0001;
    asset.RollLong = -0.5;
    asset.RollShort = 0.25;
    asset.LotAmount = 1000;
    asset.FirstPriceBar = -1;
    asset.EndPriceBar = kBars - 1;

    g->ScriptName = scriptName;
    g->RunState |= engine::kRunTest;
    g->CurrentAsset = &asset;
    g->BarTimes = times;
    g->NumBars = kBars;
    g->MaxBars = kMaxBars;
    g->BarPeriod = 1440;
    g->StartBar = 2;
    g->RunBars = kBars - 2;
    g->CurrentBar = 5;
  }
  void TearDown() override {
    detachFromEngine();
    engine::initGlobalState(0);
    AnalysisFixture::TearDown();
  }

  TempProgramFolder folder;
  engine_test::RecordingWindow window;
  char scriptName[8] = "Wired";
  engine::AssetRecord asset{};
  engine::BarTimeRecord times[kMaxBars];
  double open[kMaxBars], high[kMaxBars], low[kMaxBars], close[kMaxBars];
};

TEST_F(EngineLinksTest, BarLineShowsTheTimeAndPricesOfTheCurrentBar) {
  g->OptionFlags = (g->OptionFlags & ~engine::kOptVerbosity) | 2;
  engine::analysisServices().printBarLine();
  // Bar 5 ends on Saturday 2024-01-13; open 1.105, high 1.108, low 1.103,
  // close 1.1055, each with four decimals at verbosity 2.
  EXPECT_EQ(printed(), "\n[5: Fri 24-01-12 23:59] 1.1050/1.1080\\1.1030/1.1055");
  g->OptionFlags = (g->OptionFlags & ~engine::kOptVerbosity) | 1;  // the close alone
  engine::analysisServices().printBarLine();
  EXPECT_EQ(printed(), "\n[5: Fri 24-01-12 23:59] (1.1055)");

  g->CurrentAsset = nullptr;
  engine::analysisServices().printBarLine();
  EXPECT_EQ(printed(), "\n[5: Fri 24-01-12 23:59] ") << "no asset, no prices";
}

TEST_F(EngineLinksTest, ReportFileCarriesTheEngineNamesAssetAndWindowAccount) {
  window.answers.accountName = "Demo";
  engine::analysisServices().writePerformanceReport();

  const std::string report = readFile("Log/Wired_EURUSD.txt");
  ASSERT_FALSE(report.empty()) << "the report goes to the engine's log name with the asset";
  EXPECT_EQ(report.rfind("Test Wired EUR/USD\n", 0), 0u) << report;
  for (const char* line : {"\nSimulated account   Demo ", "\nBar period          24 hours (avg 1440 min)",
                           "\nTest period         2024-01-09..2024-01-17 (8 bars)",
                           "\nSpread              2.0 pips (roll -0.50/0.25)",
                           "\nContracts per lot   1000.0"})
    EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;
  EXPECT_EQ(window.answers.assetBoxText, "EUR/USD") << "the file name selected the run's asset";
  EXPECT_EQ(window.answers.assetName, "EUR/USD");
}

TEST_F(EngineLinksTest, StatusProgressAndQuitTextReachTheMainWindow) {
  engine::analysisServices().statusInfoText();
  EXPECT_EQ(window.answers.resultText, "000005");

  g->LookBack = 2;
  window.calls.clear();
  engine::analysisServices().updateProgressBar(0);
  EXPECT_EQ(window.lastOf("setProgressRange"), "0 " + std::to_string(g->RunBars + 2));
  char drawn[40];
  std::snprintf(drawn, sizeof drawn, "%d %x", 5 - 2 + 2, kProgressBlue);
  EXPECT_EQ(window.lastOf("drawProgress"), drawn);

  quit("Target reached");
  EXPECT_EQ(window.answers.quitText, "Target reached");
  assetSwitch("GBP/USD");
  EXPECT_EQ(window.answers.assetBoxText, "GBP/USD");
  EXPECT_EQ(window.answers.assetName, "GBP/USD");
}

TEST_F(EngineLinksTest, RunLoopFlagsFromTheModeFlagsAndTheWalkForwardCycle) {
  RunLinks& links = engineLinks();
  EXPECT_FALSE(links.runLoopFlags().tickMode);
  EXPECT_FALSE(links.runLoopFlags().walkForwardTest);
  g->ModeFlags |= engine::kModeTicks;
  EXPECT_TRUE(links.runLoopFlags().tickMode);
  g->ModeFlags |= engine::kModeTicksOff;
  EXPECT_FALSE(links.runLoopFlags().tickMode) << "ticks switched off";
  g->WFOCycle = 2;
  EXPECT_TRUE(links.runLoopFlags().walkForwardTest);
  EXPECT_STREQ(engine::analysisServices().sessionModeName(), "WFA Test");
  g->RunState = (g->RunState & ~engine::kRunTest) | engine::kRunTrain;
  EXPECT_FALSE(links.runLoopFlags().walkForwardTest) << "a training cycle is no test";

  // Training logs: a training run whose script asks for log files.
  EXPECT_FALSE(links.runLoopFlags().trainingLogs);
  g->ModeFlags |= engine::kModeLogs;
  EXPECT_TRUE(links.runLoopFlags().trainingLogs);
  // Tick data and virtual hedging (outside training only).
  EXPECT_FALSE(links.runLoopFlags().tickData);
  g->DataFlags |= engine::kDataT1;
  EXPECT_TRUE(links.runLoopFlags().tickData);
  g->TradeMode = engine::kTradeModeVirtualHedging;
  EXPECT_FALSE(links.runLoopFlags().virtualHedging) << "training";
  g->RunState = (g->RunState & ~engine::kRunTrain) | engine::kRunTest;
  EXPECT_TRUE(links.runLoopFlags().virtualHedging);
}

// The pool check of virtual hedging on the engine's asset map: an asset whose
// pool and virtual lots agree loses its check flag, one whose lots differ is
// printed and keeps it. In the lookback the pool update changes nothing.
TEST_F(EngineLinksTest, PoolSummaryReadsTheAssetMap) {
  g->RunState |= engine::kRunLookBack;
  engine::AssetRecord& even = engine::assetMap()["AUD/USD"];
  engine::AssetRecord& uneven = engine::assetMap()["NZD/USD"];
  for (engine::AssetRecord* a : {&even, &uneven}) {
    a->CloseArray = close;
    a->AssetFlags |= engine::kAssetPoolCheck;
  }
  std::snprintf(even.Name, sizeof even.Name, "AUD/USD");
  std::snprintf(uneven.Name, sizeof uneven.Name, "NZD/USD");
  even.PoolPosition = even.VirtualPosition = 2;
  uneven.PoolPosition = 1;
  uneven.VirtualPosition = 3;
  printed();
  engine::analysisServices().printPoolSummary();
  EXPECT_EQ(printed(), "\nNZD/USD Pool: 1  Virtual: 3");
  EXPECT_FALSE(even.AssetFlags & engine::kAssetPoolCheck);
  EXPECT_TRUE(uneven.AssetFlags & engine::kAssetPoolCheck);
  engine::clearAssetMap();
}

// The drawdown analysis's CBI is the script library's, handed in by the
// binding of the script functions; without it the links answer 0.
double (*const noCbi)(double*, int, int, double, int, int) = nullptr;
struct CbiCall {
  double* curve;
  int length, runs;
  double threshold;
  int dist1, dist2;
};
std::vector<CbiCall> cbiCalls;
double recordingCbi(double* curve, int length, int runs, double threshold, int dist1, int dist2) {
  cbiCalls.push_back({curve, length, runs, threshold, dist1, dist2});
  return 0;
}

TEST_F(EngineLinksTest, CbiGoesToTheScriptLibrarysFunction) {
  double curve[3] = {1, 2, 3};
  setCbiFunction(noCbi);
  EXPECT_EQ(engineLinks().cbi(curve, -3, 10, 2.5, 4), 0.0);
  setCbiFunction(recordingCbi);
  cbiCalls.clear();
  engineLinks().cbi(curve, -3, 10, 2.5, 4);
  setCbiFunction(noCbi);
  ASSERT_EQ(cbiCalls.size(), 1u);
  EXPECT_EQ(cbiCalls[0].curve, curve);
  EXPECT_EQ(cbiCalls[0].length, -3);
  EXPECT_EQ(cbiCalls[0].runs, 10);
  EXPECT_EQ(cbiCalls[0].threshold, 2.5);
  EXPECT_EQ(cbiCalls[0].dist1, 4) << "the drawdown's days";
  EXPECT_EQ(cbiCalls[0].dist2, 0) << "one distance";
}

// The run's chart becomes an image under the engine's log name (the main
// window has no chart window yet); the viewer is the window's setting.
TEST_F(EngineLinksTest, ChartOfTheRunBecomesAnImageUnderTheLogName) {
  unsetenv("DISPLAY");
  resetPlots();
  for (int bar = 2; bar <= 5; ++bar) {
    g->CurrentBar = bar;
    plot("Close", close[bar], 0, 0x0000FF);
  }
  engine::analysisServices().showChart("");
  EXPECT_EQ(printed(), "\nChart...");
  EXPECT_TRUE(lastChartWasImage());
  EXPECT_TRUE(std::filesystem::exists("Log/Wired_EURUSD.png")) << "the engine's log name with the asset";

  RunLinks& links = engineLinks();
  EXPECT_FALSE(links.showChartWindow(0, 1, 2, 0, "Tavro Chart - Wired"));
  window.answers.viewerPath = "Tools/View.exe";
  EXPECT_EQ(links.viewerPath(), "Tools/View.exe");
  resetPlots();
}

}  // namespace
}  // namespace analysis
