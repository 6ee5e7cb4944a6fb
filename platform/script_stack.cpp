// The script stack: an mmap'd region with inaccessible guard pages above its
// top and below its bottom. A call is moved onto it by a few instructions of
// our own (runOnStack below) that switch the stack pointer, call, and switch
// back: no context object and no signal-mask system call, so the switch costs
// no more than a function call on every guarded script call.
#include "platform/script_stack.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "platform/crash_guard.h"

// Calls fn(arg) with the stack pointer at `top` (aligned down to 16 bytes) and
// returns on the caller's stack. Only ebp is used (it keeps the caller's stack
// pointer); fn keeps ebx, esi, edi and ebp itself as the calling convention
// asks. As ebp holds the caller's frame during the call, unwinding (debugger,
// profiler, the call frame information below) crosses the switch. A fault
// inside fn leaves through the crash guard's jump, whose target lies on the
// caller's stack, never through this function's return.
extern "C" void tavro_run_on_stack(void (*fn)(void*), void* arg, char* top);

#if defined(__i386__)
__asm__(
    ".text\n"
    ".globl tavro_run_on_stack\n"
    ".hidden tavro_run_on_stack\n"
    ".type tavro_run_on_stack, @function\n"
    ".p2align 4\n"
    "tavro_run_on_stack:\n"
    "  .cfi_startproc\n"
    "  pushl %ebp\n"
    "  .cfi_def_cfa_offset 8\n"
    "  .cfi_offset %ebp, -8\n"
    "  movl %esp, %ebp\n"
    "  .cfi_def_cfa_register %ebp\n"
    "  movl 8(%ebp), %eax\n"    // fn
    "  movl 12(%ebp), %edx\n"   // arg
    "  movl 16(%ebp), %ecx\n"   // top
    "  andl $-16, %ecx\n"
    "  leal -12(%ecx), %esp\n"  // on the script stack; 16-byte aligned at the call
    "  pushl %edx\n"
    "  call *%eax\n"
    "  movl %ebp, %esp\n"       // back on the caller's stack
    "  popl %ebp\n"
    "  .cfi_def_cfa %esp, 4\n"
    "  ret\n"
    "  .cfi_endproc\n"
    ".size tavro_run_on_stack, .-tavro_run_on_stack\n");
#else
#error "the script stack switch is written for i386"
#endif

namespace platform {
namespace {

constexpr size_t kStackSize = 8u << 20;  // as much as the program's own stack
constexpr size_t kGuardSize = 64u << 10;

// The thread's stack: plain thread-locals, reached on every call without an
// initialisation check; the object that unmaps the stack when the thread ends
// is touched only when the stack is made.
struct ScriptStack {
  char* base;  // the usable stack, between the two guard regions
  bool active;
};
thread_local ScriptStack stack;
struct StackRelease {
  bool armed = false;
  ~StackRelease() {
    if (stack.base) munmap(stack.base - kGuardSize, kStackSize + 2 * kGuardSize);
    stack.base = nullptr;
  }
};
thread_local StackRelease stackRelease;

bool makeStack() {
  if (stack.base) return true;
  stackRelease.armed = true;  // its first use registers the release for this thread
  void* memory = mmap(nullptr, kStackSize + 2 * kGuardSize, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  char* base = static_cast<char*>(memory) + kGuardSize;
  if (mprotect(base, kStackSize, PROT_READ | PROT_WRITE) != 0) {
    munmap(memory, kStackSize + 2 * kGuardSize);
    return false;
  }
  stack.base = base;
  return true;
}

}  // namespace

bool onScriptStack() { return stack.active; }

void callOnScriptStack(void (*fn)(void*), void* arg) {
  if (stack.active || !makeStack()) {
    fn(arg);
    return;
  }
  stack.active = true;
  tavro_run_on_stack(fn, arg, stack.base + kStackSize);
  stack.active = false;
}

int guardedCallOnScriptStack(void (*fn)(void*), void* arg) {
  if (stack.active || !makeStack()) return guardedCall(fn, arg);  // where it is
  stack.active = true;
  const int signal = guardedCallThrough(tavro_run_on_stack, fn, arg, stack.base + kStackSize);
  stack.active = false;  // returned, or the guard's jump passed the switch back
  return signal;
}

void leaveScriptStack() { stack.active = false; }

bool prepareArmedScriptCalls(ArmedScriptCalls* calls) {
  if (stack.active || !makeStack()) return false;
  calls->top = stack.base + kStackSize;
  calls->active = &stack.active;
  return prepareArmedGuard(&calls->guard);
}

int landArmedScriptCalls(ArmedScriptCalls* calls) {
  stack.active = false;  // the guard's jump passed the switch back
  return landArmedGuard(&calls->guard);
}

}  // namespace platform
