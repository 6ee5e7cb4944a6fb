// Calls on the script stack: they run on a stack apart from the thread's own,
// come back with every register the caller keeps, nest where they are, and a
// fault on that stack (a wild write, a write past its top, a too deep
// recursion) comes back through the crash guard again and again with the
// thread's signal mask as it was.
#include "platform/script_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>

#include "platform/crash_guard.h"

namespace {

volatile uintptr_t badAddress = 16;
volatile int zero = 0;
volatile int hundred = 100;
volatile int sink = 0;

// The calling thread's own stack, from the thread's attributes.
struct Range {
  uintptr_t low = 0, high = 0;
  bool holds(const void* p) const {
    auto a = reinterpret_cast<uintptr_t>(p);
    return a >= low && a < high;
  }
};
Range threadStack() {
  pthread_attr_t attr;
  Range r;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return r;
  void* low = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  r.low = reinterpret_cast<uintptr_t>(low);
  r.high = r.low + size;
  return r;
}

struct Where {
  const void* local = nullptr;
  uintptr_t entryStack = 0;  // the stack pointer before the call that entered
  bool onStack = false;
  Where* inner = nullptr;
};

__attribute__((noinline)) void recordWhere(void* arg) {
  auto* w = static_cast<Where*>(arg);
  volatile int local = 0;
  w->local = const_cast<const int*>(&local);
  // The argument lies where the stack pointer was before the call instruction.
  w->entryStack = reinterpret_cast<uintptr_t>(&arg);
  w->onStack = platform::onScriptStack();
  if (w->inner) platform::callOnScriptStack(recordWhere, w->inner);
}

TEST(ScriptStackTest, CallsRunOnAStackApartAndNestWhereTheyAre) {
  const Range own = threadStack();
  ASSERT_NE(own.high, 0u);
  Where inner, outer;
  outer.inner = &inner;
  platform::callOnScriptStack(recordWhere, &outer);
  EXPECT_TRUE(outer.onStack);
  EXPECT_TRUE(inner.onStack);
  EXPECT_FALSE(platform::onScriptStack());
  EXPECT_FALSE(own.holds(outer.local));
  EXPECT_FALSE(own.holds(inner.local));
  // The inner call stays on the script stack, just below the outer frame.
  EXPECT_LT(reinterpret_cast<uintptr_t>(inner.local), reinterpret_cast<uintptr_t>(outer.local));
  EXPECT_LT(reinterpret_cast<uintptr_t>(outer.local) - reinterpret_cast<uintptr_t>(inner.local), 4096u);
  // Entered with the stack aligned to 16 bytes, as compiled code expects.
  EXPECT_EQ(outer.entryStack % 16, 0u);
}

// The one guarded call runs on the script stack, nests where it is, and
// gives 0 for a normal return.
TEST(ScriptStackTest, GuardedCallRunsOnTheScriptStackAndNests) {
  Where inner, outer;
  outer.inner = &inner;
  EXPECT_EQ(platform::guardedCallOnScriptStack(recordWhere, &outer), 0);
  EXPECT_TRUE(outer.onStack);
  EXPECT_FALSE(threadStack().holds(outer.local));
  EXPECT_TRUE(inner.onStack);
  EXPECT_LT(inner.entryStack, outer.entryStack);  // below the outer frame: where it was
  EXPECT_FALSE(platform::onScriptStack());
  EXPECT_EQ(outer.entryStack % 16, 0u);
}

// Values the caller keeps in registers across the call survive it, the frame
// pointer included, while the callee uses those registers for its own values.
__attribute__((noinline)) void clobberRegisters(void*) {
  __asm__ volatile("movl $0x11111111, %%ebx\n\tmovl $0x22222222, %%esi\n\tmovl $0x33333333, %%edi"
                   : : : "ebx", "esi", "edi", "memory");
}

TEST(ScriptStackTest, KeptRegistersSurviveTheCall) {
  void (*call)(void (*)(void*), void*) = platform::callOnScriptStack;
  void (*fn)(void*) = clobberRegisters;
  uint32_t b, s, d, p;
  __asm__ volatile(
      "pushl %%ebp\n\t"
      "movl $0xB0B0B0B0, %%ebx\n\tmovl $0x5E5E5E5E, %%esi\n\tmovl $0xD1D1D1D1, %%edi\n\t"
      "movl $0xEBEBEBEB, %%ebp\n\t"
      "subl $8, %%esp\n\t"
      "pushl $0\n\tpushl %%edx\n\t"
      "call *%%ecx\n\t"
      "addl $16, %%esp\n\t"
      "movl %%ebp, %%eax\n\t"
      "popl %%ebp"
      : "=b"(b), "=S"(s), "=D"(d), "=a"(p), "+c"(call), "+d"(fn)
      :
      : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
  EXPECT_EQ(b, 0xB0B0B0B0u);
  EXPECT_EQ(s, 0x5E5E5E5Eu);
  EXPECT_EQ(d, 0xD1D1D1D1u);
  EXPECT_EQ(p, 0xEBEBEBEBu);
}

struct Faulting {
  void (*fn)(void*);
  void* arg;
};

// As the engine calls a script: the guard's jump target on the thread's own
// stack, the call itself on the script stack.
void onTheScriptStack(void* p) {
  auto* f = static_cast<Faulting*>(p);
  platform::callOnScriptStack(f->fn, f->arg);
}

__attribute__((noinline)) void writeBadAddress(void*) {
  *reinterpret_cast<volatile int*>(badAddress) = 1;
}

__attribute__((noinline)) void divideByZero(void*) { sink = hundred / zero; }

// Walks up from a local array, over the frames above it, to the top of the
// stack and past it into the guard region.
__attribute__((noinline)) void writePastTheTop(void*) {
  char local[16];
  char* p = local;
  __asm__ volatile("" : "+r"(p));  // the compiler knows nothing of p's bounds
  for (uintptr_t i = 0; i < (64u << 20); i += 64) *reinterpret_cast<volatile char*>(p + i) = 0x41;
}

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

TEST(ScriptStackTest, FaultsOnTheScriptStackAreCaughtTwiceInARow) {
  sigset_t before, after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  const struct {
    const char* what;
    void (*fn)(void*);
    int signal;
  } cases[] = {
      {"write to a bad address", writeBadAddress, SIGSEGV},
      {"integer division by zero", divideByZero, SIGFPE},
      {"write past the top of the stack", writePastTheTop, SIGSEGV},
      {"recursion past the bottom of the stack", overflowStack, SIGSEGV},
  };
  // The two ways in: a guarded call of a function that switches stacks (the
  // caller then says that the jump passed the switch back), and the one call
  // that both guards and switches, which knows it itself.
  for (int round = 0; round < 4; ++round) {
    const bool oneCall = round >= 2;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (oneCall ? ", one call" : ", guard and switch"));
      Faulting f{c.fn, nullptr};
      if (oneCall) {
        EXPECT_EQ(platform::guardedCallOnScriptStack(c.fn, nullptr), c.signal);
      } else {
        EXPECT_EQ(platform::guardedCall(onTheScriptStack, &f), c.signal);
        platform::leaveScriptStack();
      }
      EXPECT_FALSE(platform::onScriptStack());
      ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
      for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGUSR1})
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
      // The next call runs on the script stack again.
      Where w;
      platform::callOnScriptStack(recordWhere, &w);
      EXPECT_TRUE(w.onStack);
      EXPECT_FALSE(threadStack().holds(w.local));
    }
  }
}

// Calls through a guard armed once, as the bar loop calls `run`: the calls
// run on the script stack; between them the guard is not active and other
// guarded calls (at the same depth, and nested inside an armed call) catch
// their own faults; a fault in an armed call, after any number of calls,
// lands at the arming with its signal, off the script stack and with the
// thread's signal mask as it was; and the guard arms again afterwards.
struct ArmedRound {
  int calls = 0;       // calls made before the faulting one
  int landed = 0;      // the signal that landed at the arming
  int between = 0;     // the signal a guarded call between the calls caught
  int nested = 0;      // the signal a guarded call inside an armed call caught
  int armedCalls = 0;  // armed calls that returned
  bool onStack = true; // on the script stack after the landing
};

ArmedRound* armedRound = nullptr;
void countArmedCall(void*) {
  Where w;
  platform::callOnScriptStack(recordWhere, &w);  // already there: runs where it is
  if (w.onStack && !threadStack().holds(w.local)) armedRound->armedCalls += 1;
  if (armedRound->armedCalls == 2) armedRound->nested = platform::guardedCall(divideByZero, nullptr);
}

__attribute__((noinline)) void armedLoop(ArmedRound* round, void (*fault)(void*)) {
  armedRound = round;
  platform::ArmedScriptCalls calls;
  ASSERT_TRUE(platform::prepareArmedScriptCalls(&calls));
  if (const int signal = TAVRO_ARM_GUARD(&calls.guard)) {
    round->landed = platform::landArmedScriptCalls(&calls);
    round->onStack = platform::onScriptStack();
    EXPECT_EQ(signal, round->landed);
    return;
  }
  for (int i = 0; i < round->calls; ++i) {
    platform::callArmedOnScriptStack(&calls, countArmedCall, nullptr);
    if (i == 1) round->between = platform::guardedCallOnScriptStack(writeBadAddress, nullptr);
  }
  platform::callArmedOnScriptStack(&calls, fault, nullptr);
  ADD_FAILURE() << "the faulting call returned";
}

TEST(ScriptStackTest, CallsThroughAGuardArmedOnceLandAtTheArming) {
  sigset_t before, after;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
  const struct {
    const char* what;
    void (*fn)(void*);
    int signal;
    int calls;
  } cases[] = {
      {"write to a bad address at once", writeBadAddress, SIGSEGV, 0},
      {"integer division by zero after five calls", divideByZero, SIGFPE, 5},
      {"recursion past the bottom of the stack after three calls", overflowStack, SIGSEGV, 3},
      {"write past the top of the stack after two calls", writePastTheTop, SIGSEGV, 2},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      ArmedRound r;
      r.calls = c.calls;
      armedLoop(&r, c.fn);
      EXPECT_EQ(r.landed, c.signal);
      EXPECT_EQ(r.armedCalls, c.calls);
      EXPECT_FALSE(r.onStack);
      EXPECT_FALSE(platform::onScriptStack());
      if (c.calls >= 2) {
        EXPECT_EQ(r.between, SIGSEGV);
        EXPECT_EQ(r.nested, SIGFPE);
      }
      ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
      for (int sig : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGUSR1})
        EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << sig;
      // An ordinary guarded call still catches, and returns, as before.
      EXPECT_EQ(platform::guardedCallOnScriptStack(divideByZero, nullptr), SIGFPE);
      Where w;
      EXPECT_EQ(platform::guardedCallOnScriptStack(recordWhere, &w), 0);
      EXPECT_TRUE(w.onStack);
    }
  }
}

// Between the armed calls the guard is not active: a fault there is not
// caught by it and ends the process as without the guard.
TEST(ScriptStackDeathTest, FaultBetweenArmedCallsIsNotCaught) {
  EXPECT_DEATH(
      {
        platform::ArmedScriptCalls calls;
        if (!platform::prepareArmedScriptCalls(&calls)) std::abort();
        if (TAVRO_ARM_GUARD(&calls.guard) != 0) {
          platform::landArmedScriptCalls(&calls);
          std::exit(0);  // caught: the test fails
        }
        Where w;
        platform::callArmedOnScriptStack(&calls, recordWhere, &w);
        writeBadAddress(nullptr);
      },
      "");
}

}  // namespace
