// The script plot functions and the colour functions.
#include "analysis/plot_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class PlotFunctionsTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    resetPlots();
    g->RunState = engine::kRunTest;
    g->MaxBars = 300;
    g->CurrentBar = 100;
    g->StartBar = 20;
  }
  void TearDown() override {
    resetPlots();
    AnalysisFixture::TearDown();
  }
};

// Slot numbers map one to one from -4096; beyond that they are clamped.
TEST_F(PlotFunctionsTest, PlotBarClampsSlots) {
  plotBar("H", -5000, 1, 10, 0, 0);
  plotBar("H", 5000, 1, 20, 0, 0);
  plotBar("H", -4096, 1, 30, 0, 0);
  PlotElement* e = findPlotElement("H");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->values[0], 30);
  EXPECT_EQ(e->values[8191], 20);
  EXPECT_TRUE(e->type & kPlotFreeIndex);
  EXPECT_TRUE(g->RunState & engine::kRunShowChart);
  EXPECT_EQ(lowestPlotSlot(), 0);
  EXPECT_EQ(highestPlotSlot(), 8191);
}

// A label of 0 keeps the slot's text, except at slot number 0.
TEST_F(PlotFunctionsTest, PlotBarLabels) {
  plotBar("H", 3, 2.5, 1, 0, 0);
  plotBar("H", 3, 0, 1, 0, 0);
  plotBar("H", 0, 0, 1, 0, 0);
  plotBar("H", 1, 1234.5, 1, 0, 0);
  EXPECT_STREQ(slotLabel(4099), " 2.50");
  EXPECT_STREQ(slotLabel(4096), " 0");
  EXPECT_STREQ(slotLabel(4097), " 1234");
  EXPECT_STREQ(slotLabel(4098), "");
}

TEST_F(PlotFunctionsTest, PlotGraphPositionsAndTypes) {
  plotGraph("Skip", 5, 1, 1, 0);
  EXPECT_EQ(findPlotElement("Skip"), nullptr);

  plotGraph("G", 5, 1.5, 3, 0xFF);
  plotGraph("G", 200, 2.5, 3, 0xFF);
  plotGraph("G", -500, 3.5, 3, 0xFF);
  PlotElement* e = findPlotElement("G");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, 0x10002u);
  EXPECT_EQ(e->pointCount, 3);
  EXPECT_EQ(e->second[0], 95);
  EXPECT_EQ(e->second[1], 0);
  EXPECT_EQ(e->second[2], 299);
  EXPECT_EQ(e->values[0], 1.5);

  // In bar-plot mode x is a slot number.
  plotBar("H", 0, 0, 1, 0, 0);
  plotGraph("S", -2, 7, 2, 0);
  EXPECT_EQ(findPlotElement("S")->second[0], 4094);
  EXPECT_EQ(findPlotElement("S")->type, kPlotGraph | kPlotFreeIndex | 2u);
}

TEST_F(PlotFunctionsTest, PlotStoresNothingWhileTrainingOrInBarPlotMode) {
  g->RunState |= engine::kRunTrain;
  plot("A", 1, 0, 0);
  plotGraph("G", 1, 1, 2, 0);
  EXPECT_TRUE(currentPlotSet().empty());
  g->RunState = engine::kRunTest | engine::kRunShowChart;
  plot("A", 1, 0, 0);
  EXPECT_TRUE(currentPlotSet().empty());
  g->RunState = engine::kRunTest;
  plot("A", 1, 0, 0);
  EXPECT_EQ(findPlotElement("A")->values[100], 1);
}

// plotData writes the plot range into the element; an unknown name gives
// the empty element.
TEST_F(PlotFunctionsTest, PlotData) {
  plot("A", 4, 0, 0x123456);
  PlotElement* e = plotData("A");
  EXPECT_EQ(e, findPlotElement("A"));
  EXPECT_EQ(e->firstBar, 10);
  EXPECT_EQ(e->lastBar, 100);
  EXPECT_EQ(e->colour, 0x123456);

  PlotElement* none = plotData("Unknown");
  ASSERT_NE(none, nullptr);
  const PlotElement zero{};
  EXPECT_EQ(std::memcmp(none, &zero, sizeof zero), 0);
}

TEST(ColorTest, Gradient) {
  constexpr int red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
  struct Case {
    double percent;
    int c1, c2, c3, c4, result;
  } cases[] = {
      {50, red, blue, 0, 0, 0x7F007F},            // midpoint, channels truncated
      {100, red, green, blue, 0, blue},           // the last colour
      {150, red, green, blue, 0, blue},
      {0, red, blue, 0, 0, red},                  // the first colour
      {-10, red, blue, 0, 0, red},
      {NAN, red, blue, 0, 0, red},
      {75, red, green, blue, 0, 0x007F7F},        // between green and blue
      {25, 0x000010, 0x000090, 0, 0, 0x000030},
      {50, 0, 0, 0, 0, 0},                        // no colour
      {70, 0, 0x123456, 0, 0, 0x123456},          // one colour
      {20, 0x204060, 0, 0, 0, 0x204060},
  };
  for (const Case& c : cases)
    EXPECT_EQ(color(c.percent, c.c1, c.c2, c.c3, c.c4), c.result) << c.percent << " " << c.c1;
}

TEST(ColorTest, Scale) {
  EXPECT_EQ(colorScale(0x808080, 50), 0x404040);
  EXPECT_EQ(colorScale(0xFF8000, 200), 0xFE0000);      // channels wrap above 100 %
  EXPECT_EQ(colorScale(0x40FF0000, 50), 0x407F0000);   // the top byte stays
  EXPECT_EQ(colorScale(0x123456, 0), 0);
}

}  // namespace
}  // namespace analysis
