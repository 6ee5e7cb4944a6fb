// A fixture test run for the chart tests: 300 daily bars of one asset
// ("EUR/USD") with candles from two sine waves, bar times, the per-bar equity
// and drawdown curves of a test that started at bar 50, helpers for trades of
// the run's list of all trades, and the demo plots of a strategy (a moving
// average, an envelope band, an oscillator panel, a bar panel, point marks).
// No display: the chart viewer is never started.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <deque>
#include <vector>

#include "analysis/plot_functions.h"
#include "analysis/plot_store.h"
#include "engine/assets/asset_record.h"
#include "engine/core/bar_time_record.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis {

class ChartFixture : public AnalysisFixture {
 protected:
  static constexpr int kBars = 300;
  static constexpr double kFirstDay = 44200.0;  // 2021-01-04

  void SetUp() override {
    AnalysisFixture::SetUp();
    unsetenv("DISPLAY");
    resetPlots();
    engine::allTrades().clear();
    g->MaxBars = g->NumBars = kBars;
    g->StartBar = 50;
    g->LookBack = 50;
    g->RunBars = kBars - 50;
    g->CurrentBar = kBars - 1;
    g->RunState = engine::kRunTest;
    g->DataFlags |= engine::kDataHasRun;
    g->ScriptName = "Demo";
    links.logName = "Log/Demo";
    links.assetName = "EUR/USD";

    times.resize(kBars);
    for (int i = 0; i < kBars; i++) {
      times[i] = {kFirstDay + i, 0};
      links.barTimes.push_back(kFirstDay + i);
    }
    g->BarTimes = times.data();
    for (auto* a : {&open, &close, &high, &low}) a->assign(kBars, 0);
    for (int i = 0; i < kBars; i++) {
      close[i] = price(i);
      open[i] = i ? close[i - 1] : close[i];
      high[i] = std::max(open[i], close[i]) + 0.003;
      low[i] = std::min(open[i], close[i]) - 0.003;
    }
    asset = engine::AssetRecord{};
    snprintf(asset.Name, sizeof asset.Name, "EUR/USD");
    asset.OpenArray = open.data();
    asset.CloseArray = close.data();
    asset.HighArray = high.data();
    asset.LowArray = low.data();
    g->CurrentAsset = &asset;
    component = engine::ComponentStatus{};
    component.Asset = &asset;

    equity.assign(kBars, 0);
    drawdown.assign(kBars, 0);
    double peak = 0;
    for (int i = g->StartBar; i < kBars; i++) {
      equity[i] = 1000 + 2.0 * (i - g->StartBar) + 40 * std::sin(i / 12.0);
      peak = std::max(peak, equity[i]);
      drawdown[i] = std::min(equity[i] - peak, 0.0);
    }
    g->ProfitCurve = equity.data();
    g->DrawdownCurve = drawdown.data();
  }

  void TearDown() override {
    engine::allTrades().clear();
    resetPlots();
    freePlotBuffers();
    g->CurrentAsset = nullptr;
    g->BarTimes = nullptr;
    g->ProfitCurve = g->DrawdownCurve = nullptr;
    AnalysisFixture::TearDown();
  }

  static double price(int bar) { return 1.2 + 0.05 * std::sin(bar / 20.0) + 0.01 * std::sin(bar / 3.0); }

  // A trade of the run's list of all trades (of the fixture's asset unless
  // another component is given).
  engine::TradeRecord* trade(int entryBar, int exitBar, float entry, float exit, float profit,
                             uint32_t flags = 0, engine::ComponentStatus* c = nullptr) {
    trades.emplace_back();
    engine::TradeRecord* t = &trades.back();
    *t = engine::TradeRecord{};
    t->EntryBar = entryBar;
    t->ExitBar = exitBar;
    t->EntryPrice = entry;
    t->Price = exit;
    t->Profit = profit;
    t->Flags = flags;
    t->Component = c ? c : &component;
    engine::allTrades().push_back(t);
    return t;
  }

  // The closed results of the run: wins and losses.
  void results(double won, double lost, int wins, int losses) {
    g->Stats.GrossWin = won;
    g->Stats.GrossLoss = lost;
    g->Stats.WinCount = wins;
    g->Stats.LossCount = losses;
  }

  // The plots of a demo strategy, bar by bar: on the main chart a moving
  // average with an envelope band, the close price and marks every 40 bars;
  // an oscillator panel; a panel of bars with a signal line.
  void plotDemo() {
    for (int bar = 20; bar < kBars; bar++) {
      g->CurrentBar = bar;
      double sum = 0;
      for (int k = 0; k < 20; k++) sum += close[bar - k];
      plot("SMA", sum / 20, 0, 0x0000FF);
      plot("Upper", sum / 20 + 0.02, 4, 0x8080FF);
      plot("Lower", sum / 20 - 0.02, 5, 0x8080FF);
      plot("Osc", 50 + 40 * std::sin(bar / 7.0), 1, 0xC000C0);
      plot("#Mid", close[bar], 0x8, 0x808080);
      plot("Hist", 10 * std::sin(bar / 9.0), 3, 0x00A000);
      plot("Signal", 8 * std::sin(bar / 11.0), 0x20000, 0xFF8000);
      if (bar % 40 == 0) plotGraph("Marks", 0, high[bar] + 0.01, 0x380008, 0xFF0000);
    }
    g->CurrentBar = kBars - 1;
  }

  TempProgramFolder folder;
  std::vector<engine::BarTimeRecord> times;
  std::vector<double> open, close, high, low, equity, drawdown;
  engine::AssetRecord asset{};
  engine::ComponentStatus component{};
  std::deque<engine::TradeRecord> trades;
};

}  // namespace analysis
