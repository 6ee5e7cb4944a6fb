// Chart building and chart rendering of fixture runs, read through the
// recording back end of the chart layer: chart sizes and titles, panels and
// their heights, the price layer by candle width, equity and drawdown bars,
// trade lines, every kind of plot element, bar-plot mode, the chart window
// and image choice, and the aggregation of bars into candles.
#include "analysis/chart_building.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/chart_rendering.h"
#include "platform/clock.h"
#include "tests/analysis/chart_fixture.h"
#include "tests/analysis/recording_chart.h"

namespace analysis {
namespace {

using charts::AxisId;
using charts::RecordedChart;
using charts::RecordedLayer;

const std::string kBlanks(13, ' ');

class ChartBuildingTest : public ChartFixture {
 protected:
  const RecordedChart& onlyChart() {
    EXPECT_EQ(recorder.charts().size(), 1u);
    static RecordedChart none;
    return recorder.charts().empty() ? none : *recorder.charts().back();
  }
  // The chart time of a fixture bar (daily bars at midnight).
  double chartTimeOf(int bar) {
    struct tm t = {};
    platform::tmFromOle(kFirstDay + bar, &t);
    return charts::chartTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  }
  // The chart time axis of the window as renderChart builds it, then a
  // window chart of the range filled into a recording chart.
  const RecordedChart& windowChart(uint32_t flags, int width, int firstBar, int lastBar) {
    links.hasChartWindow = true;
    EXPECT_EQ(plotChart("Log/Demo.png"), 1);
    auto chart = charts::createFinanceChart(width + 96);
    EXPECT_EQ(fillChart(*chart, flags, 600, width, chartTimeOf(firstBar), chartTimeOf(lastBar)), 1);
    return *recorder.charts().back();
  }

  charts::RecordingCharts recorder;
};

// The image of a demo run: size, margins, title, panels, the data of the
// candles, equity and drawdown, and each plot element on its panel.
TEST_F(ChartBuildingTest, DemoRunImage) {
  results(500, 200, 3, 2);
  plotDemo();
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  const RecordedChart& c = onlyChart();

  // 259 bars from bar 40: 5 pixels per bar fit into 2048.
  EXPECT_EQ(chartCandleWidth(), 5);
  EXPECT_EQ(chartWidth(), 1295);
  EXPECT_EQ(imageBarsPerCandle(), 1);
  EXPECT_EQ(c.width, 1295 + 79);
  EXPECT_EQ(std::vector<int>(c.margins, c.margins + 4), (std::vector<int>{40, 40, 4, 36}));
  EXPECT_FALSE(c.shapeAntiAlias);
  EXPECT_EQ(c.textAntiAlias, charts::kAntiAliasAuto);
  ASSERT_EQ(c.titles.size(), 1u);
  EXPECT_EQ(c.titles[0].alignment, charts::kAlignTopRight);
  EXPECT_EQ(c.titles[0].text, "\nTavro Project - Demo" + kBlanks);
  EXPECT_EQ(c.titles[0].font, "normal");
  EXPECT_EQ(c.titles[0].size, 8);
  EXPECT_EQ(c.titles[0].colour, charts::kTextColour);
  EXPECT_EQ(c.titles[0].background, charts::kTransparent);
  EXPECT_EQ(c.titles[0].edge, charts::kTransparent);
  EXPECT_EQ(c.files, std::vector<std::string>{"Log/Demo.png"});
  EXPECT_TRUE(lastChartWasImage());

  // Candles from the bar before the first plot bar to the last one.
  EXPECT_EQ(visibleRange().firstBar, 39);
  ASSERT_EQ(c.count, 261);
  EXPECT_EQ(c.times[0], chartTimeOf(39));
  EXPECT_EQ(c.times[260], chartTimeOf(299));
  for (int i : {0, 100, 260}) {
    EXPECT_EQ(c.close[i], close[39 + i]);
    EXPECT_EQ(c.high[i], high[39 + i]);
    EXPECT_EQ(c.low[i], low[39 + i]);
    EXPECT_EQ(c.open[i], open[39 + i]);
  }

  // Main chart and two panels (the oscillator and the bars); y axes on the left.
  ASSERT_EQ(c.panels.size(), 3u);
  EXPECT_EQ(c.panels[0].height, 480 - 36);
  EXPECT_EQ(c.panels[1].height, 160 - 36);
  EXPECT_EQ(c.panels[2].height, 160 - 36);
  for (const charts::RecordedPanel& p : c.panels) {
    EXPECT_TRUE(p.yOnRightSet && !p.yOnRight);
    EXPECT_EQ(p.axes[int(AxisId::X)].size, 8);
    EXPECT_EQ(p.axes[int(AxisId::X)].colour, charts::kTextColour);
  }

  ASSERT_EQ(c.layersOf("candles").size(), 1u);
  EXPECT_EQ(c.layersOf("candles")[0]->upColour, 0xCCCCCC);
  EXPECT_EQ(c.layersOf("candles")[0]->downColour, 0x222222);

  // Equity and drawdown: narrow bars (5 pixels per bar) on the second axis, transparent.
  for (const char* name : {"Equity", "DD"}) {
    const RecordedLayer* l = c.named(name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->kind, "bars");
    EXPECT_EQ(l->panel, 0);
    EXPECT_TRUE(l->y2);
    EXPECT_EQ(l->barWidth, 2);
    const std::vector<double>& curve = std::string(name) == "DD" ? drawdown : equity;
    EXPECT_EQ(l->colour, (std::string(name) == "DD" ? 0xFF3333 : 0xA0B0D0) | 0x40000000);
    ASSERT_EQ(l->data.size(), 261u);
    for (int i : {0, 11, 150, 260}) EXPECT_EQ(l->data[i], curve[39 + i]) << name << i;
  }
  // They keep the lowest 30% of the main chart, labelled in money; the
  // prices keep the rest.
  const charts::RecordedAxis& prices = c.panels[0].axes[int(AxisId::Y)];
  const charts::RecordedAxis& money = c.panels[0].axes[int(AxisId::Y2)];
  EXPECT_EQ(money.marginTop, 444 - 133);
  EXPECT_EQ(money.marginBottom, 0);
  EXPECT_EQ(prices.marginTop, 0);
  EXPECT_EQ(prices.marginBottom, 133 + 6);
  EXPECT_EQ(money.unit, "$");
  EXPECT_TRUE(c.named("DD")->front) << "a drawdown behind a negative equity would be hidden";
  // Thin bars stand side by side: the equity's a pixel left of the slot's middle, the drawdown's right of it.
  ASSERT_EQ(c.named("Equity")->x.size(), 261u);
  ASSERT_EQ(c.named("DD")->x.size(), 261u);
  EXPECT_DOUBLE_EQ(c.named("Equity")->x[10], 10 - 1.0 / 5);
  EXPECT_DOUBLE_EQ(c.named("DD")->x[10], 10 + 1.0 / 5);
  EXPECT_FALSE(c.named("Equity")->front);

  // Plot elements by their type bits.
  const RecordedLayer* sma = c.named("SMA");
  ASSERT_NE(sma, nullptr);
  EXPECT_EQ(sma->kind, "line");
  EXPECT_EQ(sma->panel, 0);
  EXPECT_TRUE(sma->front);
  EXPECT_EQ(sma->colour, 0x0000FF);
  EXPECT_EQ(sma->data.size(), 261u);
  EXPECT_DOUBLE_EQ(sma->data[100], findPlotElement("SMA")->values[139]);

  const RecordedLayer* upper = c.named("Upper");
  const RecordedLayer* lower = c.named("Lower");
  ASSERT_TRUE(upper && lower);
  ASSERT_EQ(c.layersOf("band").size(), 1u);
  const RecordedLayer* band = c.layersOf("band")[0];
  EXPECT_EQ(&c.layers[band->first], upper);
  EXPECT_EQ(&c.layers[band->second], lower);
  EXPECT_EQ(band->panel, 0);
  EXPECT_EQ(band->colour, int(0x808080FFu));

  const RecordedLayer* osc = c.named("Osc");
  ASSERT_NE(osc, nullptr);
  EXPECT_EQ(osc->kind, "line");
  EXPECT_EQ(osc->panel, 1);
  EXPECT_FALSE(osc->front);

  // "#Mid": on the main chart, without a legend name.
  const std::vector<const RecordedLayer*> lines = c.layersOf("line");
  const RecordedLayer* mid = nullptr;
  for (const RecordedLayer* l : lines)
    if (l->colour == 0x808080) mid = l;
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(mid->panel, 0);
  EXPECT_EQ(mid->name, "");

  const RecordedLayer* hist = c.named("Hist");
  ASSERT_NE(hist, nullptr);
  EXPECT_EQ(hist->kind, "bars");
  EXPECT_EQ(hist->panel, 2);
  const RecordedLayer* signal = c.named("Signal");
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->panel, 2);
  EXPECT_EQ(signal->lineWidth, 2);

  // The graph marks: points of bars 40, 80, ... 280 at chart positions, a gap after each.
  const RecordedLayer* marks = c.named("Marks");
  ASSERT_NE(marks, nullptr);
  EXPECT_EQ(marks->panel, 0);
  EXPECT_EQ(marks->symbol, charts::kSymbolTriangle);
  EXPECT_EQ(marks->symbolSize, 5);  // max(5 - 3, 5, PlotScale 5)
  ASSERT_EQ(marks->x.size(), 14u);
  EXPECT_EQ(marks->x[0], 1);  // bar 40
  EXPECT_EQ(marks->x[1], charts::kChartNoValue);
  EXPECT_EQ(marks->x[12], 241);  // bar 280
  EXPECT_FLOAT_EQ(marks->data[12], high[280] + 0.01);
}

// Trade lines: two points and a gap per trade, winners and losers apart, by
// the visible range rules.
TEST_F(ChartBuildingTest, TradeLines) {
  results(500, 200, 3, 2);
  engine::AssetRecord other{};
  engine::ComponentStatus otherComponent{};
  otherComponent.Asset = &other;
  trade(60, 80, 1.21f, 1.25f, 40);                                  // closed: entry to exit
  trade(100, 120, 1.22f, 1.20f, -20);                               // loser
  trade(290, 0, 1.19f, 1.2f, 5, engine::kTradeOpen);                // open: the entry twice
  trade(295, 0, 1.18f, 0, 0, engine::kTradePending);                // at 0: not drawn
  trade(20, 45, 1.10f, 1.15f, 30);                                  // entered before: the exit twice
  trade(10, 20, 1.10f, 1.15f, 30);                                  // closed before: none
  trade(10, 0, 1.10f, 1.15f, 30, engine::kTradeOpen);               // open since before: none
  trade(150, 160, 1.2f, 1.3f, 50, engine::kTradePhantom);           // phantom: none
  trade(150, 160, 1.2f, 1.3f, 50, engine::kTradeRemoved);           // removed: none
  trade(200, 210, 1.2f, 1.3f, -50, engine::kTradeExitFailed);       // exit failed: none
  trade(170, 180, 1.2f, 1.3f, 60, 0, &otherComponent);              // other asset: none
  engine::TradeRecord* option = trade(220, 230, 5.5f, 7.5f, 100);   // an option: the underlying
  option->ContractKind = engine::kContractCall;
  option->ContractPrice = 1.23f;
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  const RecordedChart& c = onlyChart();

  const std::vector<const RecordedLayer*> lines = c.layersOf("line");
  ASSERT_EQ(lines.size(), 2u);
  const RecordedLayer* won = lines[0];
  const RecordedLayer* lost = c.named("Loss");
  ASSERT_EQ(lost, lines[1]);
  EXPECT_EQ(won->name, "");
  const double gap = charts::kChartNoValue;
  // Positions: bar - 39 (first visible bar), one bar per candle.
  EXPECT_EQ(won->x, (std::vector<double>{21, 41, gap, 251, 251, gap, 6, 6, gap, 181, 191, gap}));
  EXPECT_EQ(won->data, (std::vector<double>{1.21f, 1.25f, gap, 1.19f, 1.19f, gap, 1.15f, 1.15f, gap,
                                            1.23f, 1.23f, gap}));
  EXPECT_EQ(lost->x, (std::vector<double>{61, 81, gap}));
  EXPECT_EQ(lost->data, (std::vector<double>{1.22f, 1.20f, gap}));
  for (const RecordedLayer* l : {won, lost}) {
    EXPECT_EQ(l->lineWidth, 2);
    EXPECT_EQ(l->symbol, charts::kSymbolCircle);
  }
  EXPECT_EQ(won->colour, 0x33FF33);
  EXPECT_EQ(lost->colour, 0xFF3333);

  // With the trades of all assets, the other asset's trade is drawn too.
  g->PlotMode |= engine::kPlotAllTrades;
  g->DataFlags &= ~engine::kDataPlotsFinished;
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  EXPECT_EQ(recorder.charts().back()->layersOf("line")[0]->x.size(), 15u);
}

// Chart width, candle width and bars per candle from the plot scale and the
// plot width; a width of 0 or less still gives a chart of at least one pixel.
TEST_F(ChartBuildingTest, ChartSizes) {
  struct Case {
    int scale, maxWidth, bars;
    int candle, width, perCandle;
  } cases[] = {
      {5, 1000, 300, 3, 900, 1},    // the candle width drops until the chart fits
      {5, 1000, 5000, 0, 1000, 4},  // 5000 / 1000 = 5: 4 bars per candle
      {-4, 2048, 100, 4, 400, 1},   // the absolute scale counts
      {5, 0, 300, 0, 1, 299},       // no width: one pixel
      {5, -20, 300, 0, 1, 299},
  };
  g->CurrentAsset = nullptr;  // sizes only: no chart is filled
  links.assetName = "";
  for (const Case& k : cases) {
    g->PlotScale = k.scale;
    g->PlotWidth = k.maxWidth;
    g->MaxBars = k.bars + 2;
    g->StartBar = 11;
    g->CurrentBar = k.bars + 1;  // plot range 1 .. bars + 1
    ASSERT_EQ(plotChart("Log/Size.png"), 1);
    EXPECT_EQ(chartCandleWidth(), k.candle) << k.bars << " " << k.maxWidth;
    EXPECT_EQ(chartWidth(), k.width) << k.bars << " " << k.maxWidth;
    EXPECT_EQ(imageBarsPerCandle(), k.perCandle) << k.bars << " " << k.maxWidth;
  }
}

// The title of an image by its width, and in a live run.
TEST_F(ChartBuildingTest, TitlesByWidth) {
  struct Case {
    int maxWidth;
    uint32_t runState;
    std::string title;  // "" = no title
  } cases[] = {
      {2000, engine::kRunTest, "\nTavro Project - Demo" + kBlanks},
      {2000, engine::kRunTrade, "\nTavro Live - Demo" + kBlanks},
      {300, engine::kRunTest, "\nDemo" + kBlanks},  // 259 bars of 1 pixel
      {200, engine::kRunTest, ""},
  };
  for (const Case& k : cases) {
    g->PlotWidth = k.maxWidth;
    g->RunState = k.runState;
    ASSERT_EQ(plotChart("Log\\Demo.png"), 1);
    const RecordedChart& c = *recorder.charts().back();
    std::vector<std::string> titles;
    for (const charts::RecordedTitle& t : c.titles) titles.push_back(t.text);
    EXPECT_EQ(titles, k.title.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.title});
    EXPECT_EQ(c.files, std::vector<std::string>{"Log\\Demo.png"});
  }
}

// Too few bars: "Error 047" in a test run, silence elsewhere; no chart.
TEST_F(ChartBuildingTest, TooFewBars) {
  g->CurrentBar = 0;
  EXPECT_EQ(plotChart("Log/Demo.png"), 0);
  EXPECT_EQ(printed(), "\nError 047: No bars to plot!");
  g->RunState = engine::kRunTrade;
  g->CurrentBar = 1;
  g->StartBar = 0;  // range 1..1
  EXPECT_EQ(plotChart("Log/Demo.png"), 0);
  EXPECT_EQ(printed(), "");
  EXPECT_TRUE(recorder.charts().empty());
  EXPECT_FALSE(lastChartWasImage());
}

// A test run goes to the chart window when the main window has one; an image
// is written when it has none, when the image flag is set, while training
// rules or parameters, and in live trading.
TEST_F(ChartBuildingTest, ChartWindowOrImage) {
  links.hasChartWindow = true;
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  EXPECT_TRUE(recorder.charts().empty());
  EXPECT_FALSE(lastChartWasImage());
  // A finished losing run without trades: no trades, no equity, a refresh.
  char expected[160];
  snprintf(expected, sizeof expected, "showChartWindow %.3f %.3f 259 13 Tavro Chart - Demo", chartTimeOf(40),
           chartTimeOf(299));
  ASSERT_FALSE(links.calls.empty());
  EXPECT_EQ(links.calls.back(), expected);
  // A bar's time on the chart is the bar's time that the log's bar line
  // shows, wherever its last price lies.
  links.tickOffset = 1.0 / 24;
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  EXPECT_EQ(links.calls.back(), expected);
  links.tickOffset = 0;

  // The mode change bit makes the next chart start afresh, once.
  g->StatusFlags |= engine::kStatusModeChanged;
  results(500, 200, 3, 2);
  g->RunState |= engine::kRunActive;
  plotChart("Log/Demo.png");
  EXPECT_NE(links.calls.back().find(" 259 0 "), std::string::npos) << links.calls.back();
  EXPECT_FALSE(g->StatusFlags & engine::kStatusModeChanged);

  struct Case {
    const char* what;
    uint32_t plotMode, runState, modeFlags;
    size_t titles;
  } cases[] = {
      {"image flag", engine::kPlotImage, engine::kRunTest, 0, 1},
      {"training parameters", 0, engine::kRunTrain, engine::kModeTrainParameters, 0},
      {"training rules", 0, engine::kRunTrain, engine::kModeTrainRules, 0},
      {"live", 0, engine::kRunTrade, 0, 1},
  };
  for (const Case& k : cases) {
    g->PlotMode = k.plotMode;
    g->RunState = k.runState;
    g->ModeFlags = k.modeFlags;
    const size_t before = recorder.charts().size();
    ASSERT_EQ(plotChart("Log/Demo.png"), 1) << k.what;
    ASSERT_EQ(recorder.charts().size(), before + 1) << k.what;
    EXPECT_EQ(recorder.charts().back()->titles.size(), k.titles) << k.what;
    EXPECT_TRUE(lastChartWasImage()) << k.what;
  }

  // Without a chart window the test chart becomes the image, with the equity
  // curves even of a losing run.
  links.hasChartWindow = false;
  g->PlotMode = 0;
  g->RunState = engine::kRunTest;
  g->ModeFlags = 0;
  results(100, 300, 1, 2);
  trade(60, 80, 1.21f, 1.18f, -30);
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  EXPECT_NE(recorder.charts().back()->named("Equity"), nullptr);
  EXPECT_TRUE(lastChartWasImage());
}

// The price layer by the candle width of the window: a close line below 2
// pixels (or without highs), HLOC bars below 4, candles from 4.
TEST_F(ChartBuildingTest, PriceLayerByCandleWidth) {
  struct Case {
    int width;
    uint32_t plotMode;
    bool highs;
    const char* kind;
    int lineWidth;
  } cases[] = {
      {260, 0, true, "close", 2},  {260, engine::kPlotOpaque, true, "close", 1},
      {780, 0, true, "hloc", 1},   {1300, 0, true, "candles", 1},
      {1300, 0, false, "close", 2},
  };
  for (const Case& k : cases) {
    g->PlotMode = k.plotMode;
    asset.HighArray = k.highs ? high.data() : nullptr;
    const RecordedChart& c = windowChart(0, k.width, 40, 299);
    EXPECT_EQ(visibleRange().candleWidth, k.width / 260);
    ASSERT_EQ(c.layers.size() > 0 ? c.layers[0].kind : "", k.kind) << k.width;
    EXPECT_EQ(c.layers[0].lineWidth, k.lineWidth) << k.width;
    EXPECT_EQ(c.layers[0].downColour, 0x222222);
    EXPECT_EQ(c.count, 260);
    EXPECT_EQ(imageBarsPerCandle(), 1);
  }
  // No prices without colours, without a `run` function, or with the candles off.
  g->PlotMode = 0;
  EXPECT_TRUE(windowChart(kChartNoCandles, 1300, 40, 299).layersOf("candles").empty());
  g->ColorUp = g->ColorDown = 0;
  EXPECT_TRUE(windowChart(0, 1300, 40, 299).layersOf("candles").empty());
}

// Window charts of a part of the range, and the three aggregation rules when
// several bars make one candle.
TEST_F(ChartBuildingTest, VisibleRangeAndAggregation) {
  const RecordedChart& zoom = windowChart(0, 1000, 100, 150);
  EXPECT_EQ(visibleRange().firstBar, 100);
  EXPECT_EQ(visibleRange().barsPerCandle, 1);
  ASSERT_EQ(zoom.count, 51);
  EXPECT_EQ(zoom.close[0], close[100]);
  EXPECT_EQ(zoom.close[50], close[150]);

  // 260 bars on 100 pixels: 2 bars per candle, 130 candles.
  results(500, 200, 3, 2);
  for (int bar = 41; bar < kBars; bar += 2) {
    g->CurrentBar = bar;
    plot("Odd", bar, 0, 0x0000FF);
  }
  g->CurrentBar = kBars - 1;
  const RecordedChart& c = windowChart(0, 100, 40, 299);
  ASSERT_EQ(visibleRange().barsPerCandle, 2);
  ASSERT_EQ(c.count, 130);
  for (int i : {0, 1, 64, 129}) {
    EXPECT_EQ(c.close[i], close[40 + 2 * i]) << i;                   // the first bar
    EXPECT_EQ(c.times[i], chartTimeOf(40 + 2 * i)) << i;
    EXPECT_EQ(c.named("Odd")->data[i], 40 + 2 * i + 1) << i;         // the first value
  }
  // Equity bars in groups of g = (5 + 4) * 130 / 100 = 11 points: 8 with the
  // value of the group's first bar, then 3 empty ones.
  const RecordedLayer* eq = c.named("Equity");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->barWidth, 2);
  for (int i = 0; i < 130; i++) {
    const double expected = i % 11 < 8 ? equity[(i / 11) * 11 * 2 + 40] : 0;
    ASSERT_EQ(eq->data[i], expected) << i;
  }
  // Full-width bars when the candles are wider than the plot scale allows.
  g->PlotScale = 1;
  EXPECT_EQ(windowChart(0, 1300, 40, 299).named("Equity")->barWidth, 0);

  // A window of no width or height: one pixel, all bars in one candle.
  for (int width : {0, -96}) {
    const RecordedChart& none = windowChart(0, width, 40, 299);
    EXPECT_EQ(visibleRange().barsPerCandle, 260);
    EXPECT_EQ(none.count, 1);
    EXPECT_EQ(visibleRange().candleWidth, 0);
  }
  auto chart = charts::createFinanceChart(1);
  EXPECT_EQ(fillChart(*chart, 0, -64, -96, chartTimeOf(40), chartTimeOf(299)), 1);
  EXPECT_EQ(recorder.charts().back()->panels[0].height, 1);
}

// Bars, symbols, new panels, the second axis, log scale and multicoloured graphs.
TEST_F(ChartBuildingTest, PlotElementKinds) {
  for (int bar = 30; bar < kBars; bar++) {
    g->CurrentBar = bar;
    plot("Vol", 100 + bar, 2 | 0x20, 0x404040);         // bars, second axis
    plot("Dots", close[bar], 0x80000 | 0x200000, 0xFF0000);  // symbols (diamonds), no line
    plot("Log", 1 + bar, 1 | 0x100, 0x008000);          // new panel, log scale
    plot("Pts", bar % 3, 0x80001, 0x000080);            // symbols on a new panel
    plot("Band1", 2, 4, 0x00FF00);                      // a band edge without its partner: a line
    plot("Unseen", 1, 0, 0);                            // no colour: not drawn
    if (bar % 50 == 0) {
      plotGraph("Path", 0, close[bar], 2, bar < 150 ? 0xFF0000 : 0x0000FF);
    }
  }
  g->CurrentBar = kBars - 1;
  ASSERT_EQ(plotChart("Log/Demo.png"), 1);
  const RecordedChart& c = onlyChart();
  ASSERT_EQ(c.panels.size(), 3u);

  const RecordedLayer* vol = c.named("Vol");
  ASSERT_NE(vol, nullptr);
  EXPECT_EQ(vol->kind, "bars");
  EXPECT_TRUE(vol->y2);
  const RecordedLayer* dots = c.named("Dots");
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->lineWidth, 0);
  EXPECT_EQ(dots->symbol, charts::kSymbolDiamond);
  EXPECT_EQ(dots->symbolSize, 5);  // bits set: max(5 - 3, 5, 5)
  EXPECT_EQ(c.named("Log")->panel, 1);
  EXPECT_TRUE(c.panels[1].axes[int(AxisId::Y)].log);
  EXPECT_FALSE(c.panels[0].axes[int(AxisId::Y)].log);
  const RecordedLayer* pts = c.named("Pts");
  EXPECT_EQ(pts->panel, 2);
  EXPECT_EQ(pts->lineWidth, 0);
  EXPECT_EQ(pts->symbol, charts::kSymbolCircle);
  EXPECT_EQ(pts->symbolSize, 4);  // no bits: max(5 - 4, 4, 4)
  EXPECT_EQ(c.named("Band1")->kind, "line");
  EXPECT_TRUE(c.layersOf("band").empty());
  EXPECT_EQ(c.named("Unseen"), nullptr);

  // "Path": one line through the points of bars 50 .. 250 on the current
  // panel; outside bar-plot mode a graph keeps no colour per point.
  const RecordedLayer* path = c.named("Path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->panel, 2);
  EXPECT_EQ(path->colour, 0xFF0000);
  EXPECT_EQ(path->x, (std::vector<double>{11, 61, 111, 161, 211}));
  EXPECT_EQ(path->data[4], close[250]);
  EXPECT_EQ(path->symbol, 0);
}

// Bar-plot mode: no time axis, no candles; the histogram over the used slots
// with their labels, every second label left out with type bit 0x8000.
TEST_F(ChartBuildingTest, BarPlotMode) {
  for (int slot = -10; slot <= 10; slot++)
    plotBar("Hist", slot, slot * 0.5, 100 - slot * slot, 2 | 0x8000, 0x3060C0);
  for (int slot = -4; slot <= 4; slot += 2) plotGraph("Curve", slot, slot * slot, 2, slot < 0 ? 0xFF0000 : 0x0000FF);
  ASSERT_TRUE(barPlotMode());
  ASSERT_EQ(plotChart(""), 1);
  EXPECT_EQ(chartCandleWidth(), 8);  // plot scale + 3
  EXPECT_EQ(chartWidth(), 160);      // 20 slots
  const RecordedChart& c = onlyChart();
  EXPECT_FALSE(c.hasData);
  EXPECT_TRUE(c.titles.empty());
  EXPECT_TRUE(c.layersOf("candles").empty());
  EXPECT_EQ(c.named("Equity"), nullptr);
  ASSERT_EQ(c.panels.size(), 1u);
  EXPECT_EQ(c.panels[0].height, 444);
  // Slots 4086 .. 4106, from the slot before the first one on.
  EXPECT_EQ(visibleRange().firstBar, 4085);
  const RecordedLayer* hist = c.named("Hist");
  ASSERT_NE(hist, nullptr);
  EXPECT_EQ(hist->kind, "bars");
  ASSERT_EQ(hist->data.size(), 22u);
  EXPECT_EQ(hist->data[0], 0);
  EXPECT_EQ(hist->data[1], 0);   // slot -10: 100 - 100
  EXPECT_EQ(hist->data[11], 100);  // slot 0
  const std::vector<std::string>& labels = c.panels[0].axes[int(AxisId::X)].labels;
  ASSERT_EQ(labels.size(), 22u);
  EXPECT_EQ(labels[0], "");
  EXPECT_EQ(labels[1], "");  // every second label is left out
  EXPECT_EQ(labels[2], " -4.50");
  EXPECT_EQ(labels[12], " 0.500");

  // A graph of points in two colours: one layer per point pair, in the
  // colour of its first point.
  std::vector<const RecordedLayer*> curve;
  for (const RecordedLayer& l : c.layers)
    if (l.kind == "line") curve.push_back(&l);
  ASSERT_EQ(curve.size(), 4u);
  EXPECT_EQ(curve[0]->name, "Curve");
  EXPECT_EQ(curve[0]->x, (std::vector<double>{7, 9}));
  EXPECT_EQ(curve[0]->data, (std::vector<double>{16, 4}));
  EXPECT_EQ(curve[3]->x, (std::vector<double>{13, 15}));
  EXPECT_EQ(curve[0]->colour, 0xFF0000);
  EXPECT_EQ(curve[1]->colour, 0xFF0000);
  EXPECT_EQ(curve[2]->colour, 0x0000FF);
  EXPECT_EQ(curve[3]->colour, 0x0000FF);
}

// chartHeight and the main chart height of images.
TEST_F(ChartBuildingTest, ImageHeights) {
  g->PlotHeight1 = 400;
  g->PlotHeight2 = 500;
  EXPECT_EQ(mainChartHeight(), 364);
  EXPECT_EQ(chartHeight(), 464);
  g->RunState |= engine::kRunShowChart;
  g->PlotHeight2 = 300;
  EXPECT_EQ(chartHeight(), 364);
}

}  // namespace
}  // namespace analysis
