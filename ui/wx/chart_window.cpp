// The chart window: a frame whose panel shows the chart layer's picture of the
// visible bars, rebuilt through chart building whenever the range or the size
// changes.
#include "ui/wx/chart_window.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/chart_building.h"
#include "analysis/charts/chart_library.h"
#include "analysis/charts/drawn_chart.h"
#include "analysis/engine_links.h"
#include "analysis/plot_store.h"
#include "engine/run/run_functions.h"
#include "platform/chart_canvas.h"

namespace ui::wxview {
namespace {

constexpr int kChartMargin = 96;  // the chart is this much wider than its candles
constexpr int kMinimumBars = 4;   // zooming in stops at this many visible bars
constexpr size_t kTitlePrefix = 14;  // "Tavro Chart - " before the chart name

class ChartFrame;
ChartFrame* shown = nullptr;

// The chart layer's picture as a wx bitmap.
wxBitmap toBitmap(const platform::ChartCanvas& canvas) {
  const int w = canvas.width(), h = canvas.height();
  wxImage image(w, h, false);
  unsigned char* rgb = image.GetData();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, rgb += 3) {
      const uint32_t c = canvas.pixel(x, y);
      rgb[0] = (c >> 16) & 0xFF;
      rgb[1] = (c >> 8) & 0xFF;
      rgb[2] = c & 0xFF;
    }
  return wxBitmap(image);
}

class ChartFrame : public wxFrame {
 public:
  ChartFrame() : wxFrame(nullptr, wxID_ANY, "Tavro Chart", wxDefaultPosition, wxSize(900, 640)) {
    panel_ = new wxPanel(this, wxID_ANY);
    auto* exportButton = new wxButton(this, wxID_ANY, "Export");
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { exportChartImage(); });
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(exportButton, 0, wxALL, 2);
    // The replay buttons go back to the run loop through its viewer command.
    for (const auto& [caption, command] : {std::pair{"Step", 1}, std::pair{"Skip", 2}}) {
      auto* button = new wxButton(this, wxID_ANY, caption);
      button->Bind(wxEVT_BUTTON, [command = command](wxCommandEvent&) { engine::onViewerCommand(command); });
      buttons->Add(button, 0, wxALL, 2);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(panel_, 1, wxEXPAND);
    column->Add(buttons, 0);
    SetSizer(column);
    panel_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    panel_->Bind(wxEVT_PAINT, &ChartFrame::onPaint, this);
    panel_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      stale_ = true;
      panel_->Refresh();
      e.Skip();
    });
    panel_->Bind(wxEVT_CHAR_HOOK, &ChartFrame::onKey, this);
    Bind(wxEVT_CHAR_HOOK, &ChartFrame::onKey, this);
    panel_->Bind(wxEVT_MOUSEWHEEL, &ChartFrame::onWheel, this);
  }
  ~ChartFrame() override {
    if (shown == this) shown = nullptr;
  }

  // Takes a new chart; a refresh of as many bars keeps the visible range.
  void show(double x0, double x1, int bars, uint32_t flags, const std::string& title) {
    const bool keep = (flags & analysis::kChartRefresh) && bars == bars_;
    flags_ = flags & ~analysis::kChartRefresh;
    bars_ = bars;
    times_.assign(size_t(bars) + 1, 0.0);
    const double* axis = analysis::chartArrays[analysis::kArrayTimeAxis];
    const int first = analysis::firstPlotBar();
    for (int i = 0; i <= bars; ++i)
      times_[i] = (flags & analysis::kChartNoTimeAxis) || !axis ? x0 + (x1 - x0) * i / std::max(bars, 1)
                                                                : axis[first + i];
    if (!keep) range_ = {0, bars};
    SetTitle(title);
    stale_ = true;
    Show();
    Raise();
    panel_->Refresh();
  }

  ChartBarRange range() const { return range_; }
  wxSize pictureSize() const { return picture_.IsOk() ? picture_.GetSize() : wxSize(0, 0); }

  // The chart name behind "Tavro Chart - " followed by ".png".
  std::string exportFileName() const {
    const std::string title(GetTitle().utf8_str());
    return (title.size() > kTitlePrefix ? title.substr(kTitlePrefix) : std::string()) + ".png";
  }

  // Writes the shown chart to the file; false when no chart is shown or the
  // file cannot be written.
  bool exportTo(const std::string& fileName) {
    if (stale_ && bars_ > 0) redraw();
    return chart_ && chart_->makeChart(fileName);
  }

  // The "Export" command: asks for the file (in "Log", the chart name
  // proposed) and writes the shown chart there. The working folder stays.
  void exportChartImage() {
    wxFileDialog dialog(this, "Export to image", "Log", exportFileName(), "Image (*.png)|*.png",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string path(dialog.GetPath().utf8_str());
    if (std::filesystem::path(path).extension().empty()) path += ".png";
    exportTo(path);
  }

  // Visible bars scaled by factor around the middle, inside the full range.
  void zoom(double factor) {
    const int count = range_.last - range_.first;
    const int wanted = std::clamp(int(count * factor + 0.5), std::min(kMinimumBars, bars_), bars_);
    const int middle = (range_.first + range_.last) / 2;
    setRange(middle - wanted / 2, middle - wanted / 2 + wanted);
  }
  // The visible bars moved by a quarter of their count per step.
  void scroll(int steps) {
    const int shift = std::max((range_.last - range_.first) / 4, 1) * steps;
    setRange(range_.first + shift, range_.last + shift);
  }

 private:
  void setRange(int first, int last) {
    const int count = last - first;
    first = std::clamp(first, 0, bars_ - count);
    range_ = {first, first + count};
    stale_ = true;
    panel_->Refresh();
  }

  void redraw() {
    stale_ = false;
    const wxSize size = panel_->GetClientSize();
    const int width = std::max(size.x, kChartMargin + 1);
    auto chart = analysis::charts::createFinanceChart(width);
    if (!chart) return;
    if (!analysis::fillChart(*chart, flags_, analysis::mainChartHeight(), width - kChartMargin,
                             times_[range_.first], times_[range_.last]))
      return;
    std::unique_ptr<platform::ChartCanvas> canvas = analysis::charts::paintDrawnChart(*chart);
    if (canvas) picture_ = toBitmap(*canvas);
    chart_ = std::move(chart);
  }

  void onPaint(wxPaintEvent&) {
    if (stale_ && bars_ > 0) redraw();
    wxAutoBufferedPaintDC dc(panel_);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (picture_.IsOk()) dc.DrawBitmap(picture_, 0, 0);
  }

  void onKey(wxKeyEvent& e) {
    switch (e.GetKeyCode()) {
      case '+': case '=': case WXK_NUMPAD_ADD: zoom(0.5); break;
      case '-': case WXK_NUMPAD_SUBTRACT: zoom(2.0); break;
      case WXK_LEFT: scroll(-1); break;
      case WXK_RIGHT: scroll(1); break;
      default: e.Skip(); return;
    }
  }

  void onWheel(wxMouseEvent& e) {
    const int steps = e.GetWheelRotation() > 0 ? 1 : -1;
    if (e.ShiftDown())
      scroll(-steps);
    else
      zoom(steps > 0 ? 0.5 : 2.0);
  }

  wxPanel* panel_ = nullptr;
  wxBitmap picture_;
  std::unique_ptr<analysis::charts::FinanceChart> chart_;  // the chart shown, for the export
  std::vector<double> times_;
  uint32_t flags_ = 0;
  int bars_ = 0;
  ChartBarRange range_;
  bool stale_ = true;
};

}  // namespace

bool openChartWindow(double x0, double x1, int bars, uint32_t flags, const std::string& title) {
  if (bars < 1) return false;
  if (!shown) shown = new ChartFrame;
  shown->show(x0, x1, bars, flags, title);
  return true;
}

void installChartWindow() { analysis::setChartWindowOpener(openChartWindow); }

wxFrame* chartWindow() { return shown; }

ChartBarRange chartWindowRange() { return shown ? shown->range() : ChartBarRange{}; }

std::string chartExportFileName() { return shown ? shown->exportFileName() : std::string(); }

bool exportChartWindowImage(const std::string& fileName) { return shown && shown->exportTo(fileName); }

ChartPictureSize chartWindowPictureSize() {
  if (!shown) return {};
  const wxSize size = shown->pictureSize();
  return {size.x, size.y};
}

}  // namespace ui::wxview
