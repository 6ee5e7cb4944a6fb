// The control panel's frame: screen measures, placement beside the main
// window, the grid window inside, the caption as its title bar has room for it.
#include "ui/wx/grid/panel_window.h"

#include <wx/display.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include <algorithm>
#include <functional>

#include "scriptlib/system/control_panel.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/grid/grid_view.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace ui::wxview {

namespace {

// A system measure, or a fallback where the toolkit knows none (GTK answers
// -1 for frame parts that the window manager draws).
int metric(wxSystemMetric which, int fallback) {
  const int value = wxSystemSettings::GetMetric(which);
  return value > 0 ? value : fallback;
}

constexpr int kTitleButtons = 3;  // the title bar's icon and buttons, each about as wide as the bar is high

// The text cut to the room (in pixels, as width measures): whole when it
// fits; else without the " Control Panel" that the panel's own caption ends
// in; else cut at its end, followed by "...".
wxString fittedCaption(const wxString& text, int room, const std::function<int(const wxString&)>& width) {
  if (width(text) <= room) return text;
  wxString cut = text;
  const wxString suffix = " Control Panel";
  if (cut.EndsWith(suffix) && cut.length() > suffix.length()) {
    cut.RemoveLast(suffix.length());
    if (width(cut) <= room) return cut;
  }
  while (cut.length() > 1 && width(cut + "...") > room) cut.RemoveLast();
  return cut + "...";
}

class WxPanelWindow : public scriptlib::PanelWindow {
 public:
  scriptlib::PanelScreen screen() override {
    scriptlib::PanelScreen s;
    s.captionHeight = metric(wxSYS_CAPTION_Y, 23);
    s.borderHeight = metric(wxSYS_BORDER_Y, 1);
    s.dialogFrameHeight = metric(wxSYS_FRAMESIZE_Y, 3);
    MainDialog* dialog = currentDialog();
    const int display = dialog ? std::max(0, wxDisplay::GetFromWindow(dialog)) : 0;
    const wxRect work = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    s.fullScreenWidth = work.width;
    s.fullScreenHeight = work.height;
    wxRect all;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) all.Union(wxDisplay(i).GetGeometry());
    s.virtualScreenWidth = all.GetRight() + 1;
    return s;
  }

  scriptlib::PanelPlace mainWindowPlace() override {
    MainDialog* dialog = currentDialog();
    if (!dialog) return {};
    const wxRect r = dialog->GetScreenRect();
    return {r.x, r.y, r.width, r.height};
  }

  // The frame's inside is the grid's window, sized as asked: without a window
  // manager (or with one that draws its caption elsewhere) the cells get the
  // room they were measured for.
  bool create(CGridCtrl& grid, const scriptlib::PanelPlace& place, int clientWidth, int clientHeight) override {
    destroy();
    frame_ = new wxFrame(currentDialog(), wxID_ANY, wxString(), wxPoint(place.left, place.top), wxDefaultSize,
                         wxCAPTION | wxFRAME_TOOL_WINDOW | (currentDialog() ? wxFRAME_FLOAT_ON_PARENT : 0),
                         kPanelFrameName);
    // A captioned popup without a close box. A window manager that draws
    // one all the same (openbox keeps the close box whatever a window asks)
    // closes the panel with it, as the script's panel(0, 0, 0, 0) does.
    frame_->EnableCloseButton(false);
    frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      if (!event.CanVeto()) {
        event.Skip();
        return;
      }
      event.Veto();
      if (frame_) closeAfterTheEvent();
    });
    // The main window takes the frame with it when it goes; the panel then
    // lives on its model alone.
    frame_->Bind(wxEVT_DESTROY, [this, frame = frame_](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() == frame && frame_ == frame) frame_ = nullptr, view_ = nullptr;
    });
    view_ = new GridView(frame_, 0, grid, wxPoint(0, 0), wxSize(clientWidth, clientHeight));
    frame_->SetClientSize(clientWidth, clientHeight);
    frame_->Move(place.left, place.top);
    followMainWindow(true);
    frame_->Show();
    grid.OnSize(clientWidth, clientHeight);
    keepChartWindowClear();  // the panel has its place beside the main window; a chart there moves
    return true;
  }

  void destroy() override {
    if (!frame_) return;
    followMainWindow(false);
    view_->DropEdit();  // an edit open when the script closes its panel is dropped
    frame_->Hide();
    frame_->Destroy();  // deleted when idle: a click handler of its grid may still run
    frame_ = nullptr;
    view_ = nullptr;
  }

  // The caption as the title bar has room for it. A window manager cuts a
  // title too long for its bar in the middle, so that "Trading Control
  // Panel" reads "Trad...anel": neither the script's name nor what the
  // window is. A caption too long loses " Control Panel" first, then its
  // end behind "...". The room is the panel's width less the bar's icon and
  // buttons, measured with the bold font of window titles.
  void setCaption(const std::string& text) override {
    if (!frame_) return;
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.MakeBold();
    auto width = [this, &font](const wxString& t) {
      int w = 0;
      frame_->GetTextExtent(t, &w, nullptr, nullptr, nullptr, &font);
      return w;
    };
    const int room = frame_->GetClientSize().x - kTitleButtons * metric(wxSYS_CAPTION_Y, 23);
    frame_->SetTitle(fittedCaption(wxString::FromUTF8(text.c_str()), room, width));
  }

  wxFrame* frame() const { return frame_; }
  GridView* view() const { return view_; }

 private:
  // The close of the frame's close box, once the close event is over: the
  // panel closes as the script closes it.
  void closeAfterTheEvent() {
    frame_->CallAfter([] { scriptlib::panel(0, 0, 0, 0); });
  }

  // The panel keeps its place beside the main window when that moves or
  // changes its size (the place the panel opened at).
  void followMainWindow(bool on) {
    MainDialog* dialog = currentDialog();
    if (!dialog) return;
    if (on) {
      dialog->Bind(wxEVT_SIZE, &WxPanelWindow::onMainWindowChanged, this);
      dialog->Bind(wxEVT_MOVE, &WxPanelWindow::onMainWindowChanged, this);
    } else {
      dialog->Unbind(wxEVT_SIZE, &WxPanelWindow::onMainWindowChanged, this);
      dialog->Unbind(wxEVT_MOVE, &WxPanelWindow::onMainWindowChanged, this);
    }
  }
  void onMainWindowChanged(wxEvent& event) {
    event.Skip();
    if (!frame_) return;
    const wxSize size = frame_->GetSize();
    const scriptlib::PanelPlace place =
        scriptlib::panelPlaceBeside(mainWindowPlace(), size.x, size.y, screen().virtualScreenWidth);
    if (frame_->GetPosition() != wxPoint(place.left, place.top)) frame_->Move(place.left, place.top);
  }

  wxFrame* frame_ = nullptr;
  GridView* view_ = nullptr;
};

WxPanelWindow& panelWindow() {
  static WxPanelWindow window;
  return window;
}

}  // namespace

void installPanelWindow() { scriptlib::setPanelWindow(&panelWindow()); }

wxFrame* panelFrame() { return panelWindow().frame(); }
GridView* panelView() { return panelWindow().view(); }

}  // namespace ui::wxview
