// The main window's alert box state and the copy of the message list: what
// the box shows and what its answer hands to the engine; the last lines that
// a copy takes and when it reports itself.
#include <gtest/gtest.h>

#include "ui/main_window.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
using ui_test::RecordingLayer;

namespace {

// Runs a real MainWindow against a recording layer that stands in for the screen, the message list
// and the clipboard. The tests set the layer's state, call the window, then read back what reached
// the layer, the window's alert state or the answers. Answers arrive through the alertAnswered
// hook, which appends each one to a list in the fixture.
class AlertAndCopyTest : public ::testing::Test {
 protected:
  AlertAndCopyTest() : window(&layer, hooks()) {}

  StartupHooks hooks() {
    StartupHooks h;
    h.alertAnswered = [this](int answer) { answers.push_back(answer); };
    return ui_test::completeHooks(h);
  }

  // Declared before the window, which gets the layer's address and a hook that writes to answers:
  // members are built in this order and destroyed in reverse.
  RecordingLayer layer;
  std::vector<int> answers;
  MainWindow window;
};

TEST_F(AlertAndCopyTest, CopyTakesTheLastTwelveLinesEachEndedByCrLf) {
  struct Case {
    int lines;
    // With 30 lines, 30 - 12 = 18 is the first one copied; with 12 or fewer it is 0.
    int first;  // first line copied
  } cases[] = {{30, 18}, {12, 0}, {5, 0}, {13, 1}};
  for (const Case& c : cases) {
    layer.lines.clear();
    for (int i = 0; i < c.lines; ++i) layer.lines.push_back("line " + std::to_string(i));
    std::string expected;
    for (int i = c.first; i < c.lines; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(window.lastMessagesText(), expected) << c.lines;
  }
  layer.lines.clear();
  EXPECT_EQ(window.lastMessagesText(), "") << "an empty list copies an empty text";
}

TEST_F(AlertAndCopyTest, CopyReportsItselfOnlyWhenTheClipboardTookIt) {
  layer.lines = {"a", "b"};
  EXPECT_TRUE(window.copyMessagesToClipboard());
  ASSERT_EQ(layer.copied.size(), 1u);
  EXPECT_EQ(layer.copied[0], "a\r\nb\r\n");
  EXPECT_EQ(layer.lines.back(), "Copied to Clipboard!");

  // The successful copy appended its own notice to this list, so it is filled afresh.
  layer.lines = {"a", "b"};
  layer.clipboard = false;
  EXPECT_FALSE(window.copyMessagesToClipboard());
  EXPECT_EQ(layer.lines, (std::vector<std::string>{"a", "b"})) << "a failed copy prints nothing";
}

TEST_F(AlertAndCopyTest, AlertBoxShowsHidesAndHandsOnTheAnswer) {
  // The layer starts as a console, where an alert becomes a message line and no box is shown.
  layer.console = false;
  window.showAlertBox(true, "Close all trades?");
  EXPECT_TRUE(window.alert.shown);
  EXPECT_EQ(window.alert.text, "Close all trades?");
  window.showAlertBox(true, "Second question");  // one box, its text replaced
  EXPECT_EQ(window.alert.text, "Second question");
  window.answerAlert(true);
  EXPECT_FALSE(window.alert.shown);
  window.showAlertBox(true, "Again");
  window.answerAlert(false);
  // Yes arrives as 1 and no as -1; replacing the text of an open box added no answer.
  EXPECT_EQ(answers, (std::vector<int>{1, -1}));

  window.showAlertBox(true, "Hidden by the script");
  window.showAlertBox(false, "");
  EXPECT_FALSE(window.alert.shown);
  EXPECT_EQ(answers.size(), 2u) << "hiding is no answer";
}

TEST_F(AlertAndCopyTest, TheConsoleAlertIsAMessageLine) {
  window.showAlertBox(true, "Margin low");
  EXPECT_FALSE(window.alert.shown);
  ASSERT_FALSE(layer.lines.empty());
  EXPECT_EQ(layer.lines.back(), "Margin low");
}

}  // namespace
