// The LZSS coder of compiled-code files. Stream format: a ring of 4096 bytes,
// positions 0..4077 blank (0x20) before coding, writing from 4078; groups of
// one flag byte and up to eight items, flag bits from the lowest up: 1 = a
// literal byte, 0 = a match of two bytes b1, b2 that copies (b2 & 0x0F) + 3
// bytes from ring position b1 | ((b2 & 0xF0) << 4). No header; the stream
// simply ends. The coder keeps its state in fixed process-wide arrays and
// allocates nothing, so it is not re-entrant: GUI thread only.
#pragma once
#include <cstddef>

namespace engine {

// Encodes length bytes of input into output (capacity bytes). Returns the
// number of bytes written, or -1 when they would not fit (output then holds
// a partial stream). An empty input gives 0. The worst case is
// lzssEncodedBound(length).
long lzssEncode(unsigned char* output, size_t capacity, const unsigned char* input, size_t length);

// Decodes length bytes of stream into output, stopping when the stream ends
// or the output is full (capacity bytes). Returns the bytes written.
long lzssDecode(unsigned char* output, size_t capacity, const unsigned char* input, size_t length);

// Bytes enough to encode any input of length bytes: every item a literal,
// one flag byte per eight of them.
constexpr size_t lzssEncodedBound(size_t length) { return length + (length + 7) / 8; }

}  // namespace engine
