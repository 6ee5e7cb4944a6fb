// The loader: the line reader of the intermediate-code text (members of
// CMachineCode) and the packing of data, code, tables and program database
// into one image. Allocates image memory only through the image allocator.
#include "compiler/back/code_loader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/back/code_image.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/back/machine_code.h"
#include "compiler/back/program_database.h"
#include "compiler/back/xml_document.h"
#include "platform/executable_memory.h"

namespace compiler {

int32_t loadedLineCount = 0;

namespace {

constexpr uint32_t kHeaderSize = sizeof(CodeImageHeader);
constexpr uint32_t kImageGranularity = 1024;
// A caller's code limit is taken only strictly between these two.
constexpr uint32_t kLowestCodeLimit = 0x100000;
constexpr uint32_t kHighestCodeLimit = 0x2800000;
// A progress dot after this many lines.
constexpr int32_t kLinesPerDot = 50000;
// Code starts at a multiple of this offset in the image.
constexpr uint32_t kCodePageSize = 4096;

ImageAllocator g_allocator = nullptr;

void* allocateImage(size_t size) {
  return g_allocator ? g_allocator(size) : platform::allocExecutable(size);
}

uint64_t roundedImageSize(uint64_t size) {
  return (size + kImageGranularity - 1) / kImageGranularity * kImageGranularity;
}

// One table handed out by the symbol map.
struct TableBlock {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ~TableBlock() { free(data); }
};

}  // namespace

int CMachineCode::ReadICodeLine(const mfc_rep::String& line) {
  if (line.equalsText("#SYMBOLTABLE_BEGIN#")) {
    m_nLineCounter = 0;
    m_nReaderState = 1;
  } else if (line.equalsText("#SYMBOLTABLE_END#")) {
    free(m_pDataBlock);
    m_pDataBlock = nullptr;
    m_SymbolMap.buildDataBlock(&m_pDataBlock, &m_dwDataSize);
    padDataBlock();
    m_nReaderState = 0;
    // Code addresses its globals in the data block; without it nothing may run.
    if (!m_pDataBlock) {
      WriteMessage("Not enough memory for the script's data");
      m_nReaderState = -1;
    }
  } else if (line.equalsText("#CODE_BEGIN#")) {
    EmitRuntimeHelpers();
    m_nReaderState = 2;
  } else if (line.equalsText("#CODE_END#")) {
    if (!generatePendingLines()) {
      m_nReaderState = -1;
      return 0;
    }
    // A text that ends right after a call leaves no result on the x87 stack.
    const bool popped = popResultFromST0();
    m_DebugInfo.ICodeToMac[m_nICodePos] = m_dwCodeLength;
    patchJumpFields();
    m_nReaderState = popped ? 0 : -1;
  } else if (m_nReaderState == 1) {
    m_SymbolMap.ReadSymbolTable(line);
  } else if (m_nReaderState == 2) {
    if (!debugFlag) {
      // Generated a function at a time, at its end (generatePendingLines).
      m_PendingLines.push_back(line);
      if (line.str().compare(0, 12, "EndFunction;") == 0 && !generatePendingLines()) m_nReaderState = -1;
      return 0;
    }
    generateLine(line);
  }
  return 0;
}

bool CMachineCode::generateLine(const mfc_rep::String& line, Quadruple* read) {
  // "EQU;value;;name": the script assigns the slot of a function name.
  if (line.str().compare(0, 4, "EQU;") == 0)
    m_SymbolMap.markAssignedFunctionSlot(line.str().substr(line.str().rfind(';') + 1));
  m_DebugInfo.ICodeToMac[m_nICodePos] = m_dwCodeLength;
  const bool generated = (read ? generateQuadruple(*read) : GenerateFunctionCode(line)) != 0;
  if (!generated) m_nReaderState = -1;
  ++m_nICodePos;
  return generated;
}

// The data block is zero-filled up to the next page boundary of the image
// (which the allocator hands out page-aligned), so that the code begins on a
// page of its own: a store into the script's last global array never lands on
// a page that holds code, which the processor would take for code changed
// under its feet and refetch.
void CMachineCode::padDataBlock() {
  if (!m_pDataBlock) return;
  const uint32_t end = (kHeaderSize + m_dwDataSize + kCodePageSize - 1) / kCodePageSize * kCodePageSize;
  const uint32_t padded = end - kHeaderSize;
  if (padded == m_dwDataSize) return;
  uint8_t* block = static_cast<uint8_t*>(realloc(m_pDataBlock, padded));
  if (!block) return;
  memset(block + m_dwDataSize, 0, padded - m_dwDataSize);
  m_pDataBlock = block;
  m_dwDataSize = padded;
}

int CMachineCode::ReadICodeText(const mfc_rep::String& text) {
  m_nReaderState = 0;
  m_CallState = CallState();
  m_bMainFlag = 0;
  const std::string& all = text.str();
  size_t start = 0;
  for (;;) {
    const size_t end = all.find("\r\n", start);
    const size_t length = end == std::string::npos ? std::string::npos : end - start;
    if (length != 0 && start < all.size()) {
      ReadICodeLine(all.substr(start, length));
      ++m_nLineCounter;
      if (m_nReaderState == -1) return 0;
      if (++loadedLineCount > kLinesPerDot) {
        loadedLineCount = 0;
        WriteMessage(".");
      }
      if (abortFlag) return 0;
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  // A text cut off inside a block would leave jumps unpatched.
  return m_nReaderState == 0 ? 1 : 0;
}

int packCodeImage(CMachineCode& machine, uint8_t** image, uint32_t* size) {
  if (image) *image = nullptr;
  CMachineSymbolMap& symbols = machine.m_SymbolMap;
  TableBlock imports, references, variables, records, relocations;
  symbols.buildImportTable(&imports.data, &imports.size);
  symbols.buildNamedRefTable(&references.data, &references.size);
  symbols.buildSecondTable(&variables.data, &variables.size);
  symbols.buildRecordTable(&records.data, &records.size);
  symbols.buildRelocationTable(&relocations.data, &relocations.size);
  symbols.exportToDatabase();

  XmlDocument doc;
  programDatabase().writeXml(doc);
  if (debugFlag) {
    DebugInfo info = machine.m_DebugInfo;
    info.fileManager = programDatabase().fileManager;
    SaveDebugInfo(doc, info);
  }
  doc.outOfElement();
  const std::string text = doc.getDocument().str();

  // The parts in image order, with their sizes.
  const TableBlock* tables[] = {&imports, &references, &variables, &records, &relocations};
  uint64_t total = uint64_t(kHeaderSize) + machine.m_dwDataSize + machine.m_dwCodeLength + text.size() + 1;
  for (const TableBlock* table : tables) total += table->size;
  const uint64_t allocated = roundedImageSize(total);
  uint8_t* block = nullptr;
  if (allocated <= UINT32_MAX) block = static_cast<uint8_t*>(allocateImage(static_cast<size_t>(allocated)));
  if (!block) {
    WriteMessage(mfc_rep::String().format("Not enough memory for the code image (%llu bytes)",
                                          static_cast<unsigned long long>(allocated))
                     .c_str());
    return 0;
  }

  CodeImageHeader header{};
  uint32_t at = kHeaderSize;
  // Copies a part to the next free byte and returns where it lies. The header
  // is packed, so its fields are set by value: a reference to one would be
  // misaligned.
  auto place = [&](const void* data, uint32_t length) {
    const uint32_t offset = at;
    if (length) memcpy(block + at, data, length);
    at += length;
    return offset;
  };
  header.dataSize = machine.m_dwDataSize;
  header.dataOffset = place(machine.m_pDataBlock, header.dataSize);
  header.codeSize = machine.m_dwCodeLength;
  header.codeOffset = place(machine.m_pCode, header.codeSize);
  header.importTableSize = imports.size;
  header.importTableOffset = place(imports.data, imports.size);
  header.functionRefTableSize = references.size;
  header.functionRefTableOffset = place(references.data, references.size);
  header.variableTableSize = variables.size;
  header.variableTableOffset = place(variables.data, variables.size);
  header.recordTableSize = records.size;
  header.recordTableOffset = place(records.data, records.size);
  header.relocationTableSize = relocations.size;
  header.relocationTableOffset = place(relocations.data, relocations.size);
  header.databaseSize = static_cast<uint32_t>(text.size() + 1);
  header.databaseOffset = place(text.c_str(), header.databaseSize);
  // The jump at byte 0 lands on the entry function's code.
  header.jumpOpcode = 0xE9;
  header.jumpDisplacement =
      static_cast<int32_t>(machine.m_dwDataSize + machine.m_dwEntryOffset + kHeaderSize - 5);
  memcpy(block, &header, sizeof header);

  if (image) *image = block;
  if (size) *size = static_cast<uint32_t>(allocated);
  return 1;
}

int LoadICode(const mfc_rep::String& text, uint8_t** image, uint32_t* size) {
  if (!image) return 0;
  *image = nullptr;
  if (text.isEmpty()) return 0;
  if (text.str().compare(0, 19, "#SYMBOLTABLE_BEGIN#") != 0) return 0;
  CMachineCode machine;
  if (size && *size > kLowestCodeLimit && *size < kHighestCodeLimit) CodeLimit = *size;
  if (!machine.ReadICodeText(text)) return 0;
  return packCodeImage(machine, image, size);
}

uint32_t imageAllocationSize(const uint8_t* image) {
  if (!image) return 0;
  const CodeImageHeader header = imageHeader(image);
  return static_cast<uint32_t>(roundedImageSize(uint64_t(header.databaseOffset) + header.databaseSize));
}

int releaseImage(uint8_t* image) {
  if (!image) return 0;
  platform::freeExecutable(image, imageAllocationSize(image));
  return 1;
}

void setImageAllocator(ImageAllocator allocator) { g_allocator = allocator; }

}  // namespace compiler
