// The run buttons in the window, under Xvfb, with the program's own engine
// hooks over synthetic history: Test (pressed with simulated input) runs the
// bundled Trend script, the buttons follow the run mode while it runs and
// after it, and Result writes the report, hands it to the editor and opens
// the chart window; Stop pressed during a long run ends it before its last
// bar. Screenshots of the window and the chart are kept in Log/ beside the test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analysis/chart_window_state.h"
#include "analysis/engine_services.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/broker/broker_slots.h"
#include "engine/broker/plugin_host.h"
#include "engine/run/run_session.h"
#include "engine/run/startup_objects.h"
#include "engine/state/global_state.h"
#include "platform/folders.h"
#include "platform/screen_capture.h"
#include "scriptlib/engine_parts.h"
#include "scriptlib/system/key_sender.h"
#include "tests/ui/wx/program_folder.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/engine_hooks.h"
#include "ui/main_window.h"
#include "ui/settings.h"
#include "ui/wx/chart_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

// A script that holds (tavro_test::kHoldFunction) does so at bar kHoldBar of
// a Test while the hold file is there, and at its set-up call while the
// set-up hold file is there: runTest and the tests that act during a run make
// the file and remove it.
constexpr int kHoldBar = 1000;
const char* kHoldFile = "Data/hold.txt";
const char* kSetupHoldFile = "Data/hold_setup.txt";
const std::string kHold = "  if(is(RUN_SETUP)) hold(\"" + std::string(kSetupHoldFile) + "\");\n" +
                          "  if(CurrentBar == " + std::to_string(kHoldBar) + ") hold(\"" + kHoldFile + "\");\n";

// A script of one-minute bars over six years, with a trade every hundred
// bars; holds.
const std::string kMinutesScript = tavro_test::kHoldFunction +
    "function run()\n"
    "{\n"
    "  BarPeriod = 1;\n"
    "  StartDate = 2019;\n"
    "  EndDate = 2024;\n"
    "  LookBack = 10;\n"
    "  vars Price = series(priceClose(0), 0);\n"
    "  plot(\"Price\", Price[0], 0, 0x0000C0);\n"
    "  if(CurrentBar % 100 == 3) enterLong(0);\n"
    "  if(CurrentBar % 100 == 53) exitLong(\"\", 0, 0);\n" +
    kHold + "}\n";

// A walk-forward training of one parameter over hourly bars, four cycles:
// each cycle stores its parameter file. At the first call of its third cycle
// it holds while the hold file is there.
const std::string kWalkScript = tavro_test::kHoldFunction +
    "function run()\n"
    "{\n"
    "  BarPeriod = 60;\n"
    "  StartDate = 2019;\n"
    "  EndDate = 2020;\n"
    "  LookBack = 50;\n"
    "  NumWFOCycles = 4;\n"
    "  set(MODE_TRAIN_PARAMETERS);\n"
    "  var p = optimize(10, 5, 30, 5, 0);\n"
    "  vars Price = series(priceClose(0), 0);\n"
    "  vars S = series(SMA(Price, p), 0);\n"
    "  if(crossOver(Price, S)) enterLong(0);\n"
    "  if(crossUnder(Price, S)) enterShort(0);\n"
    "  if(WFOCycle == 3) hold(\"" + std::string(kHoldFile) + "\");\n"
    "}\n";

// Two trained parameters and a trade, over daily bars: a parameter line that
// the Test refuses leaves it at the defaults 50 and 2.
const char* kParametersScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 1440;\n"
    "  StartDate = 2023;\n"
    "  EndDate = 2023;\n"
    "  LookBack = 0;\n"
    "  set(MODE_TRAIN_PARAMETERS|MODE_LOGS);\n"
    "  var a = optimize(50, 20, 100, 10, 0);\n"
    "  var b = optimize(2, 1, 5, 0.5, 0);\n"
    "  if(is(RUN_FIRST_BAR)) printf(\"\\nValues %.2f %.2f\", a, b);\n"
    "  if(CurrentBar == 10) enterLong(0);\n"
    "  if(CurrentBar == 30) exitLong(\"\", 0, 0);\n"
    "}\n";

// A script that trades one-minute bars live: its run stays in the live wait.
const char* kLiveScript =
    "function run()\n"
    "{\n"
    "  BarPeriod = 1;\n"
    "  LookBack = 3;\n"
    "}\n";

// The four run buttons as the window shows them.
struct Buttons {
  std::string text[4];
  bool enabled[4] = {};
  bool operator==(const Buttons& o) const {
    for (int i = 0; i < 4; ++i)
      if (text[i] != o.text[i] || enabled[i] != o.enabled[i]) return false;
    return true;
  }
};

std::ostream& operator<<(std::ostream& os, const Buttons& b) {
  for (int i = 0; i < 4; ++i) os << b.text[i] << (b.enabled[i] ? "+ " : "- ");
  return os;
}

// Whether a modal dialog of the program (a question) is on the screen, from
// the moment its modal loop is entered until it has left it.
class QuestionWatch : public wxModalDialogHook {
 public:
  QuestionWatch() { Register(); }
  bool open() const { return open_; }

 protected:
  int Enter(wxDialog*) override {
    open_ = true;
    return wxID_NONE;  // shown as usual
  }
  void Exit(wxDialog*) override { open_ = false; }

 private:
  bool open_ = false;
};

class RunButtonsViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_.create("/tmp/tavro_wx_buttons_XXXXXX", 2019, 2024);
    root_ = folder_.root;
    app_ = folder_.app;
    {
      // The bundled Trend, which holds.
      std::ifstream in(std::string(TAVRO_RUNTIME_DIR) + "/Strategy/Trend.c");
      std::string trend((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t body = trend.find("function run()\n{\n");
      ASSERT_NE(body, std::string::npos);
      trend.insert(body + std::string("function run()\n{\n").size(), kHold);
      std::ofstream(app_ / "Strategy" / "Trend.c") << tavro_test::kHoldFunction << trend;
    }
    std::ofstream(app_ / "Strategy" / "Minutes.c") << kMinutesScript;
    std::ofstream(app_ / "Strategy" / "Live.c") << kLiveScript;
    std::ofstream(app_ / "Strategy" / "Walk.c") << kWalkScript;
    std::ofstream(app_ / "Strategy" / "Refused.c") << kParametersScript;
    fs::create_directories(app_ / "Plugin");
    fs::copy_file(std::string(MOCK_PLUGIN_DIR) + "/MockFull.so", app_ / "Plugin" / "MockFull.so");
    engine::setPluginFolder((app_ / "Plugin").string());  // the program folder's, for the test binary
    folder_.startProgram();
  }
  static void TearDownTestSuite() {
    engine::setPluginFolder("");
    folder_.remove();
  }

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    StartupHooks hooks = engineStartupHooks();
    hooks.enterProgramFolder = [] { return app_.string(); };
    hooks.startProgram = [this](const std::vector<std::string>& args, bool) {
      started.push_back(args);
      return true;
    };
    model_ = std::make_unique<MainWindow>(view_.get(), hooks);
    view_->attach(*model_);
    model_->setCommandLine({"Tavro"});
    model_->initMainWindow();
    settle();
  }
  void TearDown() override {
    if (wxFrame* chart = chartWindow()) chart->Destroy();
    model_->destroyWindow();
    model_.reset();
    view_.reset();
  }

  template <typename T = wxWindow>
  T* control(int id) {
    return tavro_test::dialogControl<T>(id);
  }
  Buttons shownButtons() {
    Buttons b;
    const int ids[4] = {kTestButton, kTrainButton, kTradeButton, kResultButton};
    for (int i = 0; i < 4; ++i) {
      b.text[i] = str(control(ids[i])->GetLabel());
      b.enabled[i] = control(ids[i])->IsEnabled();
    }
    return b;
  }
  void chooseScript(const std::string& name) {
    model_->scriptBox.selectPrefix(name);
    model_->scriptName = name;
    model_->scriptChanged = true;
    settle();
  }
  bool pumpUntil(const std::function<bool()>& done) { return tavro_test::pumpUntil(*model_, done, 3000); }
  void settle() { tavro_test::settle(*model_); }
  static void click(wxWindow* w) { tavro_test::clickMiddle(w); }
  // Presses Test and pumps until its run has ended; during the run, when
  // given, a timer calls duringRun once while the script holds at bar
  // kHoldBar (a duringRun that lets the run go on calls release).
  void runTest(const std::function<void()>& duringRun = {}) {
    bool seen = false;
    if (duringRun) std::ofstream(app_ / kHoldFile) << "hold";
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (seen || !model_->runActive || model_->runMode != engine::kRunModeTest) return;
      if (engine::g->NumBars <= 0 || engine::g->CurrentBar != kHoldBar) return;
      seen = true;
      timer.Stop();
      duringRun();
    });
    if (duringRun) timer.Start(20);
    const int runs = model_->runCounter;
    click(control(kTestButton));
    const bool ended = pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); });
    release();
    ASSERT_TRUE(ended);
    timer.Stop();
    settle();
    if (duringRun) {
      EXPECT_TRUE(seen) << "the timer saw the run";
    }
  }
  void release() { fs::remove(app_ / kHoldFile); }
  void screenshot(wxWindow* w, const std::string& name) {
    const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
    fs::create_directories(log);
    const wxRect r = w->GetScreenRect();
    EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / name).string()));
  }

  static fs::path root_, app_;
  static tavro_test::ProgramFolder folder_;
  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
  std::vector<std::vector<std::string>> started;
};

fs::path RunButtonsViewTest::root_;
fs::path RunButtonsViewTest::app_;
tavro_test::ProgramFolder RunButtonsViewTest::folder_;

TEST_F(RunButtonsViewTest, TestRunsTrendAndResultOpensReportAndChart) {
  chooseScript("Trend");
  Buttons during;
  runTest([&] {
    model_->pumpMessages(true);
    during = shownButtons();
    release();
  });
  Buttons expected;
  expected = {{"Stop", "Train", "Trade", "Result"}, {true, false, false, true}};
  EXPECT_EQ(during, expected) << "while the Test runs";
  expected = {{"Test", "Train", "Trade", "Result"}, {true, true, true, true}};
  EXPECT_EQ(shownButtons(), expected) << "after the run, with its results";
  EXPECT_EQ(model_->lastButton, engine::kRunModeTest);

  // The run showed its chart; closed, Result opens it again with the report.
  if (wxFrame* chart = chartWindow()) chart->Destroy();
  settle();
  ASSERT_FALSE(chartWindow());
  const fs::path report = app_ / "Log" / "Trend_EURUSD.txt";
  fs::remove(report);
  model_->EditorPath = "ed";  // an editor program takes both files in one start
  click(control(kResultButton));
  ASSERT_TRUE(pumpUntil([&] { return model_->lastButton == 4; }));
  settle();
  EXPECT_TRUE(fs::exists(report)) << "Result writes the report";
  ASSERT_EQ(started.size(), 1u);
  ASSERT_GE(started[0].size(), 2u);
  EXPECT_EQ(started[0].back(), report.string()) << "the report goes to the editor";
  EXPECT_NE(std::find(started[0].begin(), started[0].end(), (app_ / "Log" / "Trend_test.log").string()),
            started[0].end())
      << "with the log, as the script writes logs";
  ASSERT_TRUE(chartWindow());
  EXPECT_TRUE(chartWindow()->IsShown());
  EXPECT_NE(str(chartWindow()->GetTitle()).find("Trend"), std::string::npos);
  screenshot(chartWindow(), "run_buttons_chart.png");
  currentDialog()->Raise();
  settle();
  screenshot(currentDialog(), "run_buttons_after_result.png");

  // Pressed again: the report is open already; the chart is shown again.
  click(control(kResultButton));
  settle();
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(chartWindow());
}

TEST_F(RunButtonsViewTest, StopDuringARunEndsIt) {
  chooseScript("Minutes");
  Buttons during;
  int barAtStop = 0;
  runTest([&] {
    model_->pumpMessages(true);
    during = shownButtons();
    barAtStop = engine::g->CurrentBar;
    click(control(kTestButton));  // reads "Stop"
  });
  EXPECT_EQ(during.text[0], "Stop");
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_GT(engine::g->NumBars, 0);
  EXPECT_LT(engine::g->CurrentBar, engine::g->NumBars - 1) << "stopped before the last bar (stop seen at bar "
                                                          << barAtStop << ")";
  const Buttons after = shownButtons();
  EXPECT_EQ(after.text[0], "Test");
  EXPECT_TRUE(after.enabled[0] && after.enabled[1] && after.enabled[2]);
  // The last line says where it stopped; so does the result line.
  const std::string last = view_->messageLine(view_->messageLineCount() - 1);
  int bar = -1, year = 0, month = 0, day = 0;
  ASSERT_EQ(sscanf(last.c_str(), "Test stopped at bar %d (%d-%d-%d)", &bar, &year, &month, &day), 4) << last;
  EXPECT_EQ(bar, engine::g->CurrentBar);
  EXPECT_GE(year, 2019);
  EXPECT_EQ(str(control<wxTextCtrl>(kResultLine)->GetValue()), "Test stopped");
  // The summary of the trades before the stop ends with the stop bar.
  std::string lines;
  for (int i = 0; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  const size_t summary = lines.find("\nTrades ");
  ASSERT_NE(summary, std::string::npos) << lines;
  EXPECT_NE(lines.find("\nStopped at bar " + std::to_string(bar) + " (", summary), std::string::npos) << lines;
  screenshot(currentDialog(), "run_buttons_stopped.png");

  // The stop wrote the report of the bars before it: its test period ends
  // at the stop bar. Result writes it again.
  const fs::path report = app_ / "Log" / "Minutes_EURUSD.txt";
  {
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" (" + std::to_string(bar - engine::g->StartBar) + " bars)\nStopped at bar      " +
                        std::to_string(bar) + " ("),
              std::string::npos)
        << text;
  }
  fs::remove(report);
  model_->EditorPath = "ed";
  click(control(kResultButton));
  ASSERT_TRUE(pumpUntil([&] { return model_->lastButton == 4; }));
  settle();
  std::ifstream in(report);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nStopped at bar      " + std::to_string(bar) + " ("), std::string::npos) << text;
}

// Stop pressed at once after Test, before the run has come to its bars (while
// Trend holds in its set-up call): the run says that it was stopped and
// nothing else (no chart of no bars).
TEST_F(RunButtonsViewTest, StopRightAfterTestOnlySaysSo) {
  chooseScript("Trend");
  const int from = view_->messageLineCount();
  bool pressed = false;
  std::ofstream(app_ / kSetupHoldFile) << "hold";
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (pressed || !model_->runActive) return;
    if (!(engine::g->RunState & engine::kRunSetup) || !(engine::g->DataFlags & engine::kDataInRun)) return;
    pressed = true;
    timer.Stop();
    click(control(kTestButton));  // reads "Stop"
  });
  timer.Start(5);
  const int runs = model_->runCounter;
  click(control(kTestButton));
  const bool ended = pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); });
  fs::remove(app_ / kSetupHoldFile);
  ASSERT_TRUE(ended);
  timer.Stop();
  settle();
  ASSERT_TRUE(pressed);
  std::string lines;
  for (int i = from; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  EXPECT_EQ(lines.find("Error"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Chart"), std::string::npos) << lines;
  EXPECT_EQ(view_->messageLine(view_->messageLineCount() - 1).rfind("Test stopped", 0), 0u) << lines;
  EXPECT_EQ(str(control<wxTextCtrl>(kResultLine)->GetValue()), "Test stopped");

  // Result then shows nothing: no report of bars that never ran (it said
  // "Test period ..(all the bars)" and "avg -120 min"), no chart of none.
  const fs::path report = app_ / "Log" / "Trend_EURUSD.txt";
  fs::remove(report);
  EXPECT_FALSE(control(kResultButton)->IsEnabled()) << "Result has nothing to show";
  const int before = view_->messageLineCount();
  model_->onResultButton();  // as a press that came before the button was updated
  settle();
  std::string shown;
  for (int i = before; i < view_->messageLineCount(); ++i) shown += view_->messageLine(i) + "\n";
  EXPECT_EQ(shown.find("Chart"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(report)) << "no report of a run without bars";
}

// A trained parameter line that the Test refuses ("Error 043", a system
// error) is a line of the message list, and a box asks whether to stop the
// Test; the user's No (Escape, pressed with keys) goes on with the defaults,
// and the message list says so before the run's summary.
TEST_F(RunButtonsViewTest, ARefusedParameterLineGoesOnWithTheDefaultsOnNo) {
  std::ofstream(app_ / "Data" / "Refused_EURUSD.par", std::ios::trunc) << "EUR/USD 40 2.5=> -1\n";
  chooseScript("Refused");
  const int from = view_->messageLineCount();
  QuestionWatch question;
  int asked = 0, answerTicks = 0;
  wxTimer answer;
  answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!question.open()) return;
    // The box lies over the window; keys go where the pointer is.
    if (answerTicks++ == 0) ++asked;
    if (answerTicks == 5) {  // the box is on the screen by now
      const wxRect screen = wxGetClientDisplayRect();  // the box is the desktop's own, no wx window
      const fs::path shot = fs::path(TAVRO_TEST_BIN_DIR) / "Log" / "run_buttons_refused_question.png";
      fs::create_directories(shot.parent_path());
      EXPECT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, shot.string()));
    }
    wxUIActionSimulator sim;
    const wxRect r = currentDialog()->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    if (answerTicks % 10 == 0) sim.Char(WXK_ESCAPE);
  });
  answer.Start(50);
  const int runs = model_->runCounter;
  click(control(kTestButton));
  ASSERT_TRUE(pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); }));
  answer.Stop();
  settle();
  fs::remove(app_ / "Data" / "Refused_EURUSD.par");
  screenshot(currentDialog(), "run_buttons_refused_defaults.png");
  std::string lines;
  for (int i = from; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(question.open());
  const size_t says = lines.find("\nEUR/USD runs with its default parameters\n");
  const size_t values = lines.find("\nValues 50.00 2.00\n");
  const size_t summary = lines.find("\nTrades 1 ");
  EXPECT_NE(says, std::string::npos) << lines;
  EXPECT_NE(values, std::string::npos) << lines;
  EXPECT_NE(summary, std::string::npos) << lines;
  EXPECT_LT(says, summary) << lines;
  const size_t error = lines.find("\nError 043: EUR/USD wrong parameter!\nEUR/USD runs with its default parameters\n");
  EXPECT_NE(error, std::string::npos) << lines;
  EXPECT_EQ(lines.find("Error", error + 2), std::string::npos) << lines;
  EXPECT_EQ(str(control<wxTextCtrl>(kResultLine)->GetValue()).find("stopped"), std::string::npos);
}

// The same box answered Yes (Return, its default, pressed with keys): the
// question said that Yes stops the Test, and it ends as the Stop button ends
// a Test at that bar ("Test stopped at bar 1 (...)", the result line "Test
// stopped"), without the defaults' line; the Error 043 line is in the message
// list and in the run's log.
TEST_F(RunButtonsViewTest, ARefusedParameterLineStopsTheTestOnYes) {
  std::ofstream(app_ / "Data" / "Refused_EURUSD.par", std::ios::trunc) << "EUR/USD 40 2.5=> -1\n";
  const fs::path log = app_ / "Log" / "Refused_test.log";
  fs::remove(log);
  chooseScript("Refused");
  const int from = view_->messageLineCount();
  QuestionWatch question;
  int asked = 0, answerTicks = 0;
  std::string listWhileAsked;
  wxTimer answer;
  answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!question.open()) return;
    if (answerTicks++ == 0) {
      ++asked;
      listWhileAsked = view_->messageLine(view_->messageLineCount() - 1);
    }
    if (answerTicks == 5) {  // the box is on the screen by now
      const wxRect screen = wxGetClientDisplayRect();
      const fs::path shot = fs::path(TAVRO_TEST_BIN_DIR) / "Log" / "run_buttons_refused_stop_question.png";
      fs::create_directories(shot.parent_path());
      EXPECT_TRUE(platform::captureScreenRect(screen.x, screen.y, screen.width, screen.height, shot.string()));
    }
    wxUIActionSimulator sim;
    const wxRect r = currentDialog()->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    if (answerTicks % 10 == 0) sim.Char(WXK_RETURN);
  });
  answer.Start(50);
  const int runs = model_->runCounter;
  click(control(kTestButton));
  ASSERT_TRUE(pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); }));
  answer.Stop();
  settle();
  fs::remove(app_ / "Data" / "Refused_EURUSD.par");
  screenshot(currentDialog(), "run_buttons_refused_stopped.png");
  std::string lines;
  for (int i = from; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(question.open());
  EXPECT_EQ(listWhileAsked, "Error 043: EUR/USD wrong parameter!") << "the line is shown before the box asks";
  EXPECT_NE(lines.find("\nError 043: EUR/USD wrong parameter!\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("default parameters"), std::string::npos) << lines;
  const std::string last = view_->messageLine(view_->messageLineCount() - 1);
  EXPECT_EQ(last.rfind("Test stopped", 0), 0u) << lines;
  EXPECT_EQ(str(control<wxTextCtrl>(kResultLine)->GetValue()), "Test stopped");
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_EQ(shownButtons().text[0], "Test");
  std::ifstream in(log);
  const std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("\nError 043: EUR/USD wrong parameter!"), std::string::npos) << logged;
}

// Train stopped during its walk-forward cycles leaves the parameter files of
// the earlier training, every one of them, and says so (the cycles trained
// before the stop had rewritten their files, and the next Test read a set of
// two trainings), and says of none that it was stored; a training that ends
// puts its whole set in place and names every file.
TEST_F(RunButtonsViewTest, StoppedTrainKeepsTheEarlierParameterSet) {
  chooseScript("Walk");
  const std::vector<std::string> names = {"Walk_EURUSD_1.par", "Walk_EURUSD_2.par", "Walk_EURUSD_3.par",
                                          "Walk_EURUSD.par"};
  auto content = [&](const std::string& name) {
    std::ifstream in(app_ / "Data" / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const std::string& name : names) std::ofstream(app_ / "Data" / name) << "EUR/USD 25=> 1.000\n";

  const int from = view_->messageLineCount();
  std::ofstream(app_ / kHoldFile) << "hold";  // the stop lands in the third cycle
  bool pressed = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (pressed || !model_->runActive || model_->runMode != engine::kRunModeTrain) return;
    if (engine::g->WFOCycle < 3) return;  // the first two cycles are stored
    pressed = true;
    timer.Stop();
    click(control(kTrainButton));  // reads "Stop"
  });
  timer.Start(20);
  const int runs = model_->runCounter;
  click(control(kTrainButton));
  const bool ended = tavro_test::pumpUntil(
      *model_, [&] { return model_->runCounter > runs && !model_->sessionRunning(); }, 120000);
  release();
  ASSERT_TRUE(ended);
  timer.Stop();
  settle();
  ASSERT_TRUE(pressed);
  std::string lines;
  for (int i = from; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  // The cycles trained before the stop are not announced as stored: their
  // files were only written aside.
  EXPECT_NE(lines.find("Walk[2]"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("stored in"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nTrain stopped - the trained files of the earlier training are kept\n"), std::string::npos)
      << lines;
  for (const std::string& name : names) EXPECT_EQ(content(name), "EUR/USD 25=> 1.000\n") << name;
  for (const auto& entry : fs::directory_iterator(app_ / "Data"))
    EXPECT_NE(entry.path().extension(), ".new") << "nothing is left aside: " << entry.path();

  // Trained to its end: the new set, all of it.
  const int again = model_->runCounter;
  click(control(kTrainButton));
  const int shownFrom = view_->messageLineCount();
  ASSERT_TRUE(tavro_test::pumpUntil(*model_, [&] { return model_->runCounter > again && !model_->sessionRunning(); },
                                    300000));
  settle();
  std::string trained;
  for (int i = shownFrom; i < view_->messageLineCount(); ++i) trained += view_->messageLine(i) + "\n";
  for (const std::string& name : names)
    EXPECT_NE(trained.find("Parameters stored in " + name + "\n"), std::string::npos) << name << trained;
  for (const std::string& name : names) {
    EXPECT_NE(content(name), "EUR/USD 25=> 1.000\n") << name;
    EXPECT_EQ(content(name).rfind("EUR/USD ", 0), 0u) << name;
  }
  for (const auto& entry : fs::directory_iterator(app_ / "Data"))
    EXPECT_NE(entry.path().extension(), ".new") << "nothing is left aside: " << entry.path();
}

// "Replay" in the chart window of a Test: one press plays the Test again, a
// bar a second, with "Replay" pressed; Stop ends it as it ends any run: the
// buttons read as before, "Replay" is released, and the last line and the
// result line say that the replay stopped. The replay writes the Test's log
// anew, for the bars it played.
TEST_F(RunButtonsViewTest, ReplayPlaysAtOnceAndStopsLikeAnyRun) {
  chooseScript("Trend");
  runTest();
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart) << "the Test showed its chart";
  ASSERT_TRUE(pumpUntil([chart] { return chart->IsShownOnScreen() && chartWindowPictureSize().width > 0; }));
  const fs::path log = app_ / "Log" / "Trend_test.log";
  ASSERT_TRUE(fs::exists(log));
  const auto testLogSize = fs::file_size(log);
  auto* replay = dynamic_cast<wxToggleButton*>(wxWindow::FindWindowByLabel("Replay", chart));
  ASSERT_TRUE(replay);

  int firstPause = -1, lastPause = -1;
  bool pressedWhilePlaying = false, stopped = false;
  Buttons during;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (stopped || model_->runMode != engine::kRunModeReplay || !(engine::g->StatusFlags & engine::kStatusPaused))
      return;
    if (firstPause < 0) firstPause = engine::g->CurrentBar;
    lastPause = engine::g->CurrentBar;
    if (lastPause < firstPause + 2) return;  // goes on by itself
    stopped = true;
    timer.Stop();
    pressedWhilePlaying = replay->GetValue();
    model_->pumpMessages(true);
    during = shownButtons();
    currentDialog()->Raise();
    click(control(kTestButton));  // reads "Stop"
  });
  timer.Start(50);
  const int runs = model_->runCounter;
  tavro_test::clickMiddle(replay, model_.get());
  ASSERT_TRUE(pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); }));
  timer.Stop();
  settle();
  ASSERT_TRUE(stopped) << "the replay played from bar " << firstPause << " to " << lastPause;
  EXPECT_TRUE(pressedWhilePlaying) << "\"Replay\" pressed while it plays";
  Buttons expected = {{"Stop", "Step", "Skip", "Result"}, {true, true, true, true}};
  EXPECT_EQ(during, expected) << "during the replay";
  expected = {{"Test", "Train", "Trade", "Result"}, {true, true, true, true}};
  EXPECT_EQ(shownButtons(), expected) << "after it";
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_FALSE(replay->GetValue()) << "released at the end of the run";
  ASSERT_TRUE(chartWindowState());
  EXPECT_FALSE(chartWindowState()->replay());
  const std::string last = view_->messageLine(view_->messageLineCount() - 1);
  EXPECT_EQ(last.rfind("Replay stopped at bar ", 0), 0u) << last;
  EXPECT_EQ(str(control<wxTextCtrl>(kResultLine)->GetValue()), "Replay stopped");
  ASSERT_TRUE(fs::exists(log));
  EXPECT_LT(fs::file_size(log), testLogSize) << "the replay's log, of the bars it played";
  screenshot(currentDialog(), "run_buttons_replay_stopped.png");
  screenshot(chart, "run_buttons_replay_chart.png");
}

// A live run with the mock plug-in: while it trades, Test and Train start
// new instances of the program (a Test of the traded script and a
// retraining), and Trade reads "Stop"; pressed, it asks "Stop trading?",
// whose default Yes ends the run.
TEST_F(RunButtonsViewTest, TradingStartsInstancesAndStopsOnYes) {
  std::ofstream(app_ / "History" / "Accounts.csv")
      << "Name,Server,AccountId,User,Pass,Assets,CCY,Real,NFA,Plugin\n"
         "Main,MockServer,ID1,user1,secret-1,AssetsFix,USD,0,0,MockFull\n";
  model_->reloadAccountList();
  ASSERT_GE(model_->accountBox.selectPrefix("Main"), 0);
  model_->applyAccountChoice();
  ASSERT_EQ(model_->brokerName, "Mock Full");
  chooseScript("Live");

  Buttons trading;
  bool loginLocked = false;
  int step = 0;
  // The question is answered by a timer of its own that sends no input before
  // the question is open. A wxUIActionSimulator yields when it is made, and
  // its pointer moves yield for input, so the click that asks may be
  // dispatched inside the handler that sends input next; the question's loop
  // then runs inside that handler, whose timer does not fire again until it
  // returns: no Return would come.
  QuestionWatch question;
  int answerTicks = 0;
  wxTimer answer;
  answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!question.open()) return;
    // The question lies over the window; keys go where the pointer is.
    ++answerTicks;
    wxUIActionSimulator sim;
    const wxRect r = currentDialog()->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    if (answerTicks % 10 == 0) sim.Char(WXK_RETURN);
  });
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Acts once the run waits for live bars: its lookback is done.
    if (!model_->runActive || model_->runMode != engine::kRunModeTrade) return;
    if (!engine::sessionLocals().tradingStarted || engine::isLookBack() || engine::g->CurrentBar < engine::g->LookBack)
      return;
    if (step == 0) {
      model_->pumpMessages(true);
      trading = shownButtons();
      click(control(kTestButton));
      step = 1;
    } else if (step == 1 && started.size() == 1) {
      screenshot(currentDialog(), "run_buttons_trading.png");  // painted since the last tick
      loginLocked = !control(kUserEdit)->IsEnabled() && !control(kAccountBox)->IsEnabled() &&
                    !control(kScriptBox)->IsEnabled() && control(kAssetBox)->IsEnabled();
      click(control(kTrainButton));
      step = 2;
    } else if (step == 2 && started.size() == 2) {
      step = 3;
      timer.Stop();  // sends nothing more: its input would dispatch the click inside it
      answer.Start(50);
      click(control(kTradeButton));  // asks; the answer timer goes on inside the question
    }
  });
  timer.Start(50);
  const int runs = model_->runCounter;
  click(control(kTradeButton));
  ASSERT_TRUE(pumpUntil([&] { return model_->runCounter > runs && !model_->sessionRunning(); }));
  timer.Stop();
  answer.Stop();
  settle();

  Buttons expected = {{"Test", "Train", "Stop", "Result"}, {true, true, true, true}};
  EXPECT_EQ(trading, expected) << "while trading";
  EXPECT_TRUE(loginLocked) << "logged in: login, account and script locked, asset free";
  const std::string program = platform::programPath();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0][0], program);
  EXPECT_EQ(std::vector<std::string>(started[0].begin() + 1, started[0].begin() + 4),
            (std::vector<std::string>{"-run", "Live", "-w"}));
  EXPECT_EQ(started[0].back(), "EUR/USD");
  EXPECT_EQ(started[1], (std::vector<std::string>{program, "-train", "Live", "-w", "-a", "EUR/USD"}));
  EXPECT_EQ(step, 3);
  EXPECT_GE(answerTicks, 10) << "answered by the keys";
  EXPECT_FALSE(question.open());
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  EXPECT_EQ(model_->lastButton, engine::kRunModeTrade);
  EXPECT_EQ(shownButtons().text[2], "Trade");
  std::string lines;
  for (int i = 0; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  EXPECT_NE(lines.find("\nTrade: Live EUR/USD "), std::string::npos) << lines;
  EXPECT_NE(lines.find("[Stop] at "), std::string::npos) << lines;
  EXPECT_EQ(lines.find("secret-1"), std::string::npos) << lines;
  fs::remove(app_ / "History" / "Accounts.csv");
}

// The Action list from the settings file: a command entry runs a Test of the
// script it names, a program entry starts the program from its words.
TEST_F(RunButtonsViewTest, ActionEntriesFromTheSettingsFile) {
  std::ofstream(app_ / "Tavro.ini") << "Action = \"Test Trend: -run Trend\"\n"
                                       "Action = \"Listing: ls ! -l  Log\"\n"
                                       "Action = NoColon\n";
  loadSettingsFile(*model_);
  fs::remove(app_ / "Tavro.ini");
  chooseScript("Minutes");
  auto* actions = control<wxChoice>(kActionBox);
  ASSERT_EQ(actions->GetCount(), 2u);
  EXPECT_EQ(str(actions->GetString(0)), "Test Trend");
  EXPECT_EQ(str(actions->GetString(1)), "Listing");

  auto choose = [&](int index) {
    actions->SetSelection(index);
    wxCommandEvent chosen(wxEVT_CHOICE, kActionBox);
    chosen.SetInt(index);
    chosen.SetEventObject(actions);
    actions->GetEventHandler()->ProcessEvent(chosen);
    settle();
  };
  const int runs = model_->runCounter;
  choose(0);  // returns when the run has ended
  EXPECT_EQ(model_->runCounter, runs + 1);
  EXPECT_EQ(model_->scriptName, "Trend");
  EXPECT_EQ(model_->lastButton, engine::kRunModeTest);
  EXPECT_EQ(model_->runMode, engine::kRunModeIdle);
  std::string lines;
  for (int i = 0; i < view_->messageLineCount(); ++i) lines += view_->messageLine(i) + "\n";
  EXPECT_NE(lines.find("Test: Trend EUR/USD"), std::string::npos) << lines;

  choose(1);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"ls", "-l", "Log"}));
  EXPECT_EQ(model_->runCounter, runs + 1);
}

}  // namespace

// Result while the run's chart is open and zoomed into its older bars: the
// chart comes again as the same run's, so the window keeps its mouse mode
// and its view where it was. Closed with its close box, with "Candles"
// switched off, Result shows it again as it was: the same window, the same
// bars in view, its check boxes. Screenshots before and after are kept.
TEST_F(RunButtonsViewTest, ResultShowsTheChartAgainWhereItWas) {
  chooseScript("Trend");
  runTest();
  wxFrame* chart = chartWindow();
  ASSERT_TRUE(chart) << "the run showed its chart";
  ASSERT_TRUE(pumpUntil([chart] { return chart->IsShownOnScreen() && chartWindowPictureSize().width > 0; }));
  const analysis::ChartWindowState& state = *chartWindowState();
  const int bars = state.bars();

  // "Zoom +", then a click at the first quarter of the plot: half the bars,
  // the older ones.
  click(wxWindow::FindWindowByLabel("Zoom +", chart));
  settle();
  const analysis::charts::ViewPortManager& v = state.viewport();
  const wxPoint panel = wxWindow::FindWindowByName("chart", chart)->GetScreenPosition();
  wxUIActionSimulator sim;
  sim.MouseMove(panel.x + v.getPlotAreaLeft() + v.getPlotAreaWidth() / 4,
                panel.y + v.getPlotAreaTop() + v.getPlotAreaHeight() / 2);
  settle();
  sim.MouseClick();
  ASSERT_TRUE(pumpUntil([&] { return v.getViewPortWidth() < 1; }));
  EXPECT_DOUBLE_EQ(v.getViewPortWidth(), 0.5);
  const int first = state.firstVisibleBar(), last = state.lastVisibleBar();
  EXPECT_LT(last, bars * 3 / 4) << "the older bars";
  screenshot(chart, "result_chart_view_before.png");

  currentDialog()->Raise();  // the chart window may cover the button
  settle();
  click(control(kResultButton));
  ASSERT_TRUE(pumpUntil([&] { return model_->lastButton == 4; }));
  settle();
  EXPECT_EQ(chartWindow(), chart) << "the same window";
  EXPECT_EQ(state.bars(), bars);
  EXPECT_DOUBLE_EQ(v.getViewPortWidth(), 0.5);
  EXPECT_EQ(state.firstVisibleBar(), first);
  EXPECT_EQ(state.lastVisibleBar(), last);
  EXPECT_EQ(state.mouseMode, analysis::ChartWindowState::MouseMode::ZoomIn);

  click(wxWindow::FindWindowByLabel("Candles", chart));
  ASSERT_TRUE(pumpUntil([&] { return !state.candles; }));
  const bool equity = state.equity, trades = state.trades;
  chart->Close();  // as its close box does
  ASSERT_TRUE(pumpUntil([] { return !chartWindow(); }));
  currentDialog()->Raise();
  settle();
  click(control(kResultButton));
  ASSERT_TRUE(pumpUntil([&] { return chartWindow() && chartWindowPictureSize().width > 0; }));
  settle();
  EXPECT_EQ(chartWindow(), chart) << "the same window";
  const analysis::ChartWindowState& again = *chartWindowState();
  EXPECT_EQ(again.bars(), bars);
  EXPECT_EQ(again.firstVisibleBar(), first);
  EXPECT_EQ(again.lastVisibleBar(), last);
  EXPECT_FALSE(again.candles) << "its check boxes as they were";
  EXPECT_EQ(again.equity, equity);
  EXPECT_EQ(again.trades, trades);
  screenshot(chart, "result_chart_view_after.png");
}
