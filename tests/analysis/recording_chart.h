// The recording back end of the chart layer: a FinanceChart that keeps every
// call as a structured record (panels, layers with copies of their data, axis
// settings, titles, written files) and draws nothing. Installed with
// RecordingCharts, every chart made meanwhile is kept for the test to read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/charts/chart_library.h"

namespace analysis::charts {

// Turns the drawing calls of chart code into plain data that a test can compare. While a
// RecordingCharts object lives, its factory creates a RecordedChart for each chart requested,
// keeps it in a static list and gives the caller a RecordingChart that writes into the same
// record. The record therefore outlives the chart object. Panel and layer numbers handed back are
// indexes into the record's vectors, so a panel or layer must be added before a call can refer to
// it. The list is emptied when a RecordingCharts is created and again when it is destroyed.
struct RecordedAxis {
  std::string font;
  double size = 0;
  int colour = 0;
  std::vector<std::string> labels;
  int density = 0, tickLength = -1;
  bool log = false;
  int marginTop = 0, marginBottom = 0;
  std::string unit;
};

struct RecordedPanel {
  int height = 0;
  // yOnRightSet tells a panel whose side was set to false from one whose side was never set.
  bool yOnRightSet = false, yOnRight = false;
  // axisOf indexes this array with the numeric value of AxisId, so the order here must follow that
  // enum.
  RecordedAxis axes[3];  // x, y, second y
};

struct RecordedLayer {
  std::string kind;  // "candles", "hloc", "close", "line", "bars", "band"
  int panel = 0;
  // For the price kinds colour repeats downColour. Other kinds leave upColour and downColour at 0.
  int colour = 0, upColour = 0, downColour = 0;
  std::string name;
  // Price and band layers pass no series, so their data stays empty. x is filled by setXData
  // alone, with a count of its own.
  std::vector<double> data, x;
  int lineWidth = 1;
  bool y2 = false;
  int symbol = 0, symbolSize = 0, symbolFill = 0, symbolEdge = 0;
  int barWidth = 0;
  double overlap = 0;
  int first = -1, second = -1;  // of a band
  bool front = false;
};

struct RecordedTitle {
  int alignment;
  std::string text, font;
  double size;
  int colour, background, edge;
};

struct RecordedChart {
  int width = 0;
  // Left, right, top, bottom; -1 means that setPlotAreaMargins was not called.
  int margins[4] = {-1, -1, -1, -1};
  bool hasData = false;
  std::vector<double> times, high, low, open, close;
  int count = 0;
  std::vector<RecordedPanel> panels;
  std::vector<RecordedLayer> layers;
  std::vector<RecordedTitle> titles;
  bool shapeAntiAlias = true;
  int textAntiAlias = -1;
  std::vector<std::string> files;  // makeChart calls
  // Layers appear here under their kind, so addLineLayer is logged as "line" and addCandleStick as
  // "candles".
  std::vector<std::string> calls;  // every call by name, in order

  // The layers of a kind, in order.
  std::vector<const RecordedLayer*> layersOf(const std::string& kind) const {
    // The pointers lead into the layers vector, and adding another layer may move its elements.
    // Collect them after the drawing is done.
    std::vector<const RecordedLayer*> out;
    for (const RecordedLayer& l : layers)
      if (l.kind == kind) out.push_back(&l);
    return out;
  }
  // The first match wins when names repeat, and nullptr means none. Price and band layers have an
  // empty name.
  const RecordedLayer* named(const std::string& name) const {
    for (const RecordedLayer& l : layers)
      if (l.name == name) return &l;
    return nullptr;
  }
};

class RecordingChart : public FinanceChart {
 public:
  explicit RecordingChart(std::shared_ptr<RecordedChart> r) : r_(std::move(r)) {}

  void setPlotAreaMargins(int left, int right, int top, int bottom) override {
    call("setPlotAreaMargins");
    r_->margins[0] = left, r_->margins[1] = right, r_->margins[2] = top, r_->margins[3] = bottom;
  }
  // Copies the series, so the caller may release its arrays after the call. The unnamed sixth
  // array is not recorded.
  void setData(const double* times, const double* high, const double* low, const double* open,
               const double* close, const double*, int count) override {
    call("setData");
    r_->hasData = true;
    r_->count = count;
    // A null series becomes an empty vector whatever count says, so a test can see that it was not
    // supplied.
    auto copy = [&](const double* a) { return a ? std::vector<double>(a, a + count) : std::vector<double>(); };
    r_->times = copy(times), r_->high = copy(high), r_->low = copy(low), r_->open = copy(open);
    r_->close = copy(close);
  }
  int addMainChart(int height) override {
    call("addMainChart");
    // A second call reuses panel 0 and changes its height. Since later calls index panels with the
    // returned kMainPanel, that constant has to be 0.
    if (r_->panels.empty()) r_->panels.emplace_back();
    r_->panels[0].height = height;
    return kMainPanel;
  }
  int addIndicator(int height) override {
    call("addIndicator");
    r_->panels.emplace_back();
    r_->panels.back().height = height;
    // The number is the panel's index: after the main chart the first indicator gets 1 and the
    // next 2.
    return int(r_->panels.size()) - 1;
  }
  int addCandleStick(int up, int down) override { return price("candles", up, down); }
  int addHLOC(int up, int down) override { return price("hloc", up, down); }
  int addCloseLine(int colour) override { return price("close", colour, colour); }
  int addLineLayer(int panel, const double* data, int count, int colour, const std::string& name) override {
    return layer("line", panel, data, count, colour, name);
  }
  int addBarLayer(int panel, const double* data, int count, int colour, const std::string& name) override {
    return layer("bars", panel, data, count, colour, name);
  }
  int addBandLayer(int panel, int first, int second, int colour) override {
    const int l = layer("band", panel, nullptr, 0, colour, "");
    r_->layers[l].first = first;
    r_->layers[l].second = second;
    return l;
  }
  void addTitle(int alignment, const std::string& text, const std::string& font, double size, int colour,
                int background, int edge) override {
    call("addTitle");
    r_->titles.push_back({alignment, text, font, size, colour, background, edge});
  }
  void setAntiAlias(bool shapes, int text) override {
    call("setAntiAlias");
    r_->shapeAntiAlias = shapes;
    r_->textAntiAlias = text;
  }
  bool makeChart(const std::string& fileName) override {
    call("makeChart");
    // Just the name is kept and success reported. A test that needs the image on disk has to write
    // it itself.
    r_->files.push_back(fileName);
    return true;
  }
  void setYAxisOnRight(int panel, bool onRight) override {
    call("setYAxisOnRight");
    // at() throws std::out_of_range for a panel that was never added, so a wrong number fails the
    // test instead of touching other memory.
    r_->panels.at(panel).yOnRightSet = true;
    r_->panels.at(panel).yOnRight = onRight;
  }
  void setLabelStyle(int panel, AxisId axis, const std::string& font, double size, int colour) override {
    call("setLabelStyle");
    RecordedAxis& a = axisOf(panel, axis);
    a.font = font, a.size = size, a.colour = colour;
  }
  void setLabels(int panel, AxisId axis, const std::vector<std::string>& labels) override {
    call("setLabels");
    axisOf(panel, axis).labels = labels;
  }
  void setTickDensity(int panel, AxisId axis, int spacing) override {
    call("setTickDensity");
    axisOf(panel, axis).density = spacing;
  }
  void setTickLength(int panel, AxisId axis, int length) override {
    call("setTickLength");
    axisOf(panel, axis).tickLength = length;
  }
  void setLogScale(int panel, AxisId axis, bool on) override {
    call("setLogScale");
    axisOf(panel, axis).log = on;
  }
  void setAxisMargin(int panel, AxisId axis, int top, int bottom) override {
    call("setAxisMargin");
    RecordedAxis& a = axisOf(panel, axis);
    a.marginTop = top, a.marginBottom = bottom;
  }
  void setLabelUnit(int panel, AxisId axis, const std::string& unit) override {
    call("setLabelUnit");
    axisOf(panel, axis).unit = unit;
  }
  void moveFront(int l) override {
    call("moveFront");
    r_->layers.at(l).front = true;
  }
  void setLineWidth(int l, int width) override {
    call("setLineWidth");
    r_->layers.at(l).lineWidth = width;
  }
  void setXData(int l, const double* x, int count) override {
    call("setXData");
    r_->layers.at(l).x.assign(x, x + count);
  }
  void setUseYAxis2(int l, int dataSet, bool on) override {
    call("setUseYAxis2");
    // y2 follows data set 0; a call for another set shows up in calls but changes nothing else.
    if (dataSet == 0) r_->layers.at(l).y2 = on;
  }
  // The data set number is ignored, so a layer keeps the symbol of the last call for whichever
  // set.
  void setDataSymbol(int l, int, int kind, int size, int fill, int edge) override {
    call("setDataSymbol");
    RecordedLayer& r = r_->layers.at(l);
    r.symbol = kind, r.symbolSize = size, r.symbolFill = fill, r.symbolEdge = edge;
  }
  void setBarWidth(int l, int width) override {
    call("setBarWidth");
    r_->layers.at(l).barWidth = width;
  }
  void setOverlapRatio(int l, double ratio) override {
    call("setOverlapRatio");
    r_->layers.at(l).overlap = ratio;
  }

 private:
  void call(const char* name) { r_->calls.push_back(name); }
  RecordedAxis& axisOf(int panel, AxisId axis) { return r_->panels.at(panel).axes[int(axis)]; }
  int price(const char* kind, int up, int down) {
    const int l = layer(kind, kMainPanel, nullptr, 0, down, "");
    r_->layers[l].upColour = up;
    r_->layers[l].downColour = down;
    return l;
  }
  // Common end of all layer calls: logs the kind, copies the series if there is one and appends
  // the record. Layers are never removed, so the returned index stays valid for the life of the
  // chart.
  int layer(const char* kind, int panel, const double* data, int count, int colour, const std::string& name) {
    call(kind);
    RecordedLayer l;
    l.kind = kind;
    l.panel = panel;
    l.colour = colour;
    l.name = name;
    if (data) l.data.assign(data, data + count);
    r_->layers.push_back(l);
    return int(r_->layers.size()) - 1;
  }
  std::shared_ptr<RecordedChart> r_;
};

// Installs the recording back end for its lifetime; charts() are the charts
// made meanwhile, in order.
class RecordingCharts {
 public:
  // The list and the factory are shared by the whole program, so let one object live at a time. A
  // second one would clear the first one's records, and its destructor would uninstall the factory
  // for both.
  RecordingCharts() {
    made().clear();
    setChartFactory(&make);
  }
  ~RecordingCharts() {
    setChartFactory(nullptr);
    made().clear();
  }
  const std::vector<std::shared_ptr<RecordedChart>>& charts() const { return made(); }

 private:
  // A static inside the function lets the header define the list without a separate source file,
  // and creates it on first use.
  static std::vector<std::shared_ptr<RecordedChart>>& made() {
    static std::vector<std::shared_ptr<RecordedChart>> list;
    return list;
  }
  // The record enters the list before the chart is returned, which keeps charts() in order of
  // request. List and chart share ownership, so the code under test may destroy its chart first.
  static std::unique_ptr<FinanceChart> make(int width) {
    auto r = std::make_shared<RecordedChart>();
    r->width = width;
    made().push_back(r);
    return std::make_unique<RecordingChart>(r);
  }
};

}  // namespace analysis::charts
