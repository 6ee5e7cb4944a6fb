// The engine allocator: block sizes and counters, the 2,097,152,000-byte limit
// with sizes taken in 64 bits, the once-per-process failure report,
// reallocation and the temporary buffer slots.
#include "engine/core/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/process_memory.h"

namespace engine {
namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // Temporary buffers live in slots that outlast a test, so they go first. The tests compare
  // memory(1) and memory(2) with absolute values and therefore need both counters at 0 here.
  void SetUp() override {
    freeTempBuffers();
    initMemoryTables();
    initGlobalState(0);
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override {
    freeTempBuffers();
    recordMessages(false);
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const PrintedMessage& m : recordedMessages()) out.push_back(m.text);
    return out;
  }
};

TEST_F(MemoryTest, BlocksAreSizePlusFourRoundedDownAndCounted) {
  struct Case {
    uint64_t request;
    int total;  // cumulative bytes after this request
  };
  // Each step adds (request + 4) rounded down to a multiple of 4: requests 0, 1 and 3 take 4 bytes
  // each, 4 and 5 take 8 each, and 1000 takes 1004, which brings 28 to 1032.
  const Case cases[] = {{0, 4}, {1, 8}, {3, 12}, {4, 20}, {5, 28}, {1000, 1032}};
  std::vector<void*> blocks;
  for (const Case& c : cases) {
    void* block = allocMemory(c.request, "TST");
    ASSERT_NE(block, nullptr);
    blocks.push_back(block);
    EXPECT_EQ(memory(1), c.total) << "after " << c.request;
  }
  EXPECT_EQ(memory(2), 6);
  for (void* block : blocks) freeMemory(block);
  // Freeing null must not count as a free, or the block count checked next would end at -1 instead
  // of 0.
  freeMemory(nullptr);
  EXPECT_EQ(memory(2), 0);
  EXPECT_EQ(memory(1), 1032) << "frees never lower the total";
  EXPECT_TRUE(recordedMessages().empty());
}

TEST_F(MemoryTest, RequestsAtTheLimitAreRefusedWithoutWrapping) {
  struct Case {
    uint64_t request;
    const char* message;
  };
  // 2097151996 + 4 is exactly 2,097,152,000, so the limit itself is already refused. The message
  // gives the size in units of 1048576 bytes, capped at the largest int: UINT64_MAX would be about
  // 2^44 MB and prints as 2147483647.
  const Case cases[] = {
      {2097151996ull, "Error 060: TST memory limit exceeded (2000 MB)"},
      {0xFFFFFFFFull, "Error 060: TST memory limit exceeded (4096 MB)"},
      // 2^32 + 8 would be a 12-byte block if the size wrapped at 32 bits.
      {0x100000008ull, "Error 060: TST memory limit exceeded (4096 MB)"},
      {UINT64_MAX, "Error 060: TST memory limit exceeded (2147483647 MB)"},
      // A negative int handed over as a size.
      {static_cast<uint64_t>(static_cast<int64_t>(-1)),
       "Error 060: TST memory limit exceeded (2147483647 MB)"},
  };
  // Every refusal over the limit prints its own message, unlike a failed allocation below the
  // limit, which is reported once.
  for (const Case& c : cases) {
    clearRecordedMessages();
    EXPECT_EQ(allocMemory(c.request, "TST"), nullptr) << c.request;
    ASSERT_EQ(recordedMessages().size(), 1u) << c.request;
    EXPECT_EQ(recordedMessages()[0].text, c.message);
    EXPECT_EQ(recordedMessages()[0].printMode, -1) << "a system error report";
  }
  EXPECT_EQ(memory(1), 0);
  EXPECT_EQ(memory(2), 0);
}

TEST_F(MemoryTest, OnlyTheFirstFailedAllocationIsReported) {
  // Two 2,000,000,000-byte blocks can't both exist in a 32-bit process.
  std::vector<void*> held;
  void* block;
  // 2,000,000,000 bytes lie below the size limit, so the null that ends this loop comes from a
  // lack of address space. The bound on held stops the test if blocks keep coming.
  while ((block = allocMemory(2000000000ull, "BIG")) != nullptr) {
    held.push_back(block);
    ASSERT_LT(held.size(), 3u);
  }
  ASSERT_EQ(recordedMessages().size(), 1u);
  const std::string& text = recordedMessages()[0].text;
  // 2000000000 / 1048576 is 1907.349. The total after it varies, so only the start of the text is
  // compared: rfind with position 0 matches nowhere else.
  EXPECT_EQ(text.rfind("Error 060: BIG memory fragmented or unavailable - please restart!\n"
                       "New: 1907.349 MB Total: ",
                       0),
            0u)
      << text;
  EXPECT_EQ(allocMemory(2000000000ull, "BIG"), nullptr);
  EXPECT_EQ(recordedMessages().size(), 1u) << "the second failure prints nothing";
  EXPECT_EQ(memory(2), static_cast<int>(held.size()));
  for (void* b : held) freeMemory(b);
}

TEST_F(MemoryTest, LargeBlocksAreAnnouncedAtVerbosityFour) {
  g->OptionFlags = 4;
  void* small = allocMemory(2 * 1048576 - 4, "SER");  // exactly 2 MB: not above
  // With the 4 extra bytes this block is just over 3 MB and above the 2 MB threshold, so it alone
  // is announced.
  void* large = allocMemory(3 * 1048576, "BAR");
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text, "\nBAR: 3 MB allocated");
  EXPECT_EQ(recordedMessages()[0].printMode, kPrintLog);
  freeMemory(small);
  freeMemory(large);
  clearRecordedMessages();
  g->OptionFlags = 3;
  freeMemory(allocMemory(3 * 1048576, "BAR"));
  EXPECT_TRUE(recordedMessages().empty());
}

TEST_F(MemoryTest, AllocZeroedClearsTheWholeBlock) {
  const uint64_t size = 4093;  // a 4096-byte block
  void* dirty = allocMemory(size, "TST");
  // The request of 4093 becomes 4097 and rounds down to 4096, so this fill stays inside the block.
  // Dirtying and freeing a block of the same size makes it likely that allocZeroed gets used
  // memory, where missing clearing would show.
  std::memset(dirty, 0xFF, 4096);
  freeMemory(dirty);
  auto* block = static_cast<unsigned char*>(allocZeroed(size, "TST"));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  freeMemory(block);
}

// Only whole pages inside the range are given back (they read as zero then);
// the bytes before the first page boundary and from the returned page on keep
// their values, and a range within one page gives nothing back.
TEST_F(MemoryTest, DiscardGivesBackOnlyTheWholePagesInsideTheRange) {
  const size_t page = platform::pageSize();
  const size_t size = 16 * page;
  auto* block = static_cast<uint8_t*>(allocMemory(size, "TST"));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, size);
  uint8_t* const begin = block + 100;
  uint8_t* const end = block + 9 * page + 200;
  // The start is rounded up and the end down to a page boundary. With 4096-byte pages and a block
  // 16 bytes into a page, begin lies at 116 and gives 4096, end lies at 37080 and gives 36864, so
  // eight whole pages are given back.
  const uintptr_t firstPage = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
  const uintptr_t lastPage = reinterpret_cast<uintptr_t>(end) / page * page;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(discardMemory(begin, end)), lastPage);
  for (size_t i = 0; i < size; ++i) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(block + i);
    ASSERT_EQ(block[i], at >= firstPage && at < lastPage ? 0 : 0xAB) << "byte " << i;
  }
  std::memset(block, 0xAB, size);
  // From 10 bytes into a page, half a page ends before the next boundary, so no whole page fits
  // and the start comes back unchanged. The refill above makes any wrongly dropped byte visible.
  uint8_t* inOnePage = reinterpret_cast<uint8_t*>(firstPage) + 10;
  EXPECT_EQ(discardMemory(inOnePage, inOnePage + page / 2), inOnePage);
  EXPECT_EQ(discardMemory(end, begin), end);
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0xAB) << "byte " << i;
  freeMemory(block);
}

// Asking for the pages of a range at once leaves every byte as it was, in the
// range, in the partial pages at its ends and around it; an empty or reversed
// range does nothing.
TEST_F(MemoryTest, PrefaultLeavesTheContentAsItWas) {
  const size_t page = platform::pageSize();
  const size_t size = 64 * page;
  auto* block = static_cast<uint8_t*>(allocZeroed(size, "TST"));
  ASSERT_NE(block, nullptr);
  // The step of three pages and 7 bytes leaves untouched pages between the marks and shifts their
  // place within a page. i % 251 + 1 is 1 to 251, so a mark always fits a byte and never looks
  // like cleared memory.
  for (size_t i = 0; i < size; i += 3 * page + 7) block[i] = static_cast<uint8_t>(i % 251 + 1);
  std::vector<uint8_t> before(block, block + size);
  prefaultMemory(block + 100, block + 40 * page + 300);
  prefaultMemory(block + 50, block + 50);
  prefaultMemory(block + 60 * page, block + 2 * page);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), block));
  block[41 * page] = 9;  // still the caller's to write
  EXPECT_EQ(block[41 * page], 9);
  freeMemory(block);
}

TEST_F(MemoryTest, ReallocKeepsContentAndRefusesHugeSizesKeepingTheOldBlock) {
  auto* block = static_cast<char*>(allocMemory(8, "TST"));
  std::strcpy(block, "content");
  block = static_cast<char*>(reallocMemory(block, 100000));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "content");

  // Cut to 32 bits this size would be 8 and would succeed. The result is not assigned to block,
  // because a refusal leaves the old block with the caller, who still has to free it.
  EXPECT_EQ(reallocMemory(block, 0x100000008ull), nullptr);
  ASSERT_EQ(texts(), std::vector<std::string>{"Error 060 - out of memory: REA"});
  EXPECT_STREQ(block, "content") << "the old block stays valid";
  freeMemory(block);
  EXPECT_EQ(memory(2), 0);

  void* fresh = reallocMemory(nullptr, 16);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(memory(2), 1) << "a block made from null is counted";
  freeMemory(fresh);
  EXPECT_EQ(memory(2), 0);
}

TEST_F(MemoryTest, TempBufferSlotsAreReusedGrownAndFreed) {
  void* first = tempBuffer(100, 3);
  ASSERT_NE(first, nullptr);
  // The first request of 100 stored 104, so 104 still fits and returns the same buffer, while 105
  // further down forces a new one. A smaller request never shrinks the slot.
  EXPECT_EQ(tempBuffer(104, 3), first) << "the stored size is size + 4";
  EXPECT_EQ(tempBuffer(50, 3), first);
  EXPECT_EQ(memory(2), 1);

  void* grown = tempBuffer(105, 3);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(memory(2), 1) << "the old buffer was freed";
  std::memset(grown, 1, 105);

  void* other = tempBuffer(10, 7);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, grown);
  EXPECT_EQ(memory(2), 2);

  // Size 0 frees the slot's buffer and returns null, which takes the count from 2 to 1 and leaves
  // slot 7 alone.
  EXPECT_EQ(tempBuffer(0, 3), nullptr);
  EXPECT_EQ(memory(2), 1);
  EXPECT_NE(tempBuffer(10, 3), grown) << "slot 3 starts afresh after size 0";

  // Valid slots run from 0 to kTempBufferSlots - 1; others give null without a message, as the
  // last check of this test shows.
  EXPECT_EQ(tempBuffer(10, -1), nullptr);
  EXPECT_EQ(tempBuffer(10, kTempBufferSlots), nullptr);

  freeTempBuffers();
  EXPECT_EQ(memory(2), 0);
  EXPECT_TRUE(recordedMessages().empty());
}

TEST_F(MemoryTest, MemorySinceTheRunStartFollowsALargeBlock) {
  // This sets the baseline that memory(0) is measured from. Unlike the cumulative memory(1), that
  // figure drops again once the block is freed.
  recordRunMemory();
  void* block = allocMemory(64u << 20, "BAR");
  ASSERT_NE(block, nullptr);
  EXPECT_GE(memory(0), 64 << 20);
  freeMemory(block);
  EXPECT_LT(memory(0), 64 << 20);
}

TEST_F(MemoryTest, HugeTempBufferIsRefusedAndLeavesTheSlotEmpty) {
  ASSERT_NE(tempBuffer(10, 0), nullptr);
  // In 32 bits 0xFFFFFFFE + 4 would wrap to 2. The old buffer is gone even though the new one is
  // refused, hence the count of 0.
  EXPECT_EQ(tempBuffer(0xFFFFFFFEull, 0), nullptr);
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text.rfind("Error 060: TMP memory limit exceeded", 0), 0u);
  EXPECT_EQ(memory(2), 0);
}

}  // namespace
}  // namespace engine
