// The strategy library of the engine benchmark (built -m32 -shared): one
// asset, 1-minute bars, a crossover of two simple moving averages of the
// close (20 and 100 bars) kept as running sums. Outside the lookback a cross
// upwards closes the short and buys one lot, a cross downwards closes the
// long and sells one lot. Reaches the engine through the runtime function
// table (word 36 `priceClose`, 43/44 `enterLong`/`enterShort`, 45/46
// `exitLong`/`exitShort`). benchFigures hands the benchmark what it measured:
// the bar calls, their first and last bar, the crossings, and the seconds
// from the first bar call to the last one that read the clock (every 1024th)
// with the bar calls up to it.
#include <time.h>

#include <cstdint>

#include "tests/engine/strategy_library.h"

namespace {

constexpr uint32_t kLookBackPhase = 0x100;

constexpr int kFast = 20;
constexpr int kSlow = 100;

double closes[kSlow];
long bars = 0, crossings = 0, timedBars = 0;
int firstBar = -1, lastBar = -1;
double fastSum = 0, slowSum = 0;
int lastSide = 0;
timespec started{}, ended{};

void enter(int n) {
  reinterpret_cast<void* (*)(int, ...)>(word(n))(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}
void exitAll(int n) { reinterpret_cast<int (*)(const char*, double, int)>(word(n))("*", 0.0, 0); }

}  // namespace

extern "C" {

void benchFigures(long* barCalls, int* first, int* last, long* crosses, double* seconds,
                  long* barsTimed) {
  *barCalls = bars;
  *barsTimed = timedBars;
  *first = firstBar;
  *last = lastBar;
  *crosses = crossings;
  *seconds = (ended.tv_sec - started.tv_sec) + (ended.tv_nsec - started.tv_nsec) * 1e-9;
}

int tavro(void* globalState) {
  state = static_cast<unsigned char*>(globalState);
  return 0x102;
}

void strategyMain() __asm__("main");
void strategyMain() {}

void run() {
  if (field<uint32_t>(kRunState) & kSetup) {
    field<double>(kBarPeriod) = 1;
    field<int32_t>(kLookBack) = kSlow;
    field<int32_t>(kStartDate) = 2015;
    field<int32_t>(kNumYears) = 10;
    field<uint32_t>(kOptionFlags) = 0;
    return;
  }
  if (bars == 0) {
    clock_gettime(CLOCK_MONOTONIC, &started);
    firstBar = field<int32_t>(kCurrentBar);
  }
  // The same arithmetic as the plain loop of the benchmark.
  const double c = reinterpret_cast<double (*)(int)>(word(36))(0);
  const long n = bars++;
  slowSum += c - (n >= kSlow ? closes[n % kSlow] : 0);
  fastSum += c - (n >= kFast ? closes[(n - kFast) % kSlow] : 0);
  closes[n % kSlow] = c;
  lastBar = field<int32_t>(kCurrentBar);
  if ((n & 1023) == 0) {
    clock_gettime(CLOCK_MONOTONIC, &ended);
    timedBars = n;
  }
  if (n + 1 < kSlow) return;
  const int side = fastSum * kSlow > slowSum * kFast ? 1 : -1;
  if (side != lastSide && lastSide != 0) {
    ++crossings;
    if (!(field<uint32_t>(kRunState) & kLookBackPhase)) {
      exitAll(side > 0 ? 46 : 45);
      enter(side > 0 ? 43 : 44);
    }
  }
  lastSide = side;
}

}  // extern "C"
