// The linker: relocation of a hand-built image, the order in which an import
// name is resolved, DefineApi with its messages and its library lookup (".dll"
// names, the program folder, never the current folder), the printf box and the
// built-in function table.
#include "compiler/back/linker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/compiler_library.h"
#include "compiler/back/program_services.h"
#include "compiler/back/symbol_table_reader.h"
#include "platform/dynamic_library.h"
#include "platform/random15.h"
#include "recording_host.h"

namespace {

using compiler::CFunctionCall;

// Links hand-built images and resolves imports in-process, then compares the resulting 32-bit
// addresses with ones obtained separately from libm, the built-in table or local functions. The
// fixture gives each test a fresh RecordingHost, whose recorded messages, undefined names and
// printf texts are checked alongside the return values, and shuts the compiler down afterwards.
// HandBuiltImage serialises its parts into one byte block, which LinkImage then patches in place.
// Host callbacks, the message box presenter and the current folder outlive a single call, so the
// order of setting, using and restoring them matters within a test.
uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Looks the symbol up through the platform layer directly, so the expected address does not come
// from the linker code being tested.
void* libmFunction(const char* name) { return platform::librarySymbol(platform::openLibrary("libm.so.6"), name); }

int hostFunction() { return 1; }
// Only the address matters: it differs from the built-in sqrt, which shows which of the two was
// chosen.
double hostSqrt(double) { return -1; }

class LinkerTest : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownCompiler(); }
  RecordingHost host;
};

// --- Relocation ---------------------------------------------------------------------

// An image laid out as the loader lays it out, in ordinary memory (it is
// linked, not run).
struct HandBuiltImage {
  std::vector<uint8_t> bytes;
  // Keeps the offsets as they were before linking. LinkImage works on the copy inside bytes, so
  // the tests can find each block without reading the patched image.
  compiler::CodeImageHeader header{};

  // Takes data as 32-bit words, and both name maps as name to data offset: {"sqrt;", 4} means that
  // the address of sqrt belongs in the word at byte 4. Relocation entries are data offsets too.
  HandBuiltImage(const std::vector<uint32_t>& dataWords, const std::vector<uint8_t>& code,
                 const std::map<mfc_rep::String, uint32_t>& imports,
                 const std::map<mfc_rep::String, uint32_t>& functions, const std::vector<uint32_t>& relocations) {
    std::vector<std::vector<uint8_t>> parts(8);
    for (uint32_t word : dataWords) append(parts[0], &word, 4);
    parts[1] = code;
    parts[2] = nameTable(imports);
    parts[3] = nameTable(functions);
    // Part 4 is a name table built from no names, whereas part 5 stays wholly empty and gets a
    // pair with size 0.
    parts[4] = nameTable({});
    for (uint32_t entry : relocations) append(parts[6], &entry, 4);
    parts[7] = {0};
    // The eight (offset, size) pairs follow each other from dataOffset on; the
    // header is packed, so they are written as bytes.
    uint8_t* pairs = reinterpret_cast<uint8_t*>(&header) + offsetof(compiler::CodeImageHeader, dataOffset);
    // Reserves room for the header first, so that bytes.size() is already an offset from the start
    // of the image when the first part is appended.
    bytes.resize(sizeof header);
    for (int i = 0; i < 8; ++i) {
      // The offset must be read before the part is inserted. With five data words, part 0 starts
      // at sizeof header and has size 20, so the code starts at sizeof header + 20, with no
      // padding between them.
      const uint32_t pair[2] = {static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(parts[i].size())};
      memcpy(pairs + 8 * i, pair, sizeof pair);
      bytes.insert(bytes.end(), parts[i].begin(), parts[i].end());
    }
    header.jumpOpcode = 0xE9;
    // The header is copied in last because its pairs are complete only after every part has been
    // placed.
    memcpy(bytes.data(), &header, sizeof header);
  }

  uint8_t* image() { return bytes.data(); }
  uint32_t dataWord(uint32_t offset) const {
    uint32_t value;
    // Copies the word out rather than casting the pointer, since packed parts give no promise of
    // alignment. There is no check against the data size, which lets a test read the word just
    // behind the block.
    memcpy(&value, bytes.data() + header.dataOffset + offset, 4);
    return value;
  }

 private:
  static void append(std::vector<uint8_t>& to, const void* from, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(from);
    to.insert(to.end(), p, p + n);
  }
  static std::vector<uint8_t> nameTable(const std::map<mfc_rep::String, uint32_t>& names) {
    uint8_t* block = nullptr;
    uint32_t size = 0;
    // The block returned by buildNameTable belongs to the caller, so it is copied into the vector
    // and then released with free.
    compiler::buildNameTable(names, &block, &size);
    std::vector<uint8_t> table(block, block + size);
    free(block);
    return table;
  }
};

TEST_F(LinkerTest, RelocationFillsImportsAndMakesOffsetsAddresses) {
  // Must come before LinkImage, which looks the name up while it fills the import slots.
  RegisterApiFunction("hostFunction", reinterpret_cast<void*>(&hostFunction), 0);
  // Slots: 0 and 4 imports, 8 a function at code offset 2, 12 and 16 data
  // offsets; the entry 20 equals the data size and is skipped.
  HandBuiltImage img({0, 0, 2, 4, 7}, {0x90, 0x90, 0xC3, 0x00}, {{"hostFunction;", 0}, {"sqrt;", 4}},
                     {{"f", 8}}, {12, 20, 16});
  // Linking writes absolute addresses into the image, so bytes must not grow or move from here on;
  // a reallocation would leave the patched words pointing at the old storage.
  const uint32_t data = addressOf(img.image() + img.header.dataOffset);
  const uint32_t code = addressOf(img.image() + img.header.codeOffset);
  EXPECT_EQ(LinkImage(img.image()), 1);
  EXPECT_EQ(img.dataWord(0), addressOf(reinterpret_cast<void*>(&hostFunction)));
  EXPECT_EQ(img.dataWord(4), addressOf(compiler::findBuiltinFunction("sqrt")));
  EXPECT_EQ(img.dataWord(8), code + 2);
  EXPECT_EQ(img.dataWord(12), data + 4);
  EXPECT_EQ(img.dataWord(16), data + 7);
  // The word behind the data block (the code) is not touched.
  EXPECT_EQ(img.dataWord(20), 0x00C39090u);
  // The function table maps f to data slot 8, not to the code itself. That slot held 2 and now
  // holds code + 2, which is the address the lookup hands back.
  EXPECT_EQ(FindExport(img.image(), "f"), reinterpret_cast<void*>(static_cast<uintptr_t>(code + 2)));
  // The import strings now read as bare names.
  const char* names = reinterpret_cast<const char*>(img.image() + img.header.importTableOffset + 3 * 8);
  EXPECT_STREQ(names, "hostFunction");
  EXPECT_EQ(host.joinedMessages(), "");
  // A null image links to nothing.
  EXPECT_EQ(LinkImage(nullptr), 1);
}

// --- Resolution -----------------------------------------------------------------------

TEST_F(LinkerTest, ImportsResolveInOrderHostBuiltInDefinitionResolver) {
  RegisterApiFunction("sqrt", reinterpret_cast<void*>(&hostSqrt), 0);
  struct Case {
    const char* import;
    uint32_t expected;
    const char* message;
  };
  // Each row removes one more source. sqrt exists in all three places and the host's wins; cos is
  // built in, so the sin in its definition is ignored; mySin has only its definition. A failed
  // definition reports its message and still goes on to the resolver, while text without a
  // semicolon yields 0.
  const Case cases[] = {
      {"sqrt;libm.so.6!cos", addressOf(reinterpret_cast<void*>(&hostSqrt)), ""},
      {"cos;libm.so.6!sin", addressOf(compiler::findBuiltinFunction("cos")), ""},
      {"mySin;libm.so.6!sin", addressOf(libmFunction("sin")), ""},
      {"unknownName;", addressOf(reinterpret_cast<void*>(&RecordingHost::standInFunction)), ""},
      {"badLibrary;nosuchlibrary!f", addressOf(reinterpret_cast<void*>(&RecordingHost::standInFunction)),
       "Can't open nosuchlibrary.dll"},
      {"noSeparator", 0, ""},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    // ResolveImport takes a writable buffer, so each case works on its own copy instead of the
    // literal.
    std::string text = c.import;
    EXPECT_EQ(CFunctionCall::ResolveImport(text.data()), c.expected) << c.import;
    EXPECT_EQ(host.joinedMessages(), c.message) << c.import;
  }
  // The resolver is asked only for the two names that nothing else supplied, and sees them without
  // the semicolon or definition. noSeparator never reaches it.
  EXPECT_EQ(host.undefinedNames, (std::vector<std::string>{"unknownName", "badLibrary"}));
  // Without a resolver the error stub stands in.
  host.dropResolver();
  std::string text = "unknownName;";
  EXPECT_EQ(CFunctionCall::ResolveImport(text.data()), addressOf(reinterpret_cast<void*>(&CFunctionCall::ErrorStub)));
  EXPECT_EQ(CFunctionCall::ErrorStub(), 0);
  EXPECT_EQ(host.messages.back(), "Function Error!");
}

void* TAVRO_STDCALL resolveToNothing(const char*) { return nullptr; }

TEST_F(LinkerTest, AHostStandInOfZeroIsReplacedByTheErrorStub) {
  // Replaces the fixture's callbacks with a resolver that answers null, a different case from
  // having no resolver at all.
  SetHostCallbacks(nullptr, &resolveToNothing, nullptr, nullptr);
  std::string text = "unknownName;";
  EXPECT_EQ(CFunctionCall::ResolveImport(text.data()), addressOf(reinterpret_cast<void*>(&CFunctionCall::ErrorStub)));
}

TEST_F(LinkerTest, DefineApiBindsLibraryFunctionsAndReportsWhatItCannotFind) {
  struct Case {
    const char* definition;
    void* expected;
    const char* message;
  };
  // Null, empty text and a library without an exclamation mark fail silently. Once there is a
  // separator, a failure is reported, with .dll added to the library name as written, even after
  // libm.so.6. An empty function name counts as one that was not found.
  const Case cases[] = {
      {nullptr, nullptr, ""},
      {"", nullptr, ""},
      {"libm.so.6", nullptr, ""},
      {"libm.so.6!cos", libmFunction("cos"), ""},
      {"nosuchlibrary!cos", nullptr, "Can't open nosuchlibrary.dll"},
      {"libm.so.6!nosuchfunction", nullptr, "Function nosuchfunction not found inlibm.so.6.dll"},
      {"libm.so.6!", nullptr, "Function  not found inlibm.so.6.dll"},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    EXPECT_EQ(CFunctionCall::DefineApi(c.definition), c.expected) << (c.definition ? c.definition : "null");
    EXPECT_EQ(host.joinedMessages(), c.message) << (c.definition ? c.definition : "null");
  }
  // The argument is not cut: the same text binds again.
  const std::string definition = "libm.so.6!cos";
  std::string copy = definition;
  EXPECT_EQ(CFunctionCall::DefineApi(copy.c_str()), libmFunction("cos"));
  EXPECT_EQ(copy, definition);
  EXPECT_EQ(CFunctionCall::DefineApi(copy.c_str()), libmFunction("cos"));
}

TEST_F(LinkerTest, DllNamesAreSharedLibrariesOfTheProgramFolder) {
  using Answer = int (*)(int);
  for (const char* definition :
       {"scriptfixture.dll!fixtureAnswer", "scriptfixture!fixtureAnswer", "scriptfixture.so!fixtureAnswer"}) {
    void* f = CFunctionCall::DefineApi(definition);
    // Stops the test here on null, because the next line calls through the pointer.
    ASSERT_NE(f, nullptr) << definition << host.joinedMessages();
    // The argument goes through the loaded code: 5 gives 16 here and 1 gives 4 below, both
    // matching 3n + 1.
    EXPECT_EQ(reinterpret_cast<Answer>(f)(5), 16) << definition;
  }
  void* library = compiler::LoadLibraryA("scriptfixture.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(reinterpret_cast<Answer>(compiler::GetProcAddress(library, "fixtureAnswer"))(1), 4);
  EXPECT_EQ(compiler::GetProcAddress(library, "nothing"), nullptr);
}

TEST_F(LinkerTest, TheCurrentFolderIsNeverSearched) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("tavro_linker_" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::copy_file(fs::path(TAVRO_TEST_BIN_DIR) / "scriptfixture.so", folder / "onlyincwd.so",
                fs::copy_options::overwrite_existing);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  // The copied file has a name of its own, so finding it could only mean that the current folder
  // was searched. These checks are non-fatal, so the folder is restored below even when one fails.
  EXPECT_EQ(compiler::LoadLibraryA("onlyincwd.dll"), nullptr);
  EXPECT_EQ(compiler::LoadLibraryA("onlyincwd"), nullptr);
  EXPECT_EQ(CFunctionCall::DefineApi("onlyincwd!fixtureAnswer"), nullptr);
  // One message for three failed lookups: LoadLibraryA just returns null, and only DefineApi
  // reports.
  EXPECT_EQ(host.joinedMessages(), "Can't open onlyincwd.dll");
  // Leaves the folder before deleting it, so the process is not left with a current folder that no
  // longer exists.
  fs::current_path(before);
  fs::remove_all(folder);
}

// --- Run-time support ---------------------------------------------------------------------

std::string g_boxText, g_boxCaption;
// The presenter is a plain function pointer and cannot carry state, so the text and caption are
// passed back through globals.
int recordBox(const char* text, const char* caption) {
  g_boxText = text;
  g_boxCaption = caption;
  return 1;
}

TEST_F(LinkerTest, PrintfFormatsBoundedIntoTheHostsPrintfCallback) {
  EXPECT_EQ(CFunctionCall::printfBox("%s=%d %.3f", "n", 42, 0.5), 0);
  const std::string wide(5000, 'x');
  EXPECT_EQ(CFunctionCall::printfBox("%s!", wide.c_str()), 0);
  ASSERT_EQ(host.printfTexts.size(), 2u);
  EXPECT_EQ(host.printfTexts[0], "n=42 0.500");
  // The text is cut to 4095 characters, so the exclamation mark after the 5000 x's is lost. The
  // return value stays 0 and does not tell of the cut.
  EXPECT_EQ(host.printfTexts[1], std::string(4095, 'x'));
  // Without onPrintf the text goes to a message box captioned "printf".
  SetHostCallbacks(nullptr, nullptr, nullptr, nullptr);
  compiler::setMessageBoxPresenter(&recordBox);
  CFunctionCall::printfBox("%d apples", 3);
  // Removes the recorder so that later tests do not reach it.
  compiler::setMessageBoxPresenter(nullptr);
  EXPECT_EQ(g_boxText, "3 apples");
  EXPECT_EQ(g_boxCaption, "printf");
}

TEST_F(LinkerTest, BuiltInTableHoldsTheCRunTimeAndTheLibraryWrappers) {
  std::vector<std::string> names;
  for (const compiler::BuiltinFunction& f : compiler::BuiltinFunctionTable) {
    EXPECT_NE(f.address, nullptr) << f.name;
    names.push_back(f.name);
  }
  EXPECT_EQ(names.size(), 46u);
  // A set drops duplicates, so equal sizes mean that each name occurs once.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  EXPECT_EQ(names.front(), "LoadLibrary");
  EXPECT_EQ(names[1], "GetProcAddress");
  EXPECT_EQ(names[43], "Sleep");
  EXPECT_EQ(names[44], "printf");
  EXPECT_EQ(names.back(), "DefineApi");
  EXPECT_EQ(compiler::findBuiltinFunction("Printf"), nullptr);  // names match with case

  // abs is the floating absolute value; labs works on 32-bit integers.
  auto abs = reinterpret_cast<double (*)(double)>(const_cast<void*>(compiler::findBuiltinFunction("abs")));
  auto labs = reinterpret_cast<int32_t (*)(int32_t)>(const_cast<void*>(compiler::findBuiltinFunction("labs")));
  EXPECT_EQ(abs(-2.75), 2.75);
  // 70000 does not fit in 16 bits, so a narrower implementation would fail here.
  EXPECT_EQ(labs(-70000), 70000);
  // rand and srand are the host's own generator.
  auto srand = reinterpret_cast<void (*)(unsigned)>(const_cast<void*>(compiler::findBuiltinFunction("srand")));
  auto rand = reinterpret_cast<int (*)()>(const_cast<void*>(compiler::findBuiltinFunction("rand")));
  srand(99);
  // The initialisers run from left to right, so first really is the first number drawn after
  // seeding.
  const int first = rand(), second = rand();
  // Seeding the host's generator with the same value must replay the same two numbers.
  platform::seedRandom15(99);
  EXPECT_EQ(first, platform::random15());
  EXPECT_EQ(second, platform::random15());
  // The three wrappers remove their own arguments.
  using LoadLibraryFn = void*(__attribute__((stdcall)) *)(const char*);
  using GetProcAddressFn = void*(__attribute__((stdcall)) *)(void*, const char*);
  using SleepFn = void(__attribute__((stdcall)) *)(uint32_t);
  auto load = reinterpret_cast<LoadLibraryFn>(const_cast<void*>(compiler::findBuiltinFunction("LoadLibrary")));
  auto find = reinterpret_cast<GetProcAddressFn>(const_cast<void*>(compiler::findBuiltinFunction("GetProcAddress")));
  auto sleep = reinterpret_cast<SleepFn>(const_cast<void*>(compiler::findBuiltinFunction("Sleep")));
  EXPECT_EQ(find(load("libm.so.6"), "sin"), libmFunction("sin"));
  sleep(1);
  EXPECT_EQ(load("nosuchlibrary.dll"), nullptr);
}

}  // namespace
