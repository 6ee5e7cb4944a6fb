// The library entries: host function registration keys, "api.def" reading,
// type codes, the lookups in a linked image (exports, the function at an
// address, the function above an address), script variables by path,
// the data block copy, marker texts, and the entries' answers to null and
// failed arguments.
#include "compiler/back/compiler_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "compiler/back/api_definitions.h"
#include "compiler/back/code_image.h"
#include "generated_script.h"
#include "recording_host.h"

namespace {

namespace fs = std::filesystem;

// Registrations and definitions live in the library, not in the fixture. Shutting it down after
// each test keeps them from reaching the next one.
class CompilerLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ShutdownCompiler();
    compiler::positionTraceWord = 0;
  }
  RecordingHost host;
};

// --- Registries ----------------------------------------------------------------------

int first() { return 1; }
// These two serve only as distinct addresses to register and compare, and are not called. The
// script functions of the same names further down are separate.
int second() { return 2; }

TEST_F(CompilerLibraryTest, OverloadedRegistrationsHaveKeysOfTheirOwn) {
  // A non-zero third argument becomes part of the key, giving "ifelse@2". With 0 the key is the
  // bare name, so the two registrations can stand side by side.
  EXPECT_EQ(RegisterApiFunction("ifelse", reinterpret_cast<void*>(&first), 2), 1);
  EXPECT_EQ(compiler::LookupApiFunction("ifelse@2"), reinterpret_cast<uintptr_t>(&first));
  // The lookup does not fall back from the bare name to an overload.
  EXPECT_EQ(compiler::LookupApiFunction("ifelse"), 0u);
  RegisterApiFunction("ifelse", reinterpret_cast<void*>(&second), 0);
  EXPECT_EQ(compiler::LookupApiFunction("ifelse"), reinterpret_cast<uintptr_t>(&second));
  EXPECT_EQ(compiler::LookupApiFunction("ifelse@2"), reinterpret_cast<uintptr_t>(&first));
  // A second registration under one key replaces the first.
  RegisterApiFunction("ifelse", reinterpret_cast<void*>(&first), 2);
  RegisterApiFunction("ifelse", reinterpret_cast<void*>(&second), 2);
  EXPECT_EQ(compiler::LookupApiFunction("ifelse@2"), reinterpret_cast<uintptr_t>(&second));
  EXPECT_EQ(RegisterApiFunction(nullptr, reinterpret_cast<void*>(&first), 0), 0);
  ShutdownCompiler();
  EXPECT_EQ(compiler::LookupApiFunction("ifelse"), 0u);
}

TEST_F(CompilerLibraryTest, ApiDefinitionFilesAreReadWholeLineByLine) {
  // The process id in the name keeps test runs going on at the same time from sharing the file.
  const fs::path path = fs::temp_directory_path() / ("tavro_api_" + std::to_string(getpid()) + ".def");
  // A definition of over 600 characters shows that a line is not cut at a small fixed buffer size.
  const std::string longDefinition = "lib!" + std::string(600, 'f');
  {
    // Binary mode keeps the mixed line ends exactly as written: the reader has to cope with "\n",
    // "\r\n" and a last line with no end at all.
    std::ofstream out(path, std::ios::binary);
    out << "longName;" << longDefinition << "\n\n\r\n"
        << "a;b;c\n"
        << "nosemicolon\n"
        << ";leading\n"
        << "crlf;lib!fn\r\n"
        << "last;x";
  }
  // Six lines have content. The map below has five entries, because the line without a semicolon
  // leaves none of its own.
  EXPECT_EQ(compiler::loadApiDefinitionFile(path.c_str()), 6);
  fs::remove(path);
  // A line is split at its first semicolon only, so "a;b;c" gives "a" the text "b;c". An empty
  // name is kept as a key, and the "\r" before a line end is dropped.
  const compiler::ApiDefinitionMap expected = {
      {"longName", longDefinition.c_str()}, {"a", "b;c"}, {"", "leading"}, {"crlf", "lib!fn"}, {"last", "x"}};
  EXPECT_EQ(compiler::apiDefinitionMap(), expected);
  EXPECT_EQ(compiler::loadApiDefinitionFile(path.c_str()), 0);  // gone: no definitions
  EXPECT_EQ(compiler::loadApiDefinitionFile(nullptr), 0);
}

TEST_F(CompilerLibraryTest, ApiDefFromTheProgramFolderLastsUntilShutdown) {
  // LoadApiDef takes no path, so the file has to lie in the folder of the test program under
  // exactly this name.
  const fs::path path = fs::path(TAVRO_TEST_BIN_DIR) / "api.def";
  {
    std::ofstream out(path, std::ios::binary);
    out << "fromFile;library!function\r\n";
  }
  LoadApiDef();
  // Removed before the lookup, so the answer must come from memory. It also keeps the file from
  // being picked up by other tests.
  fs::remove(path);
  EXPECT_EQ(compiler::LookupApiDefinition("fromFile").str(), "library!function");
  ShutdownCompiler();
  // An unknown name gives an empty text.
  EXPECT_EQ(compiler::LookupApiDefinition("fromFile").str(), "");
}

TEST_F(CompilerLibraryTest, TypeCodesOfVariables) {
  struct Case {
    const char* type;
    const char* inner;
    uint32_t code;
  };
  // A pointer is 16 plus the code of what it points to: to DOUBLE, 16 + 6 = 22. Structures and
  // pointers count as 0 there, which leaves 16. The inner type matters only for POINTER, so DOUBLE
  // with CHAR stays 6, and names must match in full, so LONGER is 0.
  const Case cases[] = {{"CHAR", "", 1},           {"SHORT", "", 2},        {"FIXED", "", 3},
                        {"LONG", "", 4},           {"FLOAT", "", 5},        {"DOUBLE", "CHAR", 6},
                        {"POINTER", "DOUBLE", 22}, {"POINTER", "STRUCT@2", 16}, {"STRUCT@3", "", 0},
                        {"POINTER", "POINTER(CHAR)", 16}, {"ARRAY", "LONG", 0}, {"LONGER", "", 0}};
  for (const Case& c : cases) EXPECT_EQ(compiler::ParseApiType(c.type, c.inner), c.code) << c.type << " " << c.inner;
}

// --- A linked image ------------------------------------------------------------------------

// struct S { long a; double b; };
// long alpha = 5; double beta = 2.5; long* pInit = 7; struct S* pp; struct S pt;
// long first() { return probe(); }  long second(long x) { return alpha + x; }
std::string lookupProgram() {
  // "probe" stands among the variables, not the functions: it gets a slot in the data block but
  // has no code here, which makes it an import. Each GOTO leads to the EndFunction of its own
  // function, with quadruples counted from 1.
  return icodeText(
      symbolTable({"first;POINTER;0;Function,cdecl,LONG", "second;POINTER;0;Function,cdecl,LONG,LONG"},
                  {"@const_00001;LONG;1", "alpha;LONG;5", "beta;DOUBLE;2.5", "pInit;POINTER(LONG);7",
                   "pp;POINTER(STRUCT@1)", "probe;POINTER;0;Function,cdecl,LONG", "pt;STRUCT@1"},
                  {}, {{"#first", "##Dynamic", "@temp_00002;LONG"}, {"#second", "@x_00003;LONG", "##Dynamic", "@temp_00004;LONG"}},
                  {"STRUCT@1:a;LONG|b;DOUBLE"}),
      {"BeginFunction;;;first", "CALL;probe;;", "GETRETV;;;@temp_00002", "SETRETV;;;@temp_00002", "GOTO;;;00006",
       "EndFunction;;;first", "BeginFunction;;;second", "ADD;alpha;@x_00003;@temp_00004", "SETRETV;;;@temp_00004",
       "GOTO;;;00011", "EndFunction;;;second"});
}

#pragma pack(push, 1)
// Packing fixes b at offset 4, directly behind a, where the script's own layout has it. The test
// reads a host object through script paths, so the two layouts must agree.
struct S {
  int32_t a;
  double b;
};
#pragma pack(pop)

// The script calls probe without arguments, so the image and the findings pass through globals.
uint8_t* g_image = nullptr;
std::string g_foundName;
// -1 is neither of the results the lookup gives in these tests, so it shows that probe has not
// run.
int32_t g_foundResult = -1;

// Called from "first": asks which script function the trace word is in.
int32_t probe() {
  // Address 0 asks for the function named by the trace word. This works only while script code
  // compiled with position tracing is running.
  const char* name = nullptr;
  g_foundResult = FindFunctionAt(g_image, 0, &name, nullptr, nullptr, nullptr);
  g_foundName = name ? name : "";
  return 9;
}

// Loads and links the lookup program afresh for each test, so writes to its variables do not carry
// over.
class LinkedImageTest : public CompilerLibraryTest {
 protected:
  void SetUp() override {
    ResetCompiler();
    CompilerOption(2);  // code stores its position in the trace word
    // This is 0x100000, the lower bound that the loader does not accept as a limit, so the code
    // limit stays as it is.
    uint32_t size = 1048576;
    ASSERT_EQ(LoadCompiledCode(lookupProgram().c_str(), &image, &size), 1) << host.joinedMessages();
    // Must come before LinkImage, which connects the script's call of "probe" to the registered
    // address.
    RegisterApiFunction("probe", reinterpret_cast<void*>(&probe), 0);
    LinkImage(image);
    g_image = image;
    data = image + compiler::imageHeader(image).dataOffset;
  }
  void TearDown() override {
    // The image is freed before the base class shuts the library down.
    EXPECT_EQ(FreeImage(image), 1);
    g_image = nullptr;
    CompilerLibraryTest::TearDown();
  }
  template <class F>
  F function(const char* name) {
    // An unknown name gives a null function pointer, so callers check it before the call.
    return reinterpret_cast<F>(FindExport(image, name));
  }
  // A global of the data block, which starts at an odd offset: read and
  // written as bytes.
  template <class T>
  static T valueAt(const void* slot) {
    T v;
    memcpy(&v, slot, sizeof v);
    return v;
  }
  template <class T>
  static void setValueAt(void* slot, T v) {
    memcpy(slot, &v, sizeof v);
  }

  uint8_t* image = nullptr;
  uint8_t* data = nullptr;
};

TEST_F(LinkedImageTest, ExportsAreTheScriptsFunctions) {
  auto f = function<int32_t (*)()>("first");
  auto g = function<int32_t (*)(int32_t)>("second");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(g, nullptr);
  // "first" returns whatever probe returns, so 9 shows that the import was linked.
  EXPECT_EQ(f(), 9);
  // alpha starts at 5, and 5 + 10 = 15.
  EXPECT_EQ(g(10), 15);
  EXPECT_EQ(FindExport(image, "probe"), nullptr);  // an import, not an export
  EXPECT_EQ(FindExport(image, "third"), nullptr);
  EXPECT_EQ(FindExport(image, nullptr), nullptr);
  EXPECT_EQ(FindExport(nullptr, "first"), nullptr);
}

TEST_F(LinkedImageTest, TheFunctionAtAnAddressAndAboveIt) {
  const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FindExport(image, "second")));
  const char* name = nullptr;
  uint32_t frame = 0, parameters = 0;
  void* start = nullptr;
  // An address inside the function is enough. The start found is the function's own, not the
  // address passed in.
  ASSERT_EQ(FindFunctionAt(image, a + 3, &name, &frame, &parameters, &start), 1);
  EXPECT_STREQ(name, "second");
  EXPECT_EQ(frame, 8u);
  // The one LONG parameter takes 4 bytes.
  EXPECT_EQ(parameters, 4u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(start), a);
  // The record's code size bounds the function.
  compiler::FunctionRecord record;
  const compiler::CodeImageHeader h = compiler::imageHeader(image);
  // Copied out byte by byte, since the tables follow each other without padding and the record may
  // lie at an unaligned address.
  memcpy(&record, image + h.recordTableOffset + sizeof record, sizeof record);  // "second" is the second entry
  // The range is half open: the last code byte still belongs to the function, while the address
  // after it does not. Outputs that are not wanted may be null.
  EXPECT_EQ(FindFunctionAt(image, a + record.codeSize - 1, &name, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(FindFunctionAt(image, a + record.codeSize, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(FindFunctionAt(nullptr, a, nullptr, nullptr, nullptr, nullptr), 0);

  char buffer[16];
  const uint32_t f = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FindExport(image, "first")));
  // The order of the two functions in memory is not assumed, hence min and max. Starting from 0
  // gives the lowest address, and passing each result back in walks upwards until 0 marks the end.
  EXPECT_EQ(FindSymbolAbove(image, buffer, sizeof buffer, 0), std::min(a, f));
  EXPECT_STREQ(buffer, f < a ? "first" : "second");
  // Four bytes hold three characters and the terminator. The cut name does not affect the address
  // returned.
  EXPECT_EQ(FindSymbolAbove(image, buffer, 4, std::min(a, f)), std::max(a, f));
  EXPECT_STREQ(buffer, f < a ? "sec" : "fir");  // cut to the buffer
  EXPECT_EQ(FindSymbolAbove(image, buffer, sizeof buffer, std::max(a, f)), 0u);
}

TEST_F(LinkedImageTest, TheTraceWordNamesTheFunctionBeingRun) {
  // A trace word of 0 means that no position is recorded. The lookup then fails and leaves the
  // outputs as they were.
  compiler::positionTraceWord = 0;
  const char* name = "untouched";
  EXPECT_EQ(FindFunctionAt(image, 0, &name, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "untouched");
  // The question is asked from inside the call: "first" calls probe, which looks up the trace word
  // while "first" is still active.
  function<int32_t (*)()>("first")();
  EXPECT_EQ(g_foundResult, 1);
  EXPECT_EQ(g_foundName, "first");
}

TEST_F(LinkedImageTest, VariablesByPathAndTheirMembers) {
  // Despite its name the entry works here as a lookup: it returns the address of the variable's
  // slot in the data block.
  void* alpha = RegisterApiVariable(image, "alpha", nullptr, nullptr, 0, nullptr);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(valueAt<int32_t>(alpha), 5);
  setValueAt<int32_t>(alpha, 100);
  // The script reads the same slot the host wrote to: 100 + 5 = 105.
  EXPECT_EQ(function<int32_t (*)(int32_t)>("second")(5), 105);
  EXPECT_EQ(valueAt<double>(RegisterApiVariable(image, "beta", nullptr, nullptr, 0, nullptr)), 2.5);

  uint8_t* pt = static_cast<uint8_t*>(RegisterApiVariable(image, "pt", nullptr, nullptr, 0, nullptr));
  ASSERT_NE(pt, nullptr);
  uint32_t type = 0, last = 99;
  char typeName[16];
  // On a structure both separators mean the same. b lies 4 bytes in, behind the LONG a, and that
  // offset is also what the last output receives.
  for (const char* path : {"pt.b", "pt->b"}) {
    EXPECT_EQ(RegisterApiVariable(image, path, &type, typeName, sizeof typeName, &last), pt + 4) << path;
    EXPECT_EQ(type, 6u);
    EXPECT_STREQ(typeName, "DOUBLE");
    EXPECT_EQ(last, 4u);
  }
  // Members are followed only with both the type and the last output.
  EXPECT_EQ(RegisterApiVariable(image, "pt.b", &type, nullptr, 0, nullptr), pt);
  EXPECT_EQ(type, 0u);
  // An unknown member gives null, not the address of the structure around it.
  EXPECT_EQ(RegisterApiVariable(image, "pt.c", &type, nullptr, 0, &last), nullptr);
  // Through a pointer: null gives 0, then the address it holds.
  EXPECT_EQ(RegisterApiVariable(image, "pp->a", &type, nullptr, 0, &last), nullptr);
  // This local hides the fixture's message recorder of the same name.
  S host = {3, 0.25};
  EXPECT_EQ(SetApiVariable(image, "pp", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&host))), 1);
  // The result points into the host's own object, outside the image. The type name is cut to two
  // characters and a terminator.
  EXPECT_EQ(RegisterApiVariable(image, "pp->b", &type, typeName, 3, &last), &host.b);
  EXPECT_STREQ(typeName, "DO");
  EXPECT_EQ(RegisterApiVariable(image, "pp->a", &type, nullptr, 0, &last), &host.a);
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(last, 0u);

  EXPECT_EQ(RegisterApiVariable(image, "gamma", nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(RegisterApiVariable(image, "", nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(RegisterApiVariable(nullptr, "alpha", nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(SetApiVariable(image, "gamma", 1), 0);
}

// A variable whose storage the program database places past the end of the
// data block (a damaged or crafted image) has no slot: nothing may be
// stored there. A copy of the image with alpha's position (a LONG) changed.
TEST_F(LinkedImageTest, StorageOutsideTheDataBlockHasNoSlot) {
  const compiler::CodeImageHeader h = compiler::imageHeader(image);
  const std::string item = "<Name>alpha</Name>";
  const std::string text(reinterpret_cast<const char*>(image + h.databaseOffset));
  // The search for the position starts at alpha's name, so the position of another variable cannot
  // be hit.
  const size_t pos = text.find("<Pos>", text.find(item));
  ASSERT_NE(text.find(item), std::string::npos) << text;
  ASSERT_NE(pos, std::string::npos);
  const struct {
    uint32_t position;
    // alpha needs 4 bytes. At dataSize - 3 the last one would fall outside, while at dataSize - 4
    // it just fits. 0xFFFFFFF0 would be -16 if read as signed, a place before the block.
    bool slot;
  } cases[] = {{h.dataSize, false}, {h.dataSize - 3, false}, {h.dataSize - 4, true}, {0xFFFFFFF0u, false}};
  // Each copy lives to the end: an image is read again only at another address.
  std::vector<std::vector<uint8_t>> copies;
  copies.reserve(std::size(cases));
  for (const auto& c : cases) {
    // The database is the last part, so a copy up to its end holds everything the lookup reads.
    // The copy is not linked or run.
    std::vector<uint8_t>& copy = copies.emplace_back(image, image + h.databaseOffset + h.databaseSize);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", c.position);
    // Skips the 5 characters of "<Pos>" and overwrites exactly eight digits. The terminator is
    // left out, so the XML behind them stays whole.
    std::memcpy(&copy[h.databaseOffset + pos + 5], digits, 8);
    void* slot = RegisterApiVariable(copy.data(), "alpha", nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(slot, c.slot ? copy.data() + h.dataOffset + c.position : nullptr) << c.position;
  }
}

TEST_F(LinkedImageTest, SettingAPointerWritesItsInitialValueWhereItPoints) {
  int32_t target = 0;
  // Two writes happen: the slot takes the address, and the initial value 7 from the symbol table
  // goes to the target. The target must therefore be valid memory before the call.
  EXPECT_EQ(SetApiVariable(image, "pInit", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&target))), 1);
  EXPECT_EQ(valueAt<int32_t*>(RegisterApiVariable(image, "pInit", nullptr, nullptr, 0, nullptr)), &target);
  EXPECT_EQ(target, 7);
}

TEST_F(LinkedImageTest, VariablesInAddressOrder) {
  std::vector<std::string> names;
  char name[32];
  uintptr_t address = 0;
  // Each call gives the first variable above the address passed in, so feeding the result back
  // visits the slots in rising order until null ends the loop.
  while (void* next = NextApiVariable(image, name, sizeof name, address, nullptr, nullptr, 0, nullptr)) {
    names.push_back(name);
    EXPECT_EQ(next, RegisterApiVariable(image, name, nullptr, nullptr, 0, nullptr));
    address = reinterpret_cast<uintptr_t>(next);
  }
  // The compiler's own "@" names and the global at data offset 0 are not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"second", "alpha", "beta", "pInit", "pp", "probe", "pt"}));

  void* alpha = RegisterApiVariable(image, "alpha", nullptr, nullptr, 0, nullptr);
  // Only the exact start of a slot matches. One byte further on there is no result, although the
  // address still lies inside alpha.
  EXPECT_EQ(ApiVariableAt(image, name, 4, reinterpret_cast<uintptr_t>(alpha), nullptr, nullptr, 0, nullptr), alpha);
  EXPECT_STREQ(name, "alp");
  EXPECT_EQ(ApiVariableAt(image, name, sizeof name, reinterpret_cast<uintptr_t>(alpha) + 1, nullptr, nullptr, 0,
                          nullptr),
            nullptr);
  // Without a buffer for the name the walk gives nothing, even though there are variables above
  // address 0.
  EXPECT_EQ(NextApiVariable(image, nullptr, 0, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST_F(LinkedImageTest, DataBlockCopiesAreBoundedByBothSizes) {
  const uint32_t dataSize = compiler::imageHeader(image).dataSize;
  // The four extra bytes act as a guard: the buffer is larger than the block, so the size of the
  // block has to end the copy.
  std::vector<uint8_t> saved(dataSize + 4, 0xEE);
  EXPECT_EQ(CopyImageData(image, saved.data(), static_cast<uint32_t>(saved.size())), image);
  EXPECT_EQ(memcmp(saved.data(), data, dataSize), 0);
  EXPECT_EQ(saved[dataSize], 0xEE);
  void* alpha = RegisterApiVariable(image, "alpha", nullptr, nullptr, 0, nullptr);
  // Changed after the copy was taken, so reading 5 again proves that the restore wrote the block
  // back.
  setValueAt<int32_t>(alpha, -1);
  EXPECT_EQ(RestoreImageData(image, saved.data(), dataSize), image);
  EXPECT_EQ(valueAt<int32_t>(alpha), 5);

  uint8_t small[6];
  memset(small, 0xEE, sizeof small);
  // Here the caller's size is the smaller one and ends the copy, and the fifth byte keeps its
  // 0xEE.
  CopyImageData(image, small, 4);
  EXPECT_EQ(memcmp(small, data, 4), 0);
  EXPECT_EQ(small[4], 0xEE);
  // A null buffer copies nothing, and the image is still returned.
  EXPECT_EQ(CopyImageData(image, nullptr, 8), image);
  EXPECT_EQ(RestoreImageData(nullptr, small, 4), nullptr);
}

// --- Compile, load and release ---------------------------------------------------------

TEST_F(CompilerLibraryTest, CompileResultsAreNeverNull) {
  ResetCompiler();
  // A script with an error gives an empty text, and the reason goes to the host as a message.
  const char* failed = CompileScript("int main() { return 2 +; }");
  ASSERT_NE(failed, nullptr);
  EXPECT_STREQ(failed, "");
  EXPECT_NE(host.joinedMessages(), "");
  // No text is an empty script.
  EXPECT_EQ(std::string(CompileScript(nullptr)).find("#SYMBOLTABLE_BEGIN#"), 0u);
  const std::string icode = lookupProgram();
  // Text that is already intermediate code passes through uncompiled, with one line break added.
  EXPECT_EQ(CompileScript(icode.c_str()), icode + "\n");
  EXPECT_STREQ(CompileLoadedScript("/nonexistent/script.c"), "");
}

// How many functions of a loaded text clear their frame at entry: the
// prologue's zeroing loop, counted in the whole image.
int zeroingLoops(const std::string& icode) {
  uint8_t* image = nullptr;
  uint32_t size = 1048576;
  // -1 cannot be taken for a count, so a failed load does not look like code without loops. The
  // image is only read, so it needs no linking.
  if (LoadCompiledCode(icode.c_str(), &image, &size) != 1) return -1;
  const uint8_t loop[] = {0x8B, 0xEC, 0xC6, 0x45, 0x00, 0x00, 0x45, 0x48, 0x75, 0xF8};
  const compiler::CodeImageHeader h = compiler::imageHeader(image);
  const uint8_t* code = image + h.codeOffset;
  int count = 0;
  // Stops where a full pattern no longer fits. Adding to the position, not subtracting from
  // codeSize, avoids wrapping round when the code is shorter than the pattern.
  for (uint32_t at = 0; at + sizeof loop <= h.codeSize; ++at)
    if (memcmp(code + at, loop, sizeof loop) == 0) ++count;
  FreeImage(image);
  return count;
}

// The zero pragma is the compilation's own: its text carries it to the loader,
// whatever was compiled last.
TEST_F(CompilerLibraryTest, TheZeroPragmaTravelsWithTheTextItWasCompiledInto) {
  ResetCompiler();
  const std::string script = "long f() { long x; return x; }\nlong main() { double y; return f(); }\n";
  // Both results are kept as strings of their own, so they are still there after the later
  // compilations.
  const std::string plain = CompileScript(script.c_str());
  const std::string zeroed = CompileScript(("#pragma ZERO\n" + script).c_str());
  ASSERT_NE(plain, "");
  ASSERT_NE(zeroed, "");
  EXPECT_EQ(zeroingLoops(plain), 0);
  EXPECT_STRNE(CompileScript(script.c_str()), "");
  EXPECT_EQ(zeroingLoops(zeroed), 2);
  EXPECT_EQ(zeroingLoops(plain), 0);
}

TEST_F(CompilerLibraryTest, MarkerTextsComeFromTheDefinitions) {
  ResetCompiler();
  // Defined before compiling, so that the script can use MARK and the lookup finds it afterwards.
  DefineSymbol("MARK", "42");
  EXPECT_STRNE(CompileScript("int main() { return MARK; }"), "");
  EXPECT_STREQ(FindMarkerText("MARK"), "42");
  // An unknown marker comes back as its own name, and null as an empty text, so the caller gets a
  // usable string in both cases.
  EXPECT_STREQ(FindMarkerText("UNKNOWN"), "UNKNOWN");
  EXPECT_STREQ(FindMarkerText(nullptr), "");
}

TEST_F(CompilerLibraryTest, LoadAndFreeRefuseNullArguments) {
  uint8_t* image = reinterpret_cast<uint8_t*>(0x1234);
  uint32_t size = 0;
  EXPECT_EQ(LoadCompiledCode(nullptr, &image, &size), 0);
  // Even with no text the output is set to null, so a caller cannot go on with an old pointer.
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(LoadCompiledCode(lookupProgram().c_str(), nullptr, &size), 0);
  EXPECT_EQ(LoadCompiledCode("", &image, &size), 0);
  EXPECT_EQ(FreeImage(nullptr), 0);
  // Refused arguments are reported by the return value alone, and no message reaches the host.
  EXPECT_EQ(host.joinedMessages(), "");
}

}  // namespace
