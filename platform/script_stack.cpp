// The script stack: an mmap'd region with inaccessible guard pages above its
// top and below its bottom, entered with swapcontext.
#include "platform/script_stack.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

constexpr size_t kStackSize = 8u << 20;  // as much as the program's own stack
constexpr size_t kGuardSize = 64u << 10;

struct ScriptStack {
  char* base = nullptr;  // the usable stack, between the two guard regions
  bool active = false;
  ucontext_t host;
  ucontext_t script;
  void (*fn)(void*) = nullptr;
  void* arg = nullptr;
  ~ScriptStack() {
    if (base) munmap(base - kGuardSize, kStackSize + 2 * kGuardSize);
  }
};
thread_local ScriptStack stack;

bool makeStack() {
  if (stack.base) return true;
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

void entry() {
  stack.fn(stack.arg);
  // Returning resumes the host context through uc_link.
}

}  // namespace

bool onScriptStack() { return stack.active; }

void callOnScriptStack(void (*fn)(void*), void* arg) {
  if (stack.active || !makeStack()) {
    fn(arg);
    return;
  }
  if (getcontext(&stack.script) != 0) {
    fn(arg);
    return;
  }
  stack.script.uc_stack.ss_sp = stack.base;
  stack.script.uc_stack.ss_size = kStackSize;
  stack.script.uc_link = &stack.host;
  stack.fn = fn;
  stack.arg = arg;
  makecontext(&stack.script, entry, 0);
  stack.active = true;
  swapcontext(&stack.host, &stack.script);
  stack.active = false;
}

void leaveScriptStack() { stack.active = false; }

}  // namespace platform
