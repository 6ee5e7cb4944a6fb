// Summary lines of fixture runs against their golden texts, the pool check,
// the open-trade list and the heading names.
#include "analysis/summary_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

constexpr int kYear = 525960;

class SummaryTest : public AnalysisFixture {
 protected:
  engine::PerformanceStats& s = g->Stats;
  char barTimeRecords[16] = {};
};

// One year without capital: the annual return on margin plus three-year drawdown.
TEST_F(SummaryTest, WinningRunWithoutCapital) {
  g->RunMinutes = kYear;
  s.GrossWin = 1500;
  s.GrossLoss = 500;
  s.WinCount = 30;
  s.LossCount = 20;
  s.NetPips = 2000;
  s.TradeBars = 510;
  s.MaxDrawdown = 250;
  s.MaxAdverseDrawdown = 300;
  s.MaxOpenMargin = 400;
  s.ReturnCount = 100;
  s.MeanReturn = 0.001;
  s.ReturnDeviation = 0.01;
  s.UlcerIndex = 4.4;
  s.R2 = 0.85;
  printSummary(s);
  for (const engine::PrintedMessage& m : engine::recordedMessages()) EXPECT_EQ(m.printMode, 5);
  // Capital 400 + sqrt(3) x 250 = 833; AR 1000 / 833 = 120 %; SR sqrt(100) x 0.1.
  EXPECT_EQ(printed(),
            "\nWin 1000$  MI 83.33$  DD 250$  Capital 833$"
            "\nTrades 50  Win 60.0%  Avg +40.0p  Bars 10"
            "\nAR 120%  PF 3.00  SR 1.00  UI 4%  R2 0.85");
}

// Two years on a capital of 10000 that lost 800: the growth rate form.
TEST_F(SummaryTest, LosingRunWithCapital) {
  g->RunMinutes = 2 * kYear;
  g->Capital = 10000;
  s.GrossLoss = 800;
  s.LossCount = 4;
  s.NetPips = -160;
  s.TradeBars = 7;
  s.MaxDrawdown = 800;
  s.MaxOpenMargin = 100;
  printSummary(s);
  // Capital (100 + sqrt(1.5) x 800) / 0.92 = 1174; CAGR sqrt(0.92) - 1 = -4.08 %.
  EXPECT_EQ(printed(),
            "\nLoss -800$  MI -33.33$  DD 800$  Capital 1174$"
            "\nTrades 4  Win 0.0%  Avg -40.0p  Bars 1"
            "\nCAGR -4.08%  PF 0.00  SR 0.00  UI 0%  R2 0.00");
}

// Margin-only capital, no losing trade, a report scale of 10 and another currency.
TEST_F(SummaryTest, MarginOnlyRunWithoutLosses) {
  g->RunMinutes = kYear / 2;
  g->DataFlags |= engine::kDataMarginCapital;
  g->ReportScale = 10;
  g->AccountSymbol = 'E';
  s.GrossWin = 50;
  s.WinCount = 2;
  s.NetPips = 30;
  s.TradeBars = 5;
  s.MaxOpenMargin = 250;
  printSummary(s);
  EXPECT_EQ(printed(),
            "\nWin 50.00E  MI 8.33E  DD 0E  Capital 250E"
            "\nTrades 2  Win 100.0%  Avg +1.5p  Bars 2"
            "\nROI 40%  PF 10.00  SR 0.00  UI 0%  R2 0.00");
}

TEST_F(SummaryTest, NoTradeLineWithoutTradesAndNoNanAnywhere) {
  g->RunMinutes = kYear;
  s.GrossWin = 20;  // results booked without a counted trade
  s.GrossLoss = 0;
  s.LossCount = 0;
  printSummary(s);
  const std::string text = printed();
  EXPECT_EQ(text.find("Trades"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("inf"), std::string::npos);
  EXPECT_NE(text.find("PF 10.00"), std::string::npos);
}

// A run that stopped before its end: the summary ends with the bar where it
// stopped and that bar's date.
TEST_F(SummaryTest, AStoppedRunEndsWithItsStopBar) {
  g->RunMinutes = kYear;
  s.GrossWin = 30;
  s.WinCount = 1;
  g->NumBars = 10;
  g->BarTimes = reinterpret_cast<engine::BarTimeRecord*>(barTimeRecords);
  for (int i = 0; i < 10; i++) links.barTimes.push_back(45293.5 + i);  // 2024-01-02 12:00 on
  links.stoppedBar = 7;
  printSummary(s);
  const std::string text = printed();
  const std::string stopLine = "\nStopped at bar 7 (2024-01-09)";
  ASSERT_GT(text.size(), stopLine.size());
  EXPECT_EQ(text.substr(text.size() - stopLine.size()), stopLine) << text;
}

TEST_F(SummaryTest, PoolSummaryPrintsOnlyAssetsStillOutOfLine) {
  links.pools = {{"EUR/USD", 2, 2, 2}, {"GER30", 1, 3, 2}};
  printPoolSummary();
  EXPECT_EQ(links.calls, (std::vector<std::string>{"updatePoolTrades EUR/USD", "clearPoolCheck EUR/USD",
                                                   "updatePoolTrades GER30"}));
  ASSERT_EQ(engine::recordedMessages().size(), 1u);
  EXPECT_EQ(engine::recordedMessages()[0].printMode, 4);
  EXPECT_EQ(printed(), "\nGER30 Pool: 2  Virtual: 3");
}

TEST_F(SummaryTest, OpenTradesFromVerbosityThree) {
  links.trades = {{"[EUR/USD:L1234]", 12.5, 1.1, 1.12346, 1.11, 0},
                  {"[GER30:S1235]", -40, 15800, 15760.5, 15720, 1}};
  g->OptionFlags = 2;
  printOpenTrades();
  EXPECT_EQ(printed(), "");
  g->OptionFlags = 3;
  printOpenTrades();
  EXPECT_EQ(printed(),
            "\n[EUR/USD:L1234] +12.50 s1.1000 c1.1235 e1.1100"
            "\n[GER30:S1235] -40.00 s15800.00 c15760.50 e15720.00\n");
  links.trades.clear();
  printOpenTrades();
  EXPECT_EQ(printed(), "");
}

TEST_F(SummaryTest, SessionModeNames) {
  EXPECT_STREQ(sessionModeName(), "Test");
  g->DataSplit = 50;
  EXPECT_STREQ(sessionModeName(), "OOS Test");
  g->DataSplit = 0;
  g->ModeFlags |= engine::kModeSkip2;
  EXPECT_STREQ(sessionModeName(), "OOS Test");
  links.flags.walkForwardTest = true;
  EXPECT_STREQ(sessionModeName(), "WFA Test");
  g->RunState |= engine::kRunTrade;
  EXPECT_STREQ(sessionModeName(), "Trade");
}

TEST_F(SummaryTest, ReportAssetName) {
  links.assetName = "EUR/USD";
  g->AssetCount = 1;
  EXPECT_STREQ(reportAssetName(), "EUR/USD");
  g->AssetCount = 2;
  EXPECT_STREQ(reportAssetName(), "");
  g->AssetCount = 1;
  g->RunState |= engine::kRunAssetList;
  EXPECT_STREQ(reportAssetName(), "");
  g->RunState = engine::kRunTrain;
  EXPECT_STREQ(reportAssetName(), "");
}

}  // namespace
}  // namespace analysis
