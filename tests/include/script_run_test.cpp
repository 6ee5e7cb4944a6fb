// Scripts that include nothing, compiled, loaded, registered, linked and run
// by the engine's script linkage with the real compiler library: the default
// include finds the headers in the program folder (the test binary's), every
// function the headers declare links to a registration, and a script reads
// every GlobalState field through `g` as the engine wrote it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/learning/advise.h"
#include "analysis/learning/learning_links.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/core/bar_time_record.h"
#include "engine/linkage/script_linkage.h"
#include "engine/state/global_state.h"
#include "header_test_support.h"
#include "tests/engine/linkage/linkage_test_support.h"

using namespace header_test;

namespace {

class ScriptRunTest : public linkage_test::LinkageTest {
 protected:
  void SetUp() override {
    engine::attachScriptFunctions();
    LinkageTest::SetUp();
    engine::attachCompilerLibrary();
    engine::releaseCompiledScript(1);
    engine::fillRuntimeFunctionTable(1);
    window.lines.clear();
  }

  std::string printed() const {
    std::string all;
    for (const std::string& line : window.lines) all += line + "\n";
    return all;
  }
  bool printedAny(const char* text) const { return printed().find(text) != std::string::npos; }
};

TEST_F(ScriptRunTest, AScriptWithoutIncludesCompilesLinksAndRuns) {
  // A pure date round trip, a flag test of the run state through `is` with a
  // flag constant of the headers, and two C run-time functions.
  writeFile("Strategy/Plain.c",
            "int main() { return ymd(dmy(20240315)) + is(RUN_TEST) + 100 * strlen(\"abcd\") + "
            "1000 * sqrt(81.); }");
  ASSERT_NE(engine::compileMainScript("Strategy/Plain.c", "", 0), nullptr) << printed();
  EXPECT_FALSE(printedAny("Undefined function")) << printed();
  EXPECT_FALSE(printedAny("Error")) << printed();

  auto main = reinterpret_cast<int (*)()>(engine::findScriptExport("main"));
  ASSERT_NE(main, nullptr);
  engine::g->RunState = engine::kRunActive | engine::kRunTest;
  EXPECT_EQ(main(), 20240315 + 0x10 + 400 + 9000);
  engine::g->RunState = engine::kRunActive | engine::kRunTrain;
  EXPECT_EQ(main(), 20240315 + 400 + 9000);
}

// The script function that reads one GlobalState field (the last element of
// an array field), or an empty text for reserved bytes.
std::string readerOf(const RecordField& f) {
  const std::string name = f.field;
  if (name.rfind("reserved", 0) == 0) return "";
  const std::string value = f.elements ? name + "[" + std::to_string(f.elements - 1) + "]" : name;
  if (name == "Stats") return "int f_Stats() { return Stats._WinCount; }\n";
  switch (f.kind) {
    case FieldKind::kDouble:
    case FieldKind::kFloat: return "var f_" + name + "() { return " + value + "; }\n";
    case FieldKind::kPointer: return "void* f_" + name + "() { return " + value + "; }\n";
    default: return "int f_" + name + "() { return " + value + "; }\n";
  }
}

// Writes a value of its own into one field (the last element of an array)
// and reads it back through the script; the value depends on the offset, so
// a script reading a neighbour gets another one. Then a script sets a few
// fields by name, as scripts set up their runs.
TEST_F(ScriptRunTest, ScriptsReadEveryGlobalStateFieldThroughG) {
  std::vector<RecordField> fields;
  std::string script =
      "void setUp() { BarPeriod = 15; LookBack = 123; Capital = 1000; LoopCycle[1] = 2; "
      "set(MODE_LOGS); }\n";
  for (const RecordField& f : recordFields())
    if (std::string(f.record) == "GlobalState" && !readerOf(f).empty()) {
      fields.push_back(f);
      script += readerOf(f);
    }
  writeFile("Strategy/Fields.c", script);
  engine::CodeImage* image = engine::compileMainScript("Strategy/Fields.c", "", 0);
  ASSERT_NE(image, nullptr) << printed();
  EXPECT_FALSE(printedAny("Undefined function")) << printed();

  const engine::GlobalState saved = engine::globalState;
  auto* bytes = reinterpret_cast<unsigned char*>(&engine::globalState);
  for (const RecordField& f : fields) {
    const size_t element = f.elements ? f.size / f.elements : f.size;
    unsigned char* at = bytes + f.offset + (f.elements ? f.size - element : 0);
    const double d = f.offset + 0.5;
    const float x = static_cast<float>(f.offset) + 0.25f;
    const int32_t i = static_cast<int32_t>(f.offset) * 7 + 3;
    const uintptr_t p = 0x10000 + f.offset;
    if (std::string(f.field) == "Stats") engine::globalState.Stats.WinCount = i;
    else if (f.kind == FieldKind::kDouble) std::memcpy(at, &d, 8);
    else if (f.kind == FieldKind::kFloat) std::memcpy(at, &x, 4);
    else if (f.kind == FieldKind::kPointer) std::memcpy(at, &p, 4);
    else if (element == 4) std::memcpy(at, &i, 4);
    else *at = static_cast<unsigned char>(f.offset & 0x7f);
  }

  int read = 0;
  for (const RecordField& f : fields) {
    void* reader = engine::findScriptExport(("f_" + std::string(f.field)).c_str());
    ASSERT_NE(reader, nullptr) << f.field;
    const size_t element = f.elements ? f.size / f.elements : f.size;
    const int32_t i = static_cast<int32_t>(f.offset) * 7 + 3;
    if (std::string(f.field) == "Stats")
      EXPECT_EQ(reinterpret_cast<int (*)()>(reader)(), i) << f.field;
    else if (f.kind == FieldKind::kDouble)
      EXPECT_EQ(reinterpret_cast<double (*)()>(reader)(), f.offset + 0.5) << f.field;
    else if (f.kind == FieldKind::kFloat)
      EXPECT_EQ(reinterpret_cast<double (*)()>(reader)(), f.offset + 0.25) << f.field;
    else if (f.kind == FieldKind::kPointer)
      EXPECT_EQ(reinterpret_cast<uintptr_t>(reinterpret_cast<void* (*)()>(reader)()), 0x10000 + f.offset)
          << f.field;
    else if (element == 4)
      EXPECT_EQ(reinterpret_cast<int (*)()>(reader)(), i) << f.field;
    else
      EXPECT_EQ(reinterpret_cast<int (*)()>(reader)(), static_cast<int>(f.offset & 0x7f)) << f.field;
    ++read;
  }
  engine::globalState = saved;
  EXPECT_GT(read, 250);

  auto setUp = reinterpret_cast<void (*)()>(engine::findScriptExport("setUp"));
  ASSERT_NE(setUp, nullptr);
  engine::g->ModeFlags = 0;
  setUp();
  EXPECT_EQ(engine::g->BarPeriod, 15.0);
  EXPECT_EQ(engine::g->LookBack, 123);
  EXPECT_EQ(engine::g->Capital, 1000.0);
  EXPECT_EQ(engine::g->LoopCycle[1], 2);
  EXPECT_EQ(engine::g->ModeFlags, engine::kModeLogs);
}

// The forms of the contract functions reach their own hosts: a chain of three
// calls in memory, selected by number, by type, days and strike, and by
// pointer; days to expiry by date and by contract; a symbol.
TEST_F(ScriptRunTest, ContractFunctionsReachTheirForms) {
  writeFile("Strategy/Chain.c",
            "int main() {\n"
            "  ContractEntry* second = contract(2);\n"
            "  ContractEntry* found = contract(1, 25, 104.);\n"
            "  if(found->_fStrike != 105) return 1;\n"
            "  contract(second);\n"
            "  if(CurrentContract != second) return 2;\n"
            "  if(contractDays(20200124) != 22.5) return 3;\n"
            "  if(contractDays(found) != 29.5) return 4;\n"
            "  if(strcmp(strcon(found), \"SPY-OPT-20200131-105.00-C\")) return 5;\n"
            "  ContractEntry* below = contractNext(1, 20200131, -105.);\n"
            "  if(below->_fStrike != 100) return 6;\n"
            "  return 7;\n"
            "}\n");
  ASSERT_NE(engine::compileMainScript("Strategy/Chain.c", "", 0), nullptr) << printed();
  auto main = reinterpret_cast<int (*)()>(engine::findScriptExport("main"));
  ASSERT_NE(main, nullptr);

  static engine::ContractEntry chain[3];
  for (int i = 0; i < 3; ++i) chain[i] = {43831, 2, 1.9f, 0, 0, 100, 95.0f + 5 * i, 20200131, 1};
  chain[0].expiry = 20200124;
  static engine::AssetRecord spy;
  std::strcpy(spy.Name, "SPY");
  spy.ContractChain = chain;
  spy.ContractCount = 3;
  engine::BarTimeRecord bar[1] = {{43832, 0}};  // 2020-01-02 00:00
  engine::g->BarTimes = bar;
  engine::g->CurrentBar = 0;
  engine::g->BarOffset = 0;
  engine::g->CurrentAsset = &spy;
  engine::g->UnderlyingRoot = "SPY";
  engine::g->RunState = engine::kRunActive | engine::kRunTest;
  EXPECT_EQ(main(), 7) << printed();
  engine::g->CurrentAsset = nullptr;
  engine::g->UnderlyingRoot = nullptr;
  engine::g->BarTimes = nullptr;
}

}  // namespace

namespace {

// Both forms of the advise functions from a compiled script: signals as
// arguments (two, three, or as many as the array form takes) reach the
// variable-argument form with their number, an array and a count the array
// form.
TEST_F(ScriptRunTest, AdviseFunctionsReachTheirForms) {
  writeFile("Strategy/Advise.c",
            "var Signals[3];\n"
            "int two() { adviseLong(0, 0, 1.5, 2.5); return 0; }\n"
            "int three() { adviseShort(0, 0, 1.5, 2.5, 3.5); return 0; }\n"
            "int array() { Signals[0] = 4.5; adviseLong(0, 0, Signals, 3); return 0; }\n");
  ASSERT_NE(engine::compileMainScript("Strategy/Advise.c", "", 0), nullptr) << printed();
  engine::g->RunState = engine::kRunActive | engine::kRunTrain;  // Train keeps the signal count
  analysis::setLearningLinks(&analysis::engineLearningLinks());  // the argument layout of the call
  const struct {
    const char* function;
    int count;
    double first, last;
    bool fixed;  // the signals were copied into the variable-argument array
  } cases[] = {{"two", 2, 1.5, 2.5, true}, {"three", 3, 1.5, 3.5, true}, {"array", 3, 4.5, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    analysis::resetAdviseSignals();
    auto call = reinterpret_cast<int (*)()>(engine::findScriptExport(c.function));
    ASSERT_NE(call, nullptr);
    call();
    const analysis::AdviseSignals& s = analysis::adviseSignals();
    EXPECT_EQ(s.count, c.count) << printed();
    EXPECT_EQ(s.signals == s.fixed, c.fixed);
    // A script's array may lie at any address: its values are read as bytes.
    double first = 0, last = 0;
    std::memcpy(&first, s.signals, sizeof first);
    std::memcpy(&last, s.signals + c.count - 1, sizeof last);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
  analysis::setLearningLinks(nullptr);
  engine::g->RunState = 0;
}

}  // namespace
