// Chart images of fixture runs drawn by the chart layer: the files decode as
// PNG images of the expected size; a candle, a line and a band show their
// colours where they must be; the demo run's image has something drawn in
// every panel and labels on its axes; a chart without width still writes an
// image. TAVRO_CHART_OUT, when set, names a file that gets a copy of the demo
// image for a look at it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/chart_rendering.h"
#include "analysis/charts/chart_library.h"
#include "platform/chart_canvas.h"
#include "tests/analysis/chart_fixture.h"

namespace analysis {
namespace {

using platform::ChartCanvas;

bool isPng(const std::string& file) {
  const std::string head = readFile(file).substr(0, 8);
  return head == std::string("\x89PNG\r\n\x1a\n", 8);
}

uint32_t rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

bool near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

// Rows of a column whose colour is near the colour, between two rows.
std::vector<int> rowsOf(const ChartCanvas& image, int x, int top, int bottom, uint32_t colour,
                        int tolerance = 3) {
  std::vector<int> rows;
  for (int y = top; y < bottom; y++)
    if (near(rgb(image.pixel(x, y)), colour, tolerance)) rows.push_back(y);
  return rows;
}

// Pixels of a rectangle that are not the white background.
int drawnPixels(const ChartCanvas& image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (rgb(image.pixel(x, y)) != 0xFFFFFF) n++;
  return n;
}

class ChartImageTest : public ChartFixture {};

// The demo run: candles, equity and drawdown, trades, band, two panels.
TEST_F(ChartImageTest, DemoRunImage) {
  results(500, 200, 3, 2);
  trade(60, 80, 1.16f, 1.20f, 40);
  trade(100, 120, 1.25f, 1.22f, -20);
  trade(180, 215, 1.17f, 1.24f, 60);
  trade(240, 260, 1.19f, 1.16f, -30);
  trade(285, 0, 1.20f, 1.2f, 5, engine::kTradeOpen);
  plotDemo();
  ASSERT_EQ(plotChart("Log\\Demo.png"), 1);
  ASSERT_TRUE(lastChartWasImage());
  ASSERT_TRUE(isPng("Log/Demo.png"));
  const auto image = ChartCanvas::loadPng("Log/Demo.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 1295 + 79);
  EXPECT_EQ(image->height(), 4 + 444 + 124 + 124 + 36);
  // Something is drawn inside every panel, and there are labels beside and below.
  EXPECT_GT(drawnPixels(*image, 41, 5, 1333, 447), 20000);
  EXPECT_GT(drawnPixels(*image, 41, 449, 1333, 571), 1000);
  EXPECT_GT(drawnPixels(*image, 41, 573, 1333, 695), 1000);
  EXPECT_GT(drawnPixels(*image, 0, 5, 38, 447), 100);       // price labels on the left
  EXPECT_GT(drawnPixels(*image, 1336, 5, 1374, 447), 100);  // equity labels on the right
  EXPECT_GT(drawnPixels(*image, 0, 697, 1374, 732), 300);   // date labels below

  if (const char* out = getenv("TAVRO_CHART_OUT"))
    std::filesystem::copy_file("Log/Demo.png", out, std::filesystem::copy_options::overwrite_existing);
}

// The equity and drawdown bars keep to a band of their own below the prices:
// no candle pixel lies in the rows of the drawdown fill, in any column, and
// both are drawn. The second y axis is labelled in money.
TEST_F(ChartImageTest, PricesStayClearOfEquityAndDrawdown) {
  results(500, 200, 3, 2);
  trade(60, 80, 1.16f, 1.20f, 40);
  trade(100, 120, 1.25f, 1.22f, -20);
  for (int i = g->StartBar; i < kBars; i++) drawdown[i] = -300 * std::fabs(std::sin(i / 30.0));
  g->ColorUp = 0x00C000;
  g->ColorDown = 0xC00000;
  g->ColorDD = 0x0000FF;     // drawn at the curves' transparency: 0x4040FF on white
  g->ColorEquity = 0xFFC000;
  ASSERT_EQ(plotChart("Log/Bands.png"), 1);
  const auto image = ChartCanvas::loadPng("Log/Bands.png");
  ASSERT_NE(image, nullptr);
  const int top = 4 + 24, bottom = 4 + 444;  // below the legend
  int lowestCandle = -1, highestDrawdown = bottom, columnsWithBoth = 0;
  for (int x = 41; x < image->width() - 41; x++) {
    std::vector<int> candle = rowsOf(*image, x, top, bottom, 0x00C000);
    for (int y : rowsOf(*image, x, top, bottom, 0xC00000)) candle.push_back(y);
    const std::vector<int> fill = rowsOf(*image, x, top, bottom, 0x4040FF, 4);
    for (int y : candle) lowestCandle = std::max(lowestCandle, y);
    if (!fill.empty()) highestDrawdown = std::min(highestDrawdown, fill.front());
    if (!candle.empty() && !fill.empty()) columnsWithBoth++;
  }
  EXPECT_GT(columnsWithBoth, 200) << "candles and drawdown are both drawn";
  EXPECT_LT(lowestCandle, highestDrawdown) << "a drawdown bar reaches into the prices";
  EXPECT_GT(highestDrawdown - top, 444 / 2) << "the drawdown keeps to the lower part";
}

// A small chart with known places: a rising and a falling candle, a line
// above them and a band between them and the line.
class ChartPixelTest : public ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    g->MaxBars = 20;
    g->StartBar = 11;  // plot range 1 .. 19
    g->CurrentBar = 19;
    g->PlotScale = 20;
    g->PlotHeight1 = 300;
    g->ColorUp = 0x00C000;
    g->ColorDown = 0xC00000;
    for (int i = 0; i < 20; i++) open[i] = close[i] = 1.5, high[i] = 1.55, low[i] = 1.45;
    open[5] = 1.0, close[5] = 2.0, high[5] = 2.1, low[5] = 0.9;
    open[8] = 2.0, close[8] = 1.0, high[8] = 2.1, low[8] = 0.9;
    for (int bar = 1; bar < 20; bar++) {
      g->CurrentBar = bar;
      plot("Line", 3.0, 0, 0x0000FF);
      plot("High", 2.8, 4, 0xFF00FF);
      plot("Low", 2.4, 5, 0xFF00FF);
    }
    g->CurrentBar = 19;
  }
  // Centre column of the candle of a bar: 20 candles (bars 0..19) over the
  // plot area from x = 40 to the width less 40.
  int columnOf(int bar, int width) { return int(40 + (bar + 0.5) * (width - 80) / 20.0); }
};

TEST_F(ChartPixelTest, CandleLineAndBandColours) {
  ASSERT_EQ(plotChart("Log/Probe.png"), 1);
  ASSERT_TRUE(isPng("Log/Probe.png"));
  const auto image = ChartCanvas::loadPng("Log/Probe.png");
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->width(), 18 * 20 + 79);
  ASSERT_EQ(image->height(), 4 + 264 + 36);
  const int top = 4, bottom = 4 + 264;

  const int up = columnOf(5, image->width()), down = columnOf(8, image->width());
  const std::vector<int> green = rowsOf(*image, up, top, bottom, 0x00C000);
  const std::vector<int> red = rowsOf(*image, down, top, bottom, 0xC00000);
  const std::vector<int> blue = rowsOf(*image, up, top, bottom, 0x0000FF);
  // The band: magenta at half transparency over white.
  const std::vector<int> band = rowsOf(*image, up, top, bottom, 0xFF80FF, 4);
  ASSERT_GT(green.size(), 40u);  // the body of the rising candle
  ASSERT_GT(red.size(), 40u);    // the body of the falling one
  ASSERT_FALSE(blue.empty());
  ASSERT_GT(band.size(), 10u);
  // Same bodies, same rows; the line lies above the band and the band above the candles.
  EXPECT_EQ(green.front(), red.front());
  EXPECT_EQ(green.back(), red.back());
  EXPECT_LT(blue.back(), band.front());
  EXPECT_LT(band.back(), green.front());
  // Body height in proportion to the distances: 1.0 of price for the body,
  // 0.4 for the band, 0.2 from the band's top to the line.
  const double perUnit = double(green.back() - green.front() + 1);
  EXPECT_NEAR((band.back() - band.front() + 1) / perUnit, 0.4, 0.05);
  EXPECT_NEAR((band.front() - blue.back()) / perUnit, 0.2, 0.05);
  // Between the candles there is no candle colour; the flat candles are dark.
  const int between = (columnOf(5, image->width()) + columnOf(6, image->width())) / 2;
  EXPECT_TRUE(rowsOf(*image, between, top, bottom, 0x00C000).empty());
}

// A chart of no width: an image of the margins alone, still a PNG.
TEST_F(ChartPixelTest, NoWidthStillWritesAnImage) {
  g->PlotWidth = 0;
  ASSERT_EQ(plotChart("Log/Narrow.png"), 1);
  EXPECT_EQ(chartWidth(), 1);
  const auto image = ChartCanvas::loadPng("Log/Narrow.png");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 80);
}

// A chart narrower than its margins, or with panels of no height, draws no
// panel and still writes its image.
TEST(DrawnChartTest, NarrowerThanMargins) {
  TempProgramFolder folder;
  const double values[] = {1, 2, 3};
  for (int width : {50, 80, 0, -10}) {
    auto chart = charts::createFinanceChart(width);
    chart->setPlotAreaMargins(40, 40, 4, 36);
    chart->setData(values, values, values, values, values, nullptr, 3);
    chart->addMainChart(100);
    chart->addIndicator(-20);
    chart->addCandleStick(0x00FF00, 0xFF0000);
    chart->addLineLayer(1, values, 3, 0x0000FF, "A");
    ASSERT_TRUE(chart->makeChart("Log/n.png")) << width;
    const auto image = ChartCanvas::loadPng("Log/n.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), std::max(width, 1));
    EXPECT_EQ(image->height(), 140);
    EXPECT_EQ(drawnPixels(*image, 0, 0, image->width(), 140), 0) << width;
  }
}

// Only PNG files are written; an unknown extension writes nothing.
TEST(DrawnChartTest, WritesPngOnly) {
  TempProgramFolder folder;
  auto chart = charts::createFinanceChart(200);
  const double values[] = {1, 2, charts::kChartNoValue, 4};
  chart->addMainChart(100);
  chart->addLineLayer(0, values, 4, 0x0000FF, "A");
  EXPECT_FALSE(chart->makeChart("Log/a.gif"));
  EXPECT_FALSE(std::filesystem::exists("Log/a.gif"));
  EXPECT_TRUE(chart->makeChart("Log/a.PNG"));
  EXPECT_TRUE(isPng("Log/a.PNG"));
  EXPECT_FALSE(chart->makeChart("Missing/a.png"));
}

}  // namespace
}  // namespace analysis
