// A strategy library whose `run` hands over to the test (built -m32 -shared,
// no compiler needed): the session loop mounts it as Strategy/Plan.so and
// calls it like every strategy library; the test that runs the session gives
// it two functions with usePlan, one for the set-up call and one for every
// bar outside the lookback, which gets the number of bars since StartBar.
// Both run inside `run`, so what they call reaches the engine exactly as a
// script's calls do.
#include <cstdint>

#include "tests/engine/strategy_library.h"

namespace {

constexpr uint32_t kLookBackPhase = 0x100;  // RunState: a lookback bar

void (*planSetup)() = nullptr;
void (*planBar)(int) = nullptr;

}  // namespace

extern "C" {

void usePlan(void (*setup)(), void (*bar)(int)) {
  planSetup = setup;
  planBar = bar;
}

int tavro(void* globalState) {
  state = static_cast<unsigned char*>(globalState);
  return 0x102;
}

void strategyMain() __asm__("main");
void strategyMain() {}

void run() {
  if (field<uint32_t>(kRunState) & kSetup) {
    if (planSetup) planSetup();
    return;
  }
  if (field<uint32_t>(kRunState) & kLookBackPhase) return;
  if (planBar) planBar(field<int32_t>(kCurrentBar) - field<int32_t>(kStartBar));
}

}  // extern "C"
