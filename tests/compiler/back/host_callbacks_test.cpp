// The message path and the process-wide words of the compiler library.
#include "compiler/back/host_callbacks.h"

#include <gtest/gtest.h>

#include "recording_host.h"

namespace {

using compiler::WriteMessage;

TEST(MessagePath, HostGetsEachTextAndItsAnswerSetsTheAbortFlag) {
  RecordingHost host;
  host.messageAnswers = {1, 0, 1};
  compiler::abortFlag = 0;
  WriteMessage("first");
  EXPECT_EQ(compiler::abortFlag, 1);
  WriteMessage("second");  // an answer of 0 clears what the one before set
  EXPECT_EQ(compiler::abortFlag, 0);
  WriteMessage("\nthird");
  EXPECT_EQ(compiler::abortFlag, 1);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"first", "second", "\nthird"}));
  compiler::abortFlag = 0;
}

TEST(MessagePath, WithoutHostTextGoesToStandardOutputAsItIs) {
  SetHostCallbacks(nullptr, nullptr, nullptr, nullptr);
  compiler::abortFlag = 1;
  testing::internal::CaptureStdout();
  WriteMessage("Error in 'a.c' line 3: ");
  WriteMessage("\nmissing ;");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in 'a.c' line 3: \nmissing ;");
  EXPECT_EQ(compiler::abortFlag, 1);  // only the host's answer touches it
  compiler::abortFlag = 0;
}

TEST(HostCallbacks, StoredCallbacksReachTheHost) {
  RecordingHost host;
  void* standIn = compiler::hostCallbacks.onUndefinedFunction("noSuchFunction");
  compiler::hostCallbacks.onPrintf("value 3");
  compiler::hostCallbacks.onPragma("name", "value");
  EXPECT_EQ(standIn, reinterpret_cast<void*>(&RecordingHost::standInFunction));
  EXPECT_EQ(host.undefinedNames, std::vector<std::string>{"noSuchFunction"});
  EXPECT_EQ(host.printfTexts, std::vector<std::string>{"value 3"});
  ASSERT_EQ(host.pragmas.size(), 1u);
  EXPECT_EQ(host.pragmas[0], (std::pair<std::string, std::string>("name", "value")));
}

TEST(CompilerOption, OneReadsTheTraceWordAnyOtherValueWritesIt) {
  struct Step {
    uint32_t value, result, wordAfter;
  };
  const Step steps[] = {
      {2, 2, 2},                    // the engine's normal value
      {1, 2, 2},                    // 1 reads and leaves the word alone
      {0x401000, 0x401000, 0x401000},
      {1, 0x401000, 0x401000},
      {0, 0, 0},                    // 0 is written like any other value
      {1, 0, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(CompilerOption(s.value), s.result) << "value " << s.value;
    EXPECT_EQ(compiler::positionTraceWord, s.wordAfter) << "value " << s.value;
  }
}

}  // namespace
