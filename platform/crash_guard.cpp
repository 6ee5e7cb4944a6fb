// Crash guard: turns a hardware fault inside a guarded call into a return with
// the signal number. Owns the process's handlers for SIGSEGV, SIGFPE, SIGILL
// and SIGBUS (and SIGABRT while a fatal-signal hook is set) and one alternate
// signal stack per thread that makes a guarded call. A fault outside any
// guarded call ends the process as it would without the guard, after the
// fatal-signal hook. The handler calls nothing but async-signal-safe code.
#include "platform/crash_guard.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/numerics.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// The jump target of a guarded call: the registers that a called function
// keeps for its caller, the stack pointer and the return address of
// tavro_guard_set. tavro_guard_set fills it and returns 0; tavro_guard_jump,
// from the signal handler, returns from that call once more with the value
// (never 0). The signal mask is neither kept nor restored (see guarded).
using platform::JumpFrame;
extern "C" [[noreturn]] void tavro_guard_jump(JumpFrame* frame, int value);

#if defined(__i386__)
__asm__(
    ".text\n"
    ".globl tavro_guard_set\n"
    ".hidden tavro_guard_set\n"
    ".type tavro_guard_set, @function\n"
    ".p2align 4\n"
    "tavro_guard_set:\n"
    "  movl 4(%esp), %eax\n"
    "  movl %ebx, 0(%eax)\n"
    "  movl %esi, 4(%eax)\n"
    "  movl %edi, 8(%eax)\n"
    "  movl %ebp, 12(%eax)\n"
    "  leal 4(%esp), %ecx\n"   // the stack pointer after the return
    "  movl %ecx, 16(%eax)\n"
    "  movl (%esp), %ecx\n"    // the return address
    "  movl %ecx, 20(%eax)\n"
    "  xorl %eax, %eax\n"
    "  ret\n"
    ".size tavro_guard_set, .-tavro_guard_set\n"
    ".globl tavro_guard_jump\n"
    ".hidden tavro_guard_jump\n"
    ".type tavro_guard_jump, @function\n"
    ".p2align 4\n"
    "tavro_guard_jump:\n"
    "  movl 4(%esp), %edx\n"
    "  movl 8(%esp), %eax\n"
    "  movl 0(%edx), %ebx\n"
    "  movl 4(%edx), %esi\n"
    "  movl 8(%edx), %edi\n"
    "  movl 12(%edx), %ebp\n"
    "  movl 16(%edx), %esp\n"
    "  jmp *20(%edx)\n"
    ".size tavro_guard_jump, .-tavro_guard_jump\n");
#else
#error "the crash guard's jump is written for i386"
#endif

namespace platform {

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS};
constexpr int kMaxNesting = 64;

// The jump targets of the calling thread's open guarded calls, innermost last.
struct GuardStack {
  JumpFrame* frames[kMaxNesting];
  CrashInfo caught[kMaxNesting];
  volatile int depth = 0;
};
thread_local GuardStack guards;

// The alternate signal stack of a thread, removed when the thread ends.
struct AltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!memory) return;
    stack_t none = {};
    none.ss_flags = SS_DISABLE;
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory)
      sigaltstack(&none, nullptr);
    munmap(memory, size);
  }
};
thread_local AltStack altStack;

void ensureAltStack() {
  if (altStack.memory) return;
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  size_t size = 64 * 1024;
  void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  stack_t st = {};
  st.ss_sp = mem;
  st.ss_size = size;
  if (sigaltstack(&st, nullptr) != 0) {
    munmap(mem, size);
    return;
  }
  altStack.memory = mem;
  altStack.size = size;
}

uintptr_t instructionPointer(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (!uc) return 0;
#if defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#else
  return 0;
#endif
}

// AddressSanitizer's build: the frames that the jump abandons (from the
// faulting stack pointer up to the guarded call's) keep the marks that the
// sanitizer set on their guard zones, and the next calls that use that stack
// would be taken for overflows. The jump clears them, as longjmp does. Only
// when the fault was on the call's own stack, below it.
#if defined(__SANITIZE_ADDRESS__)
void forgetAbandonedFrames(void* context, const JumpFrame* frame) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (!uc || !frame) return;
  const uintptr_t low = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
  const uintptr_t high = frame->esp;
  constexpr uintptr_t kMostStack = 64u << 20;
  if (low < high && high - low <= kMostStack)
    __asan_unpoison_memory_region(reinterpret_cast<void*>(low), high - low);
}
#else
void forgetAbandonedFrames(void*, const JumpFrame*) {}
#endif

std::atomic<FatalSignalHook> fatalHook{nullptr};
volatile sig_atomic_t fatalSeen = 0;

// Not ours to catch: the hook (once), then the default action ends the
// process (with a core), when the faulting instruction runs again or the
// pending signal arrives. Any guarded call of the thread is given up, so
// that a fault inside the hook is not taken for one of its crashes.
void endOnFatalSignal(int sig, siginfo_t* si) {
  guards.depth = 0;
  const FatalSignalHook hook = fatalHook.load();
  if (hook && !fatalSeen) {
    fatalSeen = 1;
    hook(sig, (sig == SIGSEGV || sig == SIGBUS) && si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void abortHandler(int sig, siginfo_t* si, void*) { endOnFatalSignal(sig, si); }

void crashHandler(int sig, siginfo_t* si, void* context) {
  int depth = guards.depth;
  if (depth <= 0 || fatalSeen) {
    endOnFatalSignal(sig, si);
    return;
  }
  CrashInfo& info = guards.caught[depth - 1];
  info.signal = sig;
  info.faultAddress = (sig == SIGSEGV || sig == SIGBUS) && si
                          ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
  info.instruction = instructionPointer(context);
  forgetAbandonedFrames(context, guards.frames[depth - 1]);
  tavro_guard_jump(guards.frames[depth - 1], sig);
}

}  // namespace

// Both the handlers and this thread's alternate stack are in place.
static thread_local bool guardReady = false;

void installCrashGuard() {
  if (guardReady) return;
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kGuardedSignals) sigaction(sig, &sa, nullptr);
  });
  ensureAltStack();
  guardReady = altStack.memory != nullptr;
}

// After the jump of a fault caught at `depth`: the depth of the call again,
// the caught signal unblocked (the handler blocked only it, which a fault
// cannot have found blocked, so this gives back the mask of the call), the
// x87 and SSE state set back. The record of the fault.
static CrashInfo afterCaughtFault(int depth) {
  guards.depth = depth;
  sigset_t caughtSignal;
  sigemptyset(&caughtSignal);
  sigaddset(&caughtSignal, guards.caught[depth].signal);
  pthread_sigmask(SIG_UNBLOCK, &caughtSignal, nullptr);
  __asm__ volatile("fninit");
  setDefaultFpuState();
  return guards.caught[depth];
}

// The guarded call of both entries: runner(fn, arg, context), or fn(arg)
// without a runner. A fault skips the destructors of whatever the call had on
// its stack; the callers (compiled scripts, plug-ins) own no C++ objects
// across the call.
int guardedCallThrough(void (*runner)(void (*)(void*), void*, char*), void (*fn)(void*), void* arg,
                       char* context, CrashInfo* info) {
  if (!guardReady) installCrashGuard();
  if (info) *info = CrashInfo{};
  if (!fn) return 0;
  const int depth = guards.depth;
  if (depth >= kMaxNesting) {  // too deep to guard: run it unguarded
    if (runner)
      runner(fn, arg, context);
    else
      fn(arg);
    return 0;
  }
  JumpFrame frame;
  guards.frames[depth] = &frame;  // caught[depth] is filled by the handler before its jump
  // The signal mask is not saved with the frame (that is a system call on
  // every guarded call, one per bar of a run): afterCaughtFault gives it back.
  if (tavro_guard_set(&frame) == 0) {
    guards.depth = depth + 1;
    if (runner)
      runner(fn, arg, context);
    else
      fn(arg);
    guards.depth = depth;
    return 0;
  }
  const CrashInfo caught = afterCaughtFault(depth);
  if (info) *info = caught;
  return caught.signal;
}

bool prepareArmedGuard(ArmedGuard* guard) {
  if (!guardReady) installCrashGuard();
  const int depth = guards.depth;
  if (depth >= kMaxNesting) return false;
  guard->depth = depth;
  guard->slot = &guards.frames[depth];
  guard->nesting = &guards.depth;
  return true;
}

int landArmedGuard(ArmedGuard* guard) { return afterCaughtFault(guard->depth).signal; }

int guardedCall(void (*fn)(void*), void* arg, CrashInfo* info) {
  return guardedCallThrough(nullptr, fn, arg, nullptr, info);
}

void setFatalSignalHook(FatalSignalHook hook) {
  installCrashGuard();
  fatalHook.store(hook);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof(sa));
  if (hook) {
    sa.sa_sigaction = abortHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  } else {
    sa.sa_handler = SIG_DFL;
  }
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
}

void writeOnFatalSignal(FILE* file, const char* bytes, size_t length) {
  const int fd = file ? fileno(file) : STDOUT_FILENO;
  if (fd < 0) return;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void appendOnFatalSignal(const char* path, const char* bytes, size_t length) {
  if (!path || !*path) return;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n <= 0) break;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  close(fd);
}

void exitOnFatalSignal(int status) { _exit(status); }

const char* fatalSignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

}  // namespace platform
