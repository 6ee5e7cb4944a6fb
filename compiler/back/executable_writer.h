// The executable writer: a code image saved as a stand-alone Windows program.
// The stub "PE.DAT" in the program folder (a prepared PE program that is not
// part of this system) is copied with one more section header, ".bin", and the
// image is appended behind it as that section's raw data. The PE layouts the
// writer reads and changes are declared here, once. Never writes anything
// when the stub is missing or its headers have no room for the new section.
#pragma once
#include <cstddef>
#include <cstdint>

namespace compiler {

#pragma pack(push, 1)
// The PE/COFF file header behind the "PE\0\0" signature.
struct PeFileHeader {
  uint16_t machine;
  uint16_t numberOfSections;
  uint32_t timeDateStamp;
  uint32_t pointerToSymbolTable;
  uint32_t numberOfSymbols;
  uint16_t sizeOfOptionalHeader;
  uint16_t characteristics;
};

// The fields of the 32-bit optional header up to the header size.
struct PeOptionalHeaderStart {
  uint16_t magic;  // 0x10B for a 32-bit program
  uint8_t majorLinkerVersion;
  uint8_t minorLinkerVersion;
  uint32_t sizeOfCode;
  uint32_t sizeOfInitializedData;
  uint32_t sizeOfUninitializedData;
  uint32_t addressOfEntryPoint;
  uint32_t baseOfCode;
  uint32_t baseOfData;
  uint32_t imageBase;
  uint32_t sectionAlignment;
  uint32_t fileAlignment;
  uint16_t majorOperatingSystemVersion;
  uint16_t minorOperatingSystemVersion;
  uint16_t majorImageVersion;
  uint16_t minorImageVersion;
  uint16_t majorSubsystemVersion;
  uint16_t minorSubsystemVersion;
  uint32_t win32VersionValue;
  uint32_t sizeOfImage;
  uint32_t sizeOfHeaders;
};

// One entry of the section table.
struct PeSectionHeader {
  char name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t sizeOfRawData;
  uint32_t pointerToRawData;
  uint32_t pointerToRelocations;
  uint32_t pointerToLinenumbers;
  uint16_t numberOfRelocations;
  uint16_t numberOfLinenumbers;
  uint32_t characteristics;
};
#pragma pack(pop)

static_assert(offsetof(PeFileHeader, numberOfSections) == 2);
static_assert(offsetof(PeFileHeader, sizeOfOptionalHeader) == 16);
static_assert(sizeof(PeFileHeader) == 20);
static_assert(offsetof(PeOptionalHeaderStart, sizeOfImage) == 56);
static_assert(offsetof(PeOptionalHeaderStart, sizeOfHeaders) == 60);
static_assert(sizeof(PeOptionalHeaderStart) == 64);
static_assert(offsetof(PeSectionHeader, virtualSize) == 8);
static_assert(offsetof(PeSectionHeader, virtualAddress) == 12);
static_assert(offsetof(PeSectionHeader, sizeOfRawData) == 16);
static_assert(offsetof(PeSectionHeader, pointerToRawData) == 20);
static_assert(offsetof(PeSectionHeader, pointerToRelocations) == 24);
static_assert(offsetof(PeSectionHeader, pointerToLinenumbers) == 28);
static_assert(offsetof(PeSectionHeader, numberOfRelocations) == 32);
static_assert(offsetof(PeSectionHeader, numberOfLinenumbers) == 34);
static_assert(offsetof(PeSectionHeader, characteristics) == 36);
static_assert(sizeof(PeSectionHeader) == 40);

// Where the DOS header keeps the offset of the "PE\0\0" signature.
constexpr uint32_t kPeHeaderOffsetField = 0x3C;
constexpr uint32_t kPeSignature = 0x00004550;
// The section table follows the signature (4), the file header (20) and the
// 32-bit optional header (224).
constexpr uint32_t kPeOptionalHeaderSize = 224;
constexpr uint32_t kPeSectionTableDistance = 4 + sizeof(PeFileHeader) + kPeOptionalHeaderSize;
static_assert(kPeSectionTableDistance == 248);
// Code, executable, readable, writable.
constexpr uint32_t kBinSectionCharacteristics = 0xE0000020;

// Adds a section header behind the last one of the PE program in `pe`
// (`size` bytes): raw data at `rawPosition` (`rawSize` bytes), `virtualSize`
// bytes at the next 4096 boundary at or above the end of the highest existing
// section; NumberOfSections + 1, SizeOfImage + virtualSize. Returns 1, or 0
// with nothing changed when the buffer is null, the signature is missing, the
// optional header is not the 32-bit one of 224 bytes, or the header offset and
// the section table with one more entry do not fit into the header area
// (SizeOfHeaders) and the buffer.
int AddPeSection(uint8_t* pe, uint32_t size, const char* name, uint32_t rawPosition, uint32_t rawSize,
                 uint32_t virtualSize, uint32_t characteristics);

// Writes "PE.DAT" from the program folder with the image as its ".bin"
// section to `outputPath`. Returns 1 when the file was written whole. 0 with a
// message when the stub is missing ("Can't open " + its path), when its
// headers have no room for the section ("Wrong PE header in " + its path) or
// when the output cannot be created or written ("Can't write " + the path;
// a partly written file is removed).
int WritePeExecutable(const uint8_t* image, uint32_t imageSize, const char* outputPath);

}  // namespace compiler
