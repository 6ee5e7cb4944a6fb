// Reading and writing compiled-code files. Every size that comes from a file
// is checked in 64-bit arithmetic before it sizes a buffer or a copy.
#include "engine/linkage/compiled_code_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/back/code_image.h"
#include "engine/assets/file_functions.h"
#include "engine/core/memory.h"
#include "engine/linkage/linkage_state.h"
#include "engine/linkage/lzss_coder.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/executable_memory.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

constexpr uint64_t kSizeWord = 4;
// The largest stream that can hold the largest image: every item a literal.
constexpr uint64_t kMaxFileSize =
    lzssEncodedBound(kSizeWord + kMaxCompiledImage + kCompiledFileReserve);

uint32_t readWord(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool inside(uint64_t offset, uint64_t size, uint64_t total) { return offset + size <= total; }

// The slots that a name table's entries point to lie inside the data block,
// the entries inside the table, and each name ends with its NUL inside the
// table (the linker and the export lookup read the names as C strings).
bool nameTableSound(const unsigned char* image, uint32_t offset, uint32_t size,
                    uint32_t dataSize) {
  const unsigned char* table = image + offset;
  for (uint64_t at = 0; at + sizeof(compiler::NameTableEntry) <= size;
       at += sizeof(compiler::NameTableEntry)) {
    compiler::NameTableEntry entry;
    std::memcpy(&entry, table + at, sizeof entry);
    if (entry.nameOffset == 0) return true;
    if (entry.nameOffset >= size || !inside(entry.value, 4, dataSize)) return false;
    if (!std::memchr(table + entry.nameOffset, 0, size - entry.nameOffset)) return false;
  }
  return size == 0;
}

// The program database text ends with its NUL as the last byte of its part:
// it is read as a C string when the script's variables are registered.
bool databaseSound(const unsigned char* image, const compiler::CodeImageHeader& h) {
  return h.databaseSize > 0 && image[uint64_t{h.databaseOffset} + h.databaseSize - 1] == 0;
}

// The header's parts lie inside the image, and the linker's writes through
// the import and function-reference tables land inside the data block.
bool imageLayoutSound(const unsigned char* image, uint32_t size) {
  compiler::CodeImageHeader h;
  if (size < sizeof h) return false;
  std::memcpy(&h, image, sizeof h);
  if (h.jumpOpcode != 0xE9 || h.dataOffset != sizeof h) return false;
  const uint32_t parts[][2] = {{h.dataOffset, h.dataSize},
                               {h.codeOffset, h.codeSize},
                               {h.importTableOffset, h.importTableSize},
                               {h.functionRefTableOffset, h.functionRefTableSize},
                               {h.variableTableOffset, h.variableTableSize},
                               {h.recordTableOffset, h.recordTableSize},
                               {h.relocationTableOffset, h.relocationTableSize},
                               {h.databaseOffset, h.databaseSize}};
  for (const auto& part : parts)
    if (!inside(part[0], part[1], size)) return false;
  return databaseSound(image, h) &&
         nameTableSound(image, h.importTableOffset, h.importTableSize, h.dataSize) &&
         nameTableSound(image, h.functionRefTableOffset, h.functionRefTableSize, h.dataSize);
}

// The whole file into a block of the engine allocator; null when missing,
// empty, too large or unreadable. One larger than any compiled script can
// be is named as of the wrong format, unread.
unsigned char* readWholeFile(const char* path, uint64_t* size) {
  int64_t length = 0;
  const std::string name = platform::convertPath(path);
  if (!platform::fileStatus(name, &length, nullptr)) return nullptr;
  if (length <= 0) return nullptr;
  if (static_cast<uint64_t>(length) > kMaxFileSize) {
    reportWrongFormat(path);
    return nullptr;
  }
  FILE* file = openFile(("#" + name).c_str(), "rb");
  if (!file) return nullptr;
  auto* data = static_cast<unsigned char*>(allocMemory(static_cast<uint64_t>(length), "EXE"));
  const bool ok = data && std::fread(data, 1, static_cast<size_t>(length), file) ==
                              static_cast<size_t>(length);
  std::fclose(file);
  if (!ok) {
    freeMemory(data);
    return nullptr;
  }
  *size = static_cast<uint64_t>(length);
  return data;
}

// The image held by the decoded content, checked; null when refused.
const unsigned char* imageOf(const unsigned char* content, uint64_t decoded, uint32_t* size) {
  if (decoded < kSizeWord) return nullptr;
  const uint32_t n = readWord(content);
  if (n < kMinCompiledImage || n > kMaxCompiledImage) return nullptr;
  if (kSizeWord + uint64_t{n} > decoded) return nullptr;
  if (!imageLayoutSound(content + kSizeWord, n)) return nullptr;
  *size = n;
  return content + kSizeWord;
}

}  // namespace

int loadCompiledScript(const char* path) {
  LinkageState& s = linkageState();
  if (s.mainImage) return 1;
  if (!path || !*path) return 0;
  uint64_t fileSize = 0;
  unsigned char* file = readWholeFile(path, &fileSize);
  if (!file) return 0;
  // The stream expands at most 144/17 times (eight 18-byte matches per 17
  // bytes); nothing beyond the largest image plus its size word is needed.
  uint64_t capacity = fileSize * 9;
  if (capacity > kSizeWord + kMaxCompiledImage) capacity = kSizeWord + kMaxCompiledImage;
  auto* content = static_cast<unsigned char*>(allocMemory(capacity, "EXE"));
  int loaded = 0;
  if (content) {
    const long decoded = lzssDecode(content, static_cast<size_t>(capacity), file,
                                    static_cast<size_t>(fileSize));
    uint32_t n = 0;
    const unsigned char* image = imageOf(content, static_cast<uint64_t>(decoded), &n);
    if (!image) reportWrongFormat(path);
    void* code = image ? platform::allocExecutable(n) : nullptr;
    if (code) {
      std::memcpy(code, image, n);
      s.mainImage = static_cast<CodeImage*>(code);
      s.mainImageSize = n;
      s.mainImageFromFile = true;
      g->RunState |= kRunNoCompileMark;
      printMessage(kPrintWindow, ".x ");
      loaded = 1;
    }
  }
  freeMemory(content);
  freeMemory(file);
  return loaded;
}

int saveCompiledScript(const char* path) {
  const LinkageState& s = linkageState();
  if (!s.imageCopy || s.imageCopySize == 0 || !path || !*path) return 0;
  const uint64_t n = s.imageCopySize;
  const uint64_t contentSize = kSizeWord + n + kCompiledFileReserve;
  const uint64_t bound = lzssEncodedBound(contentSize);
  auto* buffer = static_cast<unsigned char*>(allocZeroed(contentSize + bound, "EXE"));
  if (!buffer) return 0;
  const uint32_t word = s.imageCopySize;
  std::memcpy(buffer, &word, sizeof word);
  std::memcpy(buffer + kSizeWord, s.imageCopy, n);
  unsigned char* stream = buffer + contentSize;
  const long encoded = lzssEncode(stream, static_cast<size_t>(bound), buffer,
                                  static_cast<size_t>(contentSize));
  const int written =
      encoded > 0 && rewriteFile(("#" + std::string(path)).c_str(), stream, static_cast<size_t>(encoded));
  freeMemory(buffer);
  return written;
}

}  // namespace engine
