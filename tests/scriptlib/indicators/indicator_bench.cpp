// Benchmark, not a test: the cost per bar of SMA, EMA, RSI and ATR through the
// script library's wrappers (options, look-back, the reversed copy of the
// series and the call of the bound entry point), next to a plain TA-Lib call
// that computes the same one value from the same window. Run with `make
// bench`; it prints a table and always succeeds. The cost of the same calls
// made from a compiled script (adding the call through the code image) is
// measured once the compiler is in place.
#include <ta_libc.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/talib_binding.h"
#include "scriptlib/indicators/talib_functions.h"
#include "tests/engine/run/recording_window.h"

namespace {

using engine::g;

constexpr int kBars = 50000;
constexpr int kLookBack = 200;
constexpr int kRounds = 3;

struct Bars {
  std::vector<double> open, high, low, close, reversed;
};

Bars makeBars() {
  Bars b;
  uint64_t state = 12345;
  double price = 1.1;
  for (int i = 0; i < kBars; i++) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    const double open = price;
    price += 0.004 * (u - 0.5);
    b.open.push_back(open);
    b.close.push_back(price);
    b.high.push_back(std::max(open, price) + 0.001 * u);
    b.low.push_back(std::min(open, price) - 0.001 * (1 - u));
  }
  b.reversed.assign(b.close.rbegin(), b.close.rend());
  return b;
}

// Nanoseconds per bar of step(bar) over the bars after the lookback, the best
// of a few rounds.
double nsPerBar(const std::function<double(int)>& step, double* sink) {
  double best = 1e30;
  for (int round = 0; round < kRounds; round++) {
    const auto start = std::chrono::steady_clock::now();
    for (int b = kLookBack; b < kBars; b++) *sink += step(b);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / (kBars - kLookBack));
  }
  return best;
}

}  // namespace

int main() {
  // The engine prints through a window, and stops a run whose window is
  // idle: one that records, running a Test, as in the tests.
  engine_test::RecordingWindow printerWindow;
  printerWindow.answers.runMode = engine::kRunModeTest;
  printerWindow.install();
  Bars bars = makeBars();
  engine::initGlobalState(0);
  g->RunState &= ~engine::kRunSetup;
  engine::AssetRecord asset{};
  std::snprintf(asset.Name, sizeof asset.Name, "%s", "EUR/USD");
  asset.OpenArray = bars.open.data();
  asset.HighArray = bars.high.data();
  asset.LowArray = bars.low.data();
  asset.CloseArray = bars.close.data();
  g->CurrentAsset = &asset;
  g->NumBars = g->MaxBars = kBars;
  g->LookBack = kLookBack;
  scriptlib::taAllocBuffers();

  const auto series = [&](int b) { return bars.reversed.data() + (kBars - 1 - b); };
  const auto window = [&](const std::vector<double>& a, int b, int lb) { return a.data() + b - lb; };
  double sink = 0;
  int begin = 0, count = 0;
  double out = 0;

  struct Line {
    const char* name;
    std::function<double(int)> wrapper, plain;
  };
  const int smaLb = TA_SMA_Lookback(20), emaLb = TA_EMA_Lookback(20);
  const int rsiLb = TA_RSI_Lookback(14), atrLb = TA_ATR_Lookback(14);
  const Line lines[] = {
      {"SMA(20)",
       [&](int b) { g->CurrentBar = b; return scriptlib::SMA(series(b), 20); },
       [&](int b) { TA_SMA(smaLb, smaLb, window(bars.close, b, smaLb), 20, &begin, &count, &out); return out; }},
      {"EMA(20)",
       [&](int b) { g->CurrentBar = b; return scriptlib::EMA(series(b), 20); },
       [&](int b) { TA_EMA(emaLb, emaLb, window(bars.close, b, emaLb), 20, &begin, &count, &out); return out; }},
      {"RSI(14)",
       [&](int b) { g->CurrentBar = b; return scriptlib::RSI(series(b), 14); },
       [&](int b) { TA_RSI(rsiLb, rsiLb, window(bars.close, b, rsiLb), 14, &begin, &count, &out); return out; }},
      {"ATR(14)",
       [&](int b) { g->CurrentBar = b; return scriptlib::atrOnPrices(14); },
       [&](int b) {
         TA_ATR(atrLb, atrLb, window(bars.high, b, atrLb), window(bars.low, b, atrLb),
                window(bars.close, b, atrLb), 14, &begin, &count, &out);
         return out; }},
  };

  std::printf("Cost per bar, %d bars, LookBack %d, UnstablePeriod %d (best of %d rounds)\n",
              kBars - kLookBack, kLookBack, g->UnstablePeriod, kRounds);
  std::printf("%-10s %14s %14s %8s\n", "indicator", "wrapper ns", "TA-Lib ns", "ratio");
  for (const Line& line : lines) {
    const double wrapped = nsPerBar(line.wrapper, &sink);
    const double plain = nsPerBar(line.plain, &sink);
    std::printf("%-10s %14.1f %14.1f %8.2f\n", line.name, wrapped, plain, wrapped / plain);
  }
  std::printf("(checksum %.6g) Calls from a compiled script are measured once the compiler lands.\n",
              sink);
  scriptlib::freeTaBuffers();
  return 0;
}
