// The loader: image header and part layout, the entry jump, the allocated
// size, the code limit taken from the caller, the program database inside the
// image, progress dots, and every way a load fails (bad text, a quadruple that
// cannot be generated, host abort, a text cut off, no memory).
#include "compiler/back/code_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/compiler_library.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/back/machine_code.h"
#include "compiler/back/program_database.h"
#include "compiler/back/xml_document.h"
#include "generated_script.h"
#include "platform/executable_memory.h"
#include "recording_host.h"

namespace {

using compiler::CodeImageHeader;

// long value; long other() { return 5; } long main() { return value + other(); }
// with value initialised to 37.
std::string mainProgram(const std::string& entryName = "main") {
  // Quadruples are counted from 1, so "GOTO;;;00004" and "GOTO;;;00011" each lead to the
  // EndFunction of their own function. The entry function stands first in the symbol table, but
  // its quadruples come second, after those of "other".
  return icodeText(symbolTable({entryName + ";POINTER;0;Function,cdecl,LONG", "other;POINTER;0;Function,cdecl,LONG"},
                               {"value;LONG;37"}, {"@const_00001;LONG;5"},
                               {{"#other", "##Dynamic"}, {"#" + entryName, "##Dynamic", "@temp_00002;LONG", "@temp_00003;LONG"}}),
                   {"BeginFunction;;;other", "SETRETV;;;@const_00001", "GOTO;;;00004", "EndFunction;;;other",
                    "BeginFunction;;;" + entryName, "LOCALCALL;other;;00001", "GETRETV;;;@temp_00002",
                    "ADD;value;@temp_00002;@temp_00003", "SETRETV;;;@temp_00003", "GOTO;;;00011",
                    "EndFunction;;;" + entryName});
}

// Counts the images it hands out; can be told to fail.
struct CountingAllocator {
  // Static, since the loader's hook takes a plain function pointer. The call and its size are
  // noted before the outcome is decided, so a refused request counts too.
  static void* allocate(size_t size) {
    ++calls;
    lastSize = size;
    // The tests run loaded images, so a granted request must return executable memory.
    return fail ? nullptr : platform::allocExecutable(size);
  }
  static int calls;
  static size_t lastSize;
  static bool fail;
};
int CountingAllocator::calls = 0;
size_t CountingAllocator::lastSize = 0;
bool CountingAllocator::fail = false;

// The allocator hook, the code limit and the flags are process-wide, so they are set up before and
// put back after each test, and the tests do not depend on their order.
class CodeLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingAllocator::calls = 0;
    CountingAllocator::fail = false;
    compiler::setImageAllocator(&CountingAllocator::allocate);
    // A load may overwrite CodeLimit with the caller's size, so the value found here is kept for
    // TearDown.
    savedLimit = compiler::CodeLimit;
  }
  void TearDown() override {
    compiler::setImageAllocator(nullptr);
    compiler::CodeLimit = savedLimit;
    compiler::debugFlag = 0;
    compiler::abortFlag = 0;
    compiler::programDatabase().fileManager.clear();
    // Images are released last, after the counting hook is gone. The hook has no part in freeing.
    for (uint8_t* image : images) compiler::releaseImage(image);
  }
  // Loads a text; the image, if any, is freed after the test.
  int load(const std::string& text, uint8_t** image, uint32_t* size) {
    const int result = compiler::LoadICode(text, image, size);
    // Relies on the loader setting *image to null when it fails. A leftover junk value such as
    // 0x1234 would be recorded here and then released in TearDown.
    if (*image) images.push_back(*image);
    return result;
  }

  RecordingHost host;
  uint32_t savedLimit = 0;
  std::vector<uint8_t*> images;
};

TEST_F(CodeLoaderTest, PartsFollowTheHeaderBackToBackAndTheSizeIsRoundedTo1024) {
  uint8_t* image = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(load(mainProgram(), &image, &size), 1) << host.joinedMessages();
  ASSERT_NE(image, nullptr);
  // 69 bytes come before the data: the 5-byte jump and 64 more. With a data size of 4096 - 69 =
  // 4027, the code starts exactly at offset 4096.
  const CodeImageHeader h = compiler::imageHeader(image);
  // The header is packed: a field compared alone is read by value (+h.x),
  // as the comparison would bind a reference to it, misaligned.
  EXPECT_EQ(+h.dataOffset, 69u);
  // The slots of main and other, value, the constant: 16 bytes, padded with
  // zeros so that the code starts on a page of its own.
  EXPECT_EQ(+h.dataSize, 4096u - 69u);
  for (uint32_t i = 16; i < h.dataSize; ++i) ASSERT_EQ(image[h.dataOffset + i], 0) << i;
  EXPECT_EQ(+h.codeOffset, 69u + h.dataSize);
  EXPECT_EQ(h.codeOffset % 4096, 0u);
  // From here on there is no padding: each part starts at the byte where the one before it ends,
  // so one wrong size would shift the parts after it.
  EXPECT_EQ(+h.importTableOffset, h.codeOffset + h.codeSize);
  EXPECT_EQ(+h.importTableSize, 8u);  // the zero entry alone
  EXPECT_EQ(+h.functionRefTableOffset, h.importTableOffset + 8);
  // Two functions and a closing entry of 8 bytes each, then both names with their terminators: 24
  // + 5 + 6 = 35 bytes.
  EXPECT_EQ(+h.functionRefTableSize, 3 * 8 + sizeof("main") + sizeof("other"));
  EXPECT_EQ(+h.variableTableOffset, h.functionRefTableOffset + h.functionRefTableSize);
  // One entry for "value" and a closing one, then the name: 16 + 6 = 22 bytes. The constant does
  // not appear here.
  EXPECT_EQ(+h.variableTableSize, 2 * 8 + sizeof("value"));
  EXPECT_EQ(+h.recordTableOffset, h.variableTableOffset + h.variableTableSize);
  // One 16-byte record per function, with no closing entry, unlike the two tables before it.
  EXPECT_EQ(+h.recordTableSize, 2 * 16u);
  EXPECT_EQ(+h.relocationTableOffset, h.recordTableOffset + h.recordTableSize);
  EXPECT_EQ(+h.relocationTableSize, 0u);
  EXPECT_EQ(+h.databaseOffset, h.relocationTableOffset + 0);
  // The database is text, and its size includes the terminating zero, so it can be read in place
  // as a C string.
  EXPECT_EQ(+h.databaseSize, strlen(reinterpret_cast<char*>(image + h.databaseOffset)) + 1);
  const uint32_t used = h.databaseOffset + h.databaseSize;
  // Rounding up by integer division: 5000 used bytes would give 6023 / 1024 = 5, so 5120.
  EXPECT_EQ(size, (used + 1023) / 1024 * 1024);
  // Three sources must agree: the size reported to the caller, the size asked of the allocator and
  // the size worked out again from the header.
  EXPECT_EQ(CountingAllocator::lastSize, size);
  EXPECT_EQ(compiler::imageAllocationSize(image), size);
  // Freshly allocated bytes after the last part stay zero.
  for (uint32_t i = used; i < size; ++i) ASSERT_EQ(image[i], 0) << i;
}

TEST_F(CodeLoaderTest, AllocationSizeRoundsUpOnlyWhenNeeded) {
  struct Case {
    uint32_t end;
    uint32_t allocated;
  };
  // An exact multiple such as 1024 or 2048 stays as it is, while one byte more takes a whole
  // further 1024.
  for (const Case& c : {Case{1024, 1024}, Case{1025, 2048}, Case{2048, 2048}, Case{2049, 3072}, Case{70, 1024}}) {
    CodeImageHeader h{};
    // The two database fields add up to c.end and the others stay zero, so the result can come
    // only from the end of the last part. A bare header is enough, with no image behind it.
    h.databaseOffset = c.end - 10;
    h.databaseSize = 10;
    uint8_t bytes[sizeof h];
    memcpy(bytes, &h, sizeof h);
    EXPECT_EQ(compiler::imageAllocationSize(bytes), c.allocated) << c.end;
  }
}

TEST_F(CodeLoaderTest, TheJumpAtByteZeroEntersMainOnceLinked) {
  // Both names count as the program's entry. Any other name gets the fallback checked in the next
  // test.
  for (const char* entry : {"main", "WinMain"}) {
    uint8_t* image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(load(mainProgram(entry), &image, &size), 1) << host.joinedMessages();
    LinkImage(image);
    const CodeImageHeader h = compiler::imageHeader(image);
    const uintptr_t main = reinterpret_cast<uintptr_t>(FindExport(image, entry));
    // The displacement counts from the end of the 5-byte jump, not from the start of the image.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image) + 5 + h.jumpDisplacement, main) << entry;
    // Calling byte zero runs the jump and then the entry function: value is 37 and other() returns
    // 5.
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(image)(), 37 + 5) << entry;
  }
}

TEST_F(CodeLoaderTest, WithoutMainTheJumpGoesToTheStartOfTheCode) {
  uint8_t* image = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(load(mainProgram("start"), &image, &size), 1);
  const CodeImageHeader h = compiler::imageHeader(image);
  // The jump ends at byte 5, so the target is 5 + 64 + dataSize = 69 + dataSize, which is
  // codeOffset. The function called "start" is not looked for.
  EXPECT_EQ(+h.jumpDisplacement, static_cast<int32_t>(h.dataSize + 64));
}

TEST_F(CodeLoaderTest, TheCallersSizeBecomesTheCodeLimitOnlyStrictlyInsideItsRange) {
  struct Case {
    uint32_t size;
    uint32_t limit;
  };
  const uint32_t before = compiler::CodeLimit;
  // Both bounds, 1 MiB (0x100000) and 40 MiB (0x2800000), are themselves excluded. The last two
  // cases are the nearest values inside.
  for (const Case& c : {Case{0x100000, before}, Case{0x2800000, before}, Case{0, before}, Case{0x100001, 0x100001},
                        Case{0x27FFFFF, 0x27FFFFF}}) {
    // An accepted size stays in the global, so without this reset a later case could see the limit
    // of an earlier one.
    compiler::CodeLimit = before;
    uint8_t* image = nullptr;
    uint32_t size = c.size;
    ASSERT_EQ(load(mainProgram(), &image, &size), 1);
    EXPECT_EQ(compiler::CodeLimit, c.limit) << std::hex << c.size;
    // The size argument works both ways: it carries the wished limit in and the allocated size
    // out.
    EXPECT_EQ(size, compiler::imageAllocationSize(image));
  }
  // A null size pointer is allowed.
  uint8_t* image = nullptr;
  EXPECT_EQ(load(mainProgram(), &image, nullptr), 1);
}

TEST_F(CodeLoaderTest, TextsThatAreNoIntermediateCodeFailQuietly) {
  // The last text is a valid program with one line break in front, so the opening marker has to be
  // the very first thing in the text.
  for (const std::string& text : {std::string(), std::string("int main() {}"), "\r\n" + mainProgram()}) {
    // A junk pointer shows that the loader itself writes null on failure, and does not just leave
    // the caller's value alone.
    uint8_t* image = reinterpret_cast<uint8_t*>(0x1234);
    uint32_t size = 0;
    EXPECT_EQ(load(text, &image, &size), 0);
    EXPECT_EQ(image, nullptr);
  }
  EXPECT_EQ(CountingAllocator::calls, 0);
  EXPECT_EQ(host.joinedMessages(), "");
}

TEST_F(CodeLoaderTest, AQuadrupleThatCannotBeGeneratedStopsTheLoadAtItsLine) {
  compiler::FileManager& files = compiler::programDatabase().fileManager;
  // The source text is registered so that the message can quote it: "  exit;" is its third line.
  const int file = files.addFile("", "void f()\n{\n  exit;\n}\n");
  files.mapICodeToSource(2, file, 3);
  const std::string text = icodeText(symbolTable({"f;POINTER;0;Function,cdecl,VOID"}, {}, {}, {{"#f", "##Dynamic"}}),
                                     {"BeginFunction;;;f", "EXIT;;;", "EndFunction;;;f"});
  uint8_t* image = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(load(text, &image, &size), 0);
  EXPECT_EQ(image, nullptr);
  // The code is generated before memory is requested, so a failure at this stage leaves no image
  // to free.
  EXPECT_EQ(CountingAllocator::calls, 0);
  // The message gives the source line number, the quadruple with its three empty operands joined
  // by colons, and the source line itself.
  EXPECT_EQ(host.joinedMessages(), "Error in line 3: \nSyntax error: Wrong type EXIT:::\n<   exit; >\n");
}

TEST_F(CodeLoaderTest, HostAbortStopsTheLoadWithoutAFurtherMessage) {
  // Raised before the load starts. TearDown lowers it again, or the loads of later tests would
  // stop as well.
  compiler::abortFlag = 1;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(load(mainProgram(), &image, &size), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(CountingAllocator::calls, 0);
  EXPECT_EQ(host.joinedMessages(), "");
}

TEST_F(CodeLoaderTest, ATextCutOffInsideTheCodeIsRefused) {
  std::string text = mainProgram();
  // Cuts from the end marker onwards. The quadruples themselves are complete, so the missing
  // marker alone causes the refusal.
  text.erase(text.find("#CODE_END#"));
  uint8_t* image = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(load(text, &image, &size), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(CountingAllocator::calls, 0);
}

TEST_F(CodeLoaderTest, AFailedImageAllocationReturnsZeroWithAMessage) {
  CountingAllocator::fail = true;
  uint8_t* image = reinterpret_cast<uint8_t*>(0x1234);
  uint32_t size = 77;
  EXPECT_EQ(load(mainProgram(), &image, &size), 0);
  EXPECT_EQ(image, nullptr);
  // One request and no second try with another size.
  EXPECT_EQ(CountingAllocator::calls, 1);
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.joinedMessages().find("Not enough memory for the code image"), std::string::npos);
  // The same through the library entry.
  host.messages.clear();
  // This call bypasses the fixture's load(), so an image from it would not be freed by TearDown.
  // None is expected here.
  image = reinterpret_cast<uint8_t*>(0x1234);
  EXPECT_EQ(LoadCompiledCode(mainProgram().c_str(), &image, &size), 0);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(CodeLoaderTest, AProgressDotEvery50001Lines) {
  // The count carries on from one load to the next and SetUp does not clear it. A remainder from
  // an earlier test would move the dots.
  compiler::loadedLineCount = 0;
  // 120000 non-empty lines in all.
  std::string text = "#SYMBOLTABLE_BEGIN#\r\n";
  // With the four marker lines this makes 120000. The empty line added below is not counted.
  for (int i = 0; i < 119996; ++i) text += "##Static\r\n";
  text += "#SYMBOLTABLE_END#\r\n\r\n#CODE_BEGIN#\r\n#CODE_END#\r\n";
  uint8_t* image = nullptr;
  uint32_t size = 0;
  // A text with no functions and no quadruples still loads successfully.
  EXPECT_EQ(load(text, &image, &size), 1);
  EXPECT_EQ(host.messages, (std::vector<std::string>{".", "."}));
  EXPECT_EQ(compiler::loadedLineCount, 120000 - 2 * 50001);
}

TEST_F(CodeLoaderTest, TheProgramDatabaseTravelsInTheImage) {
  // Starts from an empty file list, so the file added next has index 0, the index used in the
  // mapping after it.
  compiler::programDatabase().clearForCompilation();
  compiler::FileManager& files = compiler::programDatabase().fileManager;
  files.addFile("Strategy/s.c", "");
  files.mapICodeToSource(5, 0, 9);
  for (int debug : {0, 1}) {
    compiler::debugFlag = debug;
    uint8_t* image = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(load(mainProgram(), &image, &size), 1);
    const CodeImageHeader h = compiler::imageHeader(image);
    compiler::XmlDocument doc;
    ASSERT_TRUE(doc.setDocument(reinterpret_cast<const char*>(image + h.databaseOffset))) << debug;
    compiler::CMachineCodeInfo info;
    // Reads the variables back from the image alone, as a host would that never saw the
    // compilation.
    ASSERT_EQ(info.attachImage(image), 1);
    ASSERT_EQ(info.varInfo().items().count("value"), 1u);
    EXPECT_EQ(info.varInfo().items().at("value").Init.str(), "37");
    // "value" lies behind the two 4-byte function slots, hence position 8.
    EXPECT_EQ(info.varInfo().items().at("value").Pos, 8);

    doc.resetPosition();
    // The debug part is written only when debugFlag is set. The variables checked above are there
    // in both cases.
    ASSERT_EQ(doc.findChildElement("DebugInfo"), debug == 1);
    if (!debug) continue;
    // Each intoElement needs its outOfElement before the next sibling is looked for. Searches go
    // on from the last match, so the elements are asked for in the order in which they are stored.
    doc.intoElement();
    ASSERT_TRUE(doc.findChildElement("ICodeToMac"));
    doc.intoElement();
    int entries = 0;
    while (doc.findChildElement("M")) ++entries;
    EXPECT_EQ(entries, 13);  // positions 0 to 11 and the end of the code
    doc.outOfElement();
    ASSERT_TRUE(doc.findChildElement("FileManager"));
    doc.intoElement();
    EXPECT_NE(doc.getOuterText().str().find("Strategy/s.c"), std::string::npos);
    doc.outOfElement();
    ASSERT_TRUE(doc.findChildElement("Other"));
    doc.intoElement();
    ASSERT_TRUE(doc.findChildElement("m_nMainICodePos"));
    // Counted from 1, main's BeginFunction is the fifth quadruple. The number is stored with eight
    // digits.
    EXPECT_EQ(doc.getChildData().str(), "00000005");
  }
}

}  // namespace
