// Chart rendering: turns the plot store into the chart of a run. plotChart
// sizes the chart from the chart settings (candle width, chart width, bars per
// candle of an image) and renderChart either hands the chart to the main
// window's chart window or builds a finance chart of the chart layer, titles
// it, fills it through chart building and writes it as an image file. It owns
// the chart layout values that chart building and the chart window share.
// When the main window has no chart window (none yet, or no display), the
// chart becomes the image instead.
// GUI thread only.
#pragma once

namespace analysis {

// Finishes the plots and makes the chart under the image file name. Returns
// 1 when a chart was made or handed to the chart window, 0 when there were
// too few bars ("Error 047: No bars to plot!" in a test run).
int plotChart(const char* fileName);

// Builds and writes (or hands on) the chart sized by plotChart.
void renderChart(const char* fileName);

// The layout values of the last plotChart: candle width and chart width in
// pixels, and the bars per candle of an image (1 until a chart sets it).
int chartCandleWidth();
int chartWidth();
int imageBarsPerCandle();
void resetImageBarsPerCandle();

// True when the last renderChart wrote its image file (and did not hand the
// chart to the chart window).
bool lastChartWasImage();

}  // namespace analysis
