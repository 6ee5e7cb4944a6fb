// Painting of the drawing chart: layout, axes, layers, legends, labels and titles.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/charts/chart_axes.h"
#include "analysis/charts/chart_model.h"
#include "platform/chart_canvas.h"

namespace analysis::charts {
namespace {

constexpr uint32_t kPlotBorder = 0x888888;
constexpr uint32_t kGridColour = 0xD0D0D0;
constexpr uint32_t kCandleEdge = 0x303030;
constexpr uint32_t kBlack = 0x000000;
// White with about a quarter transparency, so that curves under the legend still show through.
constexpr uint32_t kLegendBack = 0x40FFFFFF;
constexpr double kPointsToPixels = 1.25;  // text sizes are given in points
constexpr int kAxisPad = 6;               // pixels between the plot border and the extreme ticks
constexpr int kDefaultYDensity = 32;
constexpr int kDefaultXDensity = 12;      // added to the width of a label
constexpr int kLabelFitAttempts = 8;      // wider label steps tried until the date labels fit

// The 1e300 limit also rejects values merely close to the no-value mark, and keeps accepted values
// inside the extremes that scaleOf starts from.
bool valid(double v) { return std::isfinite(v) && v != kChartNoValue && std::fabs(v) < 1e300; }

// The top byte of kTextColour is 0xFF, which would read as invisible, so it has to become black
// before it reaches the canvas.
uint32_t resolve(int colour) { return colour == kTextColour ? kBlack : uint32_t(colour); }

// The default text colour counts as visible despite its 0xFF transparency byte.
bool visible(int colour) { return colour == kTextColour || (uint32_t(colour) >> 24) != 0xFF; }

// Lightness 0..1 of a colour, and the colour half way between two.
double lightness(uint32_t c) {
  return (0.30 * ((c >> 16) & 0xFF) + 0.59 * ((c >> 8) & 0xFF) + 0.11 * (c & 0xFF)) / 255.0;
}
// Averages each colour channel and keeps the transparency of a: white with 0x303030 gives (255 +
// 48) / 2 = 151 per channel, 0x979797.
uint32_t mix(uint32_t a, uint32_t b) {
  uint32_t out = a & 0xFF000000u;
  for (int shift : {0, 8, 16}) out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
  return out;
}

std::vector<std::string> splitLines(const std::string& text) {
  // Starting with one line means that an empty text still yields one empty line, and a trailing
  // newline yields an empty last one.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

// Lays a chart out and paints it on a canvas.
class Painter {
 public:
  explicit Painter(const ChartModel& m) : m_(m) {
    left_ = m.margins[0];
    plotWidth_ = m.width - m.margins[0] - m.margins[1];
    height_ = chartImageHeight(m);
    entries_ = entryCount();
    // entryCount returns at least 1, so this division is defined even for a chart without data.
    // Margins wider than the chart make the plot width negative; paint then skips the panels.
    spacing_ = plotWidth_ / double(entries_);
  }

  int height() const { return height_; }

  void paint(platform::ChartCanvas& canvas) {
    canvas.setShapeAntiAlias(m_.shapeSmooth);
    canvas.setTextAntiAlias(m_.textSmooth);
    if (plotWidth_ >= 1 && !m_.panels.empty()) {
      // The x labels come before the panels because every panel draws its vertical grid lines at
      // their positions.
      computeXLabels(canvas);
      int top = m_.margins[2];
      for (size_t p = 0; p < m_.panels.size(); p++) {
        const int h = m_.panels[p].height;
        if (h >= 1) paintPanel(canvas, int(p), top, h);
        top += std::max(h, 0);
      }
      // After the loop top is the row under the last panel, where the x axis labels belong.
      paintXLabels(canvas, top);
    }
    // Titles come last, so they lie over the panels, and they are painted even when there is no
    // panel.
    for (const Title& t : m_.titles) paintTitle(canvas, t);
  }

 private:
  struct Scale {
    bool used = false;
    AxisScale axis;
  };

  // Entries of the x mapping: the data, else the longest layer.
  int entryCount() const {
    // Without data entries, the layers decide. A layer with x positions needs room for its largest
    // one: 4.7 lies in entry 4, so it asks for 5 entries.
    int n = m_.hasData ? m_.count : 0;
    if (n == 0) {
      for (const Layer& l : m_.layers) {
        if (l.x.empty())
          n = std::max(n, int(l.data.values.size()));
        else
          for (double x : l.x)
            if (valid(x)) n = std::max(n, int(std::floor(x)) + 1);
      }
    }
    return std::max(n, 1);
  }

  // Each entry is centred in its slot: with left_ 50 and a spacing of 10, entry 0 lies at 55 and
  // entry 2 at 75. Fractional positions fall in between.
  double xOf(double position) const { return left_ + (position + 0.5) * spacing_; }
  double positionOf(const Layer& l, size_t i) const { return l.x.empty() ? double(i) : l.x[i]; }
  size_t pointCount(const Layer& l) const {
    // Only points that have both a position and a value count, hence the shorter of the two
    // arrays.
    return l.x.empty() ? l.data.values.size() : std::min(l.x.size(), l.data.values.size());
  }

  // Extremes of the values of a panel's axis.
  void gather(int panel, bool second, double& lo, double& hi, bool& used, bool& bars) const {
    // Widens the range by one value and skips gaps. The caller must pass lo and hi as 1e300 and
    // -1e300 and used as false, or the first value would not set both ends.
    auto take = [&](double v) {
      if (!valid(v)) return;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      used = true;
    };
    for (const Layer& l : m_.layers) {
      if (l.panel != panel) continue;
      switch (l.kind) {
        case LayerKind::Candle:
        case LayerKind::Hloc:
          // Prices belong to the first y axis and must not stretch the second.
          if (second) break;
          for (const auto* a : {&m_.high, &m_.low, &m_.open, &m_.close})
            for (double v : *a) take(v);
          break;
        case LayerKind::CloseLine:
          if (!second)
            for (double v : m_.close) take(v);
          break;
        case LayerKind::Line:
        case LayerKind::Bar:
          if (l.data.useY2 != second) break;
          for (size_t i = 0; i < pointCount(l); i++) {
            const double p = positionOf(l, i);
            // Points outside the x mapping are not seen, so they must not stretch the scale. With
            // 10 entries, positions above -0.5 and below 9.5 count.
            if (valid(p) && p > -0.5 && p < entries_ - 0.5) take(l.data.values[i]);
          }
          // Bars rise from 0, so 0 has to be in the range: values from 20 to 30 give 0 to 30. The
          // check on used keeps bars made up of gaps alone from switching the axis on.
          if (l.kind == LayerKind::Bar && used) {
            bars = true;
            take(0);
          }
          break;
        case LayerKind::Band: break;  // its lines count
      }
    }
  }

  // Builds the scale of one y axis from the values of its layers. It reads plotTop_ and topPad_,
  // so paintPanel has to set both before the call.
  Scale scaleOf(int panel, bool second, double length) const {
    const Axis& a = m_.panels[panel].axes[second ? 2 : 1];
    double lo = 1e300, hi = -1e300;
    bool used = false, bars = false;
    gather(panel, second, lo, hi, used, bars);
    Scale s;
    s.used = used;
    // An axis without values still gets a usable scale of 0 to 1, since an empty panel draws the
    // grid and labels of its first axis.
    if (!used) lo = 0, hi = 1;
    const double density = a.density > 0 ? a.density : kDefaultYDensity;
    // The margins shrink the range to a band of the panel, never below a few pixels.
    const double free = std::max(length - 8, 0.0);
    // The top margin is served first and the bottom one gets what remains. With length 100 and
    // margins 80 and 40, free is 92, the bottom margin shrinks to 12 and the span is 8.
    const double top = std::min(double(a.marginTop), free);
    const double bottom = std::min(double(a.marginBottom), free - top);
    const double span = std::max(length - top - bottom, 1.0);
    // The scale is computed for the reduced span, so that the tick spacing fits the pixels the
    // axis really has.
    s.axis = a.log ? logScale(lo, hi, span, density) : linearScale(lo, hi, span, density);
    s.axis.top = plotTop_ + topPad_ + top;
    s.axis.length = span;
    return s;
  }

  double yOf(const AxisScale& s, double v) const {
    // Zero and negative values have no logarithm. They are placed far below the panel, where the
    // clip of paintPanel cuts off whatever is drawn towards them.
    if (s.log && v <= 0) return plotTop_ + plotHeight_ + 1e4;
    // Pixel rows grow downwards, so the fraction is turned round: with top 36 and length 100, a
    // fraction of 0.25 lies at 36 + 75 = 111.
    return s.top + (1 - s.fraction(v)) * s.length;
  }

  const AxisScale& scaleFor(const Layer& l) const {
    // Candles and HLOC bars stay on the first axis even when useY2 is set, in line with gather,
    // which counts their prices there.
    return (l.data.useY2 && l.kind != LayerKind::Candle && l.kind != LayerKind::Hloc) ? y2_.axis : y_.axis;
  }

  void paintPanel(platform::ChartCanvas& canvas, int p, int top, int h) {
    const Panel& panel = m_.panels[p];
    // yOf, scaleOf and the legend read these two fields, so they must be set before anything of
    // the panel is computed.
    plotTop_ = top;
    plotHeight_ = h;
    // The legend keeps a row at the top of the panel, while the panel is high enough.
    const double legend = legendHeight(canvas, p);
    // A legend of 20 pixels gets a row of its own only in a panel higher than 80. In a lower one
    // the curves keep the full height and the legend lies over them.
    topPad_ = kAxisPad + (legend > 0 && h > 4 * legend ? legend : 0);
    const double length = std::max(h - topPad_ - kAxisPad, 1.0);
    y_ = scaleOf(p, false, length);
    y2_ = scaleOf(p, true, length);
    const double right = left_ + plotWidth_;

    // Grid of the y axis in use and of the x labels.
    const AxisScale& grid = y_.used || !y2_.used ? y_.axis : y2_.axis;
    for (double t : grid.ticks) {
      // Rounding to a half pixel gives all grid lines the same position within their pixel row, so
      // that none looks thicker or fainter than the others.
      const double y = std::floor(yOf(grid, t)) + 0.5;
      canvas.line(left_, y, right, y, 1, kGridColour, true);
    }
    for (const XLabel& l : xLabels_) canvas.line(l.x, top, l.x, top + h, 1, kGridColour, true);

    // The clip covers the layers only. The grid is drawn before it, to lie under them; the border
    // and the axis labels follow after it, since labels stand outside the plot area.
    canvas.clip(left_, top, plotWidth_, h);
    // The order lists the front layer first, so it is walked backwards and the front layer is
    // painted last, over the others.
    for (auto it = m_.order.rbegin(); it != m_.order.rend(); ++it) {
      const Layer& l = m_.layers[*it];
      if (l.panel == p) paintLayer(canvas, l);
    }
    canvas.unclip();
    canvas.strokeRect(std::floor(left_) + 0.5, top + 0.5, std::floor(plotWidth_) - 1, h - 1, 1, kPlotBorder);

    const bool yRight = panel.yOnRight;
    // With no values on either axis the first one is still labelled, to match the grid above.
    if (y_.used || !y2_.used) paintYLabels(canvas, panel.axes[1], y_.axis, yRight);
    if (y_.used && y2_.used) paintBandEdge(canvas);
    if (y2_.used) paintYLabels(canvas, panel.axes[2], y2_.axis, !yRight);
    paintLegend(canvas, p);
  }

  // A line between the bands of the two y axes when they lie apart.
  void paintBandEdge(platform::ChartCanvas& canvas) {
    const double priceBottom = y_.axis.top + y_.axis.length, curvesTop = y2_.axis.top;
    // The distance is negative when the bands overlap, as they do without margins, and then no
    // line is drawn. Bands ending at 200 and starting at 220 get a line at 210.5.
    if (curvesTop - priceBottom < 2) return;
    const double y = std::floor((priceBottom + curvesTop) / 2) + 0.5;
    canvas.line(left_, y, left_ + plotWidth_, y, 1, kPlotBorder);
  }

  void paintYLabels(platform::ChartCanvas& canvas, const Axis& a, const AxisScale& s, bool onRight) {
    const double px = a.size * kPointsToPixels;
    const double edge = onRight ? left_ + plotWidth_ : left_;
    for (double t : s.ticks) {
      const double y = std::floor(yOf(s, t)) + 0.5;
      const double tick = onRight ? edge + a.tickLength : edge - a.tickLength;
      canvas.line(edge, y, tick, y, 1, kPlotBorder);
      const std::string text = tickLabel(t, s.decimals) + a.unit;
      const auto size = canvas.measureText(text, px, a.font == "bold");
      // On the left the text has to end two pixels before the tick, so its measured width, unit
      // included, is taken off.
      const double x = onRight ? tick + 2 : tick - 2 - size.width;
      canvas.drawText(x, y - size.height / 2, text, px, a.font == "bold", resolve(a.colour));
    }
  }

  // ---- layers

  // Runs of consecutive drawable points of a layer, as pixel coordinates.
  std::vector<std::vector<std::pair<double, double>>> runs(const Layer& l, const std::vector<double>& values,
                                                           const AxisScale& s) const {
    std::vector<std::vector<std::pair<double, double>>> out(1);
    const size_t n = l.x.empty() ? values.size() : std::min(l.x.size(), values.size());
    for (size_t i = 0; i < n; i++) {
      const double p = l.x.empty() ? double(i) : l.x[i];
      const double v = values[i];
      if (!valid(p) || !valid(v) || (s.log && v <= 0)) {
        // A gap closes the current run. The check for an empty run lets several gaps in a row
        // count as one: 1, 2, gap, gap, 5 gives runs of two points and one point.
        if (!out.back().empty()) out.emplace_back();
        continue;
      }
      out.back().push_back({xOf(p), yOf(s, v)});
    }
    // A gap at the end, or no drawable point at all, leaves an empty run behind. Without it, each
    // run returned holds at least one point.
    if (out.back().empty()) out.pop_back();
    return out;
  }

  void paintLayer(platform::ChartCanvas& canvas, const Layer& l) {
    switch (l.kind) {
      case LayerKind::Candle: paintCandles(canvas, l); break;
      case LayerKind::Hloc: paintHloc(canvas, l); break;
      case LayerKind::CloseLine: {
        // The model is constant, so the closing prices go into a copy of the layer, which keeps
        // its colour, width and symbols.
        Layer line = l;
        line.data.values = m_.close;
        paintLine(canvas, line);
        break;
      }
      case LayerKind::Line: paintLine(canvas, l); break;
      case LayerKind::Bar: paintBars(canvas, l); break;
      case LayerKind::Band: paintBand(canvas, l); break;
    }
  }

  bool candleAt(int i, double& o, double& h, double& lo, double& cl) const {
    // An entry without an open or a close is no candle. This check also covers entries_ being
    // larger than the price arrays.
    if (size_t(i) >= m_.close.size() || size_t(i) >= m_.open.size()) return false;
    o = m_.open[i];
    cl = m_.close[i];
    // Without high or low data the ends of the body stand in, so the candle simply has no wick.
    h = size_t(i) < m_.high.size() ? m_.high[i] : std::max(o, cl);
    lo = size_t(i) < m_.low.size() ? m_.low[i] : std::min(o, cl);
    return valid(o) && valid(cl) && valid(h) && valid(lo);
  }

  void paintCandles(platform::ChartCanvas& canvas, const Layer& l) {
    const AxisScale& s = y_.axis;
    // Three quarters of the spacing in whole pixels leaves a gap between neighbours: a spacing of
    // 8 gives 6. At least one pixel remains in dense charts.
    const double body = std::max(1.0, std::floor(spacing_ * 0.75));
    for (int i = 0; i < entries_; i++) {
      double o, h, lo, cl;
      if (!candleAt(i, o, h, lo, cl)) continue;
      const double x = std::floor(xOf(i)) + 0.5;
      canvas.line(x, yOf(s, h), x, yOf(s, lo), 1, kCandleEdge);
      const double yTop = std::floor(yOf(s, std::max(o, cl)));
      // Equal open and close would give a body of no height; it is kept one pixel high so that it
      // stays visible as a dash.
      const double yBottom = std::max(std::floor(yOf(s, std::min(o, cl))), yTop + 1);
      const double xl = std::floor(x - body / 2);
      // An unchanged price counts as up.
      uint32_t fill = uint32_t(cl >= o ? l.upColour : l.downColour);
      // A body too narrow for its outline would vanish on the white
      // background in a light colour: it is drawn half way to the edge colour.
      if (body < 3 && lightness(fill) > 0.75) fill = mix(fill, kCandleEdge);
      canvas.fillRect(xl, yTop, body, yBottom - yTop, fill);
      // The outline: always around a wide body, around a narrower one only in
      // a light colour, where the fill alone would not stand out.
      if (body >= 5 || (body >= 3 && lightness(fill) > 0.75))
        canvas.strokeRect(xl + 0.5, yTop + 0.5, body - 1, yBottom - yTop - 1, 1, kCandleEdge);
    }
  }

  void paintHloc(platform::ChartCanvas& canvas, const Layer& l) {
    const AxisScale& s = y_.axis;
    const double tick = std::max(1.0, std::floor(spacing_ * 0.35));
    for (int i = 0; i < entries_; i++) {
      double o, h, lo, cl;
      if (!candleAt(i, o, h, lo, cl)) continue;
      const uint32_t colour = uint32_t(cl >= o ? l.upColour : l.downColour);
      const double x = std::floor(xOf(i)) + 0.5;
      canvas.line(x, yOf(s, h), x, yOf(s, lo), 1, colour);
      // The open is marked on the left of the stem and the close on the right, so both can be read
      // without a body.
      const double yo = std::floor(yOf(s, o)) + 0.5, yc = std::floor(yOf(s, cl)) + 0.5;
      canvas.line(x - tick, yo, x, yo, 1, colour);
      canvas.line(x, yc, x + tick, yc, 1, colour);
    }
  }

  void paintLine(platform::ChartCanvas& canvas, const Layer& l) {
    const AxisScale& s = scaleFor(l);
    const auto parts = runs(l, l.data.values, s);
    // A width of 0 leaves out the line but not the symbols below.
    if (l.lineWidth > 0) {
      for (const auto& run : parts) {
        std::vector<double> xs, ys;
        for (const auto& [x, y] : run) {
          xs.push_back(x);
          ys.push_back(y);
        }
        // A single point between two gaps has no length to stroke. A second point 0.01 pixels
        // further gives the polyline a direction, so that the value leaves a mark.
        if (run.size() == 1) {
          xs.push_back(xs[0] + 0.01);
          ys.push_back(ys[0]);
        }
        canvas.polyline(xs.data(), ys.data(), int(xs.size()), l.lineWidth, uint32_t(l.data.colour));
      }
    }
    // Symbols are painted after all runs, so no part of the line crosses them.
    if (l.data.symbol > 0 && l.data.symbolSize > 0)
      for (const auto& run : parts)
        for (const auto& [x, y] : run) paintSymbol(canvas, l.data, x, y);
  }

  void paintSymbol(platform::ChartCanvas& canvas, const DataSet& d, double x, double y) {
    const double r = d.symbolSize / 2.0;
    const uint32_t fill = uint32_t(d.symbolFill), edge = uint32_t(d.symbolEdge);
    // Corners are given in units of half the symbol size around the point, with y downwards: at
    // size 8 the corner {0, -1} lies 4 pixels above it.
    auto polygon = [&](std::initializer_list<std::pair<double, double>> points) {
      std::vector<double> xs, ys;
      for (const auto& [dx, dy] : points) {
        xs.push_back(x + dx * r);
        ys.push_back(y + dy * r);
      }
      canvas.fillPolygon(xs.data(), ys.data(), int(xs.size()), fill);
      canvas.strokePolygon(xs.data(), ys.data(), int(xs.size()), 1, edge);
    };
    switch (d.symbol) {
      case kSymbolSquare: polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}); break;
      case kSymbolDiamond: polygon({{0, -1}, {1, 0}, {0, 1}, {-1, 0}}); break;
      case kSymbolTriangle: polygon({{0, -1}, {1, 1}, {-1, 1}}); break;
      case kSymbolRightTriangle: polygon({{-1, -1}, {1, 0}, {-1, 1}}); break;
      case kSymbolLeftTriangle: polygon({{1, -1}, {-1, 0}, {1, 1}}); break;
      case kSymbolInvertedTriangle: polygon({{-1, -1}, {1, -1}, {0, 1}}); break;
      // The crosses consist of strokes without an area, so they use the fill colour and ignore the
      // edge colour.
      case kSymbolCross:
        canvas.line(x - r, y, x + r, y, 2, fill);
        canvas.line(x, y - r, x, y + r, 2, fill);
        break;
      case kSymbolDiagonalCross:
        canvas.line(x - r, y - r, x + r, y + r, 2, fill);
        canvas.line(x - r, y + r, x + r, y - r, 2, fill);
        break;
      default:
        canvas.fillCircle(x, y, r, fill);
        canvas.strokeCircle(x, y, r, 1, edge);
    }
  }

  void paintBars(platform::ChartCanvas& canvas, const Layer& l) {
    const AxisScale& s = scaleFor(l);
    const double width = l.barWidth > 0 ? l.barWidth : std::max(spacing_, 1.0);
    // A log axis has no zero, so its bars stand on the bottom of the panel. On a linear axis the
    // base is zero, held within the axis ends.
    const double base = s.log ? plotTop_ + plotHeight_ : yOf(s, std::min(std::max(0.0, s.min), s.max));
    for (size_t i = 0; i < pointCount(l); i++) {
      const double p = positionOf(l, i), v = l.data.values[i];
      if (!valid(p) || !valid(v) || (s.log && v <= 0)) continue;
      const double y = yOf(s, v);
      // Adding a half before the floor rounds the left edge to the nearest pixel, so that bars of
      // one width look equally wide.
      const double x = std::floor(xOf(p) - width / 2 + 0.5);
      // The smaller y is the top edge, so negative values hang down from the base. A bar of value
      // 0 keeps a height of one pixel.
      canvas.fillRect(x, std::min(y, base), width, std::max(std::fabs(base - y), 1.0), uint32_t(l.data.colour));
    }
  }

  void paintBand(platform::ChartCanvas& canvas, const Layer& band) {
    const Layer& a = m_.layers[band.first];
    const Layer& b = m_.layers[band.second];
    // Both lines are placed on the scale and at the x positions of the first one. The band meets
    // the second line only if the two share their axis and positions.
    const AxisScale& s = scaleFor(a);
    const size_t n = std::min(pointCount(a), pointCount(b));
    std::vector<double> upper, lower, xs;
    // Fills one stretch without gaps: along the first line forwards, then along the second
    // backwards, so the outline does not cross itself at the ends. Either line may be the higher
    // one. A single point encloses no area and is dropped.
    auto flush = [&]() {
      if (xs.size() >= 2) {
        std::vector<double> px(xs), py(upper);
        for (size_t k = xs.size(); k-- > 0;) {
          px.push_back(xs[k]);
          py.push_back(lower[k]);
        }
        canvas.fillPolygon(px.data(), py.data(), int(px.size()), uint32_t(band.data.colour));
      }
      xs.clear();
      upper.clear();
      lower.clear();
    };
    for (size_t i = 0; i < n; i++) {
      const double p = positionOf(a, i), va = a.data.values[i], vb = b.data.values[i];
      if (!valid(p) || !valid(va) || !valid(vb) || (s.log && (va <= 0 || vb <= 0))) {
        // A gap in either line ends the stretch; without this the fill would bridge it.
        flush();
        continue;
      }
      xs.push_back(xOf(p));
      upper.push_back(yOf(s, va));
      lower.push_back(yOf(s, vb));
    }
    // The last stretch has no gap behind it to end it.
    flush();
  }

  // ---- legends, x labels, titles

  struct LegendEntry {
    std::string name;
    int colour;
    bool line;
  };
  // paintLegend and legendHeight both use this list, so the row is reserved exactly when there is
  // something to show. Layers without a name and bands are left out.
  std::vector<LegendEntry> legendEntries(int p) const {
    std::vector<LegendEntry> entries;
    for (const Layer& l : m_.layers)
      if (l.panel == p && !l.data.name.empty() && l.kind != LayerKind::Band)
        entries.push_back({l.data.name, l.data.colour, l.kind == LayerKind::Line});
    return entries;
  }

  // Pixels that the legend of a panel takes from the top of its plot area.
  double legendHeight(platform::ChartCanvas& canvas, int p) const {
    if (legendEntries(p).empty()) return 0;
    const double px = m_.panels[p].axes[0].size * kPointsToPixels;
    // The 8 pixels are the 3 above the legend box, the 4 that the box is higher than its text, and
    // 1 below. They must follow changes in paintLegend.
    return canvas.measureText("Ag", px, false).height + 8;
  }

  // The legend: a line layer shows a short line (with its dot when it has
  // symbols), a bar layer a box in its colour with its transparency, so that
  // a line and bars of one colour stay told apart.
  void paintLegend(platform::ChartCanvas& canvas, int p) {
    const std::vector<LegendEntry> entries = legendEntries(p);
    if (entries.empty()) return;
    const Axis& a = m_.panels[p].axes[0];
    const double px = a.size * kPointsToPixels;
    constexpr double kKey = 14;  // width of a key
    double width = 4;
    std::vector<double> widths;
    for (const LegendEntry& e : entries) {
      widths.push_back(canvas.measureText(e.name, px, false).width);
      // Key, gap, name and distance to the next entry. Names 30 and 50 pixels wide give 4 + 56 +
      // 76 = 136. The background lies under the entries, so its width must be known before the
      // first is drawn.
      width += kKey + 4 + widths.back() + 8;
    }
    const double lineHeight = canvas.measureText("Ag", px, false).height;
    const double x0 = left_ + 4, y0 = plotTop_ + 3;
    canvas.fillRect(x0, y0, width, lineHeight + 4, kLegendBack);
    double x = x0 + 4;
    for (size_t i = 0; i < entries.size(); i++) {
      const double middle = std::floor(y0 + 2 + lineHeight / 2) + 0.5;
      const uint32_t colour = uint32_t(entries[i].colour);
      if (entries[i].line) {
        canvas.line(x, middle, x + kKey, middle, 2, colour);
        canvas.fillCircle(x + kKey / 2, middle, 2.5, colour);
      } else {
        canvas.fillRect(x + 1, middle - 4.5, kKey - 2, 9, colour);
        // Clearing the top byte makes the outline opaque, so the box stays recognisable even for a
        // very transparent bar colour.
        canvas.strokeRect(x + 1.5, middle - 4, kKey - 3, 8, 1, colour & 0xFFFFFFu);
      }
      canvas.drawText(x + kKey + 4, y0 + 2, entries[i].name, px, false, kBlack);
      // Has to advance by the same amount as was summed for the background.
      x += kKey + 4 + widths[i] + 8;
    }
  }

  struct XLabel {
    double x;
    std::string text;
  };

  // The labels of the x axis: fixed labels of a panel, else dates of the
  // data, else entry numbers.
  void computeXLabels(platform::ChartCanvas& canvas) {
    xLabels_.clear();
    const Panel& bottom = m_.panels.back();
    const Axis& style = bottom.axes[0];
    const double px = style.size * kPointsToPixels;
    const double gap = style.density > 0 ? style.density : kDefaultXDensity;
    const std::vector<std::string>* fixed = nullptr;
    for (const Panel& p : m_.panels)
      if (!p.axes[0].labels.empty()) {
        // The first panel with fixed labels supplies them for the whole chart, as all panels share
        // one x mapping.
        fixed = &p.axes[0].labels;
        break;
      }
    if (fixed) {
      double last = -1e300;
      for (size_t i = 0; i < fixed->size() && int(i) < entries_; i++) {
        const std::string& text = (*fixed)[i];
        if (text.empty()) continue;
        const double x = xOf(double(i));
        const double w = canvas.measureText(text, px, false).width;
        // Compares the distance from the last kept label with the width of this one: a text of 40
        // pixels needs 44. A dropped label does not move last, so the next one is measured from
        // the label still shown.
        if (x - last < w + 4) continue;
        xLabels_.push_back({std::floor(x) + 0.5, text});
        last = x;
      }
      // Fixed labels replace the dates even if all their texts are empty, which is a way to get an
      // axis without labels.
      return;
    }
    // A typical date text sets the first guess for the distance. Longer texts are caught by the
    // fit check below.
    const double minSpacing = canvas.measureText("May 30", px, false).width + gap;
    if (m_.times.size() >= 2) {
      // Labels at even steps from the first entry on; where a label with a
      // year would touch the one before, the step grows for all of them.
      double spacing = minSpacing;
      // The distance grows by half each time, for example 50, 75, 112.5. If the last attempt still
      // does not fit, its labels are kept as they are.
      for (int attempt = 0; attempt < kLabelFitAttempts; attempt++) {
        xLabels_.clear();
        bool fits = true;
        double lastRight = -1e300;
        for (const DateLabel& d : dateLabels(m_.times.data(), int(m_.times.size()), spacing_, spacing)) {
          const double x = std::floor(xOf(d.index)) + 0.5;
          const double w = canvas.measureText(d.text, px, style.font == "bold").width;
          // The same shift as in paintXLabels, which keeps texts inside the image. Both must
          // agree, or the check would test places other than those drawn.
          const double left = std::min(std::max(x - w / 2, 0.0), m_.width - w);
          if (left < lastRight + gap / 2) fits = false;
          xLabels_.push_back({x, d.text});
          lastRight = left + w;
        }
        if (fits) break;
        spacing *= 1.5;
      }
      return;
    }
    // Entries needed per label. With 50 pixels per label and 3 per entry this is 16.7, and the
    // loop below climbs 1, 2, 5, 10 to a step of 20.
    const double raw = std::max(1.0, minSpacing / std::max(spacing_, 1e-9));
    long long step = 1;
    for (long long base = 1; step < raw; base *= 10)
      for (long long m : {1, 2, 5})
        if (step < raw) step = m * base;
    // Numbering starts at the first step, so entry 0 has no label: 100 entries with a step of 20
    // show 20, 40, 60 and 80.
    for (long long i = step; i < entries_; i += step)
      xLabels_.push_back({std::floor(xOf(double(i))) + 0.5, std::to_string(i)});
  }

  void paintXLabels(platform::ChartCanvas& canvas, int bottom) {
    // The labels stand under the last panel and take its style, the same one that computeXLabels
    // measured with.
    const Axis& style = m_.panels.back().axes[0];
    const double px = style.size * kPointsToPixels;
    for (const XLabel& l : xLabels_) {
      canvas.line(l.x, bottom, l.x, bottom + style.tickLength, 1, kPlotBorder);
      const double w = canvas.measureText(l.text, px, style.font == "bold").width;
      // A label near the edge of the image is pushed inwards, while its tick stays at the entry.
      const double x = std::min(std::max(l.x - w / 2, 0.0), m_.width - w);
      canvas.drawText(x, bottom + style.tickLength + 1, l.text, px, style.font == "bold", resolve(style.colour));
    }
  }

  void paintTitle(platform::ChartCanvas& canvas, const Title& t) {
    const double px = t.size * kPointsToPixels;
    const bool bold = t.font == "bold";
    const std::vector<std::string> lines = splitLines(t.text);
    const double lineHeight = canvas.measureText("Ag", px, bold).height;
    double width = 0;
    for (const std::string& line : lines) width = std::max(width, canvas.measureText(line, px, bold).width);
    const double blockHeight = lineHeight * lines.size();
    // Alignment 9 gives column 2 and row 2, the top right; alignment 4 gives column 0 and row 1,
    // the middle of the left side.
    const int column = (t.alignment - 1) % 3;  // 0 left, 1 centre, 2 right
    const int row = (t.alignment - 1) / 3;     // 0 bottom, 1 middle, 2 top
    const double W = m_.width, H = height_;
    // The block is as wide as its widest line and is placed in the whole image, not in the plot
    // area.
    const double x0 = column == 0 ? 0 : column == 1 ? (W - width) / 2 : W - width;
    const double y0 = row == 2 ? 0 : row == 1 ? (H - blockHeight) / 2 : H - blockHeight;
    if (visible(t.background)) canvas.fillRect(x0, y0, width, blockHeight, uint32_t(t.background));
    if (visible(t.edge)) canvas.strokeRect(x0 + 0.5, y0 + 0.5, width - 1, blockHeight - 1, 1, uint32_t(t.edge));
    for (size_t i = 0; i < lines.size(); i++) {
      const double w = canvas.measureText(lines[i], px, bold).width;
      // Shorter lines are aligned within the block in the same way as the block is in the image.
      const double x = column == 0 ? x0 : column == 1 ? x0 + (width - w) / 2 : x0 + width - w;
      canvas.drawText(x, y0 + i * lineHeight, lines[i], px, bold, resolve(t.colour));
    }
  }

  // Only a reference is held, so the model must outlive the painter and stay unchanged while it
  // paints.
  const ChartModel& m_;
  double left_ = 0, plotWidth_ = 0, spacing_ = 1;
  int height_ = 1, entries_ = 1;
  // These belong to the panel being painted, down to the two scales, and are overwritten for each
  // one.
  int plotTop_ = 0, plotHeight_ = 1;
  double topPad_ = kAxisPad;
  Scale y_, y2_;
  // Filled once per paint, then read by each panel's grid and by paintXLabels.
  std::vector<XLabel> xLabels_;
};

}  // namespace

int chartImageHeight(const ChartModel& m) {
  int height = m.margins[2] + m.margins[3];
  // Negative heights count as 0 here and in Painter::paint alike, so the image and the layout
  // agree. Margins of 30 and 30 with panels of 200 and 80 give 340.
  for (const Panel& p : m.panels) height += std::max(p.height, 0);
  return std::max(height, 1);
}

// Each call lays the chart out afresh, so changes to the model between two calls are picked up.
void paintChart(const ChartModel& model, platform::ChartCanvas& canvas) { Painter(model).paint(canvas); }

}  // namespace analysis::charts
