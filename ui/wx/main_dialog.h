// The main window on the screen: the dialog with every control of the main
// window's template, laid out in rows, showing the model (ui::MainWindow) and
// handing the user's input to it. It keeps no state of the model's: each
// pump shows what changed in the model, each handler writes into the model
// or calls it. Controls carry the template's identifiers, so tests and later
// parts find them by number. GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxChoice;
class wxListBox;
class wxSlider;
class wxStaticText;
class wxTextCtrl;
class wxToolTip;

namespace ui {
class ChoiceBox;
class MainWindow;
}

namespace ui::wxview {

class AlertBox;
class CColorStatic;
class SliderRowsView;

// Identifiers of the controls (the template's numbers).
enum ControlId : int {
  kUserEdit = 1000,
  kPasswordEdit = 1001,
  kStatusLine = 1002,
  kAccountBox = 1003,
  kConnectionIndicator = 1007,
  kResultButton = 1015,
  kTestButton = 1016,
  kBrokerBox = 1017,
  kHelpButton = 1018,
  kTrainButton = 1019,
  kActionBox = 1023,
  kResultLine = 1025,
  kProgressBar = 1026,
  kAssetBox = 1027,
  kMessageList = 1028,
  kScriptBox = 1031,
  kSlider1 = 1041,
  kSlider2 = 1043,
  kSlider1Edit = 1044,
  kSlider2Edit = 1048,
  kSlider3 = 1050,
  kSlider3Edit = 1051,
  kPeriodSlider = 1053,
  kPeriodEdit = 1054,
  kSlider1Label = 1061,
  kTradeButton = 1062,
  kSlider2Label = 1063,
  kSlider3Label = 1064,
  kEditButton = 1065,
  kHelpCommand = 32771,
  kCopyCommand = 32775,
};

// Every control identifier of the template, in tab order.
const std::vector<int>& controlIds();

class MainDialog : public wxDialog {
 public:
  explicit MainDialog(MainWindow& model);
  ~MainDialog() override;

  // Shows what changed in the model since the last call.
  void showModel();
  // True once the user closed the window (close box, Escape, Alt+F4).
  bool closed() const { return closed_; }
  // While set, clicks on the run buttons are dropped (input queued during a run).
  void dropRunClicks(bool drop) { droppingRunClicks_ = drop; }

  wxListBox* messageList() const { return messages_; }
  // The alert box, null until the model first showed it.
  AlertBox* alertBox() const { return alertBox_; }

 private:
  void createControls();
  void layOut();
  void onSize(wxSizeEvent& event);
  void onClose(wxCloseEvent& event);
  void onRunButton(wxCommandEvent& event);
  void onLoginChange(wxCommandEvent& event);
  void onSelection(wxCommandEvent& event);
  void showAlertBox();
  void showPlacement();
  void showChoice(wxChoice* control, const ChoiceBox& box, std::vector<std::string>* shown);
  void showText(wxTextCtrl* control, const std::string& text);

  MainWindow& model_;
  bool closed_ = false;
  bool showing_ = false;  // set while the model is copied into the controls
  bool droppingRunClicks_ = false;
  bool shifted_ = false;  // "-w" moved the window right once

  wxChoice *broker_, *account_, *script_, *asset_, *action_;
  wxTextCtrl *user_, *password_, *status_, *result_, *periodEdit_;
  wxTextCtrl* sliderEdit_[3];
  wxSlider* period_;
  wxSlider* slider_[3];
  wxStaticText* sliderLabel_[3];
  wxButton *help_, *edit_, *test_, *train_, *trade_, *resultButton_;
  CColorStatic *indicator_, *progress_;
  wxListBox* messages_;
  AlertBox* alertBox_ = nullptr;
  std::unique_ptr<SliderRowsView> sliderRows_;
  std::vector<std::string> shownBroker_, shownAccount_, shownScript_, shownAsset_, shownAction_;
};

}  // namespace ui::wxview
