// The process's private bytes follow a large private allocation.
#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ProcessMemoryTest, PrivateBytesGrowWithALargeBlockAndShrinkAfterIt) {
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

}  // namespace
