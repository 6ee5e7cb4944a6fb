// Compiled-code files: a compiled script stored as "<script>.x" and run later
// without its source. The file is one LZSS stream (lzss_coder.h) of: u32 code
// size n (at least 40), the n bytes of the code image as the compiler made it
// (before linking), 1020 zero bytes. Reading refuses files whose sizes don't
// add up or exceed kMaxCompiledImage, and images whose header points outside
// them. Owns nothing beyond the call; the image read becomes the linkage's
// main image. GUI thread only.
#pragma once
#include <cstdint>

namespace engine {

// Largest code image a compiled-code file may hold.
constexpr uint32_t kMaxCompiledImage = 0x4000000;  // 64 MB
// Smallest code size a file may state.
constexpr uint32_t kMinCompiledImage = 40;
// Zero bytes that follow the image in the decoded content.
constexpr uint32_t kCompiledFileReserve = 1020;

// Loads the file as the main image (executable memory), sets RunState 0x800
// and prints ".x ". 1 when a main image is (now) loaded, 0 when the path is
// empty or the file is missing, unreadable or refused.
int loadCompiledScript(const char* path);

// Writes the copy of the last compiled image as a compiled-code file,
// replacing the file only when every byte was written. 1 on success, 0
// without a copy or on failure; prints nothing (the caller does).
int saveCompiledScript(const char* path);

}  // namespace engine
