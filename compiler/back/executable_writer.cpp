// The executable writer: "PE.DAT" plus one ".bin" section holding a code
// image. Reads the stub whole into memory, adds the section header there after
// checking that the headers have room for it, and writes stub and image to the
// output file. Reports through WriteMessage; never touches the stub file.
#include "compiler/back/executable_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/mfc_file.h"
#include "compiler/back/program_services.h"
#include "platform/folders.h"

namespace compiler {

namespace {

constexpr uint32_t kSectionGranularity = 4096;

template <class T>
T readAt(const uint8_t* at) {
  T value;
  memcpy(&value, at, sizeof value);
  return value;
}

// The most the stub can hold: a stub is a few kilobytes.
constexpr long kMaxStubSize = 64L << 20;

// Reads the whole file at `path`; false when it can't be opened or read, or
// is larger than any stub (2 GB or more cannot be opened at all).
bool readWholeFile(const mfc_rep::String& path, std::vector<uint8_t>& bytes) {
  mfc_rep::File file;
  if (!file.open(path.c_str(), mfc_rep::File::kBinary)) return false;
  const long length = file.getLength();
  if (length < 0 || length > kMaxStubSize) return false;
  bytes.resize(static_cast<size_t>(length));
  if (length == 0) return true;
  return file.read(bytes.data(), static_cast<int>(length)) == static_cast<int>(length);
}

bool writeAll(mfc_rep::File& file, const uint8_t* data, uint32_t size) {
  return size == 0 || file.write(data, static_cast<int>(size)) == static_cast<int>(size);
}

}  // namespace

int AddPeSection(uint8_t* pe, uint32_t size, const char* name, uint32_t rawPosition, uint32_t rawSize,
                 uint32_t virtualSize, uint32_t characteristics) {
  if (!pe || size < kPeHeaderOffsetField + 4) return 0;
  const uint64_t ntHeader = readAt<uint32_t>(pe + kPeHeaderOffsetField);
  const uint64_t optionalAt = ntHeader + 4 + sizeof(PeFileHeader);
  if (optionalAt + sizeof(PeOptionalHeaderStart) > size) return 0;
  if (readAt<uint32_t>(pe + ntHeader) != kPeSignature) return 0;
  const PeFileHeader file = readAt<PeFileHeader>(pe + ntHeader + 4);
  if (file.sizeOfOptionalHeader != kPeOptionalHeaderSize) return 0;
  const PeOptionalHeaderStart optional = readAt<PeOptionalHeaderStart>(pe + optionalAt);
  // The table with one more entry must lie in the header area and the file.
  const uint64_t table = ntHeader + kPeSectionTableDistance;
  const uint64_t tableEnd = table + (uint64_t(file.numberOfSections) + 1) * sizeof(PeSectionHeader);
  if (tableEnd > optional.sizeOfHeaders || tableEnd > size) return 0;

  uint64_t highest = 0;
  for (uint32_t i = 0; i < file.numberOfSections; ++i) {
    const PeSectionHeader section = readAt<PeSectionHeader>(pe + table + i * sizeof(PeSectionHeader));
    highest = std::max(highest, uint64_t(section.virtualAddress) + section.virtualSize);
  }
  const uint64_t virtualAddress = (highest + kSectionGranularity - 1) / kSectionGranularity * kSectionGranularity;
  if (virtualAddress > UINT32_MAX) return 0;

  PeSectionHeader added{};
  strncpy(added.name, name ? name : "", sizeof added.name);
  added.virtualSize = virtualSize;
  added.virtualAddress = static_cast<uint32_t>(virtualAddress);
  added.sizeOfRawData = rawSize;
  added.pointerToRawData = rawPosition;
  added.characteristics = characteristics;
  memcpy(pe + table + uint64_t(file.numberOfSections) * sizeof(PeSectionHeader), &added, sizeof added);

  const uint16_t sections = static_cast<uint16_t>(file.numberOfSections + 1);
  memcpy(pe + ntHeader + 4 + offsetof(PeFileHeader, numberOfSections), &sections, sizeof sections);
  const uint32_t imageSize = optional.sizeOfImage + virtualSize;
  memcpy(pe + optionalAt + offsetof(PeOptionalHeaderStart, sizeOfImage), &imageSize, sizeof imageSize);
  return 1;
}

int WritePeExecutable(const uint8_t* image, uint32_t imageSize, const char* outputPath) {
  const mfc_rep::String stubPath = getProgramFolder() + "PE.DAT";
  std::vector<uint8_t> stub;
  if (!readWholeFile(stubPath, stub) || stub.size() > UINT32_MAX) {
    WriteMessage(("Can't open " + stubPath).c_str());
    return 0;
  }
  if (!image) imageSize = 0;
  const uint32_t stubSize = static_cast<uint32_t>(stub.size());
  if (!AddPeSection(stub.data(), stubSize, ".bin", stubSize, imageSize, imageSize, kBinSectionCharacteristics)) {
    WriteMessage(("Wrong PE header in " + stubPath).c_str());
    return 0;
  }
  const char* path = outputPath ? outputPath : "";
  mfc_rep::File out;
  bool written = out.open(path, mfc_rep::File::kCreate | mfc_rep::File::kWrite | mfc_rep::File::kBinary) == 1;
  if (written) {
    written = writeAll(out, stub.data(), stubSize) && writeAll(out, image, imageSize);
    out.close();
    if (!written) std::remove(platform::convertPath(path).c_str());
  }
  if (!written) {
    WriteMessage((mfc_rep::String("Can't write ") + path).c_str());
    return 0;
  }
  return 1;
}

}  // namespace compiler
