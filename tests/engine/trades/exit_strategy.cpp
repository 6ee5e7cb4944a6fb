// A strategy library for the exit tests (built -m32 -shared, no compiler
// needed). It reaches the engine's functions the way every strategy library
// does: by index in the runtime function table that GlobalState publishes at
// +1800, with all eight entry parameters. Exports `tavro`, `main`, `run` and
// the variable `scenario`, which the test sets before `main`; every
// GlobalState offset used here is a fixed one.
//
// The scenarios, by bars n after StartBar, for EUR/USD:
//   1 stops and targets: TradeMode 2; n 2 enterShort 1 lot with stop distance
//     0.0020, enterLong 1 lot with take-profit distance 0.0020
//   2 trailing: TradeMode 2; n 2 enterLong 1 lot, stop distance 0.0020,
//     trail distance 0.0010
//   3 exit by time: TradeMode 2, ExitBars 3; n 2 enterLong 1 lot
//   4 reversal: TradeMode 0; n 2 enterLong 1 lot, n 5 enterShort 1 lot
//   5 pending entries: TradeMode 2, EntryBars 3; n 2 two long limit entries
//     0.0010 below the price; n 4 exitTrade of the first
//   6 margin call: TradeMode 2, Capital 2000; n 2 enterShort 150 lots
//   7 virtual hedging: TradeMode 5 (virtual hedging, partial closing); n 2
//     enterLong 2 lots, n 5 enterShort 1 lot, n 9 exitLong("*")
//   8 partial close: TradeMode 2; n 2 and n 3 enterLong 2 lots each; n 6
//     exitLong("*", 0, 3)
//   9 trade function: TradeMode 2; n 2 enterLong 1 lot with the trade
//     function below, which exits the trade at its fourth regular call
//  10 trailing: TradeMode 2; TrailSlope, TrailLock, TrailStep and
//     TrailPercent from the variables trailSlope, trailLock, trailStep and
//     trailPercent; without trailShort n 2 enterLong 1 lot, with it n 19
//     enterShort 1 lot, each with stop distance 0.0020 and trail distance
//     0.0010
//  11 slippage: TradeMode 2, Slippage from the variable slippage; n 2
//     enterShort 3 lots with stop distance 0.0020, n 3 enterLong 3 lots with
//     take-profit distance 0.0020
#include <cstdint>
#include <cstring>

#include "tests/engine/strategy_library.h"

// The settings of scenarios 10 and 11, set by the test before `main`.
extern "C" {
double trailSlope = 100, trailLock = 0, trailStep = 0, trailPercent = 100;
int trailShort = 0;
double slippage = 0;
}

namespace {

void* enter(int w, int lots, double entry, double stop, double takeProfit, double trail) {
  auto f = reinterpret_cast<void* (*)(int, ...)>(word(w));
  return f(lots, entry, stop, takeProfit, trail, 0.0, 0.0, 0.0, 0.0);
}
void* enterLong(int lots, double entry = 0, double stop = 0, double tp = 0, double trail = 0) {
  return enter(kEnterLongWord, lots, entry, stop, tp, trail);
}
void* enterShort(int lots, double entry = 0, double stop = 0, double tp = 0, double trail = 0) {
  return enter(kEnterShortWord, lots, entry, stop, tp, trail);
}
int exitLong(const char* filter, double limit, int lots) {
  return reinterpret_cast<int (*)(const char*, double, int)>(word(kExitLongWord))(filter, limit, lots);
}
int exitTrade(void* trade, double limit, int lots) {
  return reinterpret_cast<int (*)(void*, double, int)>(word(kExitTradeWord))(trade, limit, lots);
}

void* firstPending = nullptr;
int tmfCalls = 0;

// Counts its calls (its first parameter is 7, passed at entry) and exits
// the trade at the fourth.
int exitAtFourthCall(double p0, double, double, double, double, double, double, double) {
  if (p0 != 7) return 0;
  return ++tmfCalls == 4 ? 1 : 0;
}

void setUp(int scenario) {
  field<double>(kBarPeriod) = 60;
  field<int32_t>(kLookBack) = 3;
  field<int32_t>(kStartDate) = 20200106;
  field<int32_t>(kEndDate) = 20200108;
  field<double>(kSlippage) = 0;
  field<uint32_t>(kOptionFlags) = 3;
  field<int32_t>(kTradeMode) = 2;
  if (scenario == 3) field<int32_t>(kExitBars) = 3;
  if (scenario == 4) field<int32_t>(kTradeMode) = 0;
  if (scenario == 5) field<int32_t>(kEntryBars) = 3;
  if (scenario == 6) field<double>(kCapital) = 2000;
  if (scenario == 7) field<int32_t>(kTradeMode) = 5;
  if (scenario == 10) {
    field<double>(kTrailSlope) = trailSlope;
    field<double>(kTrailLock) = trailLock;
    field<double>(kTrailStep) = trailStep;
    field<double>(kTrailPercent) = trailPercent;
  }
  if (scenario == 11) field<double>(kSlippage) = slippage;
}

}  // namespace

extern "C" {

int scenario = 0;
int tradeFunctionCalls() { return tmfCalls; }

int tavro(void* globalState) {
  state = static_cast<unsigned char*>(globalState);
  return 0x102;
}

void strategyMain() __asm__("main");
void strategyMain() {}

void run() {
  if (field<uint32_t>(kRunState) & kSetup) {
    setUp(scenario);
    return;
  }
  const int n = field<int32_t>(kCurrentBar) - field<int32_t>(kStartBar);
  switch (scenario) {
    case 1:
      if (n == 2) {
        enterShort(1, 0, 0.0020);
        enterLong(1, 0, 0, 0.0020);
      }
      break;
    case 2:
      if (n == 2) enterLong(1, 0, 0.0020, 0, 0.0010);
      break;
    case 3:
      if (n == 2) enterLong(1);
      break;
    case 4:
      if (n == 2) enterLong(1);
      if (n == 5) enterShort(1);
      break;
    case 5:
      if (n == 2) {
        firstPending = enterLong(1, -0.0010);
        enterLong(1, -0.0010);
      }
      if (n == 4) exitTrade(firstPending, 0, 0);
      break;
    case 6:
      if (n == 2) enterShort(150);
      break;
    case 7:
      if (n == 2) enterLong(2);
      if (n == 5) enterShort(1);
      if (n == 9) exitLong("*", 0, 0);
      break;
    case 8:
      if (n == 2 || n == 3) enterLong(2);
      if (n == 6) exitLong("*", 0, 3);
      break;
    case 9:
      if (n == 2) {
        using EnterTmf = void* (*)(int (*)(double, double, double, double, double, double, double, double), ...);
        reinterpret_cast<EnterTmf>(word(kEnterLongTmfWord))(exitAtFourthCall, 7.0, 0.0, 0.0, 0.0,
                                                            0.0, 0.0, 0.0, 0.0);
      }
      break;
    case 10:
      if (!trailShort && n == 2) enterLong(1, 0, 0.0020, 0, 0.0010);
      if (trailShort && n == 19) enterShort(1, 0, 0.0020, 0, 0.0010);
      break;
    case 11:
      if (n == 2) enterShort(3, 0, 0.0020);
      if (n == 3) enterLong(3, 0, 0, 0.0020);
      break;
  }
}

}  // extern "C"
