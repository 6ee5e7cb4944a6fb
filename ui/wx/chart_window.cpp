// The chart window: a frame whose panel shows the chart layer's picture of the
// viewport, rebuilt through chart building whenever the viewport, the size or
// a curve toggle changes; the controls hand their events to the window's
// state (analysis/chart_window_state) and show it.
#include "ui/wx/chart_window.h"

#include <wx/button.h>
#include <wx/combo.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/time.h>
#include <wx/utils.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/calctrl.h>
#include <wx/generic/calctrlg.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/chart_building.h"
#include "analysis/chart_window_state.h"
#include "analysis/charts/chart_library.h"
#include "analysis/charts/drawn_chart.h"
#include "analysis/engine_links.h"
#include "analysis/plot_store.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "platform/chart_canvas.h"
#include "ui/window_placement.h"
#include "ui/wx/icon.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace ui::wxview {
namespace {

using analysis::ChartWindowState;
using analysis::kChartWindowMarginX;
using analysis::kChartWindowMarginY;

constexpr size_t kTitlePrefix = 14;  // "Tavro Chart - " before the chart name
constexpr int kColumnGap = 2;        // pixels between the chart and the control column
constexpr int kScrollBarLeft = 100, kScrollBarBottom = 20, kScrollBarHeight = 18;
const wxSize kInitialSize(900, 640);  // of the chart window
const wxSize kLeastSize(480, 320);    // it shrinks to where the screen has no more room
const char* const kDrawingNote = "Drawing the chart...";
constexpr int kNoteWaitMs = 1000;  // the longest wait for the note of a window that appears
const char* const kEarlierRunNote = "Chart of an earlier run: its controls are off until the next chart";

ui::ScreenRect screenRect(const wxWindow* w) {
  if (!w || !w->IsShown()) return {};
  const wxRect r = w->GetScreenRect();
  return {r.x, r.y, r.width, r.height};
}

// The control panel's place on the screen. Until the window manager has
// framed a newly shown panel (on a busy machine that can come after the
// chart is placed), the panel is as large as its grid; it is then taken with
// the frame the main window has, so that the chart stays clear of the title
// bar that comes.
ui::ScreenRect panelRect(const wxWindow* panel) {
  ui::ScreenRect r = screenRect(panel);
  const MainDialog* main = currentDialog();
  if (r.width == 0 || !main || panel->GetSize() != panel->GetClientSize()) return r;
  const wxSize frame = main->GetSize() - main->GetClientSize();
  r.width += frame.x;
  r.height += frame.y;
  return r;
}

// The chart window's place: clear of the main window and of the control
// panel (ui/window_placement.h); the main window and the panel move left
// when that makes room. Without a main window on the screen the window stays
// where it is.
void placeClear(wxFrame* frame, wxSize wanted) {
  MainDialog* main = currentDialog();
  if (!main || !main->IsShown() || main->IsIconized()) return;
  const int display = wxDisplay::GetFromWindow(main);
  const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : unsigned(display)).GetClientArea();
  wxWindow* panel = wxWindow::FindWindowByName(kPanelFrameName);
  const ui::ChartPlace place =
      ui::placeChartWindow({work.x, work.y, work.width, work.height}, screenRect(main), panelRect(panel),
                           wanted.x, wanted.y, kLeastSize.x, kLeastSize.y);
  if (place.mainShift != 0) {
    // The panel goes along to where it was beside the main window (it may
    // have followed the main window already).
    const wxPoint panelAt = panel && panel->IsShown() ? panel->GetPosition() : wxDefaultPosition;
    main->Move(main->GetPosition().x + place.mainShift, main->GetPosition().y);
    if (panel && panel->IsShown()) panel->Move(panelAt.x + place.mainShift, panelAt.y);
  }
  frame->SetSize(place.chart.x, place.chart.y, place.chart.width, place.chart.height);
}

// True when the window lies over the main window or the control panel.
bool coversAnother(const wxFrame* frame) {
  const ui::ScreenRect r = screenRect(frame);
  return r.intersects(screenRect(currentDialog())) ||
         r.intersects(panelRect(wxWindow::FindWindowByName(kPanelFrameName)));
}

class ChartFrame;
ChartFrame* shown = nullptr;

constexpr const char* kDateFormat = "%Y-%m-%d";  // the program's date format
constexpr int kDateButtonWidth = 16;              // the date field's drop-down button

// A date typed as "%Y-%m-%d"; invalid for any other text.
wxDateTime parseDate(const wxString& text) {
  wxDateTime d;
  wxString::const_iterator end;
  if (!d.ParseFormat(text, kDateFormat, &end) || end != text.end()) return wxInvalidDateTime;
  return d;
}

// The calendar that drops down under the date field: a day chosen in it
// becomes the field's text; a double click closes it.
class CalendarPopup : public wxGenericCalendarCtrl, public wxComboPopup {
 public:
  bool Create(wxWindow* parent) override {
    if (!wxGenericCalendarCtrl::Create(parent, wxID_ANY, wxDefaultDateTime, wxPoint(0, 0), wxDefaultSize,
                                       wxCAL_MONDAY_FIRST | wxCAL_SEQUENTIAL_MONTH_SELECTION | wxBORDER_SIMPLE))
      return false;
    Bind(wxEVT_CALENDAR_SEL_CHANGED, [this](wxCalendarEvent&) {
      if (GetComboCtrl()) GetComboCtrl()->SetValue(GetDate().Format(kDateFormat));
    });
    Bind(wxEVT_CALENDAR_DOUBLECLICKED, [this](wxCalendarEvent&) { Dismiss(); });
    return true;
  }
  wxWindow* GetControl() override { return this; }
  void SetStringValue(const wxString& text) override {
    const wxDateTime d = parseDate(text);
    if (d.IsValid()) SetDate(d);
  }
  wxString GetStringValue() const override { return GetDate().Format(kDateFormat); }
  wxSize GetAdjustedSize(int minWidth, int, int) override {
    const wxSize best = GetBestSize();
    return wxSize(std::max(best.x, minWidth), best.y);
  }
};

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

// The number of the latest run.
int runNumber() { return engine::windowPort().runCounter(); }

// A note in a box in the middle of the top of the area, under the legends
// of the main chart.
void drawNote(wxDC& dc, const wxSize& area, const char* text) {
  const wxSize extent = dc.GetTextExtent(text);
  const wxRect box((area.x - extent.x) / 2 - 8, 28, extent.x + 16, extent.y + 10);  // under the legends
  dc.SetPen(wxPen(wxColour(0x80, 0x80, 0x80)));
  dc.SetBrush(wxBrush(wxColour(0xFF, 0xF8, 0xD0)));
  dc.DrawRectangle(box);
  dc.SetTextForeground(*wxBLACK);
  dc.DrawText(text, box.x + 8, box.y + 5);
}

// The chart window belongs to the main window (it goes with it) but does not
// float over it: a click on the main window brings that forward. It opens
// where it covers neither the main window nor the control panel.
class ChartFrame : public wxFrame {
 public:
  explicit ChartFrame(wxWindow* owner)
      : wxFrame(owner, wxID_ANY, "Tavro Chart", wxDefaultPosition, kInitialSize, wxDEFAULT_FRAME_STYLE) {
    SetIcons(windowIcons());
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "chart");
    panel_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    panel_->Bind(wxEVT_PAINT, &ChartFrame::onPaint, this);
    panel_->Bind(wxEVT_MOUSEWHEEL, &ChartFrame::onWheel, this);
    panel_->Bind(wxEVT_LEFT_DOWN, &ChartFrame::onMouseDown, this);
    panel_->Bind(wxEVT_MOTION, &ChartFrame::onMouseMove, this);
    panel_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
      if (panel_->HasCapture()) panel_->ReleaseMouse();
    });
    panel_->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    Bind(wxEVT_CHAR_HOOK, &ChartFrame::onKey, this);
    Bind(wxEVT_CLOSE_WINDOW, &ChartFrame::onClose, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { layOut(); });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
      e.Skip();
      followRuns();
    });

    move_ = toggle("Move", [this](bool) { setMouseMode(ChartWindowState::MouseMode::Move); });
    zoomIn_ = toggle("Zoom +", [this](bool) { setMouseMode(ChartWindowState::MouseMode::ZoomIn); });
    button("Zoom Out", [this] {
      state_.zoomOut();
      viewportChanged();
    });
    equity_ = toggle("Equity", [this](bool on) { curvesChanged(state_.equity = on); });
    trades_ = toggle("Trades", [this](bool on) { curvesChanged(state_.trades = on); });
    candles_ = toggle("Candles", [this](bool on) { curvesChanged(state_.candles = on); });
    export_ = button("Export", [this] { exportChartImage(); });
    button("Step", [this] {
      state_.step();
      replay_->SetValue(state_.replay());
    });
    button("Skip", [this] { state_.skip(); });
    replay_ = toggle("Replay", [this](bool on) { state_.setReplay(on); });
    // The date of the first bar in view in the program's date format; a date
    // typed there or chosen in the drop-down calendar brings the first bar at
    // or after it to the left edge. Once the typing ends (Return, or the
    // field left), the field shows the first bar in view again.
    date_ = new wxComboCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                            wxDefaultValidator, "chartDate");
    date_->SetPopupControl(new CalendarPopup);
    date_->SetButtonPosition(kDateButtonWidth, -1, wxRIGHT, 0);  // room for the whole date
    fitDateFont();
    date_->Bind(wxEVT_TEXT, &ChartFrame::onDate, this);
    date_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { showDate(true); });
    date_->Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& e) {
      e.Skip();
      CallAfter([this] { showDate(true); });
    });
    if (wxWindow* text = date_->GetTextCtrl())
      text->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter([this] { showDate(true); });
      });
    scrollBar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL,
                                 wxDefaultValidator, "chartScroll");
    scrollBar_->Bind(wxEVT_SCROLL_LINEUP, [this](wxScrollEvent&) { scroll(ChartWindowState::ScrollRequest::LineLeft); });
    scrollBar_->Bind(wxEVT_SCROLL_LINEDOWN, [this](wxScrollEvent&) { scroll(ChartWindowState::ScrollRequest::LineRight); });
    scrollBar_->Bind(wxEVT_SCROLL_PAGEUP, [this](wxScrollEvent&) { scroll(ChartWindowState::ScrollRequest::PageLeft); });
    scrollBar_->Bind(wxEVT_SCROLL_PAGEDOWN, [this](wxScrollEvent&) { scroll(ChartWindowState::ScrollRequest::PageRight); });
    scrollBar_->Bind(wxEVT_SCROLL_TOP, [this](wxScrollEvent&) { scroll(ChartWindowState::ScrollRequest::LeftEnd); });
    scrollBar_->Bind(wxEVT_SCROLL_BOTTOM, [this](wxScrollEvent&) { scroll(ChartWindowState::ScrollRequest::RightEnd); });
    for (auto type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE})
      scrollBar_->Bind(type, [this](wxScrollEvent& e) { scroll(ChartWindowState::ScrollRequest::Thumb, e.GetPosition()); });
    layOut();
  }
  ~ChartFrame() override {
    if (shown == this) shown = nullptr;
  }


  // Takes a new chart or a refresh of the shown one (setChartRange).
  void show(double x0, double x1, int bars, uint32_t flags, const std::string& title) {
    std::vector<double> times(size_t(bars) + 1);
    const double* axis = analysis::chartArrays[analysis::kArrayTimeAxis];
    const int first = analysis::firstPlotBar();
    for (int i = 0; i <= bars; ++i)
      times[i] = (flags & analysis::kChartNoTimeAxis) || !axis ? x0 + (x1 - x0) * i / std::max(bars, 1)
                                                               : axis[first + i];
    // A new chart shows a note until its picture is drawn; a refresh of the
    // same run's chart (a replay's next bar) keeps the picture it replaces
    // until then. A picture of another run is never shown with this chart.
    if (!(flags & analysis::kChartRefresh) || !picture_.IsOk() || pictureRun_ != runNumber()) drawing_ = true;
    // The chart of the run whose chart the window holds (Result's) keeps
    // the view where it was.
    const bool sameRun = state_.hasChart() && !ofEarlierRun();
    state_.setChartRange(x0, x1, bars, flags, std::move(times), sameRun);
    chartRun_ = runNumber();
    SetTitle(title);
    if (coversAnother(this)) placeClear(this, GetSize());
    Show();
    Raise();
    showChecks();
    followRuns();
    viewportChanged();
    drawNow();
  }

  // True while the window shows the chart of a run before the latest: the
  // prices and plots it would be drawn from are the later run's now.
  bool ofEarlierRun() const { return state_.hasChart() && runNumber() != chartRun_; }

  const ChartWindowState& state() const { return state_; }
  wxSize pictureSize() const { return picture_.IsOk() ? picture_.GetSize() : wxSize(0, 0); }

  // The chart name behind "Tavro Chart - " followed by ".png".
  std::string exportFileName() const {
    const std::string title(GetTitle().utf8_str());
    return (title.size() > kTitlePrefix ? title.substr(kTitlePrefix) : std::string()) + ".png";
  }

  // Writes the shown chart to the file; false when no chart is shown or the
  // file cannot be written.
  bool exportTo(const std::string& fileName) {
    if (stale_ && state_.hasChart()) drawChart();
    return chart_ && pictureRun_ == chartRun_ && chart_->makeChart(fileName);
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

 private:
  // Follows the runs: a later run leaves the chart as it is, with its
  // controls off (all but "Export", which writes the picture shown) and a
  // note that says so; the run's end releases "Replay".
  void followRuns() {
    if (engine::runModeOn()) {
      sawRun_ = true;
    } else if (sawRun_) {
      sawRun_ = false;
      if (state_.replay()) {
        state_.endReplay();
        replay_->SetValue(false);
      }
    }
    const bool earlier = ofEarlierRun();
    if (earlier == showsEarlier_) return;
    showsEarlier_ = earlier;
    for (wxWindow* w : column_)
      if (w != export_) w->Enable(!earlier);
    if (earlier) {
      scrollBar_->Enable(false);
      date_->Enable(false);
      if (panel_->HasCapture()) panel_->ReleaseMouse();
    } else {
      viewportChanged();
    }
    panel_->Refresh();
  }

  // The close box (and Escape) hides the window: the next chart shows it
  // again as it was, in its place, with its check boxes and its view. It
  // goes only with the main window.
  void onClose(wxCloseEvent& e) {
    if (!e.CanVeto()) {
      e.Skip();
      return;
    }
    e.Veto();
    if (panel_->HasCapture()) panel_->ReleaseMouse();
    Hide();
  }

  wxToggleButton* toggle(const char* caption, std::function<void(bool)> act) {
    auto* t = new wxToggleButton(this, wxID_ANY, caption);
    t->Bind(wxEVT_TOGGLEBUTTON, [act = std::move(act)](wxCommandEvent& e) { act(e.IsChecked()); });
    column_.push_back(t);
    return t;
  }
  wxButton* button(const char* caption, std::function<void()> act) {
    auto* b = new wxButton(this, wxID_ANY, caption);
    b->Bind(wxEVT_BUTTON, [act = std::move(act)](wxCommandEvent&) { act(); });
    column_.push_back(b);
    return b;
  }

  // The chart fills the client area but a column of controls at the right
  // and the scroll bar's strip at the bottom; the picture is exactly as large
  // as the chart that drawChart builds.
  void layOut() {
    const wxSize client = GetClientSize();
    const int chartWidth = std::max(client.x - kChartWindowMarginX, 1);
    const int pictureHeight = std::max(client.y - kChartWindowMarginY + analysis::kChartMarginTop +
                                           analysis::kChartMarginBottom, 1);
    panel_->SetSize(0, 0, chartWidth, pictureHeight);
    const int columnX = chartWidth + kColumnGap, columnWidth = kChartWindowMarginX - 2 * kColumnGap;
    int y = kColumnGap;
    for (wxWindow* w : column_) {
      const int h = w->GetBestSize().y;
      w->SetSize(columnX, y, columnWidth, h);
      y += h + kColumnGap;
    }
    date_->SetSize(columnX, y, columnWidth, date_->GetBestSize().y);
    scrollBar_->SetSize(kScrollBarLeft, client.y - kScrollBarBottom, std::max(client.x - kScrollBarLeft, 1),
                        kScrollBarHeight);
    stale_ = true;
    panel_->Refresh();
  }

  void showChecks() {
    equity_->SetValue(state_.equity);
    trades_->SetValue(state_.trades);
    candles_->SetValue(state_.candles);
    replay_->SetValue(state_.replay());
    move_->SetValue(state_.mouseMode == ChartWindowState::MouseMode::Move);
    zoomIn_->SetValue(state_.mouseMode == ChartWindowState::MouseMode::ZoomIn);
  }

  void setMouseMode(ChartWindowState::MouseMode mode) {
    state_.mouseMode = mode;
    showChecks();
  }

  void curvesChanged(bool) {
    stale_ = true;
    panel_->Refresh();
  }

  // After every viewport change: the scroll bar and the date picker follow
  // the view, and the chart is built anew.
  void viewportChanged() {
    const ChartWindowState::ScrollBar bar = state_.scrollBar();
    const bool on = !ofEarlierRun();
    scrollBar_->Enable(on && bar.enabled);
    if (bar.enabled) scrollBar_->SetScrollbar(bar.position, bar.page, bar.range, bar.page);
    date_->Enable(on && state_.hasTimeAxis());
    showDate(false);
    stale_ = true;
    panel_->Refresh();
  }

  // The date field shows the date of the first bar in view; not while the
  // user types there unless the typing has ended (the text would change
  // under the keys).
  void showDate(bool typingEnded) {
    if (!state_.hasChart() || !state_.hasTimeAxis()) return;
    const analysis::charts::ChartDate d = analysis::charts::chartDate(state_.leftTime());
    const wxString text =
        wxDateTime(wxDateTime::wxDateTime_t(d.day), wxDateTime::Month(d.month - 1), d.year).Format(kDateFormat);
    if (date_->GetValue() == text || (!typingEnded && typingDate())) return;
    showingDate_ = true;
    date_->ChangeValue(text);
    showingDate_ = false;
  }

  void scroll(ChartWindowState::ScrollRequest request, int thumb = 0) {
    if (state_.scroll(request, thumb)) viewportChanged();
  }

  // The date field's font: the largest, from one size smaller than the
  // window's, that shows a whole date in the column beside the button.
  void fitDateFont() {
    constexpr int kTextPadding = 20;  // the field's frame and margins around its text
    const int room = kChartWindowMarginX - 2 * kColumnGap - kDateButtonWidth - kTextPadding;
    wxFont font = date_->GetFont();
    font.SetPointSize(std::max(font.GetPointSize() - 1, 6));
    int width = 0;
    date_->GetTextExtent("0000-00-00", &width, nullptr, nullptr, nullptr, &font);
    while (width > room && font.GetPointSize() > 6) {
      font.SetPointSize(font.GetPointSize() - 1);
      date_->GetTextExtent("0000-00-00", &width, nullptr, nullptr, nullptr, &font);
    }
    date_->SetFont(font);
  }

  bool typingDate() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == date_ || focus->GetParent() == date_);
  }

  // A complete date in the field moves the left edge there.
  void onDate(wxCommandEvent&) {
    if (showingDate_ || ofEarlierRun()) return;
    const wxDateTime d = parseDate(date_->GetValue());
    if (d.IsValid() && state_.pickDate(d.GetYear(), int(d.GetMonth()) + 1, d.GetDay())) viewportChanged();
  }

  // drawChart: the chart of the viewport, client width − 96 wide, its panels
  // client height − 64 high. A chart that cannot be filled (a later run left
  // no asset or no bars to draw from) leaves the window as it is: it keeps
  // the picture of its run it shows until a chart comes that can be drawn.
  // A chart whose run is over once a later run has begun is never drawn: the
  // prices and plots it would be drawn from are that run's now. The window
  // never closes itself.
  void drawChart() {
    stale_ = false;
    if (!state_.hasChart() || ofEarlierRun()) return;
    const wxSize client = GetClientSize();
    const int width = std::max(client.x - kChartWindowMarginX, 1);
    const int height = std::max(client.y - kChartWindowMarginY, 1);
    auto chart = analysis::charts::createFinanceChart(width);
    if (!chart || !analysis::fillChart(*chart, state_.drawFlags(), height, width, state_.visibleX0(),
                                       state_.visibleX1()))
      return;
    std::unique_ptr<platform::ChartCanvas> canvas = analysis::charts::paintDrawnChart(*chart);
    if (canvas) {
      picture_ = toBitmap(*canvas);
      pictureRun_ = chartRun_;
      state_.setPlotArea(analysis::kChartMarginLeft, analysis::kChartMarginTop,
                         canvas->width() - analysis::kChartMarginLeft - analysis::kChartMarginRight,
                         canvas->height() - analysis::kChartMarginTop - analysis::kChartMarginBottom);
      chart_ = std::move(chart);
    }
  }

  // The chart handed over is drawn before the caller goes on: the prices
  // and plots it is drawn from are the run's only until the next run begins,
  // and a Test pressed right after this one's end would begin it before the
  // window's events are seen. A new chart is first on the screen with its
  // note (a large chart takes seconds to draw): window events alone are
  // handled until the note has been painted, for a second at most; no
  // click or key gets in before the picture is there.
  void drawNow() {
    if (drawing_) {
      notePainted_ = false;
      panel_->Refresh();
      panel_->Update();
      wxEventLoopBase* loop = IsIconized() ? nullptr : wxEventLoopBase::GetActive();
      const wxLongLong until = wxGetLocalTimeMillis() + kNoteWaitMs;
      while (loop && !notePainted_ && wxGetLocalTimeMillis() < until) {
        loop->YieldFor(wxEVT_CATEGORY_UI);
        if (!notePainted_) wxMilliSleep(5);
      }
    }
    drawChart();
    drawing_ = false;
    panel_->Refresh();
    panel_->Update();
  }

  // While a new chart is drawn its note shows; every later paint draws what
  // changed at once. Only a picture of the chart the window holds is shown.
  void onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(panel_);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (drawing_) {
      drawNote(dc, panel_->GetClientSize(), kDrawingNote);
      notePainted_ = true;
      return;
    }
    if (stale_) drawChart();
    if (picture_.IsOk() && pictureRun_ == chartRun_) dc.DrawBitmap(picture_, 0, 0);
    if (ofEarlierRun()) drawNote(dc, panel_->GetClientSize(), kEarlierRunNote);
  }

  // Keys: '+' or '=' shows half the bars around the middle, '-' twice as
  // many, Left and Right move the view by a quarter of its bars; Escape
  // closes the window (the next chart opens it again).
  void onKey(wxKeyEvent& e) {
    if (typingDate()) {  // the keys write the date
      e.Skip();
      return;
    }
    if (ofEarlierRun() && e.GetKeyCode() != WXK_ESCAPE) {
      e.Skip();
      return;
    }
    const int first = state_.firstVisibleBar(), last = state_.lastVisibleBar(), count = last - first;
    switch (e.GetKeyCode()) {
      case WXK_ESCAPE: Close(); break;
      case '+': case '=': case WXK_NUMPAD_ADD: zoomBars(0.5); break;
      case '-': case WXK_NUMPAD_SUBTRACT: zoomBars(2.0); break;
      case WXK_LEFT: moveBars(-std::max(count / 4, 1)); break;
      case WXK_RIGHT: moveBars(std::max(count / 4, 1)); break;
      default: e.Skip(); return;
    }
  }
  void zoomBars(double factor) {
    const int first = state_.firstVisibleBar(), last = state_.lastVisibleBar(), bars = state_.bars();
    const int wanted = std::clamp(int((last - first) * factor + 0.5), std::min(10, bars), bars);
    const int middle = (first + last) / 2;
    const int from = std::clamp(middle - wanted / 2, 0, bars - wanted);
    state_.showBars(from, from + wanted);
    viewportChanged();
  }
  void moveBars(int shift) {
    const int first = state_.firstVisibleBar(), count = state_.lastVisibleBar() - first;
    const int from = std::clamp(first + shift, 0, state_.bars() - count);
    state_.showBars(from, from + count);
    viewportChanged();
  }

  void onWheel(wxMouseEvent& e) {
    if (ofEarlierRun()) return;
    if (state_.wheel(e.GetWheelRotation() > 0, e.GetX(), e.GetY())) viewportChanged();
  }

  // "Move": a drag scrolls; "Zoom +": a click zooms in around the point.
  void onMouseDown(wxMouseEvent& e) {
    panel_->SetFocus();
    if (ofEarlierRun()) return;
    if (state_.mouseMode == ChartWindowState::MouseMode::ZoomIn) {
      if (state_.clickZoom(e.GetX(), e.GetY())) viewportChanged();
      return;
    }
    dragX_ = e.GetX();
    if (!panel_->HasCapture()) panel_->CaptureMouse();
  }
  void onMouseMove(wxMouseEvent& e) {
    if (!e.LeftIsDown() || !panel_->HasCapture() || ofEarlierRun() || state_.mouseMode != ChartWindowState::MouseMode::Move) return;
    const int dx = e.GetX() - dragX_;
    dragX_ = e.GetX();
    if (dx != 0 && state_.drag(dx)) viewportChanged();
  }

  ChartWindowState state_;
  wxPanel* panel_ = nullptr;
  std::vector<wxWindow*> column_;
  wxToggleButton *move_ = nullptr, *zoomIn_ = nullptr, *equity_ = nullptr, *trades_ = nullptr,
                 *candles_ = nullptr, *replay_ = nullptr;
  wxButton* export_ = nullptr;
  wxComboCtrl* date_ = nullptr;
  bool showingDate_ = false;  // set while the view writes the field
  wxScrollBar* scrollBar_ = nullptr;
  wxBitmap picture_;
  std::unique_ptr<analysis::charts::FinanceChart> chart_;  // the chart of picture_, for the export
  int dragX_ = 0;
  bool stale_ = true;
  bool drawing_ = false;      // a new chart: the note shows until its picture is drawn
  bool notePainted_ = false;  // the note has been painted since the window appeared
  bool sawRun_ = false;       // a run was under way at the last look
  bool showsEarlier_ = false; // the controls are off for a chart of an earlier run
  int chartRun_ = 0;    // the run whose chart the window was given
  int pictureRun_ = 0;  // the run whose chart picture_ shows
};

}  // namespace

bool openChartWindow(double x0, double x1, int bars, uint32_t flags, const std::string& title) {
  if (bars < 1) return false;
  if (!shown) {
    shown = new ChartFrame(currentDialog());
    placeClear(shown, kInitialSize);
  }
  shown->show(x0, x1, bars, flags, title);
  return true;
}

void keepChartWindowClear() {
  if (shown && shown->IsShown() && coversAnother(shown)) placeClear(shown, shown->GetSize());
}

void installChartWindow() { analysis::setChartWindowOpener(openChartWindow); }

wxFrame* chartWindow() { return shown && shown->IsShown() ? shown : nullptr; }

const analysis::ChartWindowState* chartWindowState() { return chartWindow() ? &shown->state() : nullptr; }

ChartBarRange chartWindowRange() {
  if (!shown) return {};
  return {shown->state().firstVisibleBar(), shown->state().lastVisibleBar()};
}

std::string chartExportFileName() { return shown ? shown->exportFileName() : std::string(); }

bool exportChartWindowImage(const std::string& fileName) { return shown && shown->exportTo(fileName); }

ChartPictureSize chartWindowPictureSize() {
  if (!shown) return {};
  const wxSize size = shown->pictureSize();
  return {size.x, size.y};
}

}  // namespace ui::wxview
