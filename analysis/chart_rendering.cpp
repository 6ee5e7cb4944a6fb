// plotChart and renderChart: chart size, chart kind flags, the time axis,
// the title, and the image or the chart window.
#include "analysis/chart_rendering.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "analysis/chart_building.h"
#include "analysis/charts/chart_library.h"
#include "analysis/plot_store.h"
#include "analysis/run_links.h"
#include "analysis/run_progress.h"
#include "analysis/status_page.h"
#include "engine/assets/file_functions.h"
#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"

namespace analysis {
namespace {

using engine::g;

constexpr int kChartExtraWidth = 79;  // the image is this much wider than the candles
constexpr int kTrainingImages = 0x5000;  // testFlag: training rules or parameters
const char* const kWindowTitle = "Tavro Chart - ";
const char* const kTitlePadding = "             ";  // 13 blanks

int candleWidth = 0;
int width = 0;
int barsPerImageCandle = 1;
bool imageWritten = false;

using engine::isTrainRun;
using engine::isTradeRun;

uint32_t chartFlags() {
  uint32_t flags = 0;
  if (barPlotMode() || !g->BarTimes) {
    flags = kChartBarPlot;
  } else if (!engine::isCycleActive()) {
    if (g->Stats.GrossWin - g->Stats.GrossLoss <= 0) flags |= kChartNoEquity;
    if (g->Stats.WinCount == 0 && g->Stats.LossCount == 0) flags |= kChartNoTrades;
  }
  if (!(g->StatusFlags & engine::kStatusModeChanged) && !barPlotMode())
    flags |= kChartRefresh;
  else
    g->StatusFlags &= ~engine::kStatusModeChanged;
  return flags;
}

// The chart time of every bar up to the last plot bar: the bar's time, the
// one that the log's bar line shows for it, so that a bar carries one time
// on the chart and in the log.
bool buildTimeAxis() {
  const int last = lastPlotBar();
  double*& axis = chartArrays[kArrayTimeAxis];
  engine::freeMemory(axis);
  axis = static_cast<double*>(engine::allocMemory(uint64_t(last + 1) * sizeof(double), "PLT"));
  if (!axis) return false;
  for (int i = 0; i <= last; i++) {
    const double ole = runLinks().barTime(i);
    struct tm t = {};
    platform::tmFromOle(ole, &t);
    const long long ms = std::llround(ole * 86400000.0) % 1000;
    axis[i] = charts::chartTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) +
              (ms < 0 ? ms + 1000 : ms) * 0.001;
  }
  return true;
}

// The file name without folder and extension.
std::string chartName(const std::string& fileName) {
  const size_t slash = fileName.find_last_of("\\/");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

void addTitle(charts::FinanceChart& chart, const std::string& name) {
  std::string text;
  if (width > 500)
    text = std::string(isTradeRun() ? "\nTavro Live - " : "\nTavro Project - ") + name + kTitlePadding;
  else if (width > 250)
    text = "\n" + name + kTitlePadding;
  else
    return;
  chart.addTitle(charts::kAlignTopRight, text, "normal", 8, charts::kTextColour, charts::kTransparent,
                 charts::kTransparent);
}

}  // namespace

int chartCandleWidth() { return candleWidth; }
int chartWidth() { return width; }
int imageBarsPerCandle() { return barsPerImageCandle; }
void resetImageBarsPerCandle() { barsPerImageCandle = 1; }
bool lastChartWasImage() { return imageWritten; }

int plotChart(const char* fileName) {
  finalisePlots();
  // A failed range computation leaves the range of an earlier chart: no bars.
  const int n = setPlotRange() ? lastPlotBar() - firstPlotBar() : 0;
  if (n < 1) {
    if (engine::isTestRun()) engine::printMessage(engine::kPrintWindowLog, "\nError 047: No bars to plot!");
    imageWritten = false;
    return 0;
  }
  const bool barPlot = barPlotMode();
  int s = barPlot ? std::max(std::abs(g->PlotScale) + 3, 3) : std::max(std::abs(g->PlotScale), 1);
  int w;
  for (;;) {
    if (s <= 0) {
      w = g->PlotWidth;
      break;
    }
    w = s * n;
    if (w <= g->PlotWidth) break;
    s--;
  }
  candleWidth = s;
  width = std::max(w, 1);
  const int k = n / width;
  barsPerImageCandle = k > 2 && !barPlot ? k - 1 : 1;
  renderChart(fileName);
  return 1;
}

void renderChart(const char* fileName) {
  imageWritten = false;
  const std::string file = fileName ? fileName : "";
  freePlotBuffers();
  syncAssetSelector();
  uint32_t flags = chartFlags();
  const int first = firstPlotBar(), last = lastPlotBar();
  double x0 = 0, x1 = last - first;
  if (!(flags & kChartNoTimeAxis)) {
    if (!buildTimeAxis()) return;
    x0 = chartArrays[kArrayTimeAxis][first];
    x1 = chartArrays[kArrayTimeAxis][last];
  }
  const std::string name = chartName(file);

  const bool trainingImage = isTrainRun() && engine::testFlag(kTrainingImages);
  const bool window = !(g->PlotMode & engine::kPlotImage) && (!isTradeRun() || barPlotMode());
  if (!trainingImage && window && runLinks().showChartWindow(x0, x1, last - first, flags, kWindowTitle + name))
    return;

  std::unique_ptr<charts::FinanceChart> chart = charts::createFinanceChart(width + kChartExtraWidth);
  if (!chart) return;
  // Every image of a run's bars shows the plot range by index (x0..x1), a
  // training run's too (Result after a Train draws the bars and trades of
  // its last run). A training's parameter charts, bar plots, keep the layout
  // they have; no training image carries a title or curves.
  if (!(flags & kChartNoTimeAxis)) flags |= kChartImage;
  if (!isTrainRun()) {
    flags |= kChartImage;
    flags &= ~kChartNoEquity;
    addTitle(*chart, name);
  }
  if (fillChart(*chart, flags, mainChartHeight(), width, 0.0, last - first + 1)) {
    errno = 0;
    imageWritten = chart->makeChart(file);
    // A file that could not be written says why (a name the chart refuses
    // leaves errno as it was).
    if (imageWritten) {
      engine::writeSucceeded(file.c_str());
      unlinkImageFromOtherRunsPage(file);
    } else if (errno) {
      engine::reportWriteFailure(file.c_str(), errno);
      engine::markResultNotWritten();
    }
  }
}

}  // namespace analysis
