// Live drawdown analysis: the drawdown text of a new day, its depth record,
// and the CBI comparison against the stored test curve.
#include "analysis/live_drawdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class LiveDrawdownTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    // Daily bars; peak at bar 20, lowest point at bar 25, 10 % below the peak.
    g->RunState = engine::kRunTrade;
    g->BarPeriod = 1440;
    g->StartBar = 10;
    g->CurrentBar = 25;
    g->ProfitPeak = 1000;
    g->DrawdownLow = 900;
    g->ProfitPeakBar = 20;
    g->DrawdownLowBar = 25;
    g->OpenLongCount = 1;
    g->DailyEquity = dailyEquity;
    g->DayCounter = 30;
  }

  void storeCurve(const std::vector<double>& values) {
    writeFile("Data/TestScript_pnl.dbl",
              std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double)));
  }

  TempProgramFolder folder;
  double dailyEquity[32] = {};
};

TEST_F(LiveDrawdownTest, SmallDrawdownGivesNoText) {
  g->DrawdownLow = 999.5;  // 0.05 %
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "");
}

// The first day of a new deepest drawdown says so once; later days tell the
// age of the lowest point.
TEST_F(LiveDrawdownTest, NewDepthOnceThenAge) {
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Current DD: 100$ (10.0%)  in 5 days (new depth)");
  EXPECT_EQ(g->DeepestDrawdown, 100);
  g->CurrentBar = 26;
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Last DD: 100$ (10.0%)  in 5 days");
  g->CurrentBar = 28;
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Last DD: 100$ (10.0%)  in 5 days (3 days ago)");
  // A short drawdown has no length part.
  g->ProfitPeakBar = 25;
  g->CurrentBar = 25;
  g->DrawdownLow = 850;
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Current DD: 150$ (15.0%) (new depth)");
}

// No text without an open trade, while training, in the lookback, during
// several total cycles, or without a peak.
TEST_F(LiveDrawdownTest, NoTextOutsideTrading) {
  struct Case {
    const char* what;
    void (*set)();
  } cases[] = {
      {"no open trade", [] { g->OpenLongCount = 0; }},
      {"training", [] { g->RunState |= engine::kRunTrain; }},
      {"lookback", [] { g->RunState |= engine::kRunLookBack; }},
      {"before the start bar", [] { g->CurrentBar = 5; }},
      {"total cycles", [] { g->NumTotalCycles = 2; }},
      {"no peak", [] { g->ProfitPeak = 0; }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.set();
    analyseDrawdown();
    EXPECT_STREQ(drawdownText(), "") << c.what;
  }
}

// The CBI figure of the stored curve, for drawdowns longer than two days whose
// lowest point is less than six days old; scaled by CurveScale.
TEST_F(LiveDrawdownTest, CbiAgainstTheStoredCurve) {
  storeCurve({10, 20, 15, 30});
  links.cbiResult = 12.34;
  g->CurveScale = 2;
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Current DD: 100$ (10.0%)  in 5 days (new depth), CBI 12.3%");
  EXPECT_EQ(links.calls, std::vector<std::string>{"cbi 10..30 -4 10 200 5"});
  EXPECT_EQ(g->CbiResult, 12.34);

  links.calls.clear();
  g->CurrentBar = 31;  // lowest point six days ago
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Last DD: 100$ (10.0%)  in 5 days (6 days ago)");
  g->CurrentBar = 25;
  g->ProfitPeakBar = 23;  // two days long
  analyseDrawdown();
  EXPECT_TRUE(links.calls.empty());
}

TEST_F(LiveDrawdownTest, NoCbiWithoutCurveFileOrDailyCurve) {
  links.cbiResult = 50;
  analyseDrawdown();
  EXPECT_STREQ(drawdownText(), "Current DD: 100$ (10.0%)  in 5 days (new depth)");
  storeCurve({1, 2});
  g->DayCounter = 1;
  analyseDrawdown();
  EXPECT_TRUE(links.calls.empty());
}

// From verbosity 2 the text is printed with print mode 38; a test run then
// compares with the curve too.
TEST_F(LiveDrawdownTest, PrintedFromVerbosityTwo) {
  analyseDrawdown();
  EXPECT_EQ(printed(), "");
  g->RunState = engine::kRunTest;
  g->OptionFlags = 2;
  g->DeepestDrawdown = 0;
  storeCurve({5, 6, 7});
  analyseDrawdown();
  ASSERT_EQ(engine::recordedMessages().size(), 1u);
  EXPECT_EQ(engine::recordedMessages()[0].printMode, 38);
  EXPECT_EQ(printed(), "\nCurrent DD: 100$ (10.0%)  in 5 days (new depth), CBI 0.0%");
}

}  // namespace
}  // namespace analysis
