// The sliders of the window and a compiled script, under Xvfb: a script's
// set-up call puts name, tooltip, range and position on a slider; the user
// moves sliders and types into a slider field with simulated input (XTEST);
// the next Test run's script sees the new values through `slider`. The
// program's own start-up objects and engine hooks run the script over
// synthetic history. A screenshot is kept in Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/startup_objects.h"
#include "platform/screen_capture.h"
#include "platform/settings_store.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"
#include "tests/ui/wx/program_folder.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

// Prints the three slider values at the first bar of every run.
const char* kProbeScript = R"(
function run()
{
  BarPeriod = 1440;
  StartDate = 2024;
  EndDate = 2024;
  LookBack = 0;
  int fast = slider(1, 20, 0, 50, "Fast", "Fast period");
  int slow = slider(2, 70, 10, 200, "Slow", "Slow period");
  int third = slider(3, -1, -1, -1, 0, 0);
  if(is(RUN_FIRST_BAR)) printf("\nSliders %d %d %d", fast, slow, third);
}
)";

class SliderScriptViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_sliders_XXXXXX", 2024, 2024);
    root_ = folder_.root;
    app_ = folder_.app;
    std::ofstream(app_ / "Strategy" / "SliderProbe.c") << kProbeScript;
    folder_.startProgram();
  }
  static void TearDownTestSuite() {
    folder_.remove();
  }

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    platform::writeSetting("Scr", "SliderProbe");
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    StartupHooks hooks = engineStartupHooks();
    hooks.enterProgramFolder = [] { return app_.string(); };
    model_ = std::make_unique<MainWindow>(view_.get(), hooks);
    view_->attach(*model_);
    model_->setCommandLine({"Tavro"});
    model_->initMainWindow();
    settle();
  }
  void TearDown() override {
    model_->destroyWindow();
    model_.reset();
    view_.reset();
  }

  template <typename T = wxWindow>
  T* control(int id) {
    return tavro_test::dialogControl<T>(id);
  }
  bool pumpUntil(const std::function<bool()>& done) { return tavro_test::pumpUntil(*model_, done, 1000); }
  void settle() { tavro_test::settle(*model_); }
  // A left click at a share of a control's width, through the X server.
  void clickAt(wxWindow* w, double share = 0.5) {
    wxUIActionSimulator sim;
    const wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + static_cast<int>(r.width * share), r.y + r.height / 2);
    settle();
    sim.MouseClick();
    settle();
  }
  void key(int code) {
    wxUIActionSimulator sim;
    sim.Char(code);
    settle();
  }
  bool printed(const std::string& line) {
    for (int i = 0; i < view_->messageLineCount(); ++i)
      if (view_->messageLine(i) == line) return true;
    return false;
  }
  void pressTest() {
    clickAt(control(kTestButton));
    ASSERT_TRUE(pumpUntil([this] { return !model_->sessionRunning() && model_->lastButton == 2; }));
    model_->lastButton = 0;
  }

  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
  static fs::path root_, app_;
  static tavro_test::ProgramFolder folder_;
};

fs::path SliderScriptViewTest::root_;
fs::path SliderScriptViewTest::app_;
tavro_test::ProgramFolder SliderScriptViewTest::folder_;

TEST_F(SliderScriptViewTest, ScriptSeesTheSlidersTheUserMoved) {
  auto* fast = control<wxSlider>(kSlider1);
  auto* slow = control<wxSlider>(kSlider2);
  auto* thirdField = control<wxTextCtrl>(kSlider3Edit);
  ASSERT_TRUE(fast && slow && thirdField);
  EXPECT_EQ(str(control(kSlider1Label)->GetLabel()), "Slider1");

  pressTest();
  EXPECT_TRUE(printed("Sliders 20 70 0")) << "the set-up positions";
  settle();
  EXPECT_EQ(str(control(kSlider1Label)->GetLabel()), "Fast");
  EXPECT_EQ(str(control(kSlider2Label)->GetLabel()), "Slow");
  EXPECT_EQ(str(fast->GetToolTipText()), "Fast period");
  EXPECT_EQ(str(control(kSlider1Edit)->GetToolTipText()), "Fast period");
  EXPECT_EQ(fast->GetMin(), 0);
  EXPECT_EQ(fast->GetMax(), 50);
  EXPECT_EQ(fast->GetValue(), 20);
  EXPECT_EQ(slow->GetMin(), 10);
  EXPECT_EQ(slow->GetMax(), 200);
  EXPECT_EQ(str(control<wxTextCtrl>(kSlider2Edit)->GetValue()), "70");

  // The user: the first slider to its end by keyboard, the second clicked at
  // a quarter of its width, the third field typed in.
  clickAt(fast);
  key(WXK_END);
  EXPECT_EQ(fast->GetValue(), 50);
  clickAt(slow, 0.25);
  const int slowValue = slow->GetValue();
  EXPECT_NE(slowValue, 70);
  EXPECT_GT(slowValue, 10);
  EXPECT_LT(slowValue, 105);
  clickAt(thirdField);
  thirdField->SelectAll();
  wxUIActionSimulator().Text("7");
  settle();
  EXPECT_EQ(str(thirdField->GetValue()), "7");
  EXPECT_EQ(str(control<wxTextCtrl>(kSlider1Edit)->GetValue()), "50");
  EXPECT_EQ(str(control<wxTextCtrl>(kSlider2Edit)->GetValue()), std::to_string(slowValue));
  EXPECT_EQ(control<wxSlider>(kSlider3)->GetValue(), 7);

  pressTest();
  EXPECT_TRUE(printed("Sliders 50 " + std::to_string(slowValue) + " 7"))
      << "the script's next run sees what the user set";

  const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
  fs::create_directories(log);
  const wxRect r = currentDialog()->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / "sliders.png").string()));
}

// The period slider steps through the table of bar periods; typing in its
// field gives any number of minutes, the slider at the mark below it.
TEST_F(SliderScriptViewTest, PeriodSliderAndFieldByUserInput) {
  auto* period = control<wxSlider>(kPeriodSlider);
  auto* field = control<wxTextCtrl>(kPeriodEdit);
  ASSERT_TRUE(period && field);
  EXPECT_EQ(period->GetMin(), 1);
  EXPECT_EQ(period->GetMax(), 19);
  EXPECT_EQ(period->GetValue(), 11);
  EXPECT_EQ(str(field->GetValue()), "60");
  clickAt(period);
  key(WXK_HOME);
  EXPECT_EQ(period->GetValue(), 1);
  EXPECT_EQ(model_->barPeriod, 1);
  key(WXK_END);
  EXPECT_EQ(model_->barPeriod, 1440);
  EXPECT_EQ(str(field->GetValue()), "1440");
  clickAt(field);
  field->SelectAll();
  wxUIActionSimulator().Text("7");
  settle();
  EXPECT_EQ(model_->barPeriod, 7);
  EXPECT_EQ(period->GetValue(), 5) << "the 5-minute mark";
  EXPECT_EQ(str(field->GetValue()), "7");
}

}  // namespace
