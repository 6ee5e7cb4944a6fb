// The per-bar price step of every asset with prices (updateAssetPrices):
// the bar's price from the loaded history, a web price source or the broker,
// the slippage move and the trading-day count. Inline, so that the bar loop
// takes the step without a call; the live branches (broker, web quotes) and
// the first computation of kept answers stay out of line in
// engine/assets/price_advance.cpp. GUI thread only.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/price_access.h"
#include "engine/assets/price_advance.h"
#include "engine/core/bar_time.h"
#include "engine/core/script_time.h"
#include "engine/state/global_state.h"

namespace engine {

namespace price_step {

constexpr int kNoZone = -24;

inline bool tickSimulation() { return (g->ModeFlags & kModeTicks) && !(g->ModeFlags & kModeTicksOff); }

inline bool inPriceRange(const AssetRecord* a) {
  return a->FirstPriceBar <= g->CurrentBar && g->CurrentBar <= a->EndPriceBar;
}

// The history source of an asset's price account (0: none, the history).
int historySource(const AssetRecord* a);
// The live broker branch; false when the broker gave no price.
bool brokerPrices(AssetRecord* a);
// The bar's prices of a live run from a web price source.
void webQuotePrices(AssetRecord* a, int source);

// The divisor of the slippage move, max(sqrt(BarPeriod * 60), |Slippage|)
// (the root when Slippage is NaN), kept with the bits of the two it is made
// of: integer comparisons on every bar instead of the root's and the
// maximum's floating-point steps, dear where they are emulated.
struct KeptSlipDivisor {
  uint64_t period, slippage;
  double divisor;
  bool valid;
};
inline thread_local KeptSlipDivisor keptSlipDivisor;  // zeroed: nothing kept
double newSlipDivisor(uint64_t period, uint64_t slippage);
inline double slipDivisor() {
  uint64_t period, slippage;
  std::memcpy(&period, &g->BarPeriod, sizeof period);
  std::memcpy(&slippage, &g->Slippage, sizeof slippage);
  const KeptSlipDivisor& k = keptSlipDivisor;
  if (k.valid && ((k.period ^ period) | (k.slippage ^ slippage)) == 0) return k.divisor;
  return newSlipDivisor(period, slippage);
}

// Next-bar move per slippage unit of a Test run: the way the next bar's price
// goes first after its open.
__attribute__((always_inline)) inline void updateSlipMove(AssetRecord* a) {
  a->SlipMove = 0;
  uint64_t slippage;
  std::memcpy(&slippage, &g->Slippage, sizeof slippage);
  if ((slippage << 1) == 0) return;  // Slippage == 0 (+0 or -0)
  const int n = g->CurrentBar + 1;
  const double* o = a->OpenArray;
  double d;
  if (a->CloseArray[n] == o[n])
    d = o[n + 1] - o[n];
  else if (a->CloseArray[n] > o[n])
    d = a->HighArray[n] - o[n];
  else
    d = a->LowArray[n] - o[n];
  if (d == 0) return;
  a->SlipMove = d / slipDivisor();
}

// In a tick simulation outside trading, the bar after which no ticks follow
// ends the bars.
inline void markLastTickBar(const AssetRecord* a, int bar) {
  if (!isTradeRun() && a->BarTickArray && (bar + 1 >= g->MaxBars || !a->BarTickArray[bar + 1]))
    g->RunState |= kRunEndOfBars;
}

// The history branch: the bar's prices are already in the arrays.
__attribute__((always_inline)) inline void historyPrices(AssetRecord* a, int source) {
  if (!inPriceRange(a)) return;
  const int bar = g->CurrentBar;
  if (tickSimulation()) markLastTickBar(a, bar);
  if (!(isTradeRun() && (a->AssetFlags & kAssetNoSymbol)))
    a->Price = readCheckedPrice(bar, a->CloseArray, a);
  if (isTradeRun() && !isLookBack() && source > 0) webQuotePrices(a, source);
  if (bar > 1) {
    const int p = bar - 1;
    if (a->OpenArray[bar] != a->OpenArray[p] || a->HighArray[bar] != a->HighArray[p] ||
        a->LowArray[bar] != a->LowArray[p] || a->CloseArray[bar] != a->CloseArray[p])
      a->LastPriceBar = bar;
  }
  if (isTestRun() && bar < a->EndPriceBar - 1) updateSlipMove(a);
  if (a->AssetFlags & kAssetMarginFromLeverage) a->MarginCost = marginFromLeverage(a);
}

// The trading-day count of an asset: a new day starts with a price in a bar
// whose local hour wrapped around (or every priced bar without an hour zone),
// while the market of the asset's market zone is open.
__attribute__((always_inline)) inline void countDay(AssetRecord* a) {
  const int frameMinutes = g->FrameOffset == 0 ? 0 : static_cast<int>(g->BarPeriod) * g->FrameOffset;
  // lhour(HourZone, 0) without the script argument's path: the current tick time.
  const int hour = g->BarTimes ? localHourAt(a->HourZone, currentTickTimeShort()) : 0;
  // The hour is 0..23, so without a frame offset it stays as it is.
  int h = frameMinutes == 0 ? hour : (hour + 24 - frameMinutes / 60) % 24;
  if (h < 0) h += 24;
  const bool newDay = a->LastPriceBar == g->CurrentBar &&
                      (a->HourZone <= kNoZone || (h < a->LastHour && a->DayBars != 0)) &&
                      (a->MarketZone <= kNoZone || market(a->MarketZone, 0));
  if (newDay) {
    a->DayMark = a->DayBars != 0 ? -a->DayBars : 1;
    a->DayBars = 0;
  } else {
    a->DayBars += 1;
    a->DayMark = 0;
  }
  a->LastHour = h;
}

}  // namespace price_step

// updateAssetPrices itself.
__attribute__((always_inline)) inline void advanceAssetPrices() {
  if (stoppedOrIdle()) return;
  for (AssetRecord* a : pricedAssets()) {
    if (!a->CloseArray) continue;  // freed without renewal: skipped as the map walk skipped it
    // An empty price account names no history source (0).
    const int source = a->PriceAccount[0] ? price_step::historySource(a) : 0;
    const bool broker = isTradeRun() && source <= 0 && !(a->AssetFlags & kAssetNoSymbol) &&
                        (isSetupCall() || !isLookBack());
    if (broker) {
      if (!price_step::brokerPrices(a)) continue;
    } else {
      price_step::historyPrices(a, source);
    }
    price_step::countDay(a);
  }
}

}  // namespace engine
