// Chart building: the visible range, the price layer, equity and drawdown,
// trades and plot elements of fillChart.
#include "analysis/chart_building.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/chart_rendering.h"
#include "analysis/plot_store.h"
#include "analysis/run_progress.h"
#include "engine/assets/asset_record.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"

namespace analysis {
namespace {

using charts::AxisId;
using charts::FinanceChart;
using engine::g;

// Pixels of PlotHeight1 and PlotHeight2 that an image keeps for the x labels.
constexpr int kLabelMargin = 36;
// Type bits of plot elements as the chart reads them.
constexpr uint32_t kNewPanel = 0x1;
constexpr uint32_t kBars = 0x2;
constexpr uint32_t kBand = 0x4;
constexpr uint32_t kOnMain = 0x8;
constexpr uint32_t kSecondAxis = 0x20;
constexpr uint32_t kLogScale = 0x100;
constexpr uint32_t kSparseLabels = 0x8000;
constexpr uint32_t kThickLine = 0x20000;
constexpr uint32_t kSymbols = 0x80000;
constexpr uint32_t kSymbolBits = 0xF00000;
// Transparency added to the equity and drawdown colours, and to band fills.
constexpr int kCurveAlpha = 0x40000000;
constexpr int kBandAlpha = int(0x80000000u);
constexpr int kTradeSymbol = charts::kSymbolCircle;
// Percent of the main chart's height that the equity and drawdown bars take
// at its bottom, and the pixels between them and the prices.
constexpr int kCurveShare = 30;
constexpr int kBandGap = 6;

VisibleRange range;

using engine::isTradeRun;
bool opaque() { return (g->PlotMode & engine::kPlotOpaque) != 0; }

// A chart array of the plot store, allocated anew (null when memory ran out).
double* newChartArray(double*& slot, int entries) {
  engine::freeMemory(slot);
  slot = entries > 0 ? static_cast<double*>(engine::allocMemory(uint64_t(entries) * sizeof(double), "PLT"))
                     : nullptr;
  return slot;
}

// ---- step 1 and 4: the visible range

void setVisibleRange(uint32_t flags, int width, double x0, double x1) {
  int first, last;
  if (flags & (kChartNoTimeAxis | kChartImage)) {
    first = int(x0);
    last = int(x1);
  } else {
    const int count = lastPlotBar() - firstPlotBar() + 1;
    const double* axis = chartArrays[kArrayTimeAxis];
    if (axis && count > 0) {
      first = int(std::floor(charts::bSearch(axis + firstPlotBar(), count, x0)));
      last = int(std::ceil(charts::bSearch(axis + firstPlotBar(), count, x1)));
    } else {
      first = 0;
      last = count - 1;
    }
  }
  range.first = first;
  range.last = last;
  range.width = width;
  range.barsPerCandle = std::max((last - first + 1) / width, 1);
  range.firstBar = firstPlotBar() + first;
}

// Number of candles of the visible bars that the arrays hold.
void countCandles() {
  const int available = lastPlotBar() - range.firstBar + 1;
  const int bars = std::max(0, std::min(range.last - range.first + 1, available));
  range.candles = bars / std::max(range.barsPerCandle, 1);
}

int lastVisibleBar() { return range.firstBar + range.candles * range.barsPerCandle - 1; }

// Panels with a time axis: count those the plot elements open.
int panelCount() {
  int p = 0;
  for (const PlotElement* e : currentPlotSet())
    if ((e->type & kNewPanel) && !(e->type & kBand)) p++;
  return p;
}

// ---- step 6: prices

void addPrices(FinanceChart& chart, const engine::AssetRecord* a, uint32_t flags, int mainHeight) {
  const int n = range.candles;
  const int bars = lastPlotBar() + 1;
  auto aggregated = [&](const double* source, int k) -> const double* {
    if (!source) return nullptr;
    return aggregateCandles(source, bars, newChartArray(chartArrays[k], n), 0);
  };
  const double* times = aggregated(chartArrays[kArrayTimeAxis], kArrayTimes);
  const double* high = aggregated(a->HighArray, kArrayHigh);
  const double* low = aggregated(a->LowArray, kArrayLow);
  const double* open = aggregated(a->OpenArray, kArrayOpen);
  const double* close = aggregated(a->CloseArray, kArrayClose);
  chart.setData(times, high, low, open, close, nullptr, n);
  const int main = chart.addMainChart(mainHeight);
  if (!(flags & kChartNoCandles) && (g->ColorUp || g->ColorDown) && (g->DataFlags & engine::kDataHasRun) &&
      close) {
    const int candle = range.candleWidth;
    if (candle < 2 || !high) {
      const int layer = chart.addCloseLine(g->ColorDown);
      if (!opaque()) chart.setLineWidth(layer, 2);
    } else if (candle < 4) {
      chart.addHLOC(g->ColorDown, g->ColorDown);
    } else {
      chart.addCandleStick(g->ColorUp, g->ColorDown);
    }
  }
  chart.setYAxisOnRight(main, false);
  chart.setLabelStyle(main, AxisId::X, "normal", 8, charts::kTextColour);
}

// ---- step 7: equity and drawdown

// Adds a curve as a bar layer on the second y axis; its layer number, or -1.
int addCurve(FinanceChart& chart, const double* curve, int colour, const char* name, int mode, int slot) {
  if (!curve || !colour) return -1;
  const int n = range.candles;
  const double* data = aggregateCandles(curve, g->MaxBars, newChartArray(chartArrays[slot], n), mode);
  if (!data) return -1;
  const int layer = chart.addBarLayer(charts::kMainPanel, data, n, opaque() ? colour : colour | kCurveAlpha, name);
  chart.setUseYAxis2(layer, 0, true);
  if (mode == 2) {
    // Thin bars stand side by side, the equity's left of the drawdown's, so
    // that neither hides the other.
    chart.setBarWidth(layer, 2);
    double* x = newChartArray(chartArrays[slot == kArrayEquity ? kArrayEquityX : kArrayDrawdownX], n);
    if (x) {
      const double shift = (slot == kArrayEquity ? -1.0 : 1.0) / std::max(range.candleWidth, 1);
      for (int i = 0; i < n; i++) x[i] = i + shift;
      chart.setXData(layer, x, n);
    }
  }
  return layer;
}

// The price keeps the upper part of the main chart and the equity and
// drawdown bars the lower part, so that no bar covers a candle.
void splitMainChart(FinanceChart& chart, int mainHeight) {
  const int curves = mainHeight * kCurveShare / 100;
  chart.setAxisMargin(charts::kMainPanel, AxisId::Y, 0, curves + kBandGap);
  chart.setAxisMargin(charts::kMainPanel, AxisId::Y2, mainHeight - curves, 0);
  chart.setLabelUnit(charts::kMainPanel, AxisId::Y2, "$");
}

void addEquity(FinanceChart& chart, int mainHeight) {
  if (engine::allTrades().empty() && g->Stats.GrossWin - g->Stats.GrossLoss == 0) return;
  const bool thin = !opaque() && range.candleWidth <= g->PlotScale + 2;
  const int mode = thin ? 2 : 0;
  const int equity = addCurve(chart, g->ProfitCurve, g->ColorEquity, "Equity", mode, kArrayEquity);
  const int drawdown = addCurve(chart, g->DrawdownCurve, g->ColorDD, "DD", mode, kArrayDrawdown);
  // The drawdown lies in front: it never exceeds the equity, and behind a
  // negative equity full-width bars of it would not be seen at all.
  if (drawdown >= 0) chart.moveFront(drawdown);
  if (equity >= 0 || drawdown >= 0) splitMainChart(chart, mainHeight);
}

// ---- step 8: trades

struct TradePoints {
  std::vector<double> x, y;
};

// The entry and exit prices that the chart shows: for options the underlying
// price stored with the trade (its contract price) when there is one.
void tradePrices(const engine::TradeRecord* t, double& entry, double& exit) {
  entry = t->EntryPrice;
  exit = t->Price;
  if ((t->ContractKind & engine::kContractOption) && t->ContractPrice > 0) entry = exit = t->ContractPrice;
}

double chartPosition(int bar) { return double(bar - range.firstBar) / range.barsPerCandle; }

// Two points and a gap for the trade, unless it lies outside the visible range.
void addTradePoints(const engine::TradeRecord* t, TradePoints& out) {
  const int first = range.firstBar, last = lastVisibleBar();
  const int entryBar = t->EntryBar, exitBar = t->ExitBar;
  if (entryBar > last) return;
  if (exitBar == 0 && entryBar < first) return;
  if (exitBar != 0 && exitBar < first) return;
  if (entryBar < first && exitBar > last) return;
  if (t->Flags & (engine::kTradeRemoved | engine::kTradeExitFailed)) return;
  double entry, exit;
  tradePrices(t, entry, exit);
  int bar1 = entryBar;
  double price1 = entry;
  if (entryBar < first) bar1 = exitBar, price1 = exit;
  int bar2 = bar1;
  double price2 = price1;
  if (!(t->Flags & (engine::kTradeOpen | engine::kTradePending))) {
    const bool exitVisible = exitBar >= first && exitBar <= last;
    bar2 = exitVisible ? exitBar : entryBar;
    price2 = exitVisible ? exit : entry;
  }
  out.x.insert(out.x.end(), {chartPosition(bar1), chartPosition(bar2), charts::kChartNoValue});
  out.y.insert(out.y.end(), {price1, price2, charts::kChartNoValue});
}

void addTradeLayer(FinanceChart& chart, const double* x, const double* y, int count, int colour,
                   const char* name) {
  if (count == 0 || !colour) return;
  const int layer = chart.addLineLayer(charts::kMainPanel, y, count, colour, name);
  chart.setXData(layer, x, count);
  chart.setLineWidth(layer, 2);
  const int size = std::min(std::max(range.candleWidth, 5), 9);
  chart.setDataSymbol(layer, 0, kTradeSymbol, size, colour, colour);
}

void addTrades(FinanceChart& chart, const engine::AssetRecord* asset) {
  if (engine::allTrades().empty() || (!g->ColorWin && !g->ColorLoss)) return;
  TradePoints won, lost;
  for (const engine::TradeRecord* t : engine::allTrades()) {
    if (!t || (t->Flags & engine::kTradePhantom)) continue;
    const engine::AssetRecord* a = t->Component ? t->Component->Asset : nullptr;
    if (a != asset && !(g->PlotMode & engine::kPlotAllTrades)) continue;
    if (t->Profit > 0)
      addTradePoints(t, won);
    else if (t->Profit < 0)
      addTradePoints(t, lost);
  }
  const int total = int(won.x.size() + lost.x.size());
  double* x = newChartArray(chartArrays[kArrayTradeX], total);
  double* y = newChartArray(chartArrays[kArrayTradeY], total);
  if (!x || !y) return;
  std::copy(won.x.begin(), won.x.end(), x);
  std::copy(lost.x.begin(), lost.x.end(), x + won.x.size());
  std::copy(won.y.begin(), won.y.end(), y);
  std::copy(lost.y.begin(), lost.y.end(), y + won.y.size());
  addTradeLayer(chart, x, y, int(won.x.size()), g->ColorWin, "");
  addTradeLayer(chart, x + won.x.size(), y + won.y.size(), int(lost.x.size()), g->ColorLoss, "Loss");
}

// ---- step 9: plot elements

struct PlotPanels {
  int main = charts::kMainPanel;
  int current = charts::kMainPanel;
  int height = 0;          // of a new panel
  int previousLayer = -1;  // line layer of the previous element
  uint32_t previousType = 0;
  // Bar-plot mode: the bar elements of each panel stand side by side.
  std::vector<int> barsOfPanel;  // by panel number
  std::vector<int> barsPlaced;
};

bool drawnAsBars(uint32_t type) { return (type & kBars) && !(type & (kBand | kSymbols | kPlotGraph)); }

// The panel number that each element of the plot set is drawn on, as the
// elements open their panels one after the other.
void countBarsPerPanel(PlotPanels& p, bool barPlot) {
  int panels = 1, current = charts::kMainPanel;
  for (PlotElement* e : currentPlotSet()) {
    if (!e->values || !e->colour) continue;
    const bool suits = barPlot ? (e->type & (kPlotFreeIndex | kPlotGraph)) != 0 : !(e->type & kPlotFreeIndex);
    if (!suits) continue;
    if (!(e->type & kPlotGraph) && (e->type & kNewPanel) && !(e->type & kBand)) current = panels++;
    const int panel = (e->type & kOnMain) ? charts::kMainPanel : current;
    if (int(p.barsOfPanel.size()) < panels) p.barsOfPanel.resize(panels, 0);
    if (drawnAsBars(e->type)) p.barsOfPanel[panel]++;
  }
  p.barsPlaced.assign(p.barsOfPanel.size(), 0);
}

// In bar-plot mode several bar series of a panel share each slot: each gets
// its part of 80% of the slot, so that none hides another.
void placeBesideOthers(FinanceChart& chart, PlotElement* e, PlotPanels& p, int panel, int layer) {
  if (!barPlotMode() || panel >= int(p.barsOfPanel.size()) || p.barsOfPanel[panel] < 2) return;
  const int m = p.barsOfPanel[panel], j = p.barsPlaced[panel]++;
  double* x = newChartArray(e->chartPositions, range.candles);
  if (!x) return;
  const double offset = (j - (m - 1) / 2.0) * 0.8 / m;
  for (int i = 0; i < range.candles; i++) x[i] = i + offset;
  chart.setXData(layer, x, range.candles);
  chart.setBarWidth(layer, std::max(1, int(range.candleWidth * 0.8 / m)));
}

int symbolKind(uint32_t type) {
  const int kind = int((type & kSymbolBits) >> 20);
  return kind ? kind : charts::kSymbolCircle;
}

int symbolSize(uint32_t type) {
  const int candle = range.candleWidth;
  if (type & kSymbolBits) return std::max({candle - 3, 5, g->PlotScale});
  return std::max({candle - 4, 4, g->PlotScale - 1});
}

// A graph element: its points in the visible range as chart positions, one
// line (or one layer per point pair in the pair's colour).
void addGraph(FinanceChart& chart, PlotElement* e, int panel, const std::string& name) {
  const int n = e->pointCount;
  double* x = newChartArray(e->chartPositions, n);
  double* y = newChartArray(e->chartValues, n);
  if (!x || !y) return;
  const int first = range.firstBar, last = lastVisibleBar();
  int m = 0;
  std::vector<int> colours;
  for (int i = 0; i < n; i++) {
    const double bar = e->second[i];
    if (bar == kNoValue || e->values[i] == kNoValue) {
      x[m] = y[m] = charts::kChartNoValue;
    } else if (bar < first || bar > last) {
      continue;
    } else {
      x[m] = (bar - first) / range.barsPerCandle;
      y[m] = e->values[i];
    }
    colours.push_back(e->counts ? e->counts[i] : e->colour);
    m++;
  }
  const bool symbols = (e->type & kSymbols) != 0;
  auto layer = [&](int from, int count, int colour, const std::string& layerName) {
    const int l = chart.addLineLayer(panel, y + from, count, colour, layerName);
    chart.setXData(l, x + from, count);
    if (symbols) chart.setDataSymbol(l, 0, symbolKind(e->type), symbolSize(e->type), colour, colour);
  };
  if ((e->type & kPlotMixedColours) && e->counts) {
    for (int i = 0; i + 1 < m; i++)
      if (x[i] != charts::kChartNoValue && x[i + 1] != charts::kChartNoValue)
        layer(i, 2, colours[i], i == 0 ? name : "");
  } else if (m > 0) {
    layer(0, m, e->colour, name);
  }
}

int lineLayer(FinanceChart& chart, int panel, const double* data, const PlotElement* e, const std::string& name) {
  const int l = chart.addLineLayer(panel, data, range.candles, e->colour, name);
  if (e->type & kThickLine) chart.setLineWidth(l, 2);
  return l;
}

// A bar element: a line, bars, a band or symbols by its type bits.
void addValues(FinanceChart& chart, PlotElement* e, PlotPanels& p, const std::string& name) {
  const uint32_t type = e->type;
  const double* data = aggregateCandles(e->values, plotCapacity(e), newChartArray(e->chartValues, range.candles), 1);
  if (!data) return;
  if ((type & kNewPanel) && !(type & kBand)) p.current = chart.addIndicator(p.height);
  const int panel = (type & kOnMain) ? p.main : p.current;
  int layer = -1;
  if (type & kSymbols) {
    layer = chart.addLineLayer(panel, data, range.candles, e->colour, name);
    chart.setLineWidth(layer, 0);
    chart.setDataSymbol(layer, 0, symbolKind(type), symbolSize(type), e->colour, e->colour);
  } else if (type & kBand) {
    layer = lineLayer(chart, panel, data, e, name);
    const bool closes = (type & (kBand | kNewPanel)) == (kBand | kNewPanel);
    const bool opens = (p.previousType & (kBand | kNewPanel | kPlotGraph)) == kBand;
    if (closes && opens && p.previousLayer >= 0)
      chart.addBandLayer(panel, p.previousLayer, layer, opaque() ? e->colour : e->colour | kBandAlpha);
  } else if (type & kBars) {
    layer = chart.addBarLayer(panel, data, range.candles, e->colour, name);
    if (type & kSecondAxis) chart.setUseYAxis2(layer, 0, true);
    placeBesideOthers(chart, e, p, panel, layer);
  } else {
    layer = lineLayer(chart, panel, data, e, name);
    if (!(type & kNewPanel)) {
      chart.moveFront(layer);
      if (type & kSecondAxis) chart.setUseYAxis2(layer, 0, true);
    }
  }
  p.previousLayer = layer;
}

// The slot labels of bar-plot mode on the main chart's x axis.
void addSlotLabels(FinanceChart& chart, bool sparse) {
  std::vector<std::string> labels(range.candles);
  for (int i = 0; i < range.candles; i++) {
    const char* text = slotLabel(range.firstBar + i * range.barsPerCandle);
    if (text && !(sparse && i % 2 == 1)) labels[i] = text;
  }
  chart.setLabels(charts::kMainPanel, AxisId::X, labels);
}

void addPlots(FinanceChart& chart, int panelHeight) {
  const bool barPlot = barPlotMode();
  PlotPanels p;
  p.height = panelHeight;
  countBarsPerPanel(p, barPlot);
  bool sparse = false;
  for (PlotElement* e : currentPlotSet()) {
    if (!e->values || !e->colour) continue;
    const bool suits = barPlot ? (e->type & (kPlotFreeIndex | kPlotGraph)) != 0 : !(e->type & kPlotFreeIndex);
    if (!suits) continue;
    const std::string name = e->name[0] == '#' ? "" : e->name;
    if (e->type & kPlotGraph) {
      addGraph(chart, e, (e->type & kOnMain) ? p.main : p.current, name);
      p.previousLayer = -1;
    } else {
      addValues(chart, e, p, name);
    }
    p.previousType = e->type;
    const int panel = (e->type & kOnMain) ? p.main : p.current;
    chart.setYAxisOnRight(panel, false);
    chart.setLabelStyle(panel, AxisId::X, "normal", 8, charts::kTextColour);
    if (e->type & kLogScale) chart.setLogScale(panel, AxisId::Y, true);
    if (e->type & kSparseLabels) sparse = true;
  }
  if (barPlot) addSlotLabels(chart, sparse);
}

}  // namespace

const VisibleRange& visibleRange() { return range; }

int mainChartHeight() { return g->PlotHeight1 - kLabelMargin; }

int chartHeight() {
  if (barPlotMode()) return std::max(g->PlotHeight1, g->PlotHeight2) - kLabelMargin;
  return g->PlotHeight2 - kLabelMargin;
}

const double* aggregateCandles(const double* source, int sourceCount, double* target, int mode) {
  const int b = std::max(range.barsPerCandle, 1), n = range.candles, first = range.firstBar;
  if (!source) return nullptr;
  if (b == 1 && mode != 2 && first >= 0 && first + n <= sourceCount) return source + first;
  if (!target) return nullptr;
  auto at = [&](long long bar) { return bar >= 0 && bar < sourceCount ? source[bar] : kNoValue; };
  if (mode == 2) {
    const int g2 = std::max((std::abs(g->PlotScale) + 4) * n / std::max(range.width, 1), 1);
    const long long shown = std::lround(g2 * 0.6) + 1;
    for (int i = 0; i < n; i++) target[i] = i % g2 < shown ? at((long long)(i / g2) * g2 * b + first) : 0;
    return target;
  }
  for (int i = 0; i < n; i++) {
    const long long start = (long long)i * b + first;
    double v = at(start);
    if (mode == 1)
      for (int k = 1; k < b && v == kNoValue; k++) v = at(start + k);
    target[i] = v;
  }
  return target;
}

int fillChart(charts::FinanceChart& chart, uint32_t flags, int height, int width, double x0, double x1) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  setVisibleRange(flags, width, x0, x1);
  engine::AssetRecord* asset = syncAssetSelector();
  if (!asset) return 0;

  int mainHeight = height, panelHeight = height;
  if (!(flags & kChartNoTimeAxis)) {
    const int p = panelCount();
    const int total = g->PlotHeight1 + p * g->PlotHeight2;
    if (p > 0 && total > 0) {
      mainHeight = int(int64_t(g->PlotHeight1) * height / total);
      panelHeight = (height - mainHeight) / p;
    }
  }
  const bool image = (flags & kChartImage) || (g->PlotMode & engine::kPlotImage) || (isTradeRun() && !barPlotMode());
  if (image) {
    range.barsPerCandle = imageBarsPerCandle();
    range.firstBar = std::max(firstPlotBar() - 1, 0);
    countCandles();
    range.candleWidth = chartCandleWidth();
    mainHeight = mainChartHeight();
    panelHeight = chartHeight();
  } else {
    resetImageBarsPerCandle();
    countCandles();
    range.candleWidth = width / std::max(range.last - range.first + 1, 1);
  }

  chart.setPlotAreaMargins(kChartMarginLeft, kChartMarginRight, kChartMarginTop, kChartMarginBottom);
  chart.setAntiAlias(false, charts::kAntiAliasAuto);
  if (!(flags & kChartNoTimeAxis)) {
    addPrices(chart, asset, flags, mainHeight);
  } else {
    const int main = chart.addMainChart(mainHeight);
    chart.setYAxisOnRight(main, false);
    chart.setLabelStyle(main, AxisId::X, "normal", 8, charts::kTextColour);
  }
  if (!(flags & kChartNoEquity)) addEquity(chart, mainHeight);
  if (!(flags & kChartNoTrades)) addTrades(chart, asset);
  addPlots(chart, panelHeight);
  return 1;
}

}  // namespace analysis
