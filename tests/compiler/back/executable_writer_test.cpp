// The executable writer on a synthetic stub: a minimal PE program that the
// test writes itself as "PE.DAT" in the program folder (makeStub below). What
// the writer adds is read back by objdump, which must list the ".bin" section
// where the writer put it; the stub's bytes must come through unchanged but
// for the fields the writer owns. Broken or missing stubs and unwritable
// output files write nothing and say so.
#include "compiler/back/executable_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/back/compiler_library.h"
#include "compiler/back/program_services.h"
#include "recording_host.h"

namespace {

namespace fs = std::filesystem;
using compiler::PeSectionHeader;

constexpr uint32_t kNtHeader = 0x80;
constexpr uint32_t kImageBase = 0x400000;
constexpr uint32_t kStubSize = 0x1200;

template <class T>
void put(std::vector<uint8_t>& bytes, size_t at, T value) {
  memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T get(const std::vector<uint8_t>& bytes, size_t at) {
  T value;
  memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// A minimal 32-bit PE program of kStubSize bytes: headers in 0x400 bytes, a
// ".text" section at 0x1000 and a ".data" section at 0x4000 whose virtual
// size is `dataVirtualSize`. Each section's raw bytes are a pattern.
std::vector<uint8_t> makeStub(uint32_t dataVirtualSize) {
  std::vector<uint8_t> pe(kStubSize, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  put<uint32_t>(pe, 0x3C, kNtHeader);
  put<uint32_t>(pe, kNtHeader, 0x00004550);
  const size_t file = kNtHeader + 4;
  put<uint16_t>(pe, file + 0, 0x14C);  // i386
  put<uint16_t>(pe, file + 2, 2);      // sections
  put<uint16_t>(pe, file + 16, 224);   // optional header size
  put<uint16_t>(pe, file + 18, 0x0102);
  const size_t optional = file + 20;
  put<uint16_t>(pe, optional + 0, 0x10B);
  put<uint32_t>(pe, optional + 4, 0x800);      // size of code
  put<uint32_t>(pe, optional + 16, 0x1000);    // entry point
  put<uint32_t>(pe, optional + 20, 0x1000);    // base of code
  put<uint32_t>(pe, optional + 24, 0x4000);    // base of data
  put<uint32_t>(pe, optional + 28, kImageBase);
  put<uint32_t>(pe, optional + 32, 0x1000);    // section alignment
  put<uint32_t>(pe, optional + 36, 0x200);     // file alignment
  put<uint16_t>(pe, optional + 40, 4);         // OS version
  put<uint16_t>(pe, optional + 48, 4);         // subsystem version
  put<uint32_t>(pe, optional + 56, 0x5000);    // size of image
  put<uint32_t>(pe, optional + 60, 0x400);     // size of headers
  put<uint16_t>(pe, optional + 68, 3);         // console subsystem
  put<uint32_t>(pe, optional + 72, 0x100000);  // stack reserve
  put<uint32_t>(pe, optional + 76, 0x1000);
  put<uint32_t>(pe, optional + 80, 0x100000);  // heap reserve
  put<uint32_t>(pe, optional + 84, 0x1000);
  put<uint32_t>(pe, optional + 92, 16);        // data directories
  const size_t table = kNtHeader + 248;
  PeSectionHeader text{};
  memcpy(text.name, ".text", 5);
  text.virtualSize = 0x800;
  text.virtualAddress = 0x1000;
  text.sizeOfRawData = 0x800;
  text.pointerToRawData = 0x400;
  text.characteristics = 0x60000020;
  PeSectionHeader data{};
  memcpy(data.name, ".data", 5);
  data.virtualSize = dataVirtualSize;
  data.virtualAddress = 0x4000;
  data.sizeOfRawData = 0x600;
  data.pointerToRawData = 0xC00;
  data.characteristics = 0xC0000040;
  put(pe, table, text);
  put(pe, table + sizeof text, data);
  for (uint32_t i = 0x400; i < kStubSize; ++i) pe[i] = static_cast<uint8_t>(i * 7);
  return pe;
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string runCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

bool objdumpReadsPe() { return runCommand("objdump -i 2>/dev/null").find("pei-i386") != std::string::npos; }

// One section as `objdump -h` lists it.
struct ListedSection {
  std::string name;
  uint32_t size = 0, vma = 0, fileOffset = 0;
  std::string flags;
};

std::vector<ListedSection> objdumpSections(const fs::path& path) {
  std::istringstream lines(runCommand("objdump -h " + path.string() + " 2>&1"));
  std::vector<ListedSection> sections;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int index;
    ListedSection s;
    std::string lma;
    if (!(fields >> index >> s.name >> std::hex >> s.size >> s.vma >> lma >> s.fileOffset)) continue;
    std::getline(lines, s.flags);
    sections.push_back(s);
  }
  return sections;
}

class ExecutableWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stubPath = fs::path(compiler::getProgramFolder().c_str()) / "PE.DAT";
    outPath = fs::temp_directory_path() / ("tavro_exe_" + std::to_string(getpid()) + ".exe");
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0xA0 ^ i);
  }
  void TearDown() override {
    fs::remove(stubPath);
    fs::remove(outPath);
  }
  RecordingHost host;
  fs::path stubPath, outPath;
  std::vector<uint8_t> image = std::vector<uint8_t>(0x345);
};

TEST_F(ExecutableWriterTest, ImageBecomesTheBinSectionBehindTheStub) {
  struct Case {
    uint32_t dataVirtualSize;  // the last section ends at 0x4000 + this
    uint32_t binAddress;
  };
  const Case cases[] = {{0xA10, 0x5000}, {0x1000, 0x5000}, {0x1001, 0x6000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataVirtualSize);
    const std::vector<uint8_t> stub = makeStub(c.dataVirtualSize);
    writeFile(stubPath, stub);
    ASSERT_EQ(WriteExecutable(image.data(), static_cast<uint32_t>(image.size()), outPath.c_str()), 1);
    EXPECT_TRUE(host.messages.empty());
    const std::vector<uint8_t> out = readFile(outPath);
    ASSERT_EQ(out.size(), kStubSize + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin() + kStubSize));

    // Only the section count, the image size and the new table entry change.
    std::vector<uint8_t> expected = stub;
    put<uint16_t>(expected, kNtHeader + 6, 3);
    put<uint32_t>(expected, kNtHeader + 24 + 56, 0x5000 + static_cast<uint32_t>(image.size()));
    PeSectionHeader bin{};
    memcpy(bin.name, ".bin", 4);
    bin.virtualSize = bin.sizeOfRawData = static_cast<uint32_t>(image.size());
    bin.virtualAddress = c.binAddress;
    bin.pointerToRawData = kStubSize;
    bin.characteristics = 0xE0000020;
    put(expected, kNtHeader + 248 + 2 * sizeof bin, bin);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));

    ASSERT_TRUE(objdumpReadsPe()) << "objdump (binutils) with pei-i386 is required; tools/install-deps.sh installs it";
    const std::vector<ListedSection> sections = objdumpSections(outPath);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, ".text");
    EXPECT_EQ(sections[2].name, ".bin");
    EXPECT_EQ(sections[2].size, image.size());
    EXPECT_EQ(sections[2].vma, kImageBase + c.binAddress);
    EXPECT_EQ(sections[2].fileOffset, kStubSize);
    EXPECT_NE(sections[2].flags.find("CODE"), std::string::npos) << sections[2].flags;
  }
}

TEST_F(ExecutableWriterTest, ObjdumpHereReadsPePrograms) {
  ASSERT_TRUE(objdumpReadsPe()) << "objdump (binutils) with pei-i386 is required; tools/install-deps.sh installs it";
  writeFile(stubPath, makeStub(0xA10));
  const std::vector<ListedSection> sections = objdumpSections(stubPath);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1].vma, kImageBase + 0x4000);
}

TEST_F(ExecutableWriterTest, MissingStubWritesNothing) {
  fs::remove(stubPath);
  EXPECT_EQ(WriteExecutable(image.data(), static_cast<uint32_t>(image.size()), outPath.c_str()), 0);
  EXPECT_FALSE(fs::exists(outPath));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Can't open " + stubPath.string());
}

// Headers that the new section header would not fit into, or that are no
// 32-bit PE program: the stub is refused before anything is written.
TEST_F(ExecutableWriterTest, BrokenStubHeadersAreRefusedUnchanged) {
  struct Case {
    const char* what;
    size_t at;        // where the stub is broken
    uint32_t value;   // the 32-bit value put there
    size_t size;      // the stub's size after the change
  };
  const Case cases[] = {
      {"no signature", kNtHeader, 0x00004551, kStubSize},
      {"header offset beyond the file", 0x3C, kStubSize + 16, kStubSize},
      {"header offset wraps around", 0x3C, 0xFFFFFFF0u, kStubSize},
      {"optional header of a 64-bit program", kNtHeader + 20, 240 | (0x0102u << 16), kStubSize},
      {"no room in the header area", kNtHeader + 24 + 60, kNtHeader + 248 + 2 * 40 + 39, kStubSize},
      {"section count past the header area", kNtHeader + 4, 0x14C | (40u << 16), kStubSize},
      {"file ends inside the section table", 0, 0x5A4D, kNtHeader + 248 + 2 * 40 + 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> stub = makeStub(0xA10);
    put<uint32_t>(stub, c.at, c.value);
    stub.resize(c.size);
    std::vector<uint8_t> buffer = stub;
    EXPECT_EQ(compiler::AddPeSection(buffer.data(), static_cast<uint32_t>(buffer.size()), ".bin", 1, 2, 3, 4), 0);
    EXPECT_EQ(buffer, stub);

    writeFile(stubPath, stub);
    host.messages.clear();
    EXPECT_EQ(WriteExecutable(image.data(), static_cast<uint32_t>(image.size()), outPath.c_str()), 0);
    EXPECT_FALSE(fs::exists(outPath));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Wrong PE header in " + stubPath.string());
  }
  EXPECT_EQ(compiler::AddPeSection(nullptr, 0, ".bin", 1, 2, 3, 4), 0);
}

TEST_F(ExecutableWriterTest, UnwritableOutputIsAFailure) {
  writeFile(stubPath, makeStub(0xA10));
  const fs::path nowhere = fs::temp_directory_path() / "tavro_no_such_folder" / "out.exe";
  EXPECT_EQ(WriteExecutable(image.data(), static_cast<uint32_t>(image.size()), nowhere.c_str()), 0);
  EXPECT_FALSE(fs::exists(nowhere));
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "Can't write " + nowhere.string());
}

}  // namespace
