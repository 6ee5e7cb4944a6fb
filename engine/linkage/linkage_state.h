// The script linkage's process-wide state, shared by the compile driver and
// the compiled-code files; nothing outside engine/linkage/ includes this.
// GUI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

namespace engine {

struct CodeImage;

struct LinkageState {
  CodeImage* mainImage = nullptr;
  // Bytes of the main image (room offered before a load, the size after it).
  uint32_t mainImageSize = 0;
  // The main image came from a compiled-code file: the linkage allocated it
  // and frees it itself.
  bool mainImageFromFile = false;
  // Copy of the main image as the compiler produced it, before linking; the
  // compiled-code file is written from it (engine allocator).
  unsigned char* imageCopy = nullptr;
  uint32_t imageCopySize = 0;
  // The image of a generated rule file.
  CodeImage* secondImage = nullptr;
  // The script's source text, NUL-terminated (engine allocator), its length
  // (0 when handed over by a caller).
  char* source = nullptr;
  size_t sourceSize = 0;
};

LinkageState& linkageState();

// Frees the main image by the way it was made.
void freeMainImage();

}  // namespace engine
