// The script headers (include/) through the compiler's front end: they
// compile alone; every registration has its prototype under the overload
// number it is registered with and every prototype its registration (or a
// built-in C function); the prototypes take the types of the built hosts; the
// records have the engine's layout, read from the struct lines the compiler
// writes and laid out by the loader's symbol reader; calls of overloaded
// names reach the forms they are meant for.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/script_function_hosts.h"
#include "compiler/back/linker.h"
#include "compiler/back/symbol_table_reader.h"
#include "compiler/front/compiler_object.h"
#include "compiler/front/driver.h"
#include "engine/linkage/script_registrations.h"
#include "header_test_support.h"
#include "recording_host.h"

using namespace header_test;

namespace {

const std::string kIncludeFolder = std::string(TAVRO_TEST_BIN_DIR) + "/include/";

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { createCompiler(); }
  void TearDown() override { deleteCompiler(); }

  // Compiles the script text behind the default include, as the engine hands
  // a script that includes nothing to the compiler.
  ICode compile(const std::string& script) {
    host.messages.clear();
    const std::string text = CompileToICode("#include <default.c>\n" + script + "\r\n", "probe.c");
    EXPECT_FALSE(text.empty()) << host.joinedMessages();
    return readICode(text);
  }
  // The compiler's messages without its progress dots.
  std::string messages() const {
    std::string all;
    for (const std::string& m : host.messages)
      if (m != ".") all += m;
    return all;
  }

  RecordingHost host;
};

std::string readInclude(const std::string& name) {
  std::ifstream in(kIncludeFolder + name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A function's signature in its definition: "cdecl,<result>,<parameters>".
std::string signatureOf(const std::string& definition) {
  const std::string prefix = "POINTER;0;Function,";
  return definition.rfind(prefix, 0) == 0 ? definition.substr(prefix.size()) : "";
}

// Registrations that are the same function as the first form of their name:
// a second prototype of the same form would be the same declaration.
bool isAlias(int i) {
  const engine::ScriptRegistration& r = engine::scriptRegistration(i);
  if (r.overload == 0 || !engine::scriptFunctionBuilt(i)) return false;
  const int first = engine::findScriptRegistration(r.name, 0);
  return engine::scriptFunctionHost(i) == engine::scriptFunctionHost(first);
}

bool isBuiltin(const std::string& name) {
  for (const compiler::BuiltinFunction& f : compiler::BuiltinFunctionTable)
    if (name == f.name) return true;
  return false;
}

// The declared functions of a compile: key "name" or "name@n".
std::map<std::string, std::string> declaredFunctions(const ICode& code) {
  std::map<std::string, std::string> functions;
  for (const auto& [name, definition] : code.globals)
    if (!signatureOf(definition).empty()) functions[name] = signatureOf(definition);
  return functions;
}

std::string keyOf(const engine::ScriptRegistration& r) {
  return r.overload ? std::string(r.name) + "@" + std::to_string(r.overload) : r.name;
}

// A probe that marks every record as used, so that the compiler writes all
// struct lines, and tells which number each record got.
std::string recordProbe() {
  std::string declarations, uses;
  for (const auto& [record, size] : recordSizes()) {
    declarations += record + "* probe" + record + ";\n";
    uses += "  p = probe" + record + ";\n";
  }
  return declarations + "void probeRecords() {\n  void* p;\n" + uses + "}\n";
}

std::map<std::string, int> recordNumbers(const ICode& code) {
  std::map<std::string, int> numbers;
  for (const auto& [record, size] : recordSizes())
    numbers[record] = structNumber(code.globals.at("probe" + record));
  return numbers;
}

TEST_F(HeaderTest, HeadersCompileAloneWithoutMessages) {
  ICode code = compile("");
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(code.globals.count("g"), 1u);
  // g is the engine's pointer word: an extern pointer to the record.
  EXPECT_EQ(code.globals["g"].rfind("POINTER(POINTER(STRUCT@", 0), 0u) << code.globals["g"];

  // A script of its own after them, with a function of the same name as
  // nothing in the headers.
  compile("int main() { return 0; }");
  EXPECT_EQ(messages(), "");
}

TEST_F(HeaderTest, EveryRegistrationHasItsPrototypeAndEveryPrototypeItsRegistration) {
  engine::attachScriptFunctions();
  const std::map<std::string, std::string> declared = declaredFunctions(compile(""));

  std::set<std::string> registered;
  std::vector<std::string> undeclared;
  for (int i = 0; i < engine::kScriptRegistrations; ++i) {
    if (isAlias(i)) continue;
    const std::string key = keyOf(engine::scriptRegistration(i));
    registered.insert(key);
    if (!declared.count(key)) undeclared.push_back(key);
  }
  std::vector<std::string> unregistered;
  for (const auto& [key, signature] : declared)
    if (!registered.count(key) && !isBuiltin(key)) unregistered.push_back(key);

  EXPECT_EQ(undeclared, std::vector<std::string>{}) << "registered without a prototype";
  EXPECT_EQ(unregistered, std::vector<std::string>{}) << "declared without a registration";
  // The aliases are exactly the second forms of is, set and reset.
  int aliases = 0;
  for (int i = 0; i < engine::kScriptRegistrations; ++i) aliases += isAlias(i);
  EXPECT_EQ(aliases, 3);
}

// A prototype that differs from its host makes compiled code push arguments
// the host does not read. The types of every built host are compared; the
// only exception takes a number or the address of a text in one word.
TEST_F(HeaderTest, PrototypesTakeTheTypesOfTheirHosts) {
  engine::attachScriptFunctions();
  ICode code = compile(recordProbe());
  const std::map<std::string, std::string> declared = declaredFunctions(code);
  std::map<std::string, std::string> recordOfStruct;
  for (const auto& [record, number] : recordNumbers(code))
    recordOfStruct["STRUCT@" + std::to_string(number)] = record;

  int compared = 0;
  for (int i = 0; i < engine::kScriptRegistrations; ++i) {
    const std::string& host = hostSignatureOf(i);
    const engine::ScriptRegistration& r = engine::scriptRegistration(i);
    if (host.empty() || isAlias(i) || std::string(r.name) == "debuginfo") continue;
    auto found = declared.find(keyOf(r));
    if (found == declared.end()) continue;  // reported by the test above
    std::string script = found->second;
    for (const auto& [structName, record] : recordOfStruct)
      for (size_t at; (at = script.find(structName + ")")) != std::string::npos;)
        script.replace(at, structName.size(), record);
    EXPECT_EQ(script, host) << keyOf(r);
    ++compared;
  }
  EXPECT_GT(compared, 300);
  EXPECT_EQ(declared.at("debuginfo"), "cdecl,VOID,POINTER(VOID)");
  EXPECT_EQ(hostSignatureOf(engine::findScriptRegistration("debuginfo", 0)), "cdecl,VOID,LONG");
}

// Every field of every record at the engine's offset and with its width, as
// the loader lays the struct lines out (packed); nothing in the script
// structures that the engine does not have but the padding the generator
// writes for the C++ alignment.
TEST_F(HeaderTest, RecordsHaveTheEnginesLayout) {
  ICode code = compile(recordProbe());
  ASSERT_EQ(messages(), "");
  compiler::CMachineSymbolMap symbols;
  symbols.reset();
  for (const std::string& line : code.symbolLines) symbols.ReadSymbolTable(mfc_rep::String(line));
  const std::map<std::string, int> numbers = recordNumbers(code);

  std::map<std::string, std::set<std::string>> fieldsOf;
  for (const RecordField& f : recordFields()) {
    const mfc_rep::String structName(("STRUCT@" + std::to_string(numbers.at(f.record))).c_str());
    const mfc_rep::String member(("_" + std::string(f.field)).c_str());
    fieldsOf[f.record].insert(member.str());
    EXPECT_EQ(symbols.getFieldOffset(structName, member), f.offset) << f.record << "." << f.field;
    const compiler::CMachineSymbol* field = symbols.findField(structName, member);
    ASSERT_NE(field, nullptr) << f.record << "." << f.field;
    EXPECT_EQ(field->dwSize, f.size) << f.record << "." << f.field;
  }
  for (const auto& [record, size] : recordSizes()) {
    const std::string structName = "STRUCT@" + std::to_string(numbers.at(record));
    EXPECT_EQ(symbols.structMap().at(mfc_rep::String(structName.c_str())).dwSize, size) << record;
    std::istringstream members(code.structs.at(numbers.at(record)));
    for (std::string entry; std::getline(members, entry, '|');) {
      const std::string name = entry.substr(0, entry.find(';'));
      if (recordSizes().count(record) && !fieldsOf[record].empty())
        EXPECT_TRUE(fieldsOf[record].count(name) || std::regex_match(name, std::regex("_pad[0-9]+")))
            << record << " has " << name;
    }
  }
  // GlobalState is the record g points to.
  EXPECT_EQ(structNumber(code.globals.at("g")), numbers.at("GlobalState"));
}

// The compiler folds a pointer to structure 6 into the class of text
// pointers when it numbers and resolves overloads; structure 6 is one that
// no overloaded function takes, so that no overload number depends on it.
TEST_F(HeaderTest, StructureSixIsNoParameterOfAnOverloadedFunction) {
  ICode code = compile(recordProbe());
  EXPECT_EQ(recordNumbers(code).at("BarRecord"), 6);
  std::set<std::string> overloaded;
  for (const auto& [key, signature] : declaredFunctions(code))
    if (key.find('@') != std::string::npos) overloaded.insert(key.substr(0, key.find('@')));
  for (const auto& [key, signature] : declaredFunctions(code))
    if (overloaded.count(key.substr(0, key.find('@'))))
      EXPECT_EQ(signature.find("STRUCT@6)"), std::string::npos) << key;
}

// The field and flag macros are read after the prototypes; a macro spelled
// like a function or a type would replace it in every script.
TEST_F(HeaderTest, MacroNamesHideNoFunctionOrType) {
  std::set<std::string> names;
  for (int i = 0; i < engine::kScriptRegistrations; ++i) names.insert(engine::scriptRegistration(i).name);
  for (const compiler::BuiltinFunction& f : compiler::BuiltinFunctionTable) names.insert(f.name);
  for (const auto& [record, size] : recordSizes()) names.insert(record);
  for (const char* type : {"var", "vars", "string", "function", "g"}) names.insert(type);

  const std::regex define("#define\\s+(\\w+)");
  int macros = 0;
  for (const char* file : {"state.h", "flags.h"}) {
    const std::string text = readInclude(file);
    for (std::sregex_iterator it(text.begin(), text.end(), define), end; it != end; ++it, ++macros)
      EXPECT_EQ(names.count((*it)[1]), 0u) << (*it)[1] << " in " << file;
  }
  EXPECT_GT(macros, 400);
}

// Calls with the argument types scripts write reach the form meant for them.
TEST_F(HeaderTest, OverloadedCallsReachTheirForms) {
  const struct {
    const char* call;
    const char* form;
  } cases[] = {
      {"sign(x)", "sign"},                        {"sign(3)", "sign@2"},
      {"abs(x)", "abs"},                          {"abs(i)", "abs@2"},
      {"max(x, 3)", "max"},                       {"max(2, i)", "max@2"},
      {"min(x, x)", "min"},                       {"min(i, 1)", "min@2"},
      {"ifelse(i > 1, x, x)", "ifelse"},          {"ifelse(i, x, 2)", "ifelse@2"},
      {"ifelse(i, 1, 2)", "ifelse@3"},            {"clamp(x, 0., 1.)", "clamp"},
      {"clamp(i, 0, 9)", "clamp@2"},              {"between(x, 0., 1.)", "between"},
      {"between(i, 3, 10)", "between@2"},         {"random()", "random"},
      {"random(x)", "random@1"},                  {"crossOver(s, s)", "crossOver"},
      {"crossOver(s, 50)", "crossOver@2"},        {"crossUnder(s, x)", "crossUnder@2"},
      {"crossOverF(s, w)", "crossOverF"},         {"crossUnderF(s, 1.5)", "crossUnderF@2"},
      {"touch(s, s)", "touch"},                   {"touch(s, x)", "touch@2"},
      {"date()", "date"},                         {"date(1)", "date@1"},
      {"tod()", "tod"},                           {"tow(i)", "tow@1"},
      {"wdate()", "wdate"},                       {"wdate(0)", "wdate@1"},
      {"market(1, 0)", "market"},                 {"market(1)", "market@2"},
      {"ltod(1, 0)", "ltod"},                     {"ltow(1)", "ltow@2"},
      {"second(0)", "second"},                    {"second(x)", "second@2"},
      {"contract(1, 30, x)", "contract"},         {"contract(c)", "contract@2"},
      {"contract(t)", "contract@3"},              {"contract(5)", "contract@4"},
      {"contractDays(c)", "contractDays"},        {"contractDays(t)", "contractDays@1"},
      {"contractDays(20240315)", "contractDays@2"}, {"contractPrice(t)", "contractPrice@1"},
      {"contractPosition(c)", "contractPosition"}, {"strcon(t)", "strcon"},
      {"strcon(c)", "strcon@1"},                  {"enterLong(1)", "enterLong"},
      {"enterLong(2, x, 10, 20)", "enterLong"},   {"enterShort(tmf, 5, 10)", "enterShort@2"},
      {"enterLong(tmf)", "enterLong@2"},          {"matSet(m, m)", "matSet"},
      {"matSet(m, 1, 1, m)", "matSet@1"},         {"matSet(m, x)", "matSet@3"},
      {"EMA(s, 10)", "EMA"},                      {"EMA(s, 0.1)", "EMA@2"},
      {"AGC(s, 0.1)", "AGC"},                     {"AGC(s, 10)", "AGC@2"},
      {"ALMA(s, 10, 6, 0.85)", "ALMA"},           {"ALMA(s, 10)", "ALMA@2"},
      {"LowPass(s, 10)", "LowPass"},              {"LowPass(w, x, 10)", "LowPass@2"},
      {"Spectrum(s, 20, 40)", "Spectrum"},        {"Spectrum(s, 20)", "Spectrum@2"},
      {"ATR(14)", "ATR"},                         {"ATR(s, s, s, s, 14)", "ATR@2"},
      {"MinusDI(14)", "MinusDI"},                 {"PlusDM(s, s, s, s, i)", "PlusDM@2"},
      {"Stoch(5, 3, 0, 3, 0)", "Stoch"},          {"Stoch(s, s, s, s, 5, 3, 0, 3, 0)", "Stoch@2"},
      {"dataParse(1, \"f\", \"n\")", "dataParse"}, {"dataParse(1, \"f\", \"n\", 0, 10)", "dataParse@2"},
      {"dataParse(1, \"f\", \"n\", \"x\")", "dataParse@4"}, {"dataSet(1, 0, 1, x)", "dataSet"},
      {"dataSet(1, 0, 1, 3)", "dataSet@2"},       {"file_append(\"a\", \"b\")", "file_append"},
      {"file_append(\"a\", p, 4)", "file_append@2"}, {"strdate(\"%Y\", 0)", "strdate"},
      {"strdate(\"%Y\", x)", "strdate@2"},        {"panel(2, 3, 0, 80)", "panel"},
      {"panel(\"p.csv\", 0, 80)", "panel@2"},     {"adviseLong(1, 0, x)", "adviseLong"},
      {"adviseShort(1, x, w, 4)", "adviseShort@2"}, {"distribute(w, w, 4, 2, w)", "distribute"},
      {"distribute(w, w, 4, 2, 0)", "distribute@2"}, {"markowitz(w, w, 4, w)", "markowitz"},
      {"markowitz(w, w, 4, 0.5)", "markowitz@2"},
  };
  std::string body =
      "int tmf() { return 0; }\n"
      "void calls() {\n  var x; int i; vars s; var w[4]; void* p;\n"
      "  ContractEntry* c; TradeRecord* t; MatrixRecord* m;\n";
  for (const auto& c : cases) body += std::string("  ") + c.call + ";\n";
  const ICode code = compile(body + "}\n");
  ASSERT_EQ(messages(), "");
  ASSERT_EQ(code.calls.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(code.calls[i], cases[i].form) << cases[i].call;
}

}  // namespace
