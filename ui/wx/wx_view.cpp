// The wx view: application object, event loop, dialog and message list.
#include "ui/wx/wx_view.h"

#include "ui/wx/chart_window.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"

namespace ui::wxview {

namespace {

// Pumps closer together than this only look for a closed window: the run
// loop pumps on every bar.
constexpr uint32_t kPumpIntervalMs = 15;
constexpr int kMaxLines = 10000;  // as the console keeps
constexpr int kWrapMargin = 12;   // pixels of the list's width that wrapped text leaves free
constexpr int kLeastWrapWidth = 60;
const char* const kContinuation = "    ";  // in front of the further rows of a wrapped line

MainDialog* dialogShown = nullptr;

// The application object. wx parses no command line here: the main window
// does (its options are no wx options).
class TavroApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

wxString wxText(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

class WxView : public WindowView {
 public:
  WxView() : console_(platform::makeConsoleWindow()), loop_(new wxGUIEventLoop) {
    wxEventLoopBase::SetActive(loop_.get());
  }

  ~WxView() override {
    if (dialog_) {
      dialogShown = nullptr;
      dialog_->Destroy();
      dialog_ = nullptr;
      dispatch();
    }
    wxEventLoopBase::SetActive(nullptr);
    loop_.reset();
  }

  void attach(MainWindow& model) override {
    model_ = &model;
    if (dialog_) dialog_->Destroy();
    dialog_ = new MainDialog(model);
    dialogShown = dialog_;
    rows_.clear();
    wrapWidth_ = wrapWidth();
    dialog_->messageList()->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      if (wrapWidth() != wrapWidth_) rewrap();
    });
    if (model.minimized) dialog_->Iconize(true);
    dialog_->Show();
    dialog_->showModel();
    dispatch();
  }

  void appendMessageLine(const std::string& text) override {
    console_->appendMessageLine(text);
    appendRows(text);
    if (static_cast<int>(rows_.size()) > kMaxLines) deleteRows(0);
    linesAdded_ = true;
  }

  void extendMessageLine(const std::string& text) override {
    console_->extendMessageLine(text);
    if (rows_.empty()) {
      appendRows(console_->messageLine(console_->messageLineCount() - 1));
    } else {
      deleteRows(static_cast<int>(rows_.size()) - 1);
      appendRows(console_->messageLine(console_->messageLineCount() - 1));
    }
    linesAdded_ = true;
  }

  int messageLineCount() const override { return console_->messageLineCount(); }
  std::string messageLine(int index) const override { return console_->messageLine(index); }

  void deleteMessageLine(int index) override {
    if (index < 0 || index >= messageLineCount()) return;
    console_->deleteMessageLine(index);
    deleteRows(index);
  }

  void setStatusText(const std::string& text) override { status_ = text; }
  void setTitle(const std::string& text) override { dialog_->SetTitle(wxText(text)); }

  int ask(const std::string& question, int defaultAnswer) override {
    wxMessageDialog box(dialog_, wxText(question), dialog_->GetTitle(),
                        wxYES_NO | (defaultAnswer ? wxYES_DEFAULT : wxNO_DEFAULT));
    return box.ShowModal() == wxID_YES ? 1 : 0;
  }

  // Everything the display server holds for the window comes in and is
  // dispatched, with the run buttons' clicks dropped: a click made while
  // the run was busy (not pumping) would otherwise start the next run.
  void runEnded() override {
    platform::syncDisplay(wxGetDisplay());
    dialog_->dropRunClicks(true);
    dispatch();
    dialog_->dropRunClicks(false);
  }

  // Shows what changed in the model and dispatches the waiting events; false
  // once the window was closed or is no longer on the screen (hidden, not
  // minimised): a run then stops, and an idle program ends rather than live
  // on without a window.
  bool pumpMessages() override {
    const uint32_t now = platform::millisecondsSinceStart();
    if (pumped_ && now - lastPump_ < kPumpIntervalMs) return windowOpen();
    pumped_ = true;
    lastPump_ = now;
    console_->pumpMessages();
    dialog_->showModel();
    if (linesAdded_) {
      wxListBox* list = dialog_->messageList();
      if (!list->IsEmpty()) list->EnsureVisible(static_cast<int>(list->GetCount()) - 1);
      linesAdded_ = false;
    }
    dispatch();
    return windowOpen();
  }

  bool copyText(const std::string& text) override {
    if (!wxTheClipboard->Open()) return false;
    const bool ok = wxTheClipboard->SetData(new wxTextDataObject(wxText(text)));
    wxTheClipboard->Close();
    return ok;
  }

  bool isConsole() const override { return false; }

  // The filter's patterns are the text in its last parentheses ("*.c").
  std::string chooseFile(const std::string& folder, const std::string& filter) override {
    const size_t open = filter.rfind('('), close = filter.rfind(')');
    const std::string patterns =
        open != std::string::npos && close > open ? filter.substr(open + 1, close - open - 1) : "*";
    wxFileDialog box(dialog_, "Choose a file", wxText(folder), "", wxText(filter + "|" + patterns),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return box.ShowModal() == wxID_OK ? std::string(box.GetPath().utf8_str()) : std::string();
  }

 private:
  bool windowOpen() const { return !dialog_->closed() && dialog_->IsShown(); }

  // Message lines wider than the list are wrapped into rows of the list: at
  // the last blank that fits (anywhere when a word alone is too wide), each
  // further row indented. rows_ holds the number of rows of each line, so
  // that the lines of the message list stay what the message printer wrote.
  int wrapWidth() const {
    return std::max(dialog_->messageList()->GetClientSize().x - kWrapMargin, kLeastWrapWidth);
  }
  std::vector<wxString> wrapped(const std::string& line) const {
    const wxListBox* list = dialog_->messageList();
    std::vector<wxString> out;
    wxString rest = wxText(line);
    wxString indent;
    while (list->GetTextExtent(indent + rest).x > wrapWidth_ && rest.length() > 1) {
      // The longest front of rest that fits, cut at a blank when there is one.
      size_t fit = 1, tooLong = rest.length();
      while (tooLong - fit > 1) {
        const size_t n = (fit + tooLong) / 2;
        (list->GetTextExtent(indent + rest.Left(n)).x <= wrapWidth_ ? fit : tooLong) = n;
      }
      const size_t blank = rest.Left(fit + 1).find_last_of(' ');
      const size_t cut = blank != wxString::npos && blank > 0 ? blank : fit;
      out.push_back(indent + rest.Left(cut));
      rest = rest.Mid(cut);
      rest.Trim(false);
      indent = kContinuation;
    }
    out.push_back(indent + rest);
    return out;
  }
  void appendRows(const std::string& line) {
    const std::vector<wxString> pieces = wrapped(line);
    wxListBox* list = dialog_->messageList();
    for (const wxString& piece : pieces) list->Append(piece);
    rows_.push_back(static_cast<int>(pieces.size()));
  }
  void deleteRows(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return;
    int first = 0;
    for (int i = 0; i < index; ++i) first += rows_[i];
    wxListBox* list = dialog_->messageList();
    for (int i = 0; i < rows_[index]; ++i) list->Delete(static_cast<unsigned>(first));
    rows_.erase(rows_.begin() + index);
  }
  // The list became narrower or wider: every line wrapped anew.
  void rewrap() {
    wrapWidth_ = wrapWidth();
    wxListBox* list = dialog_->messageList();
    list->Freeze();
    list->Clear();
    rows_.clear();
    const int count = console_->messageLineCount();
    for (int i = std::max(0, count - kMaxLines); i < count; ++i) appendRows(console_->messageLine(i));
    list->Thaw();
    linesAdded_ = true;
  }

  void dispatch() {
    while (loop_->Pending()) loop_->Dispatch();
    if (wxTheApp) {
      wxTheApp->ProcessPendingEvents();
      wxTheApp->ProcessIdle();
    }
  }

  std::unique_ptr<platform::WindowLayer> console_;
  std::unique_ptr<wxGUIEventLoop> loop_;
  MainWindow* model_ = nullptr;
  MainDialog* dialog_ = nullptr;
  std::string status_;
  std::vector<int> rows_;  // list rows of each message line
  int wrapWidth_ = 0;
  uint32_t lastPump_ = 0;
  bool pumped_ = false;
  bool linesAdded_ = false;
};

}  // namespace

// The window system starts once for the process and stays until its end.
std::unique_ptr<WindowView> makeWxView() {
  static int argc = 1;
  static char name[] = "Tavro";
  static char* argv[] = {name, nullptr};
  static bool started = false;
  if (!started) {
    wxApp::SetInstance(new TavroApp);
    if (!wxEntryStart(argc, argv)) return nullptr;
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
      wxEntryCleanup();
      return nullptr;
    }
    started = true;
    // The program ends by the main window's close path alone: no other window
    // (the chart window, the control panel) ends it or closes the main
    // window when it goes.
    wxTheApp->SetExitOnFrameDelete(false);
    installChartWindow();
  }
  return std::make_unique<WxView>();
}

MainDialog* currentDialog() { return dialogShown; }

}  // namespace ui::wxview
