// A strategy library for the trade tests (built -m32 -shared, no compiler
// needed). It reaches the engine's entry functions the way every strategy
// library does: by index in the runtime function table that GlobalState
// publishes at +1800 (word 43 `enterLong`, word 44 `enterShort`), passing all
// eight entry parameters. Exports `tavro`, `main` and `run` with C linkage;
// every GlobalState offset used here is a fixed one.
//
// The plan, by bars after StartBar, for the asset that is current:
//   EUR/USD  +2  enterLong 2 lots
//            +5  enterShort 3 lots, stop distance 0.0020, take-profit distance 0.0040
//   SPX500   +2  enterShort 1 lot
//            +4  enterLong 4 lots, stop distance 20, take-profit level 3400
#include <cstdint>
#include <cstring>

#include "tests/engine/strategy_library.h"

namespace {

constexpr int kAssetName = 408;

using Enter = void* (*)(int, ...);

Enter entryFunction(int word) {
  const uint32_t* table = field<uint32_t*>(kFunctionTable);
  return reinterpret_cast<Enter>(static_cast<uintptr_t>(table[word]));
}

void* enter(int word, int lots, double entry, double stop, double takeProfit) {
  return entryFunction(word)(lots, entry, stop, takeProfit, 0.0, 0.0, 0.0, 0.0, 0.0);
}

bool assetIs(const char* name) {
  const unsigned char* asset = field<unsigned char*>(kCurrentAsset);
  return asset && std::strcmp(reinterpret_cast<const char*>(asset + kAssetName), name) == 0;
}

}  // namespace

extern "C" {

int tavro(void* globalState) {
  state = static_cast<unsigned char*>(globalState);
  return 0x102;
}

void strategyMain() __asm__("main");
void strategyMain() {}

void run() {
  if (field<uint32_t>(kRunState) & kSetup) {
    field<double>(kBarPeriod) = 60;
    field<int32_t>(kLookBack) = 3;
    field<int32_t>(kStartDate) = 20200106;
    field<int32_t>(kEndDate) = 20200108;
    field<int32_t>(kTradeMode) = 2;  // hedging: an entry does not close the other side
    field<double>(kSlippage) = 0;
    field<uint32_t>(kOptionFlags) = 3;
    return;
  }
  const int n = field<int32_t>(kCurrentBar) - field<int32_t>(kStartBar);
  if (assetIs("EUR/USD")) {
    if (n == 2) enter(kEnterLongWord, 2, 0, 0, 0);
    if (n == 5) enter(kEnterShortWord, 3, 0, 0.0020, 0.0040);
  } else if (assetIs("SPX500")) {
    if (n == 2) enter(kEnterShortWord, 1, 0, 0, 0);
    if (n == 4) enter(kEnterLongWord, 4, 0, 20, 3400);
  }
}

}  // extern "C"
