// The program folder and the message box of the compiler library.
#include "compiler/back/program_services.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The build's folder macro carries no trailing separator, so the test adds the slash that
// getProgramFolder includes.
TEST(ProgramFolder, IsTheBinarysFolderWithItsSeparator) {
  EXPECT_EQ(compiler::getProgramFolder().str(), std::string(TAVRO_TEST_BIN_DIR) + "/");
}

std::string g_text, g_caption;
// Answers 7, which differs from the 1 of the fallback below, so the test can tell that msgBox
// passes the presenter's answer through.
int presentAndAnswer(const char* text, const char* caption) {
  g_text = text;
  g_caption = caption;
  return 7;
}

TEST(MessageBox, GoesToTheHostsPresenterCaptionedMsgBox) {
  compiler::setMessageBoxPresenter(&presentAndAnswer);
  EXPECT_EQ(compiler::msgBox("hello"), 7);
  EXPECT_EQ(g_text, "hello");
  EXPECT_EQ(g_caption, "MsgBox");
  // With no presenter the text goes to stderr behind its caption and msgBox answers 1.
  compiler::setMessageBoxPresenter(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(compiler::msgBox("no window"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MsgBox: no window\n");
}

}  // namespace
