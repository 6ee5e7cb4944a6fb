// Faults inside a guarded call come back as the signal number, again and
// again, nested, on any thread, and leave the FPU in its default state.
#include "platform/crash_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/numerics.h"

extern "C" char tavro_test_ud2_site[];

namespace {

volatile uintptr_t badAddress = 16;
volatile int zero = 0;
volatile int hundred = 100;
volatile int sink = 0;

__attribute__((noinline)) void writeBadAddress(void*) {
  *reinterpret_cast<volatile int*>(badAddress) = 1;
}

// The sanitizer build (make sanitize) would stop the division before it is
// made; here it must fault.
__attribute__((noinline, no_sanitize_undefined)) void divideByZero(void*) { sink = hundred / zero; }

__attribute__((noinline)) void illegalInstruction(void*) {
  __asm__ volatile(".globl tavro_test_ud2_site\ntavro_test_ud2_site:\n\tud2");
}

// Reads past the end of a file mapping: the page exists, the file does not.
__attribute__((noinline)) void readPastFileEnd(void* mapped) {
  sink = *static_cast<volatile char*>(mapped);
}

__attribute__((noinline)) void returnsNormally(void* arg) { *static_cast<int*>(arg) = 7; }

// Recurses until the stack runs out: the fault is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int recurse(int n) {
  volatile char pad[256];
  pad[0] = static_cast<char>(n);
  return recurse(n + 1) + pad[0];
}
#pragma GCC diagnostic pop
void overflowStack(void*) { sink = recurse(0); }

TEST(CrashGuardTest, FaultsComeBackAsSignalsTwiceInARow) {
  int fd = open(TAVRO_TEST_BIN_DIR, O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int tmp = openat(fd, ".", O_TMPFILE | O_RDWR, 0600);
  close(fd);
  ASSERT_GE(tmp, 0);
  void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, tmp, 0);
  ASSERT_NE(mapped, MAP_FAILED);

  const struct {
    const char* what;
    void (*fn)(void*);
    void* arg;
    int signal;
    uintptr_t faultAddress;
  } cases[] = {
      {"write to a bad address", writeBadAddress, nullptr, SIGSEGV, 16},
      {"integer division by zero", divideByZero, nullptr, SIGFPE, 0},
      {"ud2", illegalInstruction, nullptr, SIGILL, 0},
      {"read past the end of a file", readPastFileEnd, mapped, SIGBUS,
       reinterpret_cast<uintptr_t>(mapped)},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      platform::CrashInfo info;
      EXPECT_EQ(platform::guardedCall(c.fn, c.arg, &info), c.signal);
      EXPECT_EQ(info.signal, c.signal);
      if (TAVRO_I386_EMULATED && c.signal == SIGBUS) {
        // qemu-user reports a bus error at the end of the page it could not
        // map rather than at the byte read: within a page of it.
        EXPECT_GE(info.faultAddress, c.faultAddress);
        EXPECT_LE(info.faultAddress, c.faultAddress + 4096);
      } else {
        EXPECT_EQ(info.faultAddress, c.faultAddress);
      }
      EXPECT_NE(info.instruction, 0u);
    }
  }
  platform::CrashInfo info;
  platform::guardedCall(illegalInstruction, nullptr, &info);
  EXPECT_EQ(info.instruction, reinterpret_cast<uintptr_t>(tavro_test_ud2_site));

  munmap(mapped, 4096);
  close(tmp);
}

// After a caught fault the thread's signal mask is the one of the call, with
// other signals blocked by the caller left as they were.
TEST(CrashGuardTest, SignalMaskIsThatOfTheCallAfterAFault) {
  sigset_t blocked, before, after;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  for (void (*fn)(void*) : {writeBadAddress, divideByZero, illegalInstruction}) {
    EXPECT_NE(platform::guardedCall(fn, nullptr), 0);
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGUSR1, SIGUSR2})
      EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
  }
  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
}

TEST(CrashGuardTest, NormalReturnGivesZero) {
  int value = 0;
  platform::CrashInfo info;
  info.signal = 99;
  EXPECT_EQ(platform::guardedCall(returnsNormally, &value, &info), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(info.signal, 0);
}

struct Nesting {
  int inner = -1;
  bool crashAfterInner = false;
  bool reachedEnd = false;
};

void outerCall(void* arg) {
  auto* n = static_cast<Nesting*>(arg);
  n->inner = platform::guardedCall(writeBadAddress, nullptr);
  if (n->crashAfterInner) divideByZero(nullptr);
  n->reachedEnd = true;
}

TEST(CrashGuardTest, NestedCallsCatchAtTheInnermostLevel) {
  Nesting n;
  EXPECT_EQ(platform::guardedCall(outerCall, &n), 0);
  EXPECT_EQ(n.inner, SIGSEGV);
  EXPECT_TRUE(n.reachedEnd);

  Nesting m;
  m.crashAfterInner = true;
  EXPECT_EQ(platform::guardedCall(outerCall, &m), SIGFPE);
  EXPECT_EQ(m.inner, SIGSEGV);
  EXPECT_FALSE(m.reachedEnd);
  // The guard stack is back at its base: the next call is caught again.
  EXPECT_EQ(platform::guardedCall(writeBadAddress, nullptr), SIGSEGV);
}

void spoilFpuAndCrash(void*) {
  unsigned short cw = 0x0F7F;  // 64-bit precision, round toward zero
  __asm__ volatile("fldcw %0" : : "m"(cw));
  _mm_setcsr(0x7F80);          // round toward zero in SSE
  __asm__ volatile("fld1\n\tfld1\n\tfld1");  // leave values on the x87 stack
  writeBadAddress(nullptr);
}

TEST(CrashGuardTest, FpuIsResetAfterACrash) {
  EXPECT_EQ(platform::guardedCall(spoilFpuAndCrash, nullptr), SIGSEGV);
  EXPECT_EQ(platform::fpuControlWord(), 0x027F);
  EXPECT_EQ(_mm_getcsr(), 0x1F80u);
  // An empty x87 stack: eight loads fit without a stack fault (which would
  // store a NaN instead of 1.0).
  long double top = 0;
  __asm__ volatile(
      "fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\t"
      "fstpt %0\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\t"
      "fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)"
      : "=m"(top));
  EXPECT_EQ(top, 1.0L);
}

TEST(CrashGuardTest, StackOverflowIsCaughtOnAnyThread) {
  EXPECT_EQ(platform::guardedCall(overflowStack, nullptr), SIGSEGV);
  int result = -1;
  std::thread t([&] { result = platform::guardedCall(overflowStack, nullptr); });
  t.join();
  EXPECT_EQ(result, SIGSEGV);
}

void noCoreFile() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST(CrashGuardDeathTest, FaultOutsideAGuardedCallEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        noCoreFile();
        platform::installCrashGuard();
        writeBadAddress(nullptr);
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        noCoreFile();
        platform::installCrashGuard();
        raise(SIGFPE);
      },
      testing::KilledBySignal(SIGFPE), "");
}

// The fatal-signal hook sees every fault that the guard does not catch, and
// every abort (also one inside a guarded call, where the heap may be
// damaged): once, with the signal and the faulting address, before the
// process ends; what it writes with writeOnFatalSignal reaches the file, and
// it may end the process with its own status. A fault caught by a guarded
// call never reaches it.
void hookReport(int signal, uintptr_t address) {
  char line[64];
  const int n = std::snprintf(line, sizeof line, "hook %s %s", platform::fatalSignalName(signal),
                              address == badAddress ? "at the bad address" : address ? "elsewhere" : "-");
  platform::writeOnFatalSignal(stderr, line, static_cast<size_t>(n));
  platform::exitOnFatalSignal(7);
}
void abortInside(void*) { std::abort(); }

TEST(CrashGuardDeathTest, TheFatalSignalHookSeesWhatTheGuardLeaves) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::setFatalSignalHook(hookReport);
        writeBadAddress(nullptr);
      },
      testing::ExitedWithCode(7), "hook SIGSEGV at the bad address");
  EXPECT_EXIT(
      {
        platform::setFatalSignalHook(hookReport);
        std::abort();
      },
      testing::ExitedWithCode(7), "hook SIGABRT -");
  EXPECT_EXIT(
      {
        platform::setFatalSignalHook(hookReport);
        platform::guardedCall(abortInside, nullptr);
      },
      testing::ExitedWithCode(7), "hook SIGABRT -");
  EXPECT_EXIT(
      {
        platform::setFatalSignalHook(hookReport);
        const int caught = platform::guardedCall(writeBadAddress, nullptr);
        platform::writeOnFatalSignal(stderr, caught == SIGSEGV ? "caught" : "missed", 6);
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "caught");
  EXPECT_EXIT(
      {
        noCoreFile();
        platform::setFatalSignalHook(hookReport);
        platform::setFatalSignalHook(nullptr);
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
