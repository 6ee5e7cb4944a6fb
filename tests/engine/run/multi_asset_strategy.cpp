// A multi-asset strategy library for the full Test runs of the bar loop
// (built -m32 -shared, no compiler needed). It reaches the engine through the
// runtime function table at GlobalState +1800 like every strategy library:
// word 36 `priceClose`, 43 `enterLong`, 44 `enterShort`, 45 `exitLong`,
// 46 `exitShort`, 65 `asset`. A test may hand it an asset selector to use
// instead of word 65 (useAssetSelector).
//
// The set-up call asks for hourly bars of the week from Monday 2020-01-06,
// LookBack 6, 2 sample cycles, 3 walk-forward cycles with DataSplit 50, and
// selects EUR/USD and SPX500. Every bar outside the lookback, for each asset:
// when the close of the bar before was a low (below both neighbours) it
// closes the short and buys one lot; at a high it closes the long and sells
// one lot.
//
// It notes what the engine calls, one line each, in "Data/Multi_calls.txt":
// "run setup s<SampleCycle>" and "bar <CurrentBar> w<WFOCycle> s<SampleCycle>";
// and each entry in "Data/Multi_trades.txt": "s<SampleCycle> <asset> L|S <bar>".
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/engine/strategy_library.h"

namespace {

constexpr uint32_t kLookBackPhase = 0x100;
constexpr uint32_t kLogs = 0x100;

const char* const kAssets[] = {"EUR/USD", "SPX500"};

int (*assetSelector)(const char*) = nullptr;

int selectAsset(const char* name) {
  if (assetSelector) return assetSelector(name);
  return reinterpret_cast<int (*)(const char*)>(word(kAssetWord))(name);
}
double close(int offset) { return reinterpret_cast<double (*)(int)>(word(kPriceCloseWord))(offset); }
void enter(int n) {
  reinterpret_cast<void* (*)(int, ...)>(word(n))(1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}
void exitAll(int n) { reinterpret_cast<int (*)(const char*, double, int)>(word(n))("*", 0.0, 0); }

void note(const char* file, const char* text) {
  FILE* f = std::fopen(file, "a");
  if (!f) return;
  std::fprintf(f, "%s\n", text);
  std::fclose(f);
}

void noteEntry(const char* asset, char side) {
  char text[80];
  std::snprintf(text, sizeof text, "s%d %s %c %d", field<int32_t>(kSampleCycle), asset, side,
                field<int32_t>(kCurrentBar));
  note("Data/Multi_trades.txt", text);
}

void setup() {
  field<double>(kBarPeriod) = 60;
  field<int32_t>(kLookBack) = 6;
  field<int32_t>(kStartDate) = 20200106;
  field<int32_t>(kEndDate) = 20200110;
  field<int32_t>(kSampleCycles) = 2;
  field<int32_t>(kNumWFOCycles) = 3;
  field<int32_t>(kDataSplit) = 50;
  field<int32_t>(kTradeMode) = 2;  // hedging: an entry closes nothing by itself
  field<double>(kSlippage) = 0;
  field<uint32_t>(kOptionFlags) = 3;
  for (const char* a : kAssets) selectAsset(a);
}

void trade(const char* asset) {
  if (!selectAsset(asset)) return;
  const double c0 = close(0), c1 = close(1), c2 = close(2);
  if (c1 < c0 && c1 < c2) {
    exitAll(kExitShortWord);
    enter(kEnterLongWord);
    noteEntry(asset, 'L');
  } else if (c1 > c0 && c1 > c2) {
    exitAll(kExitLongWord);
    enter(kEnterShortWord);
    noteEntry(asset, 'S');
  }
}

}  // namespace

extern "C" {

void useAssetSelector(int (*selector)(const char*)) { assetSelector = selector; }

int tavro(void* globalState) {
  state = static_cast<unsigned char*>(globalState);
  return 0x102;
}

void strategyMain() __asm__("main");
void strategyMain() { field<uint32_t>(kModeFlags) |= kLogs; }

void run() {
  char text[80];
  if (field<uint32_t>(kRunState) & kSetup) {
    std::snprintf(text, sizeof text, "run setup s%d", field<int32_t>(kSampleCycle));
    note("Data/Multi_calls.txt", text);
    setup();
    return;
  }
  std::snprintf(text, sizeof text, "bar %d w%d s%d", field<int32_t>(kCurrentBar),
                field<int32_t>(kWFOCycle), field<int32_t>(kSampleCycle));
  note("Data/Multi_calls.txt", text);
  if (field<uint32_t>(kRunState) & kLookBackPhase) return;
  for (const char* a : kAssets) trade(a);
}

}  // extern "C"
