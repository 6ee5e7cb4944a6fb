// The host callbacks and the engine functions that generated code calls by
// itself: the texts they print, case-blind text compares, the recorded
// parameter words, and undefined functions with and without `scriptVersion`.
#include "engine/linkage/script_callbacks.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/linkage/script_linkage.h"
#include "linkage_test_support.h"

using namespace engine;

namespace {

class CallbackTest : public linkage_test::LinkageTest {};

TEST_F(CallbackTest, CompilerMessagesStartALineUnlessTheyBeginWithAControlCharacter) {
  const struct {
    const char* text;
    std::vector<std::string> lines;  // the message list after a first line "x"
  } cases[] = {
      {"Error in 'a.c' line 3", {"x", "Error in 'a.c' line 3"}},
      {"\nsyntax error", {"x", "syntax error"}},
      {"..", {"x.."}},                // '.' is not above '.'
      {"-5", {"x-5"}},
      {"/x", {"x", "/x"}},            // '/' is
      {"\xC4nderung", {"x\xC4nderung"}},  // a byte above 0x7F is negative as a signed char
  };
  for (const auto& c : cases) {
    window.lines = {"x"};
    EXPECT_EQ(compilerMessageOut(c.text), 0);
    EXPECT_EQ(window.lines, c.lines) << c.text;
    EXPECT_STREQ(lastCompilerMessage(), c.text);
  }
}

TEST_F(CallbackTest, CompilerMessagesAreCutAt255Characters) {
  const std::string text(300, 'a');
  window.lines.clear();
  compilerMessageOut(text.c_str());
  EXPECT_EQ(std::string(lastCompilerMessage()), text.substr(0, 255));
  ASSERT_EQ(window.lines.size(), 1u);
  EXPECT_EQ(window.lines[0], text.substr(0, 255));
}

TEST_F(CallbackTest, PrintfTexts) {
  g->OptionFlags = 0;  // verbosity 0
  const struct {
    const char* text;
    const char* printed;  // null: nothing on the message list
  } cases[] = {
      {"#shown at any verbosity", "shown at any verbosity"},
      {"&for the diagnostics only", nullptr},
      {"plain", "plain"},
  };
  g->RunState |= kRunTrade;  // printed in every cycle of a live run
  for (const auto& c : cases) {
    window.lines.clear();
    EXPECT_EQ(printfSink(c.text), 0);
    if (c.printed)
      EXPECT_EQ(window.lines, std::vector<std::string>{c.printed}) << c.text;
    else
      EXPECT_TRUE(window.lines.empty()) << c.text;
  }
  window.lines.clear();
  EXPECT_EQ(printfSink(reinterpret_cast<const char*>(uintptr_t{99998})), 0);
  EXPECT_EQ(window.lines, std::vector<std::string>{"Wrong printf parameters"});
}

TEST_F(CallbackTest, CompareStringsIgnoresCaseOver256Characters) {
  const std::string longA = std::string(256, 'x') + "A";
  const std::string longB = std::string(256, 'X') + "b";
  const struct {
    const char* a;
    const char* b;
    int equal;
  } cases[] = {
      {"EUR/USD", "eur/usd", 1}, {"EUR/USD", "EUR/USDX", 0}, {"", "", 1},
      {"a", "", 0},              {"Abc", "abd", 0},          {"[\\]", "{|}", 0},
      {longA.c_str(), longB.c_str(), 1},  // differences beyond 256 characters don't count
      {nullptr, "", 0},          {"", nullptr, 0},           {nullptr, nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(compareStrings(c.a, c.b), c.equal)
        << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
}

TEST_F(CallbackTest, ParaNumberRecordsCountAndSignatureUntilTheRelease) {
  EXPECT_EQ(currentParameterNumber(), -1);
  // (int, var, string): LONG 4, DOUBLE 6, POINTER 7, the first in the lowest bits.
  EXPECT_EQ(paraNumber((7 << 6) | (6 << 3) | 4, 3), 3);
  EXPECT_EQ(currentParameterNumber(), 3);
  EXPECT_EQ(secondParameterWord(), (7 << 6) | (6 << 3) | 4);
  EXPECT_EQ(argumentTypeCode(secondParameterWord(), 0, 0), 4);
  EXPECT_EQ(argumentTypeCode(secondParameterWord(), 2, 0), 7);
  EXPECT_EQ(argumentTypeCode(secondParameterWord(), 10, 6), 6) << "shifted out";
  releaseCompiledScript(0);
  EXPECT_EQ(currentParameterNumber(), -1);
}

TEST_F(CallbackTest, UndefinedFunctionsAreReportedUnlessTheScriptHasAVersion) {
  std::vector<unsigned char> image(100, 0);
  compiler.image = image;
  writeFile("Strategy/U.c", "#include <x.c>\nvoid run() {}");
  ASSERT_NE(compileMainScript("Strategy/U.c", "", 0), nullptr);

  window.lines.clear();
  void* stand = resolveUndefinedFunction("missing");
  EXPECT_EQ(window.lines, std::vector<std::string>{"Undefined function: missing"});
  // Both texts are of one error class, which the printer shows once a run.
  g->StatusFlags &= ~kStatusErrorClasses;
  EXPECT_EQ(reinterpret_cast<int (*)()>(stand)(), 0);
  EXPECT_EQ(window.lines.back(), "Undefined function called!");

  static int version = 1;
  compiler.exports["scriptVersion"] = &version;
  g->StatusFlags &= ~kStatusErrorClasses;
  window.lines.clear();
  EXPECT_EQ(resolveUndefinedFunction("missing"), stand);
  EXPECT_TRUE(window.lines.empty());
}

TEST_F(CallbackTest, PragmasAreTakenAndDropped) {
  EXPECT_EQ(debugHookStub("name", "value"), 0);
  EXPECT_EQ(debugHookStub(nullptr, nullptr), 0);
  const HostCallbacks c = scriptHostCallbacks();
  EXPECT_EQ(c.onMessage, &compilerMessageOut);
  EXPECT_EQ(c.onUndefinedFunction, &resolveUndefinedFunction);
  EXPECT_EQ(c.onPrintf, &printfSink);
  EXPECT_EQ(c.onPragma, &debugHookStub);
}

}  // namespace
