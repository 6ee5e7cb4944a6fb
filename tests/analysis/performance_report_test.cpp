// The text performance report of fixture runs against golden files that
// golden/make_report_goldens.py computes from the report's line layout and
// the statistics formulas, with the same fixture inputs as below; and the
// file handling around the report.
#include "analysis/performance_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class PerformanceReportTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    // Bars of six hours from 2021-01-04 on; bar 1560 ends the test part.
    g->BarPeriod = 360;
    g->NumBars = 1560;
    g->LookBack = 100;
    g->StartBar = 100;
    g->RunBars = 1460;
    g->CurrentBar = 1559;
    g->BarTimes = reinterpret_cast<engine::BarTimeRecord*>(barTimeRecords);
    for (int i = 0; i <= 1560; i++) links.barTimes.push_back(44200.0 + i * 0.25);
    g->LongestDrawdownStart = 400;
    g->MaxOpenTrades = 3;
    g->ScriptName = "Trend";
    links.account = "Demo";
    links.assetName = "EUR/USD";
    g->AssetCount = 1;
    g->DrawdownQuantiles = quantiles;
    setBaseStats();
  }

  void setBaseStats() {
    engine::PerformanceStats& s = g->Stats;
    s.GrossWin = 5000;
    s.GrossLoss = 3000;
    s.NetPips = 4000;
    s.LargestWin = 400;
    s.LargestLoss = 250;
    s.MaxDrawdown = 800;
    s.MaxAdverseDrawdown = 1000;
    s.CommissionSum = -50;
    s.MaxOpenMargin = 500;
    s.MaxOpenRisk = 300;
    s.TradeVolume = 1000000;
    s.R2 = 0.9;
    s.MeanReturn = 0.002;
    s.ReturnDeviation = 0.02;
    s.UlcerIndex = 3.5;
    s.SpreadCost = -120;
    s.SlippageWin = 30;
    s.SlippageLoss = 50;
    s.RolloverSum = -15;
    s.WinCount = 60;
    s.LossCount = 40;
    s.LossStreakMax = 5;
    s.ReturnCount = 1000;
    s.DownBars = 500;
    s.BarsBelowPeak = 600;
    s.MaxDownBars = 200;
    s.WinBars = 600;
    s.LossBars = 300;
    s.TradeBars = 900;
    s.MaxTradeBars = 40;
  }

  void setAsset(double spread, double rollLong, double rollShort, double commission, double lotAmount) {
    links.hasFigures = true;
    links.figures.spread = spread;
    links.figures.pip = 0.0001;
    links.figures.rollLong = rollLong;
    links.figures.rollShort = rollShort;
    links.figures.commission = commission;
    links.figures.lotAmount = lotAmount;
  }

  // Writes the report file of the run and compares it with the golden file
  // line by line.
  void expectGolden(const char* golden) {
    TempProgramFolder folder;
    links.logName = "Log/Trend";
    writePerformanceReport(nullptr);
    const std::vector<std::string> got = splitLines(readFile("Log/Trend.txt"));
    const std::vector<std::string> want =
        splitLines(readFile(std::string(TAVRO_TEST_SRC_DIR) + "/golden/" + golden));
    ASSERT_GT(want.size(), 1u) << golden;
    for (size_t i = 0; i < std::max(got.size(), want.size()); i++) {
      EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<missing>")
          << golden << " line " << i + 1;
    }
  }

  char barTimeRecords[16] = {};
  double quantiles[20] = {};
};

TEST_F(PerformanceReportTest, ProfitableTestOnCapital) {
  g->RunState = engine::kRunTest;
  g->RunMinutes = 525960;
  g->Capital = 10000;
  g->FillMode = 1;
  g->Slippage = 5;
  g->MonteCarloRuns = 200;
  g->Confidence = 95;
  g->ConfidenceDrawdown = 1900;
  for (int i = 0; i < 20; i++) quantiles[i] = 100.0 * (i + 1);
  g->BarRangeSum = 15.59;
  g->BarRangeBars = 1559;
  setAsset(0.0002, -0.5, 0.25, 3.5, 1000);
  links.reportText = "\nScript note: 42";
  links.portfolio = "\nPortfolio analysis  OptF  ProF  Win/Loss\nEUR/USD avg        .250  1.67  60/40";
  expectGolden("report_test_run.txt");
}

TEST_F(PerformanceReportTest, LiveMonthWithoutLosses) {
  g->RunState = engine::kRunTrade;
  g->RunMinutes = 43830;
  g->Capital = 2000;
  links.flags.virtualHedging = true;
  setAsset(0.00015, -0.4, 0.1, 0, 1000);
  engine::PerformanceStats& s = g->Stats;
  s.GrossWin = 300;
  s.GrossLoss = 0;
  s.NetPips = 150;
  s.LargestWin = 150;
  s.LargestLoss = 0;
  s.MaxDrawdown = 40;
  s.MaxAdverseDrawdown = 60;
  s.CommissionSum = 0;
  s.VirtualWin = 50;
  s.VirtualLoss = 20;
  s.MaxOpenMargin = 100;
  s.MaxOpenRisk = 50;
  s.TradeVolume = 30000;
  s.SpreadCost = -4.5;
  s.SlippageWin = s.SlippageLoss = s.RolloverSum = 0;
  s.WinCount = 3;
  s.LossCount = 0;
  s.LossStreakMax = 0;
  s.ReturnDeviation = 0;
  s.WinBars = 30;
  s.LossBars = 0;
  s.TradeBars = 30;
  s.MaxTradeBars = 12;
  s.DownBars = 40;
  s.MaxDownBars = 8;
  links.portfolio = "\nPortfolio analysis  none";
  expectGolden("report_live_run.txt");
}

TEST_F(PerformanceReportTest, AnchoredWalkForwardWithoutTrades) {
  g->RunState = engine::kRunTest;
  g->RunMinutes = 525960;
  links.flags.walkForwardTest = true;
  links.flags.tickMode = true;
  links.flags.fastMode = true;
  g->ModeFlags = engine::kModeNfa;
  g->AssetCount = 2;
  g->NumWFOCycles = -5;
  g->TestWindow = 200;
  g->TrainWindow = 400;
  g->DetrendMode = 0x29;
  g->FillMode = 0;
  g->Slippage = 0;
  g->Stats = engine::PerformanceStats{};
  g->MonteCarloRuns = 200;
  links.portfolio = "\nnever shown without trades";
  expectGolden("report_wfo_no_trades.txt");
}

TEST_F(PerformanceReportTest, OutOfSampleCyclesInHighFrequencyMode) {
  g->RunState = engine::kRunTest;
  g->RunMinutes = 262980;
  g->DataSplit = 50;
  g->TestWindow = g->TrainWindow = 730;
  g->FillMode = 8;
  g->Slippage = 0.5;
  g->ReportScale = 10;
  g->MonteCarloRuns = 200;
  g->Confidence = 90;
  g->ConfidenceDrawdown = 1500;
  for (int i = 0; i < 20; i++) quantiles[i] = 50.0 * (i + 1);
  g->SampleCycles = 3;
  const double factors[] = {1.5, 0.8, 2.25, 9, 9, 9, 9, 9};
  std::copy(std::begin(factors), std::end(factors), g->CycleProfitFactors);
  setAsset(0.0001, 0, 0, 0, 100);
  links.figures.hasTicks = true;
  links.figures.ticksPerBar = 12.34;
  g->Stats.GrossWin = 1200;
  g->Stats.GrossLoss = 1500;
  g->Stats.NetPips = -300;
  g->Stats.CommissionSum = 0;
  expectGolden("report_oos_cycles.txt");
}

// Before the figures are read the plots are finished and the script's
// `evaluate` runs with the evaluate bit set; the bit is cleared afterwards.
TEST_F(PerformanceReportTest, EvaluateRunsInsideTheEvaluateBit) {
  g->RunState = engine::kRunTest;
  g->RunMinutes = 525960;
  g->MaxBars = 2000;
  TempProgramFolder folder;
  writePerformanceReport(nullptr);
  EXPECT_EQ(links.calls, std::vector<std::string>{"evaluate Stats inEvaluate"});
  EXPECT_FALSE(g->DataFlags & engine::kDataInEvaluate);
  EXPECT_TRUE(g->DataFlags & engine::kDataPlotsFinished);
}

// A run that stopped before its end: the stop line follows the whole test
// period line (its ", detrended" stays on it), and the confidence table
// needs the Monte Carlo drawdowns of the bars that ran; without them
// (cleared at the run's start, none computed) a line says it is left out
// instead of a table of zeros.
TEST_F(PerformanceReportTest, AStoppedRunNamesItsStopBarAndNeedsItsOwnDrawdowns) {
  g->RunState = engine::kRunTest;
  g->RunMinutes = 525960;
  g->MonteCarloRuns = 200;
  g->DetrendMode = 1;
  links.stoppedBar = 1559;
  std::string text = performanceReportText();
  EXPECT_NE(text.find("\nTest period         2021-01-29..2022-01-29 (1460 bars), detrended"
                      "\nStopped at bar      1559 (2022-01-28): the results are those of the bars before"
                      "\nLookback period"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n\nConfidence level     left out: no Monte Carlo drawdowns of the bars before the stop\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("DDMax"), std::string::npos) << text;

  for (int i = 0; i < 20; i++) quantiles[i] = 100.0 * (i + 1);
  text = performanceReportText();
  EXPECT_NE(text.find("\nConfidence level     AR   DDMax  Capital\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("left out"), std::string::npos) << text;
}

// A run of total cycles gets no Monte Carlo analysis, so its report has no
// drawdowns for the confidence table: a line says it is left out (it was a
// table of zero drawdowns and the annual return on no drawdown), also when
// the run stopped before its end (no analysis was left out by the stop).
TEST_F(PerformanceReportTest, ARunOfTotalCyclesLeavesTheConfidenceTableOut) {
  g->RunState = engine::kRunTest;
  g->RunMinutes = 525960;
  g->MonteCarloRuns = 200;
  g->NumTotalCycles = 1;
  g->Stats.GrossWin = 1500;
  g->Stats.GrossLoss = 1200;
  for (int stoppedBar : {-1, 1559}) {
    links.stoppedBar = stoppedBar;
    const std::string text = performanceReportText();
    EXPECT_NE(text.find("\n\nConfidence level     left out: no Monte Carlo analysis in a run of total cycles\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("DDMax"), std::string::npos) << text;
  }
}

// No test bars and no high-frequency fill: no report, no evaluate. Several
// total cycles: evaluate runs, but nothing is written, unless the run
// stopped in the cycle (its last).
TEST_F(PerformanceReportTest, NothingWithoutTestBarsOrInTotalCycles) {
  TempProgramFolder folder;
  g->RunState = engine::kRunTest;
  g->RunBars = 0;
  writePerformanceReport(nullptr);
  EXPECT_TRUE(links.calls.empty());
  EXPECT_FALSE(std::filesystem::exists("Log/TestScript.txt"));

  g->RunBars = 1460;
  g->NumTotalCycles = 3;
  writePerformanceReport(nullptr);
  EXPECT_EQ(links.calls.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists("Log/TestScript.txt"));

  links.stoppedBar = 1559;
  writePerformanceReport(nullptr);
  EXPECT_TRUE(std::filesystem::exists("Log/TestScript.txt"));
  std::filesystem::remove("Log/TestScript.txt");
  links.stoppedBar = -1;
  g->StatusFlags |= engine::kStatusStop;
  writePerformanceReport(nullptr);
  EXPECT_TRUE(std::filesystem::exists("Log/TestScript.txt")) << "a crash after the cycle's bars";
  g->StatusFlags &= ~engine::kStatusStop;
}

// An open file receives the report and stays open; a report file that cannot
// be opened is skipped without a message.
TEST_F(PerformanceReportTest, OpenFileAndUnwritableFile) {
  TempProgramFolder folder;
  g->RunState = engine::kRunTest;
  g->RunMinutes = 525960;
  FILE* f = std::fopen("page.txt", "wb");
  writePerformanceReport(f);
  EXPECT_EQ(std::fputs("END", f), 1);
  std::fclose(f);
  const std::string page = readFile("page.txt");
  EXPECT_EQ(page.rfind("Test Trend EUR/USD\n", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 3), "END");

  links.logName = "NoSuchFolder/Trend";
  writePerformanceReport(nullptr);
  EXPECT_EQ(printed(), "\nError 062: Can't write NoSuchFolder/Trend.txt (No such file or directory)");
}

}  // namespace
}  // namespace analysis
