// Memory of the process as the operating system counts it, pages that a
// process gives back before it frees their block, and blocks fenced by
// inaccessible pages.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Private (non-shared) bytes the process holds now; 0 when unknown.
uint64_t privateBytes();

// Size of a memory page in bytes.
size_t pageSize();

// Gives the pages of [begin, begin + bytes) back to the system: the process no
// longer holds memory for them, and they read as zero when touched again.
// begin and bytes are whole pages of private memory that the caller owns.
// False when the system refused.
bool discardPages(void* begin, size_t bytes);

// Makes the pages of [begin, begin + bytes) (page-aligned) present and
// writable at once, as writing to each of them would one by one; their
// content stays as it is. False when the system refused or can't do it.
bool populatePages(void* begin, size_t bytes);

// A zero-filled block of at least bytes (whole pages) with an inaccessible
// page right before and right behind it: an access just outside the block
// faults at once, in the code that makes it, instead of reaching memory of
// someone else (a memory allocator's own records). Null on failure.
void* allocFencedPages(size_t bytes);
// Frees a block of allocFencedPages; bytes as it was asked for.
void freeFencedPages(void* block, size_t bytes);

}  // namespace platform
