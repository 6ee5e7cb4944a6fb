// Compiled-code files: written from the image of a compile, read back as the
// main image when the source is missing, and the files that reading refuses.
#include "engine/linkage/compiled_code_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "compiler/back/code_image.h"
#include "engine/linkage/lzss_coder.h"
#include "linkage_test_support.h"

using namespace engine;

namespace {

using Bytes = std::vector<unsigned char>;

// A small image whose header and tables agree: data block 32 bytes, code 20,
// one import "foo" with its slot at data offset 4, no function references,
// then the program database text.
Bytes soundImage() {
  compiler::CodeImageHeader h{};
  h.jumpOpcode = 0xE9;
  h.dataOffset = sizeof h;
  h.dataSize = 32;
  h.codeOffset = h.dataOffset + h.dataSize;
  h.codeSize = 20;
  h.importTableOffset = h.codeOffset + h.codeSize;
  h.importTableSize = 24;
  h.functionRefTableOffset = h.importTableOffset + h.importTableSize;
  h.functionRefTableSize = 8;
  h.variableTableOffset = h.recordTableOffset = h.relocationTableOffset =
      h.functionRefTableOffset + h.functionRefTableSize;
  h.databaseOffset = h.variableTableOffset;
  h.databaseSize = 30;
  Bytes image(h.databaseOffset + h.databaseSize, 0);
  std::memcpy(image.data(), &h, sizeof h);
  const compiler::NameTableEntry foo{16, 4};
  std::memcpy(&image[h.importTableOffset], &foo, sizeof foo);
  std::memcpy(&image[h.importTableOffset + 16], "foo;", 5);
  for (uint32_t i = 0; i < h.codeSize; ++i) image[h.codeOffset + i] = static_cast<unsigned char>(0x90 + i);
  std::memcpy(&image[h.databaseOffset], "<ProgramDatabase/>", 18);
  return image;
}

// The decoded content of a file: the size word, the image, the reserve.
Bytes content(uint32_t sizeWord, const Bytes& image, size_t reserve = kCompiledFileReserve) {
  Bytes c(4 + image.size() + reserve, 0);
  std::memcpy(c.data(), &sizeWord, 4);
  std::copy(image.begin(), image.end(), c.begin() + 4);
  return c;
}

void writeStream(const std::string& name, const Bytes& data) {
  Bytes out(lzssEncodedBound(data.size()));
  const long n = lzssEncode(out.data(), out.size(), data.data(), data.size());
  ASSERT_GE(n, 0);
  out.resize(static_cast<size_t>(n));
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
}

class CompiledCodeFileTest : public linkage_test::LinkageTest {};

TEST_F(CompiledCodeFileTest, WrittenAfterACompileAndRunWithoutTheSource) {
  compiler.image = soundImage();
  writeFile("Strategy/X.c", "void run() {}");
  ASSERT_NE(compileMainScript("Strategy/X.c", "", 0), nullptr);
  ASSERT_EQ(saveCompiledScript("Strategy/X.x"), 1);

  // The file is the stream of: size word, image, 1020 zero bytes.
  const std::string file = readFile("Strategy/X.x");
  Bytes decoded(100000);
  decoded.resize(static_cast<size_t>(
      lzssDecode(decoded.data(), decoded.size(), reinterpret_cast<const unsigned char*>(file.data()),
                 file.size())));
  EXPECT_EQ(decoded, content(static_cast<uint32_t>(compiler.image.size()), compiler.image));

  releaseCompiledScript(1);
  fillRuntimeFunctionTable(1);
  std::filesystem::remove("Strategy/X.c");
  compiler.calls.clear();
  compiler.registrations.clear();
  window.lines.clear();
  g->RunState &= ~kRunNoCompileMark;
  CodeImage* image = compileMainScript("Strategy/X.c", "", 0);
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image, reinterpret_cast<CodeImage*>(compiler.image.data()));
  EXPECT_EQ(std::memcmp(image, compiler.image.data(), compiler.image.size()), 0);
  EXPECT_TRUE(g->RunState & kRunNoCompileMark);
  EXPECT_EQ(window.lines, std::vector<std::string>{".x .."});
  EXPECT_EQ(compiler.calls, (std::vector<std::string>{"SetHostCallbacks", "RegisterApiVariable g",
                                                      "LinkImage other"}));
  EXPECT_EQ(compiler.registrations.size(), 562u);
  // An image read from a file has no copy to write again.
  EXPECT_EQ(saveCompiledScript("Strategy/Y.x"), 0);
}

TEST_F(CompiledCodeFileTest, NothingToWriteWithoutACompile) {
  EXPECT_EQ(saveCompiledScript("Strategy/X.x"), 0);
  EXPECT_FALSE(std::filesystem::exists("Strategy/X.x"));
}

TEST_F(CompiledCodeFileTest, RefusedFiles) {
  const Bytes image = soundImage();
  const uint32_t n = static_cast<uint32_t>(image.size());
  Bytes outside = image;  // the program database runs past the image
  compiler::CodeImageHeader* h = reinterpret_cast<compiler::CodeImageHeader*>(outside.data());
  h->databaseSize += 1;
  Bytes slotOutside = image;  // the import's slot lies beyond the data block
  h = reinterpret_cast<compiler::CodeImageHeader*>(slotOutside.data());
  compiler::NameTableEntry foo{16, 29};
  std::memcpy(&slotOutside[h->importTableOffset], &foo, sizeof foo);
  Bytes notAnImage = image;
  notAnImage[0] = 0xC3;
  Bytes unendedDatabase = image;  // the program database text without its NUL
  h = reinterpret_cast<compiler::CodeImageHeader*>(unendedDatabase.data());
  std::memset(&unendedDatabase[h->databaseOffset], 'x', h->databaseSize);
  Bytes unendedName = image;  // the import's name runs to the table's end
  h = reinterpret_cast<compiler::CodeImageHeader*>(unendedName.data());
  std::memset(&unendedName[h->importTableOffset + 16], 'f', 8);

  const struct {
    const char* name;
    Bytes decoded;
  } cases[] = {
      {"code size below 40", content(39, Bytes(39, 1))},
      {"code size beyond the data", content(n + 2000, image, 0)},
      {"code size beyond the limit", content(kMaxCompiledImage + 1, image)},
      {"header outside the image", content(n, outside)},
      {"import slot outside the data", content(n, slotOutside)},
      {"no image header", content(n, notAnImage)},
      {"database text without its end", content(n, unendedDatabase)},
      {"import name without its end", content(n, unendedName)},
      {"only a size word", content(n, Bytes(), 0)},
      {"three bytes", Bytes{1, 2, 3}},
  };
  for (const auto& c : cases) {
    writeStream("Strategy/Bad.x", c.decoded);
    window.lines.clear();
    EXPECT_EQ(loadCompiledScript("Strategy\\Bad.x"), 0) << c.name;
    EXPECT_EQ(compiledScript(), nullptr) << c.name;
    EXPECT_EQ(window.lines, std::vector<std::string>{"Error 064: Strategy\\Bad.x wrong format"}) << c.name;
  }

  // A run of a script whose source is missing reaches the same check.
  writeStream("Strategy/Bad.x", content(n, unendedDatabase));
  window.lines.clear();
  EXPECT_EQ(compileMainScript("Strategy\\Bad.c", "", 0), nullptr);
  EXPECT_EQ(window.lines.front(), "Error 064: Strategy\\Bad.x wrong format");
  EXPECT_TRUE(compiler.calls.empty() || compiler.calls.back() != "LinkImage other");

  // Sound content without its reserve still loads.
  writeStream("Strategy/Good.x", content(n, image, 0));
  EXPECT_EQ(loadCompiledScript("Strategy/Good.x"), 1);
  releaseCompiledScript(1);
  fillRuntimeFunctionTable(1);
}

TEST_F(CompiledCodeFileTest, MissingEmptyAndOversizedFiles) {
  EXPECT_EQ(loadCompiledScript("Strategy/None.x"), 0);
  EXPECT_EQ(loadCompiledScript(""), 0);
  EXPECT_EQ(loadCompiledScript(nullptr), 0);
  writeFile("Strategy/Empty.x", "");
  window.lines.clear();
  EXPECT_EQ(loadCompiledScript("Strategy/Empty.x"), 0);
  EXPECT_TRUE(window.lines.empty());
  // Larger than any stream of the largest image, and more than the 32-bit
  // file functions can seek in (sparse): named and refused before reading.
  const off_t sizes[] = {static_cast<off_t>(lzssEncodedBound(kMaxCompiledImage + 1024) + 1),
                         (off_t{2} << 30) + 1};
  for (const off_t size : sizes) {
    SCOPED_TRACE(size);
    writeFile("Strategy/Huge.x", "x");
    ASSERT_EQ(truncate("Strategy/Huge.x", size), 0);
    window.lines.clear();
    EXPECT_EQ(loadCompiledScript("Strategy/Huge.x"), 0);
    EXPECT_EQ(compiledScript(), nullptr);
    EXPECT_EQ(window.lines, std::vector<std::string>{"Error 064: Strategy/Huge.x wrong format"});
  }
  std::remove("Strategy/Huge.x");
}

}  // namespace
