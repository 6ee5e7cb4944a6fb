// The loader: an intermediate-code text becomes a CodeImage, one block of
// readable, writable and executable memory holding the 69-byte header, the
// data block, the code, the five tables and the program database text (layouts
// in code_image.h). The image belongs to the caller, who links it (linker.h)
// and frees it with releaseImage. One load at a time: the loader uses the
// process-wide CodeLimit, program database, debug and abort words unguarded.
// Failures are results (0, a null image); generation errors and a failed
// allocation are reported through WriteMessage.
#pragma once
#include <cstddef>
#include <cstdint>

#include "compiler/back/mfc_string.h"

namespace compiler {

class CMachineCode;

// Lines read by all loads of the process since the last progress dot.
extern int32_t loadedLineCount;

// Loads `text` into a new image. On entry *image becomes null; a *size
// strictly between 0x100000 and 0x2800000 becomes the new CodeLimit. Returns 1
// with *image set and *size (when given) the allocated size, or 0 with
// nothing allocated: empty text, a text not beginning with
// "#SYMBOLTABLE_BEGIN#", a failed quadruple, a host abort or no memory.
int LoadICode(const mfc_rep::String& text, uint8_t** image, uint32_t* size);

// The second half of LoadICode, for a generator that has read a whole text:
// builds the tables and the program database document and packs everything
// into a new image. Returns 1, or 0 (reported) when no memory was given.
int packCodeImage(CMachineCode& machine, uint8_t** image, uint32_t* size);

// The allocated size of an image: header, parts and program database text,
// raised to a multiple of 1024.
uint32_t imageAllocationSize(const uint8_t* image);

// Frees an image made by LoadICode; null is ignored. Returns 1 when memory
// was released.
int releaseImage(uint8_t* image);

// Where image memory comes from: zero-filled, readable, writable and
// executable, null on failure. Null restores the platform's executable memory.
// Tests install an allocator that fails.
using ImageAllocator = void* (*)(size_t size);
void setImageAllocator(ImageAllocator allocator);

}  // namespace compiler
