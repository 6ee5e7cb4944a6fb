// The progress bar and text of a run, quit, asset switch and bar dates.
#include "analysis/run_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

using Calls = std::vector<std::string>;

// Runs the progress functions on a fixed run position and compares the text of the calls they
// make. SetUp places the run at bar 500 of 1000, from a LookBack of 100 plus 900 RunBars, and the
// tests change single fields from there. The step counters are zeroed before and after each test
// so that values set by one cannot reach the next.
class RunProgressTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    setStepCounters(0, 0);
    g->RunState = engine::kRunTest;
    g->LookBack = 100;
    g->StartBar = 100;
    g->RunBars = 900;
    g->CurrentBar = 500;
  }
  void TearDown() override {
    setStepCounters(0, 0);
    AnalysisFixture::TearDown();
  }
};

// Without trades the bar is light blue up to the position.
TEST_F(RunProgressTest, BarWithoutTradesIsBlue) {
  updateProgressBar(0);
  // Colours are printed in hex with blue in the highest byte and without leading zeros: ffb4b4 is
  // light blue, f000 green and 1414ff red.
  EXPECT_EQ(links.progressCalls, (Calls{"range 0 1000", "draw 500 ffb4b4"}));
}

// A test bar is split by the share of won money, open trades included.
TEST_F(RunProgressTest, TestBarShowsTheWinShare) {
  // The win share is 300 / (300 + 100) = 0.75. The larger share's colour is drawn first over the
  // full length, then the smaller one over its start: red to 500 * 0.25 = 125.
  g->Stats.WinCount = 3;
  g->Stats.GrossWin = 300;
  g->Stats.GrossLoss = 100;
  g->WinValue = 0;
  g->LossValue = 0;
  updateProgressBar(0);  // 75 % won: green to 500, red to 125
  EXPECT_EQ(links.progressCalls, (Calls{"range 0 1000", "draw 500 f000", "draw 125 1414ff"}));

  links.progressCalls.clear();
  // The open loss joins the total: 300 / (300 + 100 + 500) is a third. Losses now dominate, so red
  // is the base and green ends at 333, the fraction cut off.
  g->LossValue = 500;  // full bar, 300 / 900 won: red to 1000, green to 333
  updateProgressBar(1);
  EXPECT_EQ(links.progressCalls, (Calls{"range 0 1000", "draw 1000 1414ff", "draw 333 f000"}));
}

// Live: the open result colours the whole bar, the closed result its share.
TEST_F(RunProgressTest, LiveBarShowsOpenAndClosedResults) {
  g->RunState = engine::kRunTrade;
  g->ActiveTradeCount = 1;
  g->WinValue = 30;
  g->LossValue = 10;
  // Closed trades give 100 - 160 = -60 and open ones 30 - 10 = +20. The closed share is 60 / (60 +
  // 20) = 0.75, drawn in red over the green of the open gain.
  g->Stats.GrossWin = 100;
  g->Stats.GrossLoss = 160;
  updateProgressBar(0);  // open +20, closed -60: share 0.75 of 1000
  EXPECT_EQ(links.progressCalls, (Calls{"range 0 1000", "draw 1000 f000", "draw 750 1414ff"}));
}

TEST_F(RunProgressTest, BarShowsStepCountersAndStaysOffInTraining) {
  // Nonzero counters replace the bar position: the range is 3 + 1 = 4, red fills it and green
  // covers the first 3. They stay set below, so the training run and the run with total cycles
  // must stay silent in spite of them.
  setStepCounters(3, 1);
  updateProgressBar(0);
  EXPECT_EQ(links.progressCalls, (Calls{"range 0 4", "draw 4 1414ff", "draw 3 f000"}));
  links.progressCalls.clear();
  g->RunState = engine::kRunTrain;
  updateProgressBar(0);
  g->RunState = engine::kRunTest;
  g->NumTotalCycles = 2;
  updateProgressBar(0);
  EXPECT_TRUE(links.progressCalls.empty());
}

TEST_F(RunProgressTest, WinLossBar) {
  // 0.8f leaves slightly less than 0.2 for the losses, so 200 times that is just under 40 and is
  // cut to 39. A share of 0.25 is exact and gives 50.
  showWinLossBar(200, 0.8f);
  showWinLossBar(200, 0.25f);
  EXPECT_EQ(links.progressCalls,
            (Calls{"draw 200 f000", "draw 39 1414ff", "draw 200 1414ff", "draw 50 f000"}));
}

// The result text of a finished cycle by the return figure.
TEST_F(RunProgressTest, ResultTexts) {
  struct Case {
    double grossWin, grossLoss, netPips, capital;
    bool marginOnly;
    double maxMargin;
    const char* text;
  } cases[] = {
      {100, 300, -50, 0, false, 0, "Annual loss -50p"},
      {1040, 1000, 30, 1000, false, 0, "CAGR 4.00% +30p"},
      {1200, 1000, 30, 1000, false, 0, "CAGR 20.0% +30p"},
      {1800, 1000, 250, 1000, false, 0, "CAGR 80% +250p"},
      {150, 100, 20, 0, true, 100, "ROI 50.0% +20p"},
      {200, 100, 150, 0, false, 100, "Annual 100% 150p"},
      {110, 100, 15, 0, false, 1000, "Annual +1.0% +15.0p"},
      {100, 100, 0, 0, false, 0, ""},
  };
  // 365.25 days of 1440 minutes, so the yearly figure equals the run's own: 1040 - 1000 = 40 on a
  // capital of 1000 reads 4.00%. Without capital the margin is the base, as in 50 on 100 for
  // 50.0%.
  g->RunMinutes = 525960;  // one year
  for (const Case& c : cases) {
    g->Stats.GrossWin = c.grossWin;
    g->Stats.GrossLoss = c.grossLoss;
    g->Stats.NetPips = c.netPips;
    g->Stats.MaxOpenMargin = c.maxMargin;
    g->Stats.MaxDrawdown = 0;
    g->Capital = c.capital;
    g->DataFlags = c.marginOnly ? engine::kDataMarginCapital : 0;
    showRunProgress();
    // The result is not reset between cases, so the last one also proves that an empty text
    // replaces the previous one.
    EXPECT_EQ(links.result, c.text);
  }
}

TEST_F(RunProgressTest, ProgressTextsOfCyclesTrainingAndPhases) {
  g->NumTotalCycles = 4;
  g->TotalCycle = 2;
  showRunProgress();
  EXPECT_EQ(links.result, "Cycle 2");
  EXPECT_EQ(links.progressCalls, (Calls{"range 0 4", "draw 2 ffb4b4"}));

  // The cycle count goes back to 0 because its text would otherwise take precedence over the
  // training text.
  g->NumTotalCycles = 0;
  g->RunState = engine::kRunTrain;
  g->WFOCycle = 3;
  g->NumWFOCycles = 5;
  g->NumTrainCycles = 2;
  g->TrainCycle = 1;
  g->TrainPhase = engine::kPhaseParameters;
  g->StepCycle = 7;
  g->AlgoName = "Trend";
  links.assetName = "EUR/USD";
  showRunProgress();
  EXPECT_EQ(links.result, "Walk[3] Train[1]  Parameter[7] EUR/USD Trend");

  // Outside training the phase name stands alone, although the walk, train and step numbers are
  // still set.
  g->RunState = engine::kRunTest;
  g->TrainPhase = engine::kPhaseFactors;
  showRunProgress();
  EXPECT_EQ(links.result, "Factors");
  // The script's text wins over the phase, which is still set.
  g->InfoText = "my own text";
  showRunProgress();
  EXPECT_EQ(links.result, "my own text");
}

TEST_F(RunProgressTest, QuitWithAndWithoutText) {
  quit(nullptr);
  EXPECT_TRUE(g->RunState & engine::kRunEndOfBars);
  EXPECT_TRUE(g->StatusFlags & engine::kStatusStop);
  EXPECT_FALSE(g->DataFlags & engine::kDataStopBars);
  EXPECT_EQ(links.calls, (Calls{"setQuitText Quit"}));

  // Sets the state up afresh, because the second part expects the stop flag that the first quit
  // raised to be clear.
  SetUp();
  links.calls.clear();
  g->OptionFlags = engine::kOptDiagnostics;
  quit("Target reached");
  EXPECT_TRUE(g->RunState & engine::kRunEndOfBars);
  EXPECT_FALSE(g->StatusFlags & engine::kStatusStop);
  EXPECT_TRUE(g->DataFlags & engine::kDataStopBars);
  EXPECT_EQ(links.calls, (Calls{"setQuitText Target reached"}));
  EXPECT_EQ(printed(), "\nquit(Target reached)");
}

TEST_F(RunProgressTest, AssetSwitchAndSelectorSync) {
  // The null switch, and the sync while no asset is current, must leave no entry in the call list
  // checked at the end.
  assetSwitch("GBP/USD");
  assetSwitch(nullptr);
  EXPECT_EQ(syncAssetSelector(), nullptr);
  // The buffer gives CurrentAsset an address to compare; the name selected comes from
  // links.assetName.
  char asset[64] = {};
  g->CurrentAsset = reinterpret_cast<engine::AssetRecord*>(asset);
  links.assetName = "EUR/USD";
  EXPECT_EQ(syncAssetSelector(), g->CurrentAsset);
  EXPECT_EQ(links.calls, (Calls{"selectAsset GBP/USD", "selectAsset EUR/USD"}));
}

TEST_F(RunProgressTest, BarDates) {
  EXPECT_STREQ(barDateText(3), "no bars");
  char records[16] = {};
  g->BarTimes = reinterpret_cast<engine::BarTimeRecord*>(records);
  g->NumBars = 5;
  // Day numbers with the time as fraction: 44200 is 2021-01-04, so index 2 gives 2021-01-06 and
  // its .75, 18:00, is dropped from the text.
  links.barTimes = {44200, 44201, 44202.75};
  EXPECT_STREQ(barDateText(2), "2021-01-06");
  EXPECT_STREQ(reportDateText(1), "2021-01-05");
}

}  // namespace
}  // namespace analysis
