// Chart building: fills a finance chart of the chart layer with everything the
// chart of a run shows: the current asset's candles (or HLOC bars or close
// line), the equity and drawdown bars, the lines of winning and losing trades,
// and every plot element of the current plot set as a line, bar, band or
// symbol layer on the main chart or on a panel of its own. It owns the
// visible range of the chart (shared with the image output and the chart
// window) and aggregates bars into candles over the plot store's chart arrays.
// Image output and the chart window call it; it prints no messages of its own.
// GUI thread only.
#pragma once

#include <cstdint>

#include "analysis/charts/chart_library.h"

namespace analysis {

// Chart kind flags handed to fillChart.
inline constexpr uint32_t kChartNoTrades = 0x1;     // no trade lines
inline constexpr uint32_t kChartNoEquity = 0x2;     // no equity and drawdown curves
inline constexpr uint32_t kChartNoTimeAxis = 0x4;   // x positions are indexes
inline constexpr uint32_t kChartImage = 0x8;        // image output
inline constexpr uint32_t kChartRefresh = 0x10;     // chart window refresh: keep zoom and check boxes
inline constexpr uint32_t kChartNoCandles = 0x20;   // no price candles
inline constexpr uint32_t kChartBarPlot = 0x27;     // bar-plot mode and runs without bar times

// Margins of a filled chart around its plot areas, in pixels: the y axis
// labels stand in the left and right ones, the x labels in the bottom one.
inline constexpr int kChartMarginLeft = 40, kChartMarginRight = 40, kChartMarginTop = 4, kChartMarginBottom = 36;

// The global chart arrays of the plot store, by use.
enum ChartArray {
  kArrayTimeAxis = 0,  // chart time of every bar up to the last plot bar (image output)
  kArrayTimes, kArrayHigh, kArrayLow, kArrayOpen, kArrayClose,
  kArrayEquity, kArrayDrawdown,
  kArrayTradeX, kArrayTradeY,  // winners' points, then the losers'
  kArrayEquityX, kArrayDrawdownX  // positions of thin equity and drawdown bars
};

// The visible range of the last filled chart.
struct VisibleRange {
  int first = 0, last = 0;  // visible indexes relative to the first plot bar
  int firstBar = 0;         // first visible bar
  int barsPerCandle = 1;
  int width = 1;            // chart width in pixels
  int candles = 0;          // entries of the chart's data
  int candleWidth = 1;      // pixels of one candle
};
const VisibleRange& visibleRange();

// Fills the chart. flags: the chart kind flags; height and width in pixels
// (values below 1 count as 1); x0..x1 the visible range, chart times or, with
// kChartNoTimeAxis or kChartImage, indexes from the first plot bar. Returns 1
// when the chart was filled, 0 when no asset is selected.
int fillChart(charts::FinanceChart& chart, uint32_t flags, int height, int width, double x0, double x1);

// Height of the main chart and of every further panel of an image.
int mainChartHeight();
int chartHeight();

// Aggregation of a per-bar array into the candles of the visible range.
// Mode 0 takes the first bar of each candle, mode 1 its first value that is
// not the no-value mark, mode 2 the equity bar rule (groups of bars separated
// by empty bars). With one bar per candle and mode 0 or 1 the result is the
// source from the first visible bar on; otherwise target (candles entries)
// is filled and returned. Source entries at or beyond sourceCount count as
// no value.
const double* aggregateCandles(const double* source, int sourceCount, double* target, int mode);

}  // namespace analysis
