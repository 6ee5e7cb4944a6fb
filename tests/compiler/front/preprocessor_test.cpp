// The preprocessor, run over the script fixtures in scripts/: each is scanned
// like a compile, and the tokens that come out, the host's messages and
// whether the compile succeeds are compared with the table.
#include <gtest/gtest.h>


#include "compiler/back/api_definitions.h"
#include "compiler/front/backend_links.h"
#include "compiler/front/driver.h"
#include "compiler/front/preprocessor.h"
#include "front_test_support.h"

namespace {

// A row of the table. The token text is grouped by source line, as in "5: INT n = int:10 ;", and
// the messages are joined without a separator. The last column speaks of the whole compile and not
// of the scan: defines.c is scanned without a message and still fails to compile.
struct ScriptCase {
  const char* script;
  const char* tokens;
  const char* messages;
  bool compiles;
};

const ScriptCase kScripts[] = {
    {"defines.c",
     "5: INT n = int:10 ;\n"
     "6: DOUBLE d = ( ( n ) * ( int:2 ) ) ;\n"
     "7: INT value ;\n"
     "9: INT m = N ;",
     // The parser refuses it: d's value is no constant and N is no name.
     "", false},
    {"includes.c",
     "3: INT angle ;\n"
     "2: INT strat ;\n"
     "8: INT after = int:1 + int:2 + int:3 + int:4 + int:5 ;",
     "", true},
    // A missing include ends the input: int c is never read.
    {"include_errors.c",
     "1: INT a ; INT inner ;\n"
     "4: INT b ;",
     "Error in 'bad_define.h' line 2: \ndefine error\n< #define 5 x >\n"
     "Error in 'unclosed.h' line 4: \nmissing #endif"
     "Error in 'include_errors.c' line 5: \nInclude file nothere.h not found"
     "\n< #include \"nothere.h\" >\n",
     false},
    {"pragmas.c", "9: INT p ;", "", true},
    {"open_conditional.c",
     "1: INT a ;\n"
     "3: INT b ;",
     "Error in 'open_conditional.c' line 5: \nmissing #endif", false},
};

class ScriptFixtures : public FrontEndTest, public ::testing::WithParamInterface<ScriptCase> {};

// Runs the script twice: through the scanner for the token and message columns, then through
// CompileToICode for the last one.
TEST_P(ScriptFixtures, GiveTheirTokensAndMessages) {
  const ScriptCase& c = GetParam();
  std::string path = scriptPath(c.script);
  EXPECT_EQ(describeTokens(scanScript(path)), c.tokens);
  EXPECT_EQ(host.joinedMessages(), c.messages);
  // The expected messages belong to the scan. The compile preprocesses the script again and would
  // add to the same list.
  host.messages.clear();
  // A failed compile gives an empty text, so emptiness is turned into the yes or no of the table.
  EXPECT_EQ(!CompileToICode(readFile(path), path).empty(), c.compiles);
}

INSTANTIATE_TEST_SUITE_P(Table, ScriptFixtures, ::testing::ValuesIn(kScripts),
                         [](const auto& info) {
                           // gtest takes only letters, digits and underscores in a test name, so
                           // the name is cut at the first dot: include_errors.c becomes
                           // include_errors.
                           std::string name = info.param.script;
                           return name.substr(0, name.find('.'));
                         });

using PreprocessorTest = FrontEndTest;

TEST_F(PreprocessorTest, IncludesAreRecordedOnceInLowerCase) {
  scanScript(scriptPath("includes.c"));
  const std::string& record = g_compiler->includedFiles;
  EXPECT_NE(record.find("strategy\\strat.h]"), std::string::npos);
  EXPECT_EQ(record.find("STRAT"), std::string::npos);
  // Entries in the record end with ], so strat.h] matches the end of a path. The second search
  // starts one character further on and must find nothing, which proves a single entry.
  size_t first = record.find("strat.h]");
  EXPECT_EQ(record.find("strat.h]", first + 1), std::string::npos);
  EXPECT_NE(record.find("mixedcase.h]"), std::string::npos);
  // Five files and the script itself; the FileManager holds paths that open.
  const auto& files = frontlink::fileManager().fileList();
  // ASSERT rather than EXPECT, because the next line indexes element 5.
  ASSERT_EQ(files.size(), 6u);
  EXPECT_NE(files[5]._strPathName.str().find("MixedCase.h"), std::string::npos);
  ASSERT_EQ(g_compiler->includePaths.size(), 1u);
  EXPECT_EQ(g_compiler->includePaths[0], std::string(TAVRO_TEST_BIN_DIR) + "/paths\\");
}

TEST_F(PreprocessorTest, PragmasSetFlagsAndReachTheHost) {
  scanScript(scriptPath("pragmas.c"));
  EXPECT_EQ(g_compiler->preprocessor.pragmaFlags, 7);
  EXPECT_EQ(host.pragmas, (std::vector<std::pair<std::string, std::string>>{
                              {"once", ""}, {"warning", "5"}, {"PRAGMA_OWN", "value"}}));
  EXPECT_EQ(compiler::LookupApiDefinition("MessageBoxA").str(), "user32!MessageBoxA");
  EXPECT_EQ(compiler::LookupApiDefinition("Sleep").str(), "kernel32!Sleep");
  // None of these names may stay behind as a macro.
  for (const char* name : {"PRAGMA_POINTER", "PRAGMA_DEFAULT", "PRAGMA_OWN", "PRAGMA_API"})
    EXPECT_EQ(g_compiler->symbols.defineMap.count(name), 0u) << name;
}

TEST_F(PreprocessorTest, PathPragmaReachesTheHostAsWritten) {
  scanScript(scriptPath("includes.c"));
  ASSERT_EQ(host.pragmas.size(), 1u);
  EXPECT_EQ(host.pragmas[0].first, "PRAGMA_PATH");
  // The host sees the quotes, the doubled backslashes and %EXE_DIR% untouched; the expanded folder
  // is found in includePaths.
  EXPECT_EQ(host.pragmas[0].second, "\"%EXE_DIR%\\\\paths\\\\\"");
}

TEST_F(PreprocessorTest, RecursiveDefinitionStopsAndFails) {
  auto tokens = scanScript(scriptPath("recursive.c"));
  EXPECT_EQ(host.joinedMessages(),
            "Error in 'recursive.c' line 2: \n'R' : Recursive definition\n< int r = R; >\n");
  // Guards the read of tokens[3], where R is left as a plain name once the expansion gives up. The
  // 101 levels passed by then leave two tokens apiece, so 4 + 202 + 1 = 207 tokens come out.
  ASSERT_GE(tokens.size(), 4u);
  EXPECT_EQ(tokens[3].text, "R");
  EXPECT_EQ(tokens.size(), 4u + 2u * 101u + 1u);  // INT r = R, "+ 1" per level, ";"
  EXPECT_EQ(g_compiler->errorFlag, 1);
}

TEST_F(PreprocessorTest, StrayElseAndEndifChangeNothing) {
  g_compiler->reset();
  PreCompile(*g_compiler, "", kDirectiveEndif);
  EXPECT_EQ(g_compiler->preprocessor.skipFlag, 0);
  // An undefined name switches skipping on and the matching endif switches it off. The else after
  // that has no open conditional and must not switch it on again.
  PreCompile(*g_compiler, "NOPE", kDirectiveIfdef);
  EXPECT_EQ(g_compiler->preprocessor.skipFlag, 1);
  PreCompile(*g_compiler, "", kDirectiveEndif);
  PreCompile(*g_compiler, "", kDirectiveElse);
  EXPECT_EQ(g_compiler->preprocessor.skipFlag, 0);
}

TEST_F(PreprocessorTest, UnknownKindGoesToTheHost) {
  g_compiler->reset();
  // Text of a kind that PreCompile does not handle is passed on with its kind number, after the
  // comment and the outer blanks are taken off.
  PreCompile(*g_compiler, "  text /* c */ ", 9);
  EXPECT_EQ(host.joinedMessages(), "PreCompile(9)text");
}

TEST_F(PreprocessorTest, HostDefinitionsAreParsedLikeDefineLines) {
  g_compiler->setDefine("SQR", "(x) x*x", 1);  // a blank follows the name: object-like
  g_compiler->setDefine("BAD", "", 1);
  // 5 is no identifier, so its definition is dropped; BAD is one and is kept with an empty body.
  g_compiler->setDefine("5", "x", 1);
  // at() throws for a missing name, so a lost definition fails the test instead of being added
  // empty, as operator[] would do.
  EXPECT_EQ(g_compiler->predefinedSymbols.at("SQR"), "(x) x*x");
  EXPECT_EQ(g_compiler->predefinedSymbols.at("BAD"), "");
  EXPECT_EQ(g_compiler->predefinedSymbols.count("5"), 0u);
}

}  // namespace
