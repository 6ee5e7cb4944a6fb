// Full Test runs of the multi-asset strategy library (multi_asset_strategy.cpp)
// through the session run loop, the bar loop and the cycle end, over hourly
// fixture history of two assets: the sequence of cycle calls, the bars of each
// sample and walk-forward cycle, the trade list, and the daily arrays with the
// daily P&L export.
//
// Fixture: 116 hourly records of EUR/USD and SPX500 from Monday 2020-01-06
// 00:00 UTC to Friday 19:00; record k ends k hours after Monday 00:00 and
// closes on a triangle wave of 24 hours, tri(m) = |m - 12| with m = (k +
// phase) mod 24: EUR/USD at 1.1000 + 0.0010 tri (phase 0), SPX500 at 3300 +
// 10 tri (phase 6). A low (m = 12) is followed by the first higher close at m
// = 13, a high (m = 0) by the first lower close at m = 1. Open, high and low
// lie around the close.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/history_files.h"
#include "engine/assets/run_setup.h"
#include "engine/core/bar_time.h"
#include "engine/run/daily_arrays.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "tests/engine/assets/assets_test_support.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace engine {
namespace {

constexpr double kMonday = 43836;  // 2020-01-06 00:00 UTC
constexpr int kRecords = 116;      // Monday 00:00 .. Friday 19:00

int tri(int k, int phase) { return std::abs((k + phase) % 24 - 12); }
double eurClose(int k) { return 1.1000 + 0.0010 * tri(k, 0); }
double spxClose(int k) { return 3300 + 10.0 * tri(k, 6); }

std::string fixture(double (*close)(int), double tick) {
  std::string text = "# time high low open close\n";
  char line[160];
  for (int k = 0; k < kRecords; ++k) {
    const double c = close(k);
    std::snprintf(line, sizeof line, "%.12f %.6f %.6f %.6f %.6f\n", kMonday + k / 24.0,
                  c + 3 * tick, c - 4 * tick, c - tick, c);
    text += line;
  }
  return text;
}

const char* const kAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,"
    "Symbol\n"
    "EUR/USD,1.1,0.0002,-0.4,0.1,0.0001,0.1,11,0,1000,0.6,EURUSD\n"
    "SPX500,3300,0.5,-3,-2,0.1,0.01,33,0,0.1,2,SPX500\n";

// The selection of an asset by the script: prepared for the run and bound to
// its component status.
int selectAsset(const char* name) {
  g->RunState |= kRunScriptAssets;
  const int ready = prepareAssets(name);
  if (ready) bindComponentStatus(name);
  return ready;
}

class MultiAssetRunTest : public assets_test::AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    std::filesystem::create_directories("Strategy");
    writeText("History/AssetsFix.csv", kAssetList);
    writeHistory("History/EURUSD_2020.t6", fixture(eurClose, 0.0001));
    writeHistory("History/SPX500_2020.t6", fixture(spxClose, 0.1));
    attachScriptFunctions();
    window.install();
    window.answers.title = "Tavro";
    window.answers.runMode = engine::kRunModeTest;
    window.answers.assetName = "EUR/USD";
    window.answers.scriptName = "Multi";
    window.answers.scriptPath = "Strategy/Multi.c";
    std::filesystem::copy_file(std::string(STRATEGY_DIR) + "/Multi.so", "Strategy/Multi.so");
    // The run loop opens the same library; the test's handle keeps it loaded
    // so that the selector given here is the one the run sees.
    library = dlopen(std::filesystem::absolute("Strategy/Multi.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto use = reinterpret_cast<void (*)(int (*)(const char*))>(dlsym(library, "useAssetSelector"));
    ASSERT_NE(use, nullptr);
    use(selectAsset);
  }
  void TearDown() override {
    clearTradeLists(3);
    unloadPrices();
    closeSessionLog();
    if (library) dlclose(library);
    initGlobalState(0);
    AssetsTest::TearDown();
  }

  // The calls noted by the library, runs of bars folded into
  // "bars <first>..<last> w<cycle> s<sample>".
  std::vector<std::string> foldedCalls() const {
    std::istringstream in(readText("Data/Multi_calls.txt"));
    std::vector<std::string> out;
    std::string line, key;
    int first = -1, last = -1;
    auto flush = [&] {
      if (first >= 0) out.push_back("bars " + std::to_string(first) + ".." + std::to_string(last) + key);
      first = -1;
    };
    while (std::getline(in, line)) {
      int bar = 0, wfo = 0, sample = 0;
      if (std::sscanf(line.c_str(), "bar %d w%d s%d", &bar, &wfo, &sample) == 3) {
        const std::string k = " w" + std::to_string(wfo) + " s" + std::to_string(sample);
        if (first >= 0 && bar == last + 1 && k == key) {
          last = bar;
          continue;
        }
        flush();
        first = last = bar;
        key = k;
        continue;
      }
      flush();
      out.push_back(line);
    }
    flush();
    return out;
  }

  engine_test::RecordingWindow window;
  void* library = nullptr;
};

// The bars of the run: 115 bars, bar n holding record n (hour n after Monday
// 00:00). StartBar = max(FirstBar, LookBack) = 6, RunBars = 115 - 6 = 109.
// Walk-forward, 3 cycles, DataSplit 50: f = (3 - 1) - (3 - 2) x 0.5 = 1.5;
// TrainWindow = (int)((int)(109 x 0.5) / 1.5) = (int)(54 / 1.5) = 36,
// TestWindow = (int)((109 - 54) / 1.5) = 36. The test skips the first training
// window: StartBar = 6 + 36 = 42, RunBars = 109 - 36 = 73, lookback from
// bar 36. Cycle 1 runs to bar 42 + 36 - 1 = 77, cycle 2 from 78 to
// 42 + 2 x 36 - 1 = 113; bar 114 ends the last test window (its `run` call
// sees the end of the bars).
// Each of the 2 sample cycles starts again with its own set-up call.
TEST_F(MultiAssetRunTest, SampleAndWalkForwardCyclesRunTheirBars) {
  ASSERT_EQ(runSession(), 0) << messages();
  ASSERT_EQ(g->NumBars, 115);
  for (int bar : {0, 36, 42, 78, 114})
    EXPECT_NEAR((barTickTime(bar) - kMonday) * 24, bar, 1e-6) << bar;
  EXPECT_EQ(g->TrainWindow, 36);
  EXPECT_EQ(g->TestWindow, 36);
  EXPECT_EQ(foldedCalls(),
            (std::vector<std::string>{"run setup s0", "bars 36..77 w1 s1", "bars 78..114 w2 s1",
                                      "run setup s2", "bars 36..77 w1 s2", "bars 78..114 w2 s2"}));
  // The lookback bars of both sample cycles are lookback bars: the library
  // trades only from bar 42 on, the engine refuses no entry, and the last
  // cycle says where its lookback ended.
  EXPECT_EQ(messages().find("Skipped"), std::string::npos) << messages();
  EXPECT_NE(messages().find("\nEnd of lookback period"), std::string::npos);
}

struct ExpectedTrade {
  std::string asset;
  bool isShort;
  int entryBar;
  double entryPrice;
  int exitBar;
  double exitPrice;
};

// The trades the rule makes over the fixture: at bar k (42..113) an asset
// whose close k - 1 was a low, m(k) = 13, buys and closes its short; at m(k) =
// 1 it sells and closes its long. Entries and exits fill at the bar's close
// (no slippage); what is still open at bar 114 closes at its close.
std::vector<ExpectedTrade> expectedTrades() {
  struct Asset {
    const char* name;
    int phase;
    double (*close)(int);
  };
  const Asset assets[] = {{"EUR/USD", 0, eurClose}, {"SPX500", 6, spxClose}};
  std::vector<ExpectedTrade> trades;
  std::map<std::string, size_t> open;
  for (int k = 42; k <= 113; ++k) {
    for (const Asset& a : assets) {
      const int m = (k + a.phase) % 24;
      if (m != 13 && m != 1) continue;
      auto it = open.find(a.name);
      if (it != open.end()) {
        trades[it->second].exitBar = k;
        trades[it->second].exitPrice = a.close(k);
      }
      open[a.name] = trades.size();
      trades.push_back({a.name, m == 1, k, a.close(k), 0, 0});
    }
  }
  for (auto& [name, index] : open) {
    trades[index].exitBar = 114;
    trades[index].exitPrice = name == "EUR/USD" ? eurClose(114) : spxClose(114);
  }
  return trades;
}

TEST_F(MultiAssetRunTest, TradeListFollowsTheFixture) {
  ASSERT_EQ(runSession(), 0) << messages();
  const std::vector<ExpectedTrade> expected = expectedTrades();
  // SPX500 sells at 43, 67, 91 and buys at 55, 79, 103; EUR/USD sells at 49,
  // 73, 97 and buys at 61, 85, 109.
  ASSERT_EQ(expected.size(), 12u);
  ASSERT_EQ(allTrades().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const TradeRecord* t = allTrades()[i];
    const ExpectedTrade& e = expected[i];
    SCOPED_TRACE(e.asset + " entry " + std::to_string(e.entryBar));
    EXPECT_STREQ(t->Component->Asset->Name, e.asset.c_str());
    EXPECT_EQ((t->Flags & kTradeShort) != 0, e.isShort);
    EXPECT_EQ(t->Flags & kTradeOpen, 0u);
    EXPECT_EQ(t->EntryBar, e.entryBar);
    EXPECT_NEAR(t->EntryPrice, e.entryPrice, 1e-6 * e.entryPrice);
    EXPECT_EQ(t->ExitBar, e.exitBar);
    EXPECT_NEAR(t->Price, e.exitPrice, 1e-6 * e.exitPrice);
  }
  // Both sample cycles made the same entries.
  std::istringstream in(readText("Data/Multi_trades.txt"));
  std::vector<std::string> first, second;
  std::string line;
  while (std::getline(in, line)) (line.rfind("s1 ", 0) == 0 ? first : second).push_back(line.substr(3));
  std::vector<std::string> entries;
  for (const ExpectedTrade& e : expected)
    entries.push_back(e.asset + (e.isShort ? " S " : " L ") + std::to_string(e.entryBar));
  EXPECT_EQ(first, entries);
  EXPECT_EQ(second, entries);
}

// The daily arrays of the last sample cycle, exported at the end of the test
// (the library sets the log flag and enters trades). Days: Tuesday (the
// lookback from bar 36, 12:00), Wednesday, Thursday, Friday up to bar 114.
// The last day's equity is the sum of the results, all trades closed, no
// rollover (no trade is held over half a day), (entry - exit or exit - entry
// - spread) x units x lots - commission:
//   SPX500 (units 0.1, spread 0.5, commission 0.2): 5 trades over 100 points
//     (100 - 0.5) x 0.1 - 0.2 = 9.75 each, the last long 3310 -> 3420 10.75;
//   EUR/USD (units 1000, spread 0.0002, commission 0.06): 5 trades over 0.0100
//     (0.0098 x 1000 - 0.06 = 9.74), the last long 1.1010 -> 1.1060 4.74.
// 48.75 + 10.75 + 48.70 + 4.74 = 112.94.
TEST_F(MultiAssetRunTest, DailyProfitCurveIsExportedAfterTheTest) {
  ASSERT_EQ(runSession(), 0) << messages();
  const std::string dbl = readText("Data/Multi_pnl.dbl");
  ASSERT_EQ(dbl.size(), 4 * sizeof(double));
  double days[4];
  std::memcpy(days, dbl.data(), sizeof days);
  EXPECT_NEAR(days[3], 112.94, 0.005);
  for (int i = 1; i < 4; ++i) EXPECT_LT(days[i - 1], days[i]) << "every day adds winning trades";
  const std::string csv = readText("Log/Multi_pnl.csv");
  EXPECT_EQ(csv.rfind("Date,PnL\n", 0), 0u) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
  EXPECT_NE(csv.find("\n2020-01-10,112.94\n"), std::string::npos) << csv;
  EXPECT_EQ(g->DailyEquity, nullptr) << "the daily arrays end with the session";
}

}  // namespace
}  // namespace engine
