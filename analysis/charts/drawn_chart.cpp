// The drawing chart: keeps what the chart is given in its model and paints
// the model on a chart canvas when makeChart writes the image.
#include "analysis/charts/drawn_chart.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "analysis/charts/chart_model.h"
#include "platform/chart_canvas.h"
#include "platform/folders.h"

namespace analysis::charts {
namespace {

// Setters store their clamped or copied arguments in one ChartModel, and nothing is drawn until
// makeChart or paint hands that model to paintChart. Panels and layers are addressed by the index
// their add method returned, so a panel must exist before layers or axis settings can refer to it.
// Both drawing paths size the canvas from the model at that moment, so everything has to be set
// before them. makeChart writes a PNG file, while paintDrawnChart returns the painted canvas to
// its caller.
constexpr uint32_t kBackground = 0xFFFFFF;

// Compares from the last dot on, ignoring case: "a.b.PNG" gives ".png" and passes, while "chart"
// has no dot and fails.
bool hasPngExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot);
  // The cast matters because tolower is undefined for negative values, which a plain char can hold
  // for non-ASCII bytes.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

// Failed adds return -1, and the setters ignore an index that is out of range, so a caller may
// pass a failed result on without checking it.
class DrawnChart : public FinanceChart {
 public:
  explicit DrawnChart(int width) { m_.width = std::max(width, 1); }

  void setPlotAreaMargins(int left, int right, int top, int bottom) override {
    m_.margins[0] = std::max(left, 0);
    m_.margins[1] = std::max(right, 0);
    m_.margins[2] = std::max(top, 0);
    m_.margins[3] = std::max(bottom, 0);
  }
  void setData(const double* times, const double* high, const double* low, const double* open,
               const double* close, const double* volume, int count) override {
    // Must come before the copies: the lambda reads m_.count by reference, and a negative count
    // would form an invalid range. A null array becomes an empty vector, so a series can be
    // shorter than m_.count.
    m_.count = std::max(count, 0);
    auto copy = [&](const double* a) { return a ? std::vector<double>(a, a + m_.count) : std::vector<double>(); };
    m_.times = copy(times);
    m_.high = copy(high);
    m_.low = copy(low);
    m_.open = copy(open);
    m_.close = copy(close);
    m_.volume = copy(volume);
    m_.hasData = true;
  }
  // Calling this again only changes the height; panel 0 keeps its axes and layers.
  int addMainChart(int height) override {
    if (m_.panels.empty()) m_.panels.emplace_back();
    m_.panels[0].height = height;
    return kMainPanel;
  }
  int addIndicator(int height) override {
    // With no panels yet, the first indicator gets index 1 and panel 0 is held for addMainChart to
    // fill in later.
    if (m_.panels.empty()) m_.panels.emplace_back();  // an indicator never becomes the main chart
    m_.panels.emplace_back();
    m_.panels.back().height = height;
    return int(m_.panels.size()) - 1;
  }
  int addCandleStick(int upColour, int downColour) override {
    return addPriceLayer(LayerKind::Candle, upColour, downColour);
  }
  int addHLOC(int upColour, int downColour) override { return addPriceLayer(LayerKind::Hloc, upColour, downColour); }
  int addCloseLine(int colour) override { return addPriceLayer(LayerKind::CloseLine, colour, colour); }
  int addLineLayer(int panel, const double* data, int count, int colour, const std::string& name) override {
    return addDataLayer(LayerKind::Line, panel, data, count, colour, name);
  }
  int addBarLayer(int panel, const double* data, int count, int colour, const std::string& name) override {
    return addDataLayer(LayerKind::Bar, panel, data, count, colour, name);
  }
  int addBandLayer(int panel, int first, int second, int colour) override {
    // The band refers to two existing layers by index, so both must be added before it.
    if (!isPanel(panel) || !isLayer(first) || !isLayer(second)) return -1;
    Layer l;
    l.kind = LayerKind::Band;
    l.panel = panel;
    l.data.colour = colour;
    l.first = first;
    l.second = second;
    return addLayer(std::move(l));
  }
  void addTitle(int alignment, const std::string& text, const std::string& font, double size, int fontColour,
                int background, int edge) override {
    m_.titles.push_back({alignment, text, font, size, fontColour, background, edge});
  }
  void setAntiAlias(bool shapes, int textMode) override {
    m_.shapeSmooth = shapes;
    // Text smoothing is on or off here: every mode other than kAntiAliasOff turns it on.
    m_.textSmooth = textMode != kAntiAliasOff;
  }
  bool makeChart(const std::string& fileName) override;
  std::unique_ptr<platform::ChartCanvas> paint();

  void setYAxisOnRight(int panel, bool onRight) override {
    if (isPanel(panel)) m_.panels[panel].yOnRight = onRight;
  }
  void setLabelStyle(int panel, AxisId axis, const std::string& font, double size, int colour) override {
    if (Axis* a = axisOf(panel, axis)) {
      a->font = font;
      a->size = size;
      a->colour = colour;
    }
  }
  void setLabels(int panel, AxisId axis, const std::vector<std::string>& labels) override {
    if (Axis* a = axisOf(panel, axis)) a->labels = labels;
  }
  void setTickDensity(int panel, AxisId axis, int spacing) override {
    if (Axis* a = axisOf(panel, axis)) a->density = spacing;
  }
  void setTickLength(int panel, AxisId axis, int length) override {
    if (Axis* a = axisOf(panel, axis)) a->tickLength = std::max(length, 0);
  }
  void setLogScale(int panel, AxisId axis, bool on) override {
    if (Axis* a = axisOf(panel, axis)) a->log = on;
  }
  void setAxisMargin(int panel, AxisId axis, int top, int bottom) override {
    if (Axis* a = axisOf(panel, axis)) {
      a->marginTop = std::max(top, 0);
      a->marginBottom = std::max(bottom, 0);
    }
  }
  void setLabelUnit(int panel, AxisId axis, const std::string& unit) override {
    if (Axis* a = axisOf(panel, axis)) a->unit = unit;
  }

  void moveFront(int layer) override {
    // The search doubles as the range check, since order holds each layer index once. With order
    // 0, 1, 2, moving layer 2 gives 2, 0, 1; the layer indices themselves don't change.
    auto it = std::find(m_.order.begin(), m_.order.end(), layer);
    if (it == m_.order.end()) return;
    m_.order.erase(it);
    m_.order.insert(m_.order.begin(), layer);
  }
  void setLineWidth(int layer, int width) override {
    if (isLayer(layer)) m_.layers[layer].lineWidth = std::max(width, 0);
  }
  void setXData(int layer, const double* x, int count) override {
    if (isLayer(layer)) m_.layers[layer].x.assign(x, x + std::max(count, 0));
  }
  void setUseYAxis2(int layer, int dataSet, bool on) override {
    // A layer holds a single data set, so only index 0 is accepted.
    if (isLayer(layer) && dataSet == 0) m_.layers[layer].data.useY2 = on;
  }
  void setDataSymbol(int layer, int dataSet, int kind, int size, int fill, int edge) override {
    if (!isLayer(layer) || dataSet != 0) return;
    DataSet& d = m_.layers[layer].data;
    d.symbol = kind;
    d.symbolSize = size;
    d.symbolFill = fill;
    d.symbolEdge = edge;
  }
  void setBarWidth(int layer, int width) override {
    if (isLayer(layer)) m_.layers[layer].barWidth = std::max(width, 0);
  }
  void setOverlapRatio(int layer, double ratio) override {
    if (isLayer(layer)) m_.layers[layer].overlap = ratio;
  }

 private:
  bool isPanel(int p) const { return p >= 0 && p < int(m_.panels.size()); }
  bool isLayer(int l) const { return l >= 0 && l < int(m_.layers.size()); }
  // The pointer leads into the panels vector, and adding a panel may move its elements, so use it
  // at once and don't keep it.
  Axis* axisOf(int panel, AxisId axis) { return isPanel(panel) ? &m_.panels[panel].axes[int(axis)] : nullptr; }
  // Layers are only ever appended, which keeps returned indices valid; drawing order lives in
  // m_.order alone.
  int addLayer(Layer l) {
    m_.layers.push_back(std::move(l));
    m_.order.push_back(int(m_.layers.size()) - 1);  // added last, drawn under the others
    return int(m_.layers.size()) - 1;
  }
  int addPriceLayer(LayerKind kind, int up, int down) {
    // Price layers take no panel argument, but at least one panel must exist, even one created by
    // addIndicator.
    if (m_.panels.empty()) return -1;
    Layer l;
    l.kind = kind;
    l.upColour = up;
    l.downColour = down;
    l.data.colour = down;
    return addLayer(std::move(l));
  }
  int addDataLayer(LayerKind kind, int panel, const double* data, int count, int colour, const std::string& name) {
    if (!isPanel(panel)) return -1;
    Layer l;
    l.kind = kind;
    l.panel = panel;
    // Null or empty data still adds a layer with no values, so the caller gets a usable index.
    if (data && count > 0) l.data.values.assign(data, data + count);
    l.data.colour = colour;
    l.data.name = name;
    return addLayer(std::move(l));
  }

  ChartModel m_;
};

std::unique_ptr<platform::ChartCanvas> DrawnChart::paint() {
  auto canvas = std::make_unique<platform::ChartCanvas>(m_.width, chartImageHeight(m_), kBackground);
  paintChart(m_, *canvas);
  return canvas;
}

bool DrawnChart::makeChart(const std::string& fileName) {
  // Rejects other extensions before any painting, because the canvas is written as PNG whatever
  // the name says.
  if (!hasPngExtension(fileName)) return false;
  platform::ChartCanvas canvas(m_.width, chartImageHeight(m_), kBackground);
  paintChart(m_, canvas);
  return canvas.writePng(platform::convertPath(fileName));
}

}  // namespace

std::unique_ptr<FinanceChart> createDrawnChart(int width) { return std::make_unique<DrawnChart>(width); }

std::unique_ptr<platform::ChartCanvas> paintDrawnChart(FinanceChart& chart) {
  // The pointer form of the cast yields null for another FinanceChart type, where the reference
  // form would throw.
  auto* drawn = dynamic_cast<DrawnChart*>(&chart);
  if (!drawn) return nullptr;
  return drawn->paint();
}

}  // namespace analysis::charts
