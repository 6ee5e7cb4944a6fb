// A command-line Test of a bundled script in the window, under Xvfb: the
// program's own start-up objects and engine hooks, the bundled Trend strategy
// over synthetic history. The run fills the window's message list and result
// line, the window closes after it as without a display, and the exit status
// is the run's. The chart that the script asks for at its end opens in the
// chart window (no image is written). Screenshots after the run are kept in
// Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/chart_rendering.h"
#include "analysis/chart_window_state.h"
#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/startup_objects.h"
#include "platform/screen_capture.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"
#include "tests/ui/wx/program_folder.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

class CommandLineRunViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_run_XXXXXX", 2019, 2024);
    root_ = folder_.root;
    app_ = folder_.app;
    fs::copy_file(std::string(TAVRO_RUNTIME_DIR) + "/Strategy/Trend.c", app_ / "Strategy" / "Trend.c");
    folder_.startProgram();
  }
  static void TearDownTestSuite() {
    folder_.remove();
  }

  static fs::path root_, app_;
  static tavro_test::ProgramFolder folder_;
};

fs::path CommandLineRunViewTest::root_;
fs::path CommandLineRunViewTest::app_;
tavro_test::ProgramFolder CommandLineRunViewTest::folder_;

TEST_F(CommandLineRunViewTest, RunFillsTheWindowAndClosesAfterIt) {
  ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
  std::unique_ptr<WindowView> view = makeWxView();
  ASSERT_TRUE(view);
  StartupHooks hooks = engineStartupHooks();
  hooks.enterProgramFolder = [] { return app_.string(); };
  auto model = std::make_unique<MainWindow>(view.get(), hooks);
  view->attach(*model);
  model->setCommandLine({"Tavro", "-run", "Trend"});
  model->initMainWindow();  // runs the Test, shows its end for a moment, then asks to close

  EXPECT_EQ(model->exitStatus(), 0);
  EXPECT_TRUE(model->closeRequested()) << "a command-line run without -stay closes the window";
  MainDialog* dialog = currentDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(str(dialog->GetTitle()), "T Client 2.03 - Trend");
  auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(kMessageList));
  ASSERT_TRUE(list);
  ASSERT_EQ(static_cast<int>(list->GetCount()), view->messageLineCount());
  std::string lines;
  for (unsigned i = 0; i < list->GetCount(); ++i) lines += str(list->GetString(i)) + "\n";
  EXPECT_NE(lines.find("Tavro -run Trend\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Test: Trend EUR/USD 2019..2024\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nTrades "), std::string::npos) << lines;
  auto* result = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(kResultLine));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->GetValue().IsEmpty()) << "the run's result line";
  EXPECT_EQ(str(result->GetValue()), model->resultText);

  const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
  fs::create_directories(log);
  const wxRect r = dialog->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / "command_line_run.png").string()));

  // Trend asks for its chart at the end (MODE_SHOW_CHART): it opens in the
  // chart window with its 500 plotted bars in view and its trades checked.
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart) << "the run's chart opens in the chart window";
  EXPECT_EQ(str(chart->GetTitle()), "Tavro Chart - Trend_EURUSD");
  EXPECT_FALSE(analysis::lastChartWasImage());
  const analysis::ChartWindowState* state = chartWindowState();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->bars(), 500);
  EXPECT_DOUBLE_EQ(state->viewport().getViewPortWidth(), 1);
  EXPECT_TRUE(state->trades && state->candles);
  for (int i = 0; i < 100 && chartWindowPictureSize().width == 0; ++i) wxTheApp->Yield(true), wxMilliSleep(10);
  EXPECT_GT(chartWindowPictureSize().width, 0) << "the chart is drawn";
  const wxRect c = chart->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(c.x, c.y, c.width, c.height, (log / "command_line_run_chart.png").string()));
  chart->Destroy();

  EXPECT_FALSE(model->pumpMessages()) << "the window is closing";
  model->destroyWindow();
  model.reset();
  view.reset();
  EXPECT_TRUE(fs::exists(app_ / "Log" / "Trend_test.log"));
}

}  // namespace
