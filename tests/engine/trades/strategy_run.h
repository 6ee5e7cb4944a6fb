// The harness of the trade run tests: a strategy library run over fixture
// bars the way the bar loop drives them (the bar loop itself comes later):
// the run's reset and cycle start, the library's `tavro`, `main` and set-up
// call of `run`, the real run set-up of the asset from a history fixture
// (prepareAssets) and its bar range, then per bar the price update
// (updateAssetPrices), optionally the trade handler (handleTrades at the
// bar's time), the library's `run` and the valuation of the open trades
// (markToMarket). The library reaches the engine's script functions through
// the runtime function table that the script linkage fills.
//
// Two assets with hourly history from Monday 2020-01-06 00:00 UTC to
// Wednesday 23:00 (costs in kAssetList); record k is the bar that ends k
// hours after Monday 00:00; its close comes from a close function, open,
// high and low lie around it (open = close - tick, high = close + 3 tick,
// low = close - 4 tick).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/history_files.h"
#include "engine/assets/price_advance.h"
#include "engine/assets/run_setup.h"
#include "engine/core/bar_time.h"
#include "engine/linkage/script_linkage.h"
#include "engine/run/bar_range.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_entry.h"
#include "engine/trades/trade_handler.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_value.h"
#include "platform/dynamic_library.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace strategy_run {


// Costs of the two assets (asset list columns: Name, Price, Spread, RollLong,
// RollShort, PIP, PIPCost, MarginCost, Leverage, LotAmount, Commission).
//   EUR/USD: 1000 units a lot, a pip of 0.0001 costs 0.1: units factor
//     PIPCost / PIP = 1000 per price unit and lot. A currency pair counts
//     commission and rollover per 10000 units: lot factor 1000 / 10000 = 0.1.
//     Commission 0.6 -> 0.06 a lot; RollLong -0.4 -> -0.04 a lot and day,
//     RollShort 0.1 -> 0.01 a lot and day. Margin 11 a lot.
//   SPX500: a lot is 0.1 of the index; a point of 0.1 costs 0.01: units factor
//     0.1. Lot factor 0.1: commission 2 -> 0.2 a lot; RollLong -3 -> -0.3 a lot
//     and day, RollShort -2 -> -0.2. Margin 33 a lot.
inline const char* const kAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n"
    "EUR/USD,1.1,0.0002,-0.4,0.1,0.0001,0.1,11,0,1000,0.6,EURUSD\n"
    "SPX500,3300,0.5,-3,-2,0.1,0.01,33,0,0.1,2,SPX500\n";

constexpr double kMon6Jan2020 = 43836;  // OLE date, 00:00 UTC
constexpr int kHours = 72;              // Monday 00:00 .. Wednesday 23:00

// Fixture record k (k hours after Monday 00:00, the bar that ends then):
// EUR/USD closes at 1.1000 + 0.0005 k, SPX500 at 3300 - 2 k; open, high and
// low lie around the close.
inline double eurClose(int k) { return 1.1000 + 0.0005 * k; }
inline double spxClose(int k) { return 3300 - 2.0 * k; }

inline std::string fixture(double (*close)(int), double tick) {
  std::string text = "# time high low open close\n";
  char line[160];
  for (int k = 0; k < kHours; ++k) {
    const double c = close(k);
    std::snprintf(line, sizeof line, "%.12f %.6f %.6f %.6f %.6f\n", kMon6Jan2020 + k / 24.0,
                  c + 3 * tick, c - 4 * tick, c - tick, c);
    text += line;
  }
  return text;
}

class StrategyRun : public assets_test::AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    writeText("History/AssetsFix.csv", kAssetList);
    writeHistory("History/EURUSD_2020.t6", fixture(eurClose, 0.0001));
    writeHistory("History/SPX500_2020.t6", fixture(spxClose, 0.1));
  }
  void TearDown() override {
    clearTradeLists(3);
    unloadPrices();
    if (library_) platform::closeLibrary(library_);
    AssetsTest::TearDown();
  }

  // The library to run (its build path) and whether the trade handler runs
  // per bar; a test sets both before runStrategy.
  const char* libraryPath = nullptr;
  bool withTradeHandler = false;

  // Called after the library is loaded, before its `tavro` and `main`.
  virtual void beforeMain() {}

  template <typename F>
  F entry(const char* name) {
    void* p = platform::librarySymbol(library_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
  }

  // One Test run of the library over the bars of one asset. After every bar
  // the values and the stop levels of the trades made so far are kept in
  // `profits` and `stops` (one row per bar, one column per trade in entry
  // order).
  void runStrategy(const char* asset) {
    attachScriptFunctions();
    fillRuntimeFunctionTable(1);
    initGlobalState(0);
    TradeRecord* (*enterLongWithLots)(int, ...) = &enterLong;
    ASSERT_EQ(g->FunctionTable->word[43],
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(enterLongWithLots)));
    g->RunState |= kRunTest;
    g->DataFlags |= kDataLibrary | kDataHasRun;
    // Cycle start: lookback, fresh trade lists.
    g->RunState |= kRunLookBack;
    clearTradeLists(2);
    clearTradeLists(1);

    library_ = platform::openLibrary(libraryPath);
    ASSERT_NE(library_, nullptr) << platform::libraryError();
    beforeMain();
    entry<int (*)(void*)>("tavro")(g);
    entry<void (*)()>("main")();
    auto run = entry<void (*)()>("run");
    g->EndBar = g->RunBars - 1 + g->StartBar;
    const int previousStart = g->StartBar, previousEnd = g->EndBar;
    run();  // the set-up call

    ASSERT_EQ(prepareAssets(asset), 1) << messages();
    bindComponentStatus(asset);
    applyDataSplit();
    bool scriptRange = false;
    ASSERT_TRUE(setBarRange(previousStart, previousEnd, &scriptRange));

    g->RunState &= ~kRunSetup;
    for (int bar = 0; bar <= g->EndBar; ++bar) {
      g->CurrentBar = bar;
      if (bar >= g->StartBar) g->RunState &= ~kRunLookBack;
      updateAssetPrices();
      if (withTradeHandler) handleTrades(currentTickTime(), 0, kHandleBar);
      run();
      markToMarket();
      std::vector<double> row, stopRow;
      for (TradeRecord* t : allTrades()) {
        row.push_back(t->Profit);
        stopRow.push_back(t->StopLevel);
      }
      profits.push_back(row);
      stops.push_back(stopRow);
    }
  }

  std::vector<std::vector<double>> profits;
  std::vector<std::vector<double>> stops;
  void* library_ = nullptr;
};

struct StrategyRunAccess {
  static int record(int n) { return static_cast<int>(std::lround((barTickTime(n) - kMon6Jan2020) * 24)); }
};

}  // namespace strategy_run
}  // namespace engine
