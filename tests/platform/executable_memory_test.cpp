// Generated code runs from executable memory; taking the write right away
// really protects it.
#include "platform/executable_memory.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "platform/crash_guard.h"

namespace {

const unsigned char kReturn42[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};  // mov eax, 42; ret

void writeIntoCode(void* code) { static_cast<volatile unsigned char*>(code)[1] = 43; }

TEST(ExecutableMemoryTest, WrittenCodeRuns) {
  const size_t size = 10000;  // more than a page
  void* code = platform::allocExecutable(size);
  ASSERT_NE(code, nullptr);
  const unsigned char* bytes = static_cast<const unsigned char*>(code);
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << i;

  std::memcpy(code, kReturn42, sizeof(kReturn42));
  auto fn = reinterpret_cast<int (*)()>(code);
  EXPECT_EQ(fn(), 42);

  // Executable only: the code still runs, and a write faults.
  ASSERT_TRUE(platform::protectExecutable(code, sizeof(kReturn42), false, true));
  EXPECT_EQ(fn(), 42);
  EXPECT_EQ(platform::guardedCall(writeIntoCode, code), SIGSEGV);

  // Writable again, patched while executable.
  ASSERT_TRUE(platform::protectExecutable(code, sizeof(kReturn42), true, true));
  writeIntoCode(code);
  EXPECT_EQ(fn(), 43);

  platform::freeExecutable(code, size);
}

TEST(ExecutableMemoryTest, Failures) {
  EXPECT_EQ(platform::allocExecutable(0), nullptr);
  EXPECT_FALSE(platform::protectExecutable(nullptr, 16, true, true));
}

}  // namespace
