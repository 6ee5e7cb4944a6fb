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

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"

namespace ui::wxview {

namespace {

// Pumps closer together than this only look for a closed window: the run
// loop pumps on every bar.
constexpr uint32_t kPumpIntervalMs = 15;
constexpr int kMaxLines = 10000;  // as the console keeps

MainDialog* dialogShown = nullptr;

// The application object. wx parses no command line here: the main window
// does (its options are no wx options).
class VIvuviRizUduzuApp : public wxApp {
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
    if (model.minimized) dialog_->Iconize(true);
    dialog_->Show();
    dialog_->showModel();
    dispatch();
  }

  void appendMessageLine(const std::string& text) override {
    console_->appendMessageLine(text);
    wxListBox* list = dialog_->messageList();
    list->Append(wxText(text));
    if (static_cast<int>(list->GetCount()) > kMaxLines) list->Delete(0);
    linesAdded_ = true;
  }

  void extendMessageLine(const std::string& text) override {
    console_->extendMessageLine(text);
    wxListBox* list = dialog_->messageList();
    if (list->IsEmpty()) {
      list->Append(wxText(text));
    } else {
      const unsigned last = list->GetCount() - 1;
      list->SetString(last, list->GetString(last) + wxText(text));
    }
    linesAdded_ = true;
  }

  int messageLineCount() const override { return console_->messageLineCount(); }
  std::string messageLine(int index) const override { return console_->messageLine(index); }

  void deleteMessageLine(int index) override {
    if (index < 0 || index >= messageLineCount()) return;
    console_->deleteMessageLine(index);
    dialog_->messageList()->Delete(static_cast<unsigned>(index));
  }

  void setStatusText(const std::string& text) override { status_ = text; }
  void setTitle(const std::string& text) override { dialog_->SetTitle(wxText(text)); }

  int ask(const std::string& question, int defaultAnswer) override {
    wxMessageDialog box(dialog_, wxText(question), dialog_->GetTitle(),
                        wxYES_NO | (defaultAnswer ? wxYES_DEFAULT : wxNO_DEFAULT));
    return box.ShowModal() == wxID_YES ? 1 : 0;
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
    wxApp::SetInstance(new VIvuviRizUduzuApp);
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
