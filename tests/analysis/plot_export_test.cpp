// The plot export "_plot.csv": written, read back and compared with what was
// plotted; bar-plot histograms; the sets that are exported.
#include "analysis/plot_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/plot_functions.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class PlotExportTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    resetPlots();
    g->RunState = engine::kRunTest;
    g->MaxBars = 100;
    g->StartBar = 20;
    links.logName = "Log/Plots";
    // Daily bars from 2021-01-04; the last price of each bar at noon.
    for (int i = 0; i < 100; i++) links.barTimes.push_back(44200.0 + i);
    links.tickOffset = 0.5;
  }
  void TearDown() override {
    resetPlots();
    AnalysisFixture::TearDown();
  }

  // Rows of the file, each split at ",".
  std::vector<std::vector<std::string>> readCsv(const char* name) {
    std::vector<std::vector<std::string>> rows;
    const std::string text = readFile(name);
    EXPECT_EQ(text.back(), '\n');
    for (const std::string& line : splitLines(text)) {
      if (line.empty()) continue;
      rows.emplace_back(1);
      for (char c : line) {
        if (c == ',')
          rows.back().emplace_back();
        else
          rows.back().back() += c;
      }
    }
    return rows;
  }

  TempProgramFolder folder;
};

// Two curves over bars 10..30, one of them on even bars only, and a graph:
// the file holds the curves, one row per bar up to but without the last plot
// bar, and the values read back as plotted.
TEST_F(PlotExportTest, CurvesRoundTrip) {
  for (int bar = 10; bar <= 30; bar++) {
    g->CurrentBar = bar;
    plot("A", bar * 1.5 + 0.123456, 0, 0);
    if (bar % 2 == 0) plot("B", -bar / 3.0, 0, 0);
    plotGraph("G", 0, 1, 2, 0);
  }
  exportPlotCsv();
  const auto rows = readCsv("Log/Plots_plot.csv");
  ASSERT_EQ(rows.size(), 21u);  // header, bars 10..29
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Time", "A", "B"}));
  EXPECT_EQ(rows[1][0], "2021-01-14 12:00:00");
  EXPECT_EQ(rows[20][0], "2021-02-02 12:00:00");
  for (int bar = 10; bar < 30; bar++) {
    const std::vector<std::string>& row = rows[bar - 9];
    ASSERT_EQ(row.size(), 3u);
    EXPECT_NEAR(std::strtod(row[1].c_str(), nullptr), bar * 1.5 + 0.123456, 5e-6) << bar;
    if (bar % 2 == 0)
      EXPECT_NEAR(std::strtod(row[2].c_str(), nullptr), -bar / 3.0, 5e-6) << bar;
    else
      EXPECT_EQ(std::strtod(row[2].c_str(), nullptr), kNoValue) << bar;
  }
  // The gap is the number 1.7e308 in "%.5f" form.
  EXPECT_EQ(rows[2][2].substr(0, 3), "169");
  EXPECT_EQ(rows[2][2].substr(rows[2][2].size() - 6), ".00000");
}

// A histogram: the header begins with "Label", the rows with the slot labels;
// a slot without a label repeats the last label written.
TEST_F(PlotExportTest, BarPlotHistogram) {
  g->CurrentBar = 50;
  plot("Curve", 1, 0, 0);
  plotBar("Count", -1, -1, 4, int(kPlotSum), 0);
  plotBar("Count", 0, 0, 5, int(kPlotSum), 0);
  plotBar("Count", 1, 0, 6, int(kPlotSum), 0);
  plotBar("Count", 2, 2, 7, int(kPlotSum), 0);
  plotBar("Count", 2, 2, 1, int(kPlotSum), 0);
  exportPlotCsv();
  const auto rows = readCsv("Log/Plots_plot.csv");
  ASSERT_EQ(rows.size(), 4u);  // header, slots 4095..4097 (the last slot is left out)
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Label", "Count"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{" -1", "4.00000"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{" 0", "5.00000"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{" 0", "6.00000"}));
}

TEST_F(PlotExportTest, EmptySetWritesNoFile) {
  g->CurrentBar = 50;
  exportPlotCsv();
  EXPECT_FALSE(std::filesystem::exists("Log/Plots_plot.csv"));
}

// With per-asset sets and nothing plotted for the current asset, the first
// non-empty set in key order is written.
TEST_F(PlotExportTest, FirstNonEmptySetOfAMultiAssetRun) {
  g->RunState |= engine::kRunAssetList;
  g->DataFlags |= engine::kDataHasRun;
  g->CurrentBar = 30;
  links.assetName = "USD/JPY";
  plot("Yen", 1, 0, 0);
  links.assetName = "GBP/USD";
  plot("Pound", 2, 0, 0);
  links.assetName = "EUR/USD";
  exportPlotCsv();
  const auto rows = readCsv("Log/Plots_plot.csv");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Time", "Pound"}));
}

}  // namespace
}  // namespace analysis
