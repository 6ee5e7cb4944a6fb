// The main window's dialog: controls, layout, size rules, accelerators,
// tooltips, and the copy of the model into the controls.
#include "ui/wx/main_dialog.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

#include "engine/state/window_port.h"
#include "ui/main_window.h"
#include "ui/wx/alert_box.h"
#include "ui/wx/color_static.h"
#include "ui/wx/fonts.h"
#include "ui/wx/icon.h"
#include "ui/wx/slider_rows.h"

namespace ui::wxview {

namespace {

// Dialog units of the template: 201 x 363, controls 7 from the edges.
constexpr int kTemplateWidth = 201;
constexpr int kMargin = 7;
constexpr int kGap = 4;           // pixels between rows
constexpr int kControlSpacing = 3; // dialog units at least between the controls of a row
constexpr int kEdgeDistance = 10; // pixels from the growing controls to the client edges
const wxSize kMinimumSize(318, 560);  // the least minimum size
constexpr int kMaximumWidth = 954;

// Where a control sits in its row: left edge and width in dialog units.
struct Place {
  wxWindow* control;
  int x, width;
};

wxString text(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string text(const wxString& s) { return std::string(s.utf8_str()); }

}  // namespace

const std::vector<int>& controlIds() {
  static const std::vector<int> ids = {
      kBrokerBox,   kAccountBox,  kUserEdit,     kPasswordEdit, kStatusLine,  kConnectionIndicator,
      kScriptBox,   kHelpButton,  kEditButton,   kAssetBox,     kActionBox,   kPeriodSlider,
      kPeriodEdit,  kSlider1,     kSlider1Edit,  kSlider1Label, kSlider2,     kSlider2Edit,
      kSlider2Label, kSlider3,    kSlider3Edit,  kSlider3Label, kTestButton,  kTrainButton,
      kTradeButton, kResultButton, kProgressBar, kResultLine,   kMessageList};
  return ids;
}

MainDialog::MainDialog(MainWindow& model)
    : wxDialog(nullptr, wxID_ANY, "Tavro", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX),
      model_(model) {
  SetFont(dialogFont());
  SetIcons(windowIcons());
  createControls();
  layOut();
  Bind(wxEVT_SIZE, &MainDialog::onSize, this);
  Bind(wxEVT_CLOSE_WINDOW, &MainDialog::onClose, this);
  // Escape closes a dialog through its cancel button; here it closes the window.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CANCEL);
}

MainDialog::~MainDialog() = default;

void MainDialog::createControls() {
  auto choice = [this](int id, const char* tip) {
    auto* c = new wxChoice(this, id);
    if (*tip) c->SetToolTip(tip);
    return c;
  };
  // The account and script selectors are read again whenever they open: a
  // read-only combo box tells of its drop-down.
  // A click on its text opens the list too, as on the other selectors.
  auto refreshedChoice = [this](int id, const char* tip) {
    auto* c = new wxComboBox(this, id, "", wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
    c->SetToolTip(tip);
    c->Bind(wxEVT_LEFT_DOWN, [c](wxMouseEvent&) { c->Popup(); });
    return c;
  };
  auto edit = [this](int id, long style, const char* tip) {
    auto* e = new wxTextCtrl(this, id, "", wxDefaultPosition, wxDefaultSize, style);
    if (*tip) e->SetToolTip(tip);
    return e;
  };
  auto button = [this](int id, const char* label) { return new wxButton(this, id, label); };

  broker_ = choice(kBrokerBox, "");
  account_ = refreshedChoice(kAccountBox, "Account name");
  user_ = edit(kUserEdit, 0, "User ID");
  password_ = edit(kPasswordEdit, wxTE_PASSWORD, "Password");
  status_ = edit(kStatusLine, wxTE_READONLY, "");
  indicator_ = new CColorStatic(this, kConnectionIndicator);
  script_ = refreshedChoice(kScriptBox, "Select a strategy script");
  help_ = button(kHelpButton, "Help");
  edit_ = button(kEditButton, "Edit");
  asset_ = choice(kAssetBox, "Select asset for trading");
  action_ = choice(kActionBox, "");
  period_ = new wxSlider(this, kPeriodSlider, 0, 0, 100);
  period_->SetToolTip("Bar period in minutes");
  periodEdit_ = edit(kPeriodEdit, 0, "Bar period in minutes");
  const int sliderIds[3] = {kSlider1, kSlider2, kSlider3};
  const int editIds[3] = {kSlider1Edit, kSlider2Edit, kSlider3Edit};
  const int labelIds[3] = {kSlider1Label, kSlider2Label, kSlider3Label};
  const char* labels[3] = {"Risk", "Loss", "Profit"};
  for (int i = 0; i < 3; ++i) {
    slider_[i] = new wxSlider(this, sliderIds[i], 0, 0, 100);
    slider_[i]->SetToolTip("Strategy parameter");
    sliderEdit_[i] = edit(editIds[i], 0, "Strategy parameter");
    sliderLabel_[i] = new wxStaticText(this, labelIds[i], labels[i]);
  }
  test_ = button(kTestButton, "Test");
  test_->SetDefault();
  train_ = button(kTrainButton, "Train");
  trade_ = button(kTradeButton, "Trade");
  resultButton_ = button(kResultButton, "Result");
  progress_ = new CColorStatic(this, kProgressBar);
  progress_->SetToolTip("Profit/Loss indicator");
  result_ = edit(kResultLine, wxTE_READONLY, "Simulation result");
  result_->SetFont(resultFont());
  messages_ = new wxListBox(this, kMessageList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                            wxLB_SINGLE | wxLB_HSCROLL);
  messages_->SetFont(messageFont());
  messages_->SetToolTip("Tavro's messages");

  wxSlider* rowSliders[4] = {period_, slider_[0], slider_[1], slider_[2]};
  wxTextCtrl* rowFields[4] = {periodEdit_, sliderEdit_[0], sliderEdit_[1], sliderEdit_[2]};
  sliderRows_ = std::make_unique<SliderRowsView>(model_, rowSliders, rowFields, sliderLabel_, [this] { showModel(); });

  for (int id : {kTestButton, kTrainButton, kTradeButton})
    Bind(wxEVT_BUTTON, &MainDialog::onRunButton, this, id);
  Bind(wxEVT_TEXT, &MainDialog::onLoginChange, this, kUserEdit);
  Bind(wxEVT_TEXT, &MainDialog::onLoginChange, this, kPasswordEdit);
  for (int id : {kBrokerBox, kAccountBox, kScriptBox, kAssetBox, kActionBox}) {
    Bind(wxEVT_CHOICE, &MainDialog::onSelection, this, id);
    Bind(wxEVT_COMBOBOX, &MainDialog::onSelection, this, id);
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    model_.onResultButton();
    showModel();
  }, kResultButton);
  Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
    model_.reloadAccountList();
    showModel();
  }, kAccountBox);
  Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
    model_.reloadScriptList();
    showModel();
  }, kScriptBox);

  auto help = [this](wxCommandEvent&) {
    model_.openHelp();
    showModel();
  };
  Bind(wxEVT_BUTTON, help, kHelpButton);
  Bind(wxEVT_MENU, help, kHelpCommand);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    model_.onEditButton();
    showModel();
  }, kEditButton);

  auto copy = [this](wxCommandEvent&) {
    model_.copyMessagesToClipboard();
    showModel();
  };
  Bind(wxEVT_LISTBOX_DCLICK, copy, kMessageList);
  Bind(wxEVT_MENU, copy, kCopyCommand);

  wxAcceleratorEntry keys[2];
  keys[0].Set(wxACCEL_NORMAL, WXK_F1, kHelpCommand);
  keys[1].Set(wxACCEL_CTRL, 'C', kCopyCommand);
  SetAcceleratorTable(wxAcceleratorTable(2, keys));
}

// Rows from the top, each as high as its highest control. A control takes
// its place and width in dialog units, but buttons and labels are never
// narrower than their text needs with the font in use, and a control that
// would touch the one before it moves right. The bars, the result line and
// the message list span the widest row; the message list takes the rest of
// the height. The window's minimum size is the size of this layout (never
// below the template's 318 x 560 pixels), so nothing is cut at the minimum.
void MainDialog::layOut() {
  const std::vector<std::vector<Place>> rows = {
      {{broker_, 7, 92}, {account_, 102, 92}},
      {{user_, 7, 92}, {password_, 102, 92}},
      {{status_, 7, 170}, {indicator_, 180, 14}},
      {{script_, 7, 120}, {help_, 131, 30}, {edit_, 164, 30}},
      {{asset_, 7, 120}, {action_, 131, 63}},
      {{period_, 7, 120}, {periodEdit_, 131, 30}},
      {{slider_[0], 7, 120}, {sliderEdit_[0], 131, 30}, {sliderLabel_[0], 164, 30}},
      {{slider_[1], 7, 120}, {sliderEdit_[1], 131, 30}, {sliderLabel_[1], 164, 30}},
      {{slider_[2], 7, 120}, {sliderEdit_[2], 131, 30}, {sliderLabel_[2], 164, 30}},
      {{test_, 7, 44}, {train_, 54, 44}, {trade_, 101, 44}, {resultButton_, 148, 46}},
  };
  const int left = ConvertDialogToPixels(wxPoint(kMargin, 0)).x;
  const int spacing = ConvertDialogToPixels(wxSize(kControlSpacing, 0)).x;
  int right = left + ConvertDialogToPixels(wxSize(kTemplateWidth - 2 * kMargin, 0)).x;
  int y = ConvertDialogToPixels(wxPoint(0, kMargin)).y;
  for (const std::vector<Place>& row : rows) {
    int height = 0;
    for (const Place& p : row) height = std::max(height, p.control->GetBestSize().y);
    int x = left;
    for (const Place& p : row) {
      const int at = std::max(ConvertDialogToPixels(wxPoint(p.x, 0)).x, p.x == kMargin ? left : x + spacing);
      int width = ConvertDialogToPixels(wxSize(p.width, 0)).x;
      if (dynamic_cast<wxButton*>(p.control) || dynamic_cast<wxStaticText*>(p.control))
        width = std::max(width, p.control->GetBestSize().x);
      const int h = p.control == indicator_ ? height : p.control->GetBestSize().y;
      p.control->SetSize(at, y + (height - h) / 2, width, h);
      x = at + width;
    }
    right = std::max(right, x);
    y += height + kGap;
  }
  const int width = right - left;
  progress_->SetSize(left, y, width, ConvertDialogToPixels(wxSize(0, 10)).y);
  y += progress_->GetSize().y + kGap;
  result_->SetSize(left, y, width, result_->GetBestSize().y);
  y += result_->GetSize().y + kGap;
  const int listHeight = std::max(messages_->GetCharHeight() * 12, 120);
  messages_->SetSize(left, y, width, listHeight);

  const wxSize client(right + kEdgeDistance, y + listHeight + kEdgeDistance);
  SetClientSize(client);
  wxSize minimum = GetSize();  // the window around that client area
  minimum.x = std::max(minimum.x, kMinimumSize.x);
  minimum.y = std::max(minimum.y, kMinimumSize.y);
  SetSizeHints(minimum, wxSize(std::max(kMaximumWidth, minimum.x), -1));
  SetSize(minimum);
}

void MainDialog::onSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize client = GetClientSize();
  const wxRect list = messages_->GetRect();
  messages_->SetSize(list.x, list.y, std::max(client.x - kEdgeDistance - list.x, 20),
                     std::max(client.y - kEdgeDistance - list.y, 20));
  const wxRect line = result_->GetRect();
  result_->SetSize(line.x, line.y, std::max(client.x - kEdgeDistance - line.x, 20), line.height);
  // The progress bar spans the width of the result line under it.
  const wxRect bar = progress_->GetRect();
  progress_->SetSize(bar.x, bar.y, std::max(client.x - kEdgeDistance - bar.x, 20), bar.height);
}

void MainDialog::onClose(wxCloseEvent&) {
  // The window stays until the view goes; the model runs its close path at
  // its next pump (stopping a run that is under way).
  closed_ = true;
  Hide();
}

void MainDialog::onRunButton(wxCommandEvent& event) {
  if (droppingRunClicks_) return;
  const int mode = event.GetId() == kTrainButton ? engine::kRunModeTrain
                   : event.GetId() == kTradeButton ? engine::kRunModeTrade
                                                   : engine::kRunModeTest;
  model_.pressRunButton(mode);
  showModel();
}

void MainDialog::onLoginChange(wxCommandEvent&) {
  if (showing_) return;
  model_.typeLogin(text(user_->GetValue()), text(password_->GetValue()));
  model_.updateButtons();
  showModel();
}

void MainDialog::onSelection(wxCommandEvent& event) {
  if (showing_) return;
  const int index = event.GetSelection();
  switch (event.GetId()) {
    case kBrokerBox:
      model_.brokerBox.select(index);
      model_.brokerName = model_.brokerBox.text();
      break;
    case kAccountBox:
      model_.accountBox.select(index);
      model_.applyAccountChoice();
      break;
    case kScriptBox:
      model_.selectScript(index);
      break;
    case kAssetBox:
      model_.selectAsset(index);
      break;
    case kActionBox:
      model_.actionBox.select(index);
      model_.onActionSelect(index);
      break;
  }
  showModel();
}

void MainDialog::showChoice(wxChoice* control, const ChoiceBox& box, std::vector<std::string>* shown) {
  if (*shown != box.entries()) {
    wxArrayString items;
    for (const std::string& e : box.entries()) items.Add(text(e));
    control->Set(items);
    *shown = box.entries();
  }
  if (control->GetSelection() != box.selection()) control->SetSelection(box.selection());
}

void MainDialog::showText(wxTextCtrl* control, const std::string& value) {
  const wxString v = text(value);
  if (control->GetValue() != v) control->ChangeValue(v);
}

void MainDialog::showAlertBox() {
  if (model_.alert.shown) {
    if (!alertBox_) alertBox_ = new AlertBox(this, model_);
    alertBox_->showText(model_.alert.text);
    if (!alertBox_->IsShown()) alertBox_->Show();
  } else if (alertBox_ && alertBox_->IsShown()) {
    alertBox_->Hide();
  }
}

// A stored position moves the window there once, its size kept, no further
// right or down than the screen allows; "-w" then moves it right by its own
// width. Afterwards the window's place is what the settings store keeps.
void MainDialog::showPlacement() {
  const wxRect now = GetScreenRect();
  if (model_.placeWindow) {
    model_.placeWindow = false;
    const wxSize screen = wxGetDisplaySize();
    const int left = std::min(model_.windowRect[0], screen.x - now.width);
    const int top = std::min(model_.windowRect[1], screen.y - now.height);
    Move(left, top);
  }
  if (model_.shiftedWindow && !shifted_ && !model_.title.empty()) {
    shifted_ = true;
    Move(GetScreenRect().x + now.width, GetScreenRect().y);
  }
  if (IsShown() && !IsIconized()) {
    const wxRect r = GetScreenRect();
    const int rect[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
    std::copy(rect, rect + 4, model_.windowRect);
  }
}

void MainDialog::showModel() {
  showing_ = true;
  showPlacement();
  const ButtonState& b = model_.buttons;
  showChoice(broker_, model_.brokerBox, &shownBroker_);
  showChoice(account_, model_.accountBox, &shownAccount_);
  showChoice(script_, model_.scriptBox, &shownScript_);
  showChoice(asset_, model_.assetBox, &shownAsset_);
  showChoice(action_, model_.actionBox, &shownAction_);
  showText(user_, model_.user);
  showText(password_, model_.password);
  showText(status_, model_.statusText);
  showText(result_, model_.resultText);
  sliderRows_->show();
  indicator_->showColour(b.indicatorColour);
  progress_->showBar(model_.progress);
  showAlertBox();

  wxButton* runButtons[4] = {test_, train_, trade_, resultButton_};
  for (int i = 0; i < 4; ++i) {
    if (runButtons[i]->GetLabel() != text(b.text[i])) runButtons[i]->SetLabel(text(b.text[i]));
    runButtons[i]->Enable(b.enabled[i]);
  }
  for (wxWindow* w : std::initializer_list<wxWindow*>{user_, password_, account_}) w->Enable(b.loginEnabled);
  broker_->Enable(b.brokerScriptEnabled);
  script_->Enable(b.brokerScriptEnabled);
  asset_->Enable(b.assetEnabled);
  period_->Enable(b.periodEnabled);
  periodEdit_->Enable(b.periodEnabled);
  showing_ = false;
}

}  // namespace ui::wxview
