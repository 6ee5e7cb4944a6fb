// The session's daily arrays: the day entries of the equity, the bar time and
// the components that keep a daily array, the arrays' life over a session
// (enlarged when the run needs more days, allocated afresh after the prices
// and with them the arrays were unloaded), and the daily P&L export.
#include "engine/run/daily_arrays.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/assets/history_files.h"
#include "engine/trades/component_status.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

class DailyArraysTest : public assets_test::AssetsTest {
 protected:
  void TearDown() override {
    freeDailyArrays();
    componentMap().clear();
    AssetsTest::TearDown();
  }
};

TEST_F(DailyArraysTest, DayEntriesOfEquityTimeAndComponents) {
  g->RunDays = 4;
  ASSERT_TRUE(allocDailyArrays());
  ComponentStatus* eur = findComponentStatus("EUR/USD", "", 0);
  ComponentStatus* other = findComponentStatus("EUR/USD", "", 1);
  double* days = keepComponentDailyArray(eur);
  ASSERT_NE(days, nullptr);
  EXPECT_EQ(componentDailyArray(eur), days);
  EXPECT_EQ(componentDailyArray(other), nullptr);
  eur->WinSum = 10, eur->LossSum = 4, eur->WinValue = 3, eur->LossValue = 1;

  g->DayCounter = 1;
  recordDailyValues(7.5, 43837.25);
  EXPECT_EQ(g->DailyEquity[1], 7.5);
  EXPECT_EQ(g->DailyTimes[1], 43837.25);
  EXPECT_EQ(days[1], 10 - 4 + 3 - 1) << "closed result and open value";
  g->ModeFlags |= kModeCurveFromProfit;
  g->DayCounter = 2;
  recordDailyValues(8, 43838.25);
  EXPECT_EQ(days[2], 10 - 4) << "closed result only";
  EXPECT_EQ(recordedDays(), 3);
  g->DayCounter = 4;  // beyond RunDays: nothing is written
  recordDailyValues(9, 43839.25);
  EXPECT_EQ(recordedDays(), 4);
  EXPECT_EQ(days[3], 0);
}

TEST_F(DailyArraysTest, ArraysGrowWithTheRunAndComeBackAfterAnUnload) {
  g->RunDays = 4;
  ASSERT_TRUE(allocDailyArrays());
  g->DailyEquity[3] = 5;
  g->DailyTimes[3] = 43839;
  g->RunDays = 300;
  ASSERT_TRUE(allocDailyArrays());
  EXPECT_EQ(g->DailyEquity[3], 5) << "the days so far stay";
  EXPECT_EQ(g->DailyTimes[3], 43839);
  EXPECT_EQ(g->DailyEquity[299], 0);
  // Unloading the prices frees the arrays with the other per-bar arrays; the
  // next cycle gets new ones instead of writing into the freed memory.
  unloadPrices();
  ASSERT_EQ(g->DailyEquity, nullptr);
  ASSERT_TRUE(allocDailyArrays());
  ASSERT_NE(g->DailyEquity, nullptr);
  EXPECT_EQ(g->DailyEquity[3], 0);
  freeDailyArrays();
  EXPECT_EQ(g->DailyEquity, nullptr);
  EXPECT_EQ(g->DailyTimes, nullptr);
  EXPECT_EQ(recordedDays(), 0);
}

TEST_F(DailyArraysTest, ExportWritesTheRecordedDays) {
  g->RunState = (g->RunState & ~kRunModes) | kRunTest;
  g->ScriptName = "Daily";
  g->RunDays = 8;
  ASSERT_TRUE(allocDailyArrays());
  const double equity[] = {0, 12.5, -3.25};
  for (int day = 0; day < 3; ++day) {
    g->DayCounter = day;
    recordDailyValues(equity[day], 43837 + day + 0.75);
  }
  EXPECT_EQ(exportDailyCurve(), static_cast<long>(sizeof equity));
  const std::string dbl = readText("Data/Daily_pnl.dbl");
  ASSERT_EQ(dbl.size(), sizeof equity);
  EXPECT_EQ(std::memcmp(dbl.data(), equity, sizeof equity), 0);
  EXPECT_EQ(readText("Log/Daily_pnl.csv"),
            "Date,PnL\n2020-01-07,0.00\n2020-01-08,12.50\n2020-01-09,-3.25\n");

  // In training the curve goes to the file named at +1504, as a labelled record.
  g->RunState = (g->RunState & ~kRunModes) | kRunTrain;
  static char file[] = "Data\\curves.dbl";
  g->DailyPnlFile = file;
  EXPECT_GT(exportDailyCurve(), 0);
  const std::string record = readText("Data/curves.dbl");
  ASSERT_GT(record.size(), sizeof equity + 4);
  int32_t bytes = 0;
  std::memcpy(&bytes, record.data() + record.size() - sizeof equity - 4, 4);
  EXPECT_EQ(bytes, static_cast<int32_t>(sizeof equity));
  g->DailyPnlFile = nullptr;
}

}  // namespace
}  // namespace engine
