// The process's private bytes follow a large private allocation.
#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <csignal>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/crash_guard.h"

namespace {

// Built with AddressSanitizer (make sanitize), the process's memory is the
// sanitizer's: freed blocks stay in its quarantine and it maps and locks
// memory its own way, so what these tests count says nothing about the code.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "memory counts under AddressSanitizer are its own"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

TEST(ProcessMemoryTest, PrivateBytesGrowWithALargeBlockAndShrinkAfterIt) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  const uint64_t before = platform::privateBytes();
  ASSERT_GT(before, 0u);
  const size_t size = 64u << 20;
  void* block = std::malloc(size);
  ASSERT_NE(block, nullptr);
  const uint64_t during = platform::privateBytes();
  std::free(block);
  const uint64_t after = platform::privateBytes();
  EXPECT_GE(during, before + size);
  EXPECT_LT(after, during);
}

// Pages of [begin, begin + pages * page) that are present in memory.
size_t presentPages(uint8_t* begin, size_t pages) {
  std::vector<unsigned char> present(pages);
  if (mincore(begin, pages * platform::pageSize(), present.data()) != 0) return SIZE_MAX;
  size_t count = 0;
  for (unsigned char p : present) count += p & 1;
  return count;
}

// Populating a range of a fresh mapping, larger than one stretch of locked
// memory, makes every page of it present and leaves them zero and writable; an
// empty range does nothing. Advice alone would be dropped where the process
// runs under an emulator.
TEST(ProcessMemoryTest, PopulatedPagesArePresentZeroAndWritable) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  const size_t page = platform::pageSize();
  const size_t pages = (40u << 20) / page;
  auto* map = static_cast<uint8_t*>(
      mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(presentPages(map, pages), 0u);
  EXPECT_TRUE(platform::populatePages(map + page, 0));
  EXPECT_EQ(presentPages(map, pages), 0u);
  ASSERT_TRUE(platform::populatePages(map + page, (pages - 2) * page));
  EXPECT_EQ(presentPages(map + page, pages - 2), pages - 2);
  size_t nonZero = 0;
  for (size_t i = page; i < (pages - 1) * page; i += 1024) nonZero += map[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  map[page] = 7;
  map[(pages - 1) * page - 1] = 9;
  EXPECT_EQ(map[page] + map[(pages - 1) * page - 1], 16);
  munmap(map, pages * page);
}

// A fenced block is zero-filled and writable over whole pages; a byte just
// before it or just behind its last page faults.
TEST(ProcessMemoryTest, AFencedBlockFaultsJustOutsideItsPages) {
  const size_t page = platform::pageSize();
  auto* block = static_cast<uint8_t*>(platform::allocFencedPages(page + 100));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
  for (size_t i = 0; i < 2 * page; ++i) ASSERT_EQ(block[i], 0) << i;
  block[0] = 1;
  block[2 * page - 1] = 2;
  struct Write {
    uint8_t* at;
  } before{block - 1}, behind{block + 2 * page};
  auto write = [](void* w) { *static_cast<volatile uint8_t*>(static_cast<Write*>(w)->at) = 7; };
  EXPECT_EQ(platform::guardedCall(write, &before), SIGSEGV);
  EXPECT_EQ(platform::guardedCall(write, &behind), SIGSEGV);
  platform::freeFencedPages(block, page + 100);
}

}  // namespace
