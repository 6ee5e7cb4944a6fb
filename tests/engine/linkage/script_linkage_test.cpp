// The compile drivers over a compiler double: the order of the compiler
// calls, the source with its default include, the image copy, the variable
// `g`, the registrations, rule files, releases, function names and the crash
// report.
#include "engine/linkage/script_linkage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/linkage/script_registrations.h"
#include "linkage_test_support.h"

using namespace engine;

namespace {

// Runs the compile drivers against the compiler double and checks what they tell a compiler, and
// in which order. A test sets the scenario on the double, writes a source into the temporary
// program folder and starts a compile; the outcome is read from the double's lists, the window's
// lines and the engine's getters. The linkage state is global to the engine, so the tests that
// loop over compiles release and refill it in each round, and then clear the list they read.
class ScriptLinkageTest : public linkage_test::LinkageTest {
 protected:
  void SetUp() override {
    LinkageTest::SetUp();
    // A non-empty image lets the double's load succeed. The bytes are i * 7 cut to eight bits:
    // byte 37 is 259 - 256 = 3. Tests compare the address of this buffer, so it must not be
    // resized between a compile and such a comparison.
    compiler.image.assign(300, 0);
    for (size_t i = 0; i < compiler.image.size(); ++i)
      compiler.image[i] = static_cast<unsigned char>(i * 7);
  }
  // The calls without the 562 registrations, which have a test of their own.
  std::vector<std::string> callsBefore(const char* last) {
    auto end = std::find(compiler.calls.begin(), compiler.calls.end(), last);
    return {compiler.calls.begin(), end == compiler.calls.end() ? end : end + 1};
  }
};

TEST_F(ScriptLinkageTest, CompileLoadRegisterAndLinkInOrder) {
  writeFile("Strategy/A.c", "void run() {}");
  CodeImage* image = compileMainScript("Strategy/A.c", "TRAIN", 0);
  ASSERT_EQ(image, reinterpret_cast<CodeImage*>(compiler.image.data()));
  // The double records the size before it overwrites it, so 1048576 is the capacity the driver
  // offers, not the 300 bytes loaded. `g` has to be bound before the link. The registrations go to
  // a list of their own and don't show here.
  EXPECT_EQ(compiler.calls,
            (std::vector<std::string>{"SetHostCallbacks", "DefineSymbol TRAIN TRAIN",
                                      "SetDebugFlag 0", "CompilerOption 2", "CompileScript",
                                      "LoadCompiledCode 1048576", "RegisterApiVariable g",
                                      "LinkImage loaded"}));
  EXPECT_EQ(compiler.registrations.size(), 562u);
  // g's slot receives the address of the script's copy of the engine's
  // GlobalState pointer, never of the engine's own pointer word.
  EXPECT_EQ(compiler.gSlot, static_cast<void*>(&scriptState));
  EXPECT_NE(compiler.gSlot, static_cast<void*>(&g));
  EXPECT_EQ(window.lines, std::vector<std::string>{"compiling......"});
  EXPECT_EQ(compiledScript(), image);
  // The double never reads the source: "run" is not found, although A.c defines it, because the
  // scenario gave no exports.
  EXPECT_EQ(findScriptExport("run"), nullptr);
}

TEST_F(ScriptLinkageTest, CodePositionOptionIsOffForACompiledCodeBuild) {
  // Either the build flag or the window's compile-only answer is enough to turn the option from 2
  // to 0; the last row sets both and still gets 2 because of kRunTrade.
  const struct {
    uint32_t runState;
    uint32_t modeFlags;
    bool compileOnly;
    int option;
  } cases[] = {
      {kRunTest, 0, false, 2},
      {kRunTest, kModeBuildExe, false, 0},
      {kRunTest, 0, true, 0},
      {kRunTrade, kModeBuildExe, true, 2},  // never while trading
  };
  writeFile("Strategy/A.c", "void run() {}");
  for (const auto& c : cases) {
    releaseCompiledScript(1);
    fillRuntimeFunctionTable(1);
    compiler.calls.clear();
    g->RunState = kRunActive | c.runState;
    g->ModeFlags = c.modeFlags;
    window.answers.compileOnly = c.compileOnly;
    compileMainScript("Strategy/A.c", "", 0);
    EXPECT_NE(std::find(compiler.calls.begin(), compiler.calls.end(),
                        "CompilerOption " + std::to_string(c.option)),
              compiler.calls.end());
  }
}

TEST_F(ScriptLinkageTest, DefaultIncludeOnlyForSourcesThatIncludeNothing) {
  // An added include brings a "\r\n" at the end of the source. A comment before the include
  // doesn't hide it, an include inside a comment doesn't count, and an empty source stays empty.
  const struct {
    const char* source;
    const char* compiled;
  } cases[] = {
      {"void run() {}", "#include <default.c>\nvoid run() {}\r\n"},
      {"#include <mine.h>\nvoid run() {}", "#include <mine.h>\nvoid run() {}"},
      {"// header\n#include <mine.h>\n", "// header\n#include <mine.h>\n"},
      {"int a; // #include <x>", "#include <default.c>\nint a; // #include <x>\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    releaseCompiledScript(1);
    fillRuntimeFunctionTable(1);
    compiler.sources.clear();
    writeFile("Strategy/B.c", c.source);
    compileMainScript("Strategy/B.c", "", 0);
    ASSERT_EQ(compiler.sources.size(), 1u);
    EXPECT_EQ(compiler.sources[0], c.compiled) << c.source;
  }
}

TEST_F(ScriptLinkageTest, FailuresEndWithoutAnImage) {
  EXPECT_EQ(compileMainScript("Strategy/Missing.c", "", 0), nullptr);
  EXPECT_EQ(window.lines.back(), "Error 062: Can't open Missing.c");

  writeFile("Strategy/A.c", "void run() {}");
  // Each failure is set up alone: first CompileScript returns null, then it succeeds again and the
  // empty image makes the load fail.
  compiler.compiles = false;
  EXPECT_EQ(compileMainScript("Strategy/A.c", "", 0), nullptr);
  compiler.compiles = true;
  compiler.image.clear();
  EXPECT_EQ(compileMainScript("Strategy/A.c", "", 0), nullptr);
  EXPECT_EQ(compiledScript(), nullptr);
  // Registration comes after a successful load, so none of the three attempts got that far.
  EXPECT_TRUE(compiler.registrations.empty());
}

TEST_F(ScriptLinkageTest, ReleaseAndResetOfTheLinkageState) {
  writeFile("Strategy/A.c", "void run() {}");
  ASSERT_NE(compileMainScript("Strategy/A.c", "", 0), nullptr);
  compiler.calls.clear();
  // With 0 the source goes and the compiler is shut down, but no FreeImage is recorded; with 1 the
  // image is freed first, then the compiler is shut down.
  releaseCompiledScript(0);  // the main image survives
  EXPECT_EQ(compiledScript(), reinterpret_cast<CodeImage*>(compiler.image.data()));
  EXPECT_EQ(scriptSource(), nullptr);
  EXPECT_EQ(compiler.calls, std::vector<std::string>{"ShutdownCompiler"});

  compiler.calls.clear();
  releaseCompiledScript(1);
  EXPECT_EQ(compiledScript(), nullptr);
  EXPECT_EQ(compiler.calls, (std::vector<std::string>{"FreeImage", "ShutdownCompiler"}));

  // The reset reads the API definitions again after the shutdown emptied them.
  compiler.calls.clear();
  fillRuntimeFunctionTable(1);
  EXPECT_EQ(compiler.calls, (std::vector<std::string>{"ResetCompiler", "LoadApiDef"}));
  // Words 0 to 552 belong to registrations; the word after them stays zero.
  EXPECT_EQ(runtimeFunctionTable().word[553], 0u);
}

TEST_F(ScriptLinkageTest, RuleFilesGetTheirOwnImageAndThreeFunctions) {
  writeFile("Strategy/A.c", "void run() {}");
  CodeImage* main = compileMainScript("Strategy/A.c", "", 0);
  ASSERT_NE(main, nullptr);
  releaseCompiledScript(0);
  fillRuntimeFunctionTable(0);
  compiler.calls.clear();
  compiler.registrations.clear();
  compiler.sources.clear();

  writeFile("Data/A_1.c", "int EUR(var* sig) { return 1; }");
  CodeImage* rules = compileScriptFile("Data/A_1.c");
  EXPECT_EQ(rules, compiledRules());
  EXPECT_NE(rules, nullptr);
  EXPECT_EQ(compiledScript(), main);
  ASSERT_EQ(compiler.sources.size(), 1u);
  EXPECT_EQ(compiler.sources[0], "int EUR(var* sig) { return 1; }");  // no default include
  ASSERT_EQ(compiler.registrations.size(), 3u);
  // Unlike a main script, a rule file gets no symbol, debug flag, compiler option or `g`.
  EXPECT_EQ(compiler.calls, (std::vector<std::string>{"SetHostCallbacks", "CompileScript",
                                                      "LoadCompiledCode 1048576",
                                                      "LinkImage loaded"}));
  EXPECT_EQ(compileScriptFile("Data/None.c"), nullptr);
}

TEST_F(ScriptLinkageTest, ScriptFunctionNamesAreCutTo31Characters) {
  writeFile("Strategy/A.c", "void run() {}");
  ASSERT_NE(compileMainScript("Strategy/A.c", "", 0), nullptr);
  compiler.calls.clear();
  compiler.functionAtPosition = std::string(40, 'f');
  // The lookup asks for the given address plus 4, here 1000 + 4. When no function is found, the
  // result is an empty text, not null.
  EXPECT_EQ(std::string(scriptFunctionName(reinterpret_cast<void*>(1000))), std::string(31, 'f'));
  EXPECT_EQ(compiler.calls, std::vector<std::string>{"FindFunctionAt 1004"});
  compiler.functionAtPosition.clear();
  EXPECT_STREQ(scriptFunctionName(reinterpret_cast<void*>(1000)), "");
}

TEST_F(ScriptLinkageTest, CrashReportNamesEntryFunctionAndBar) {
  writeFile("Strategy/A.c", "void run() {}");
  ASSERT_NE(compileMainScript("Strategy/A.c", "", 0), nullptr);
  g->CurrentBar = 17;
  // A null entry is printed as "function", and an empty function name drops the ": name()" part.
  const struct {
    const char* entry;
    const char* function;
    const char* line;
  } cases[] = {
      {"tick", "myTick", "Error 111: Crash in tick: myTick() at bar 17"},
      {nullptr, "", "Error 111: Crash in function at bar 17"},
      {"trade function", "", "Error 111: Crash in trade function at bar 17"},
  };
  for (const auto& c : cases) {
    // Clearing the flags drops the stop flag of the row before, so that each row proves its own,
    // and the marks of error classes already shown.
    g->StatusFlags = 0;
    compiler.functionAtPosition = c.function;
    reportCrash(c.entry);
    EXPECT_EQ(window.lines.back(), c.line);
    EXPECT_TRUE(g->StatusFlags & kStatusStop);
  }
}

}  // namespace
