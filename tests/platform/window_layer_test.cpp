// The console stand-in prints what the message list would show and keeps the
// lines like the list does.
#include "platform/window_layer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both cases drive a console window while stdout is captured: one compares the printed text, the
// other the stored lines. An appended line can still be extended, so its newline has to wait until
// a later call or the window's end completes it.
TEST(ConsoleWindowTest, PrintsLinesAsTheyComplete) {
  testing::internal::CaptureStdout();
  {
    auto w = platform::makeConsoleWindow();
    EXPECT_TRUE(w->isConsole());
    w->appendMessageLine("first");
    w->appendMessageLine("second");
    w->extendMessageLine(" part");
    w->setStatusText("status");
    w->setTitle("title");
    EXPECT_EQ(w->ask("Close trades?", 1), 1);
    EXPECT_EQ(w->ask("Overwrite?", 0), 0);
    w->appendMessageLine("last");
    EXPECT_TRUE(w->pumpMessages());
  }
  // The window is gone by now, so the text includes whatever its destruction printed.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "first\nsecond part\nClose trades? -> yes\nOverwrite? -> no\nlast\n");
}

TEST(ConsoleWindowTest, KeepsTheLines) {
  testing::internal::CaptureStdout();
  auto w = platform::makeConsoleWindow();
  w->extendMessageLine("a");  // no line yet: starts one
  w->appendMessageLine("b");
  w->appendMessageLine("c");
  EXPECT_EQ(w->messageLineCount(), 3);
  w->deleteMessageLine(1);
  w->deleteMessageLine(7);  // out of range: ignored
  EXPECT_EQ(w->messageLineCount(), 2);
  EXPECT_EQ(w->messageLine(0), "a");
  EXPECT_EQ(w->messageLine(1), "c");
  EXPECT_EQ(w->messageLine(2), "");

  // The list keeps 10000 lines and drops the oldest: 2 + 10005 makes 10007, so "a", "c" and "0" to
  // "4" go and "5" comes first.
  for (int i = 0; i < 10005; ++i) w->appendMessageLine(std::to_string(i));
  EXPECT_EQ(w->messageLineCount(), 10000);
  EXPECT_EQ(w->messageLine(0), "5");
  EXPECT_EQ(w->messageLine(9999), "10004");
  w.reset();
  testing::internal::GetCapturedStdout();
}

}  // namespace
