// Showing the chart of a run: the image name from the run's log name or the
// name given, the "Chart..." line, the asset selection, and no viewer where
// no chart was made. Under a display (chart_viewer_test) the viewer of the
// settings opens the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/chart_rendering.h"
#include "analysis/run_progress.h"
#include "tests/analysis/chart_fixture.h"
#include "tests/analysis/recording_chart.h"

namespace analysis {
namespace {

class ChartShowingTest : public ChartFixture {
 protected:
  charts::RecordingCharts recorder;
};

TEST_F(ChartShowingTest, ImageNames) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"", "Log/Demo.png"},
               {nullptr, "Log/Demo.png"},
               {"Log/Other", "Log/Other.png"},
               {"Log/Other.png", "Log/Other.png"},
               {"Log\\Other.png", "Log\\Other.png"}};
  for (const Case& c : cases) {
    links.calls.clear();
    showChart(c.name);
    ASSERT_FALSE(recorder.charts().empty());
    EXPECT_EQ(recorder.charts().back()->files, std::vector<std::string>{c.file});
    EXPECT_EQ(printed(), "\nChart...");
    ASSERT_FALSE(links.calls.empty());
    EXPECT_EQ(links.calls.front(), "selectAsset EUR/USD");
  }
  // Bar-plot mode: "_s.png".
  plotBar("Hist", 1, 1, 5, 2, 0x0000FF);
  plotBar("Hist", 2, 2, 7, 2, 0x0000FF);
  showChart("");
  EXPECT_EQ(recorder.charts().back()->files, std::vector<std::string>{"Log/Demo_s.png"});
}

// A chart that cannot be made gives the chart part's message only.
TEST_F(ChartShowingTest, NoBarsNoChart) {
  g->CurrentBar = 0;
  showChart("");
  EXPECT_EQ(printed(), "\nChart...\nError 047: No bars to plot!");
  EXPECT_TRUE(recorder.charts().empty());
  EXPECT_FALSE(lastChartWasImage());
}

}  // namespace
}  // namespace analysis
