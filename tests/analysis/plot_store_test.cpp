// The plot store: how values of one index combine, finishing, graph point
// capacity and "Error 038", the set-up call, names, plot sets per asset, the
// plot range and the reset.
#include "analysis/plot_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class PlotStoreTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    resetPlots();
    g->RunState = engine::kRunTest;
    g->MaxBars = 100;
    g->CurrentBar = 50;
    g->StartBar = 20;
  }
  void TearDown() override {
    resetPlots();
    AnalysisFixture::TearDown();
  }

  double value(const char* name, int i) {
    PlotElement* e = findPlotElement(name);
    return e ? e->values[i] : -1;
  }
};

// Without summing bits the last value of a bar wins; with them values add up;
// minimum and maximum elements take the first value of a bar as it is.
TEST_F(PlotStoreTest, ValuesOfOneBarCombineByTheCallsType) {
  addPlotValue("Plain", 5, 1, 0, 0);
  addPlotValue("Plain", 5, 2, 0, 0);
  addPlotValue("Sum", 5, 1, int(kPlotSum), 0);
  addPlotValue("Sum", 5, 2, int(kPlotSum), 0);
  addPlotValue("Sum", 6, 4, int(kPlotSum), 0);
  addPlotValue("Max", 5, -3, int(kPlotMaximum), 0);
  addPlotValue("Max", 6, -7, int(kPlotMaximum), 0);
  addPlotValue("Max", 6, -9, int(kPlotMaximum), 0);
  addPlotValue("Min", 6, 7, int(kPlotMinimum), 0);
  addPlotValue("Min", 6, 9, int(kPlotMinimum), 0);
  EXPECT_EQ(value("Plain", 5), 2);
  EXPECT_EQ(value("Sum", 5), 3);
  EXPECT_EQ(value("Sum", 6), 4);
  EXPECT_EQ(value("Max", 6), -7);
  EXPECT_EQ(value("Min", 6), 7);
  EXPECT_EQ(value("Plain", 4), kNoValue);
  EXPECT_EQ(currentPlotSet().size(), 4u);
}

// 1, 2 and 6 in one bar average to 3; a second finishing divides nothing
// again, also in live trading where every chart finishes anew.
TEST_F(PlotStoreTest, AverageIsDividedOnce) {
  for (double v : {1, 2, 6}) addPlotValue("Avg", 10, v, int(kPlotAverage), 0);
  finalisePlots();
  EXPECT_EQ(value("Avg", 10), 3);
  EXPECT_TRUE(g->DataFlags & engine::kDataPlotsFinished);
  finalisePlots();
  EXPECT_EQ(value("Avg", 10), 3);

  resetPlots();
  g->RunState = engine::kRunTrade;
  for (double v : {1, 2, 6}) addPlotValue("Avg", 10, v, int(kPlotAverage), 0);
  finalisePlots();
  EXPECT_FALSE(g->DataFlags & engine::kDataPlotsFinished);
  finalisePlots();
  EXPECT_EQ(value("Avg", 10), 3);
}

// Free-index elements: 2 and 4 in one slot give the deviation 1; a normalised
// series is divided by its sum over the range.
TEST_F(PlotStoreTest, DeviationAndNormalisationOfSlots) {
  g->RunState |= engine::kRunShowChart;
  notePlotSlot(99);
  notePlotSlot(102);
  addPlotValue("Dev", 100, 2, int(kPlotFreeIndex | kPlotDeviation), 0);
  addPlotValue("Dev", 100, 4, int(kPlotFreeIndex | kPlotDeviation), 0);
  addPlotValue("Norm", 99, 1, int(kPlotFreeIndex | kPlotNormalise), 0);
  addPlotValue("Norm", 101, 3, int(kPlotFreeIndex | kPlotNormalise), 0);
  finalisePlots();
  EXPECT_DOUBLE_EQ(value("Dev", 100), 1);
  EXPECT_DOUBLE_EQ(value("Norm", 99), 0.25);
  EXPECT_DOUBLE_EQ(value("Norm", 101), 0.75);
  EXPECT_EQ(findPlotElement("Norm")->type & kPlotNormalise, 0u);
}

// A graph takes MaxBars - 2 points in normal mode; the next one gives
// "Error 038" with the count and is dropped.
TEST_F(PlotStoreTest, GraphTakesMaxBarsMinusTwoPoints) {
  for (int n = 0; n < 98; n++) addPlotValue("G", n, n, int(kPlotGraph), 0);
  EXPECT_EQ(printed(), "");
  addPlotValue("G", 1, 1, int(kPlotGraph), 0);
  ASSERT_EQ(engine::recordedMessages().size(), 1u);
  EXPECT_EQ(engine::recordedMessages()[0].printMode, 0x20005);
  EXPECT_EQ(printed(), "\nError 038: Too many \"G\" elements (98)");
  EXPECT_EQ(findPlotElement("G")->pointCount, 98);
  // A new point list starts over.
  addPlotValue("G", 3, 7, int(kPlotGraph | kPlotNewGraph), 0);
  EXPECT_EQ(findPlotElement("G")->pointCount, 1);
  EXPECT_EQ(findPlotElement("G")->second[0], 3);
}

// A point is stored only when it and its gap mark fit into the element's
// arrays: in bar-plot mode the last free entry cannot take a point with a gap,
// and an element made before bar-plot mode keeps its smaller arrays.
TEST_F(PlotStoreTest, GraphPointAndGapMarkMustFit) {
  addPlotValue("Early", 1, 1, int(kPlotGraph), 0);
  g->RunState |= engine::kRunShowChart;
  const uint32_t graph = kPlotGraph | kPlotFreeIndex;
  for (int n = 0; n < kPlotSlots - 1; n++) addPlotValue("G", 10, n, int(graph), 0xFF);
  EXPECT_EQ(printed(), "");
  addPlotValue("G", 11, 1, int(graph | 0x40000), 0xFF);
  EXPECT_EQ(printed(), "\nError 038: Too many \"G\" elements (8191)");
  EXPECT_EQ(findPlotElement("G")->pointCount, kPlotSlots - 1);
  addPlotValue("G", 11, 1, int(graph), 0xFF);
  EXPECT_EQ(findPlotElement("G")->pointCount, kPlotSlots);

  for (int n = 1; n < 100; n++) addPlotValue("Early", n, n, int(graph), 0);
  EXPECT_EQ(findPlotElement("Early")->pointCount, 100);
  addPlotValue("Early", 1, 1, int(graph), 0);
  EXPECT_EQ(printed(), "\nError 038: Too many \"Early\" elements (100)");
}

// A gap type stores the point and a no-value point behind it; points of
// another colour mark the element as mixed.
TEST_F(PlotStoreTest, GraphGapAndColours) {
  g->RunState |= engine::kRunShowChart;
  const int type = int(kPlotGraph | kPlotFreeIndex | 0x40000);
  addPlotValue("Z", 4100, 1.5, type, 0xFF0000);
  addPlotValue("Z", 4102, 2.5, type, 0x00FF00);
  PlotElement* e = findPlotElement("Z");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pointCount, 4);
  EXPECT_EQ(e->second[0], 4100);
  EXPECT_EQ(e->values[1], kNoValue);
  EXPECT_EQ(e->second[1], kNoValue);
  EXPECT_EQ(e->counts[2], 0x00FF00);
  EXPECT_TRUE(e->type & kPlotMixedColours);
}

// The set-up call of `run` stores only free-index values, unless the bars have ended.
TEST_F(PlotStoreTest, SetupCallStoresOnlyFreeIndexValues) {
  g->RunState |= engine::kRunSetup;
  addPlotValue("Bar", 5, 1, 0, 0);
  addPlotValue("Slot", 5, 1, int(kPlotFreeIndex), 0);
  EXPECT_EQ(findPlotElement("Bar"), nullptr);
  EXPECT_NE(findPlotElement("Slot"), nullptr);
  g->RunState |= engine::kRunEndOfBars;
  addPlotValue("Bar", 5, 1, 0, 0);
  EXPECT_NE(findPlotElement("Bar"), nullptr);
}

// Names are stored and matched by their first 15 characters.
TEST_F(PlotStoreTest, LongNamesMatchByFifteenCharacters) {
  addPlotValue("ABCDEFGHIJKLMNOPQRST", 5, 1, 0, 0);
  addPlotValue("ABCDEFGHIJKLMNOxyz", 6, 2, 0, 0);
  ASSERT_EQ(currentPlotSet().size(), 1u);
  EXPECT_STREQ(currentPlotSet()[0]->name, "ABCDEFGHIJKLMNO");
  EXPECT_EQ(value("ABCDEFGHIJKLMNO", 6), 2);
}

// A multi-asset run with a run function keeps one set per asset, unless the
// plot mode asks for one common set or bar-plot mode is on.
TEST_F(PlotStoreTest, PlotSetsPerAsset) {
  g->RunState |= engine::kRunAssetList;
  g->DataFlags |= engine::kDataHasRun;
  links.assetName = "EUR/USD";
  addPlotValue("A", 5, 1, 0, 0);
  links.assetName = "GBP/USD";
  addPlotValue("A", 5, 2, 0, 0);
  EXPECT_EQ(plotSets().size(), 2u);
  EXPECT_EQ(plotSets().at("EUR/USD")[0]->values[5], 1);
  EXPECT_EQ(plotSets().at("GBP/USD")[0]->values[5], 2);

  resetPlots();
  g->PlotMode = engine::kPlotCommonSet;
  for (const char* asset : {"EUR/USD", "GBP/USD"}) {
    links.assetName = asset;
    addPlotValue("A", 5, 1, int(kPlotSum), 0);
  }
  ASSERT_EQ(plotSets().size(), 1u);
  EXPECT_EQ(plotSets().at("*")[0]->values[5], 2);
}

// An invalid value gives "Error 037" with the name, asset and index, and is stored.
TEST_F(PlotStoreTest, InvalidValueIsReportedAndStored) {
  links.assetName = "EUR/USD";
  addPlotValue("Bad", 7, NAN, 0, 0);
  EXPECT_EQ(printed(), "\nError 037: Invalid plot value \"Bad\" EUR/USD #7");
  EXPECT_TRUE(std::isnan(value("Bad", 7)));
}

// Indexes are rounded to the nearest bar; one at or beyond the arrays is dropped.
TEST_F(PlotStoreTest, IndexBeyondTheArraysIsDropped) {
  addPlotValue("A", 98.4, 1, 0, 0);
  addPlotValue("A", 99.6, 2, 0, 0);
  addPlotValue("A", 100, 3, 0, 0);
  addPlotValue("B", 99.6, 3, 0, 0);
  EXPECT_EQ(value("A", 98), 1);
  EXPECT_EQ(value("A", 99), kNoValue);
  EXPECT_EQ(findPlotElement("B"), nullptr);
  EXPECT_EQ(printed(), "");
}

// The plot range from the run's bars and the plot settings.
TEST_F(PlotStoreTest, PlotRange) {
  struct Case {
    int startBar, lookBack, currentBar, plotStartBar, plotBars;
    uint32_t plotMode;
    int first, last;
    bool result;
  } cases[] = {
      {20, 5, 50, 0, 0, 0, 10, 50, true},                  // start bar - 10
      {20, 5, 50, 0, 0, engine::kPlotLookBack, 5, 50, true},  // minus the lookback
      {5, 0, 50, 0, 0, 0, 1, 50, true},                    // at least bar 1
      {20, 0, 500, 0, 0, 0, 10, 99, true},                 // at most MaxBars - 1
      {20, 0, 50, 30, 0, 0, 30, 50, true},                 // PlotStartBar
      {20, 0, 50, 0, 5, 0, 10, 15, true},                  // PlotBars from the start
      {20, 0, 50, 0, -5, 0, 45, 50, true},                 // the last PlotBars bars
      {20, 0, 50, 50, 0, 0, 50, 50, false},                // fewer than two bars
  };
  for (const Case& c : cases) {
    g->StartBar = c.startBar;
    g->LookBack = c.lookBack;
    g->CurrentBar = c.currentBar;
    g->PlotStartBar = c.plotStartBar;
    g->PlotBars = c.plotBars;
    g->PlotMode = c.plotMode;
    EXPECT_EQ(setPlotRange(), c.result) << c.startBar << " " << c.plotBars;
    EXPECT_EQ(firstPlotBar(), c.first) << c.startBar << " " << c.plotStartBar << " " << c.plotBars;
    EXPECT_EQ(lastPlotBar(), c.last) << c.startBar << " " << c.plotBars;
  }
  g->CurrentBar = 0;
  EXPECT_FALSE(setPlotRange());
}

// PlotDate asks the engine for the bar at that date (2021-01-04 = OLE 44200).
TEST_F(PlotStoreTest, PlotDateGivesTheFirstBar) {
  g->PlotDate = 20210104;
  links.barAtTimeResult = 33;
  EXPECT_TRUE(setPlotRange());
  EXPECT_EQ(firstPlotBar(), 33);
  EXPECT_EQ(links.calls, std::vector<std::string>{"barAtTime 44200.000000"});
}

// Graph points outside the plot range lose their values at finishing.
TEST_F(PlotStoreTest, GraphPointsOutsideTheRangeAreCleared) {
  addPlotValue("G", 5, 1, int(kPlotGraph), 0);
  addPlotValue("G", 15, 2, int(kPlotGraph), 0);
  addPlotValue("G", 50, 3, int(kPlotGraph), 0);
  finalisePlots();
  PlotElement* e = findPlotElement("G");
  EXPECT_EQ(e->values[0], kNoValue);
  EXPECT_EQ(e->values[1], 2);
  EXPECT_EQ(e->values[2], 3);
}

TEST_F(PlotStoreTest, ResetEmptiesTheStore) {
  ASSERT_TRUE(ensureSlotLabels());
  notePlotSlot(5000);
  addPlotValue("A", 5, 1, 0, 0);
  finalisePlots();
  resetPlots();
  EXPECT_TRUE(plotSets().empty());
  EXPECT_EQ(slotLabel(0), nullptr);
  EXPECT_EQ(lowestPlotSlot(), kPlotSlots);
  EXPECT_EQ(highestPlotSlot(), 0);
  EXPECT_EQ(firstPlotBar(), 0);
  EXPECT_FALSE(g->DataFlags & engine::kDataPlotsFinished);
}

// A training process (core number above 1) stores nothing.
TEST_F(PlotStoreTest, TrainingCoresStoreNothing) {
  g->CoreNumber = 2;
  addPlotValue("A", 5, 1, 0, 0);
  EXPECT_TRUE(currentPlotSet().empty());
}

}  // namespace
}  // namespace analysis
