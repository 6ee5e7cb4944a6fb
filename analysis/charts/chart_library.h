// The chart layer: the operations that charts of runs are built with. A
// finance chart is a main panel with indicator panels stacked under it; all
// panels share one x mapping (entry i of the chart's data lies at the same x
// in every panel). Each panel has an x axis, a y axis and a second y axis,
// and holds layers: candlesticks, HLOC bars and a close line from the chart's
// data, lines (broken at the no-value mark), bars, bands filled between two
// lines, and data symbols. Titles, legends of the named data sets, date labels
// chosen by the visible time span, log scales, transparency and PNG output
// come with it; so do the chart time utilities and the viewport manager of a
// zoomable chart.
// Chart building reaches a chart only through the FinanceChart interface:
// createFinanceChart makes the drawing chart (drawn_chart.cpp) unless a test
// installed a factory of its own. A chart copies every array it is handed.
// Colours are 0xAARRGGBB with AA the transparency (0 opaque, 0xFF invisible).
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace analysis::charts {

// The no-value mark: a gap in every data array.
inline constexpr double kChartNoValue = 1.7e308;
// An invisible colour (no background, no edge).
inline constexpr int kTransparent = int(0xFF000000u);
// The layer's default text colour.
inline constexpr int kTextColour = int(0xFFFF0001u);
// The main chart is always panel 0.
inline constexpr int kMainPanel = 0;

enum class AxisId { X, Y, Y2 };

// Title alignments, laid out like a numeric keypad.
enum TitleAlignment {
  kAlignBottomLeft = 1, kAlignBottom, kAlignBottomRight,
  kAlignLeft, kAlignCenter, kAlignRight,
  kAlignTopLeft, kAlignTop, kAlignTopRight
};

// Data symbols; any other kind draws a circle.
enum SymbolKind {
  kSymbolSquare = 1, kSymbolDiamond, kSymbolTriangle, kSymbolRightTriangle, kSymbolLeftTriangle,
  kSymbolInvertedTriangle, kSymbolCircle, kSymbolCross, kSymbolDiagonalCross
};

// Anti-aliasing of text.
enum AntiAliasMode { kAntiAliasOff = 0, kAntiAliasOn = 1, kAntiAliasAuto = 2 };

class FinanceChart {
 public:
  virtual ~FinanceChart() = default;

  // ---- the finance chart
  // Margins around the plot areas; the bottom one holds the x labels.
  virtual void setPlotAreaMargins(int left, int right, int top, int bottom) = 0;
  // The chart's data: count entries of chart times and prices; a null array
  // is missing (volume is kept but not drawn).
  virtual void setData(const double* times, const double* high, const double* low,
                       const double* open, const double* close, const double* volume, int count) = 0;
  // The main chart (panel 0) and the indicator panels under it, in pixels of
  // height; results: panel numbers.
  virtual int addMainChart(int height) = 0;
  virtual int addIndicator(int height) = 0;
  // Price layers of the main chart, drawn from the data; results: layer numbers.
  virtual int addCandleStick(int upColour, int downColour) = 0;
  virtual int addHLOC(int upColour, int downColour) = 0;
  virtual int addCloseLine(int colour) = 0;
  // A layer of one data set on a panel. A line breaks at no-value entries;
  // a bar rises from 0 (from the bottom on a log scale). An empty name keeps
  // the data set out of the legend.
  virtual int addLineLayer(int panel, const double* data, int count, int colour, const std::string& name) = 0;
  virtual int addBarLayer(int panel, const double* data, int count, int colour, const std::string& name) = 0;
  // The area between the first data sets of two line layers, filled wherever
  // both have values.
  virtual int addBandLayer(int panel, int firstLayer, int secondLayer, int colour) = 0;
  // A title in the chart's area at the alignment; "\n" starts a new line;
  // font "bold" is bold, any other the regular face; size in points.
  virtual void addTitle(int alignment, const std::string& text, const std::string& font, double size,
                        int fontColour, int background, int edge) = 0;
  virtual void setAntiAlias(bool shapes, int textMode) = 0;
  // Draws the chart into the file; the extension picks the format (".png").
  // False when nothing could be written.
  virtual bool makeChart(const std::string& fileName) = 0;

  // ---- axes of a panel
  // Where the y axis stands (the second y axis takes the other side).
  virtual void setYAxisOnRight(int panel, bool onRight) = 0;
  virtual void setLabelStyle(int panel, AxisId axis, const std::string& font, double size, int colour) = 0;
  // Fixed labels of the x axis, one per data entry; empty texts stay unlabelled.
  virtual void setLabels(int panel, AxisId axis, const std::vector<std::string>& labels) = 0;
  // Least distance in pixels between two labelled ticks.
  virtual void setTickDensity(int panel, AxisId axis, int spacing) = 0;
  virtual void setTickLength(int panel, AxisId axis, int length) = 0;
  virtual void setLogScale(int panel, AxisId axis, bool on) = 0;
  // Pixels of the panel's height that a y axis leaves free above and below
  // its range, so that two axes can share a panel in bands of their own.
  virtual void setAxisMargin(int panel, AxisId axis, int top, int bottom) = 0;
  // A unit written behind every tick label of the axis ("$").
  virtual void setLabelUnit(int panel, AxisId axis, const std::string& unit) = 0;

  // ---- layers and their data sets (a layer of this chart holds one data set, number 0)
  // The layer is drawn over all others (the layers added first lie on top).
  virtual void moveFront(int layer) = 0;
  // Width of lines in pixels; 0 draws no line (symbols only).
  virtual void setLineWidth(int layer, int width) = 0;
  // x positions of the data entries in data entries of the chart (fractions allowed).
  virtual void setXData(int layer, const double* x, int count) = 0;
  virtual void setUseYAxis2(int layer, int dataSet, bool on) = 0;
  virtual void setDataSymbol(int layer, int dataSet, int kind, int size, int fillColour, int edgeColour) = 0;
  // Bar width in pixels (default: the whole spacing of the entries).
  virtual void setBarWidth(int layer, int width) = 0;
  // Overlap of the bars of several data sets of one bar layer.
  virtual void setOverlapRatio(int layer, double ratio) = 0;
};

// A new chart of the width in pixels, from the installed factory.
std::unique_ptr<FinanceChart> createFinanceChart(int width);
using ChartFactory = std::unique_ptr<FinanceChart> (*)(int width);
// Installs a factory (null: the drawing chart).
void setChartFactory(ChartFactory factory);

// ---- chart times: seconds since 0001-01-01 00:00:00 (proleptic Gregorian)
double chartTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// YYYYMMDD of a chart time.
int getChartYMD(double t);
// Calendar fields of a chart time.
struct ChartDate {
  int year, month, day, hour, minute, second;
};
ChartDate chartDate(double t);
// The fractional index of the value in an ascending array: i + (value -
// a[i]) / (a[i+1] - a[i]) between two entries; 0 below the first entry,
// count - 1 above the last; 0 for an empty array.
double bSearch(const double* array, int count, double value);

// ---- the viewport of a zoomable chart: the visible part of the full x
// (and y) range, as fractions 0..1 of it.
class ViewPortManager {
 public:
  // The full range of an axis ("x" or "y").
  void setFullRange(const std::string& id, double minValue, double maxValue);
  double getViewPortLeft() const { return left_; }
  double getViewPortTop() const { return top_; }
  double getViewPortWidth() const { return width_; }
  double getViewPortHeight() const { return height_; }
  // Setters keep the viewport inside 0..1 and its size inside the zoom limits.
  void setViewPortLeft(double left);
  void setViewPortTop(double top);
  void setViewPortWidth(double width);
  void setViewPortHeight(double height);
  // Smallest and largest viewport sizes.
  void setZoomInWidthLimit(double limit);
  void setZoomInHeightLimit(double limit);
  void setZoomOutWidthLimit(double limit);
  void setZoomOutHeightLimit(double limit);
  double getZoomInWidthLimit() const { return zoomInWidth_; }
  double getZoomInHeightLimit() const { return zoomInHeight_; }
  double getZoomOutWidthLimit() const { return zoomOutWidth_; }
  double getZoomOutHeightLimit() const { return zoomOutHeight_; }
  // The axis value at a viewport position (a fraction of the full range) and back.
  double getValueAtViewPort(const std::string& id, double position) const;
  double getViewPortAtValue(const std::string& id, double value) const;
  // The plot area of the chart on screen, in pixels.
  void setPlotArea(int left, int top, int width, int height);
  int getPlotAreaLeft() const { return plotLeft_; }
  int getPlotAreaTop() const { return plotTop_; }
  int getPlotAreaWidth() const { return plotWidth_; }
  int getPlotAreaHeight() const { return plotHeight_; }

 private:
  struct Range {
    double min = 0, max = 1;
  };
  const Range& range(const std::string& id) const { return id == "y" ? y_ : x_; }
  Range x_, y_;
  double left_ = 0, top_ = 0, width_ = 1, height_ = 1;
  double zoomInWidth_ = 0.01, zoomInHeight_ = 0.01, zoomOutWidth_ = 1, zoomOutHeight_ = 1;
  int plotLeft_ = 0, plotTop_ = 0, plotWidth_ = 0, plotHeight_ = 0;
};

}  // namespace analysis::charts
