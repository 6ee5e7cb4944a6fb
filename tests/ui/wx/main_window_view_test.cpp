// The main window on the screen, under Xvfb: every control of the template
// with its text and tooltip, a layout whose controls lie inside the window
// and don't overlap, texts that fit at the window's fonts, the size rules, and
// buttons and keys pressed with simulated input (XTEST). A screenshot of the
// started window is kept in Log/ beside the test binary.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/chart_canvas.h"
#include "platform/screen_capture.h"
#include "platform/settings_store.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/main_window.h"
#include "ui/wx/alert_box.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
using namespace ui::wxview;

namespace {

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

class MainWindowViewTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    writeFile("Strategy/Trend.c", "");
    writeFile("Strategy/Alpha.c", "");
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    model_ = std::make_unique<MainWindow>(view_.get(), hooks());
    view_->attach(*model_);
  }
  void TearDown() override {
    model_.reset();
    view_.reset();
    TempFolderTest::TearDown();
  }

  StartupHooks hooks() {
    StartupHooks h;
    h.enterProgramFolder = [this] { return folder(); };
    h.runSession = [this](int mode) {
      sessions.push_back(mode);
      model_->runActive = true;
      if (duringRun) duringRun();
      model_->runActive = false;
      return 0;
    };
    h.stopRun = [this] { ++stops; };
    h.alertAnswered = [this](int answer) { answers.push_back(answer); };
    return ui_test::completeHooks(h);
  }

  MainDialog* dialog() { return currentDialog(); }
  template <typename T = wxWindow>
  T* control(int id) {
    return tavro_test::dialogControl<T>(id);
  }

  // Pumps the window until the condition holds; a bounded number of pumps.
  bool pumpUntil(const std::function<bool()>& done) { return tavro_test::pumpUntil(*model_, done, 400); }
  void settle() { tavro_test::settle(*model_); }

  // A left click in the middle of a control, through the X server.
  void click(wxWindow* w) { tavro_test::clickMiddle(w, model_.get()); }

  // A selection in a drop-down list, as the user makes it.
  void choose(int id, const std::string& entry) {
    auto* box = control<wxChoice>(id);
    const int index = box->FindString(wxString::FromUTF8(entry.c_str()));
    ASSERT_GE(index, 0) << entry;
    box->SetSelection(index);
    wxCommandEvent chosen(wxEVT_CHOICE, id);
    chosen.SetInt(index);
    chosen.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(chosen);
  }

  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
  std::vector<int> sessions;
  std::function<void()> duringRun;
  int stops = 0;
  std::vector<int> answers;
};

TEST_F(MainWindowViewTest, EveryControlWithItsTextTooltipAndPlace) {
  platform::writeSetting("Scr", "Trend");
  model_->initMainWindow();
  settle();
  ASSERT_TRUE(dialog()->IsShown());
  EXPECT_EQ(str(dialog()->GetTitle()), "Tavro 2.03 - Trend");

  const std::map<int, std::string> labels = {
      {kTestButton, "Test"},   {kTrainButton, "Train"}, {kTradeButton, "Trade"},
      {kResultButton, "Result"}, {kHelpButton, "Help"}, {kEditButton, "Edit"},
      // The start sets the sliders up: the template's labels give way to these.
      {kSlider1Label, "Slider1"}, {kSlider2Label, "Slider2"}, {kSlider3Label, "Slider3"}};
  for (const auto& [id, label] : labels) {
    ASSERT_TRUE(control(id)) << id;
    EXPECT_EQ(str(control(id)->GetLabel()), label) << id;
  }
  const std::map<int, std::string> tips = {
      {kAccountBox, "Account name"}, {kUserEdit, "User ID"}, {kPasswordEdit, "Password"},
      {kScriptBox, "Select a strategy script"}, {kAssetBox, "Select asset for trading"},
      {kPeriodSlider, "Bar period in minutes"}, {kSlider1, "Strategy parameter"},
      {kSlider3Edit, "Strategy parameter"}, {kProgressBar, "Profit/Loss indicator"},
      {kResultLine, "Simulation result"}, {kMessageList, "Tavro's messages"}};
  for (const auto& [id, tip] : tips) EXPECT_EQ(str(control(id)->GetToolTipText()), tip) << id;

  auto* accounts = control<wxChoice>(kAccountBox);
  ASSERT_EQ(accounts->GetCount(), 2u);
  EXPECT_EQ(str(accounts->GetString(0)), "Demo");
  EXPECT_EQ(str(accounts->GetString(1)), "Real");
  EXPECT_EQ(accounts->GetSelection(), 0);
  auto* scripts = control<wxChoice>(kScriptBox);
  std::vector<std::string> shown;
  for (unsigned i = 0; i < scripts->GetCount(); ++i) shown.push_back(str(scripts->GetString(i)));
  EXPECT_EQ(shown, model_->scriptBox.entries());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Alpha"), shown.end());
  EXPECT_EQ(str(scripts->GetStringSelection()), "Trend");
  EXPECT_TRUE(control<wxTextCtrl>(kPasswordEdit)->HasFlag(wxTE_PASSWORD));
  EXPECT_EQ(str(control<wxTextCtrl>(kPeriodEdit)->GetValue()), "60");
  auto* messages = control<wxListBox>(kMessageList);
  ASSERT_GE(messages->GetCount(), 1u);
  EXPECT_EQ(str(messages->GetString(0)), "Tavro 2.03.4");

  // Structure: inside the client area, no two controls overlapping, labels
  // wide and high enough for their text at the control's font.
  const wxRect client(wxPoint(0, 0), dialog()->GetClientSize());
  std::vector<std::pair<int, wxRect>> rects;
  for (int id : controlIds()) {
    wxWindow* w = control(id);
    ASSERT_TRUE(w) << id;
    EXPECT_TRUE(w->IsShown()) << id;
    const wxRect r = w->GetRect();
    EXPECT_TRUE(client.Contains(r)) << id << " " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    for (const auto& [other, o] : rects) EXPECT_FALSE(r.Intersects(o)) << id << " overlaps " << other;
    rects.emplace_back(id, r);
  }
  for (const auto& [id, label] : labels) {
    wxWindow* w = control(id);
    const wxSize t = w->GetTextExtent(w->GetLabel());
    EXPECT_LE(t.x, w->GetSize().x) << id;
    EXPECT_LE(t.y, w->GetSize().y) << id;
  }
  wxWindow* result = control(kResultLine);
  EXPECT_EQ(result->GetFont().GetPointSize(), 16);
  EXPECT_LE(result->GetCharHeight(), result->GetSize().y);
  EXPECT_EQ(messages->GetFont().GetPointSize(), 8);
  EXPECT_GE(messages->GetCharHeight(), 8) << "the message list's font is readable";

  const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
  std::filesystem::create_directories(log);
  const wxRect screen = dialog()->GetScreenRect();
  const std::string shot = (log / "main_window.png").string();
  ASSERT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, shot));
  auto picture = platform::ChartCanvas::loadPng(shot);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), screen.width);
}

TEST_F(MainWindowViewTest, SizeRulesKeepTheListAndResultLineAtTheEdges) {
  model_->initMainWindow();
  settle();
  const wxSize minimum = dialog()->GetMinSize();
  EXPECT_GE(minimum.x, 318);
  EXPECT_GE(minimum.y, 560);
  EXPECT_EQ(dialog()->GetMaxSize().x, 954);

  // At the minimum size every control lies inside the client area, and
  // buttons and labels show their whole text with the fonts in use.
  dialog()->SetSize(minimum);
  settle();
  EXPECT_EQ(dialog()->GetSize(), minimum);
  const wxRect inside(wxPoint(0, 0), dialog()->GetClientSize());
  for (int id : controlIds()) {
    const wxRect r = control(id)->GetRect();
    EXPECT_TRUE(inside.Contains(r)) << id << " " << r.x << "," << r.y << " " << r.width << "x" << r.height
                                    << " in " << inside.width << "x" << inside.height;
  }
  for (int id : {kHelpButton, kEditButton, kTestButton, kTrainButton, kTradeButton, kResultButton, kSlider1Label,
                 kSlider2Label, kSlider3Label}) {
    wxWindow* w = control(id);
    EXPECT_GE(w->GetSize().x, w->GetBestSize().x) << id << " " << str(w->GetLabel());
  }
  const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
  std::filesystem::create_directories(log);
  const wxRect screen = dialog()->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height,
                                          (log / "main_window_minimum.png").string()));

  dialog()->SetSize(700, 800);
  settle();
  const wxSize client = dialog()->GetClientSize();
  const wxRect list = control(kMessageList)->GetRect();
  EXPECT_EQ(list.GetRight() + 1, client.x - 10);
  EXPECT_EQ(list.GetBottom() + 1, client.y - 10);
  EXPECT_EQ(control(kResultLine)->GetRect().GetRight() + 1, client.x - 10);
}

// Test runs one session; pressed again while its run pumps, it reads "Stop"
// and stops the run; no button starts a second run inside the first.
TEST_F(MainWindowViewTest, PressedButtonsRunOnceAndStop) {
  model_->initMainWindow();
  settle();
  duringRun = [this] {
    settle();
    EXPECT_EQ(str(control(kTestButton)->GetLabel()), "Stop");
    EXPECT_FALSE(control(kTrainButton)->IsEnabled());
    click(control(kTestButton));
    EXPECT_TRUE(pumpUntil([this] { return model_->runMode == engine::kRunModeIdle; }));
    model_->pressRunButton(engine::kRunModeTrain);  // a nested press asks no second run
    settle();
  };
  click(control(kTestButton));
  ASSERT_TRUE(pumpUntil([this] { return !sessions.empty(); }));
  settle();
  EXPECT_EQ(sessions, std::vector<int>{engine::kRunModeTest});
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_EQ(str(control(kTestButton)->GetLabel()), "Test");
}

TEST_F(MainWindowViewTest, TypedLoginAndChosenAssetReachTheModel) {
  model_->initMainWindow();
  model_->assetBox.add("EUR/USD");
  model_->assetBox.add("GER30");
  settle();
  click(control(kUserEdit));
  settle();
  wxUIActionSimulator().Text("trader7");
  ASSERT_TRUE(pumpUntil([this] { return model_->user == "trader7"; })) << model_->user;

  std::string told;
  model_->hooks().assetSelected = [&](const std::string& name) { told = name; };
  choose(kAssetBox, "GER30");
  EXPECT_EQ(model_->assetName, "GER30");
  EXPECT_EQ(told, "GER30");
}

// Closing the window during a run stops the run through the close path.
TEST_F(MainWindowViewTest, ClosingDuringARunStopsIt) {
  model_->initMainWindow();
  settle();
  duringRun = [this] {
    dialog()->Close();
    EXPECT_TRUE(pumpUntil([this] { return stops > 0; }));
    EXPECT_FALSE(model_->pumpMessages());
  };
  model_->pressRunButton(engine::kRunModeTest);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(model_->closeRequested());
}

// The alert box is modeless: shown with a text, answered with OK or Cancel
// (the answer goes to the engine), shown again as the same window.
TEST_F(MainWindowViewTest, AlertBoxAnswersWithOkAndCancel) {
  model_->initMainWindow();
  model_->showAlertBox(true, "Close all trades?");
  settle();
  AlertBox* box = dialog()->alertBox();
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->IsShown());
  EXPECT_EQ(str(box->GetTitle()), "Tavro Alert");
  EXPECT_EQ(box->text(), "Close all trades?");
  EXPECT_EQ(str(box->FindWindow(wxID_OK)->GetLabel()), "OK");
  EXPECT_EQ(str(box->FindWindow(wxID_CANCEL)->GetLabel()), "Cancel");
  EXPECT_TRUE(answers.empty()) << "nothing answered until a button is pressed";
  const wxRect shown = box->GetScreenRect();
  std::filesystem::create_directories(std::string(TAVRO_TEST_BIN_DIR) + "/Log");
  EXPECT_TRUE(platform::captureScreenRect(shown.x, shown.y, shown.width, shown.height,
                                          std::string(TAVRO_TEST_BIN_DIR) + "/Log/alert_box.png"));
  click(box->FindWindow(wxID_OK));
  ASSERT_TRUE(pumpUntil([this] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<int>{1});
  settle();
  EXPECT_FALSE(box->IsShown());

  model_->showAlertBox(true, "Second alert");
  settle();
  EXPECT_EQ(dialog()->alertBox(), box) << "one box, shown again";
  EXPECT_TRUE(box->IsShown());
  EXPECT_EQ(box->text(), "Second alert");
  click(box->FindWindow(wxID_CANCEL));
  ASSERT_TRUE(pumpUntil([this] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1], -1);
}

// A double click in the message list puts its last 12 lines on the clipboard
// and says so in the list.
TEST_F(MainWindowViewTest, DoubleClickCopiesTheLastMessages) {
  model_->initMainWindow();
  for (int i = 0; i < 30; ++i) model_->print("\nline " + std::to_string(i));
  settle();
  auto* list = control<wxListBox>(kMessageList);
  std::string expected;
  for (int i = list->GetCount() - 12; i < static_cast<int>(list->GetCount()); ++i)
    expected += str(list->GetString(static_cast<unsigned>(i))) + "\r\n";
  EXPECT_EQ(expected.rfind("line 18\r\n", 0), 0u) << expected;
  wxUIActionSimulator sim;
  const wxRect r = list->GetScreenRect();
  sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
  settle();
  sim.MouseDblClick();
  ASSERT_TRUE(pumpUntil([list] {
    return str(list->GetString(list->GetCount() - 1)) == "Copied to Clipboard!";
  }));
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTextDataObject data;
  EXPECT_TRUE(wxTheClipboard->GetData(data));
  wxTheClipboard->Close();
  EXPECT_EQ(str(data.GetText()), expected);
}

// The progress bar shows each fill from its left edge to the position, over
// what earlier fills left: pixels of the bar on the screen.
TEST_F(MainWindowViewTest, ProgressBarPaintsItsFills) {
  model_->initMainWindow();
  model_->fillProgressBar(0xFAFAFA);
  model_->setProgressRange(0, 100);
  model_->drawProgress(50, 0x00C800);  // green (0x00BBGGRR) to the middle
  model_->drawProgress(25, 0x0000FF);  // red over its first half
  settle();
  wxWindow* bar = control(kProgressBar);
  const wxSize size = bar->GetClientSize();
  const wxPoint origin = bar->ClientToScreen(wxPoint(0, 0));
  const std::string shot = std::string(TAVRO_TEST_BIN_DIR) + "/Log/progress_bar.png";
  std::filesystem::create_directories(std::string(TAVRO_TEST_BIN_DIR) + "/Log");
  ASSERT_TRUE(platform::captureScreenRect(origin.x, origin.y, size.x, size.y, shot));
  auto picture = platform::ChartCanvas::loadPng(shot);
  ASSERT_TRUE(picture);
  const int y = size.y / 2;
  EXPECT_EQ(picture->pixel(size.x / 8, y) & 0xFFFFFF, 0xFF0000u) << "red, 0xRRGGBB";
  EXPECT_EQ(picture->pixel(size.x * 3 / 8, y) & 0xFFFFFF, 0x00C800u) << "green";
  EXPECT_EQ(picture->pixel(size.x * 3 / 4, y) & 0xFFFFFF, 0xFAFAFAu) << "background";
}

// The choices, the login and the window's place survive a restart: closing
// the window saves them, the next start reads them back.
TEST_F(MainWindowViewTest, SettingsSurviveARestart) {
  writeFile("Tavro.ini", "StorePasswords = 1\n");
  model_->initMainWindow();
  settle();
  choose(kScriptBox, "Trend");
  choose(kAccountBox, "Real");
  control<wxTextCtrl>(kUserEdit)->SetValue("trader7");
  control<wxTextCtrl>(kPasswordEdit)->SetValue("s3cret");
  dialog()->Move(40, 30);
  settle();
  EXPECT_EQ(model_->user, "trader7");
  model_->destroyWindow();

  model_ = std::make_unique<MainWindow>(view_.get(), hooks());
  view_->attach(*model_);
  model_->initMainWindow();
  settle();
  EXPECT_EQ(str(control<wxChoice>(kScriptBox)->GetStringSelection()), "Trend");
  EXPECT_EQ(str(control<wxChoice>(kAccountBox)->GetStringSelection()), "Real");
  EXPECT_EQ(str(control<wxTextCtrl>(kUserEdit)->GetValue()), "trader7");
  EXPECT_EQ(str(control<wxTextCtrl>(kPasswordEdit)->GetValue()), "s3cret");
  EXPECT_EQ(str(dialog()->GetTitle()), "Tavro 2.03 - Trend");
  EXPECT_EQ(dialog()->GetScreenPosition(), wxPoint(40, 30));
}

// "-w" moves the window right by its own width, and its close saves nothing.
TEST_F(MainWindowViewTest, ShiftedWindowMovesRightAndSavesNothing) {
  settle();
  const wxRect before = dialog()->GetScreenRect();
  model_->setCommandLine({"Tavro", "-w"});
  model_->initMainWindow();
  settle();
  EXPECT_EQ(dialog()->GetScreenPosition(), wxPoint(before.x + before.width, before.y));
  model_->destroyWindow();
  EXPECT_FALSE(std::filesystem::exists(storeFile()));
}

}  // namespace
