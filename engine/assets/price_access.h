// Price access: the script functions that read the current asset's prices by
// bar offset (open, close, high, low, mean, market value and volume), all
// through one checked reader that fills gaps, reports splits and outliers once
// and may detrend; the script's own prices (`priceSet`, `priceQuote`); and the
// bar and record operations that the price advance and the history loader
// share. Reads the per-bar arrays of AssetRecord; bar 0 is the oldest bar of
// the run. GUI thread only.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/state/global_state.h"
#include "platform/numerics.h"

namespace engine {

struct BarRecord;

// ---- script functions (offset = bars back in time-frame units; 0 = current bar)
double priceOpen(int offset);
double priceClose(int offset);
double priceHigh(int offset);
double priceLow(int offset);
double price(int offset);
double marketVal(int offset);
double marketVol(int offset);
// Stores each value above 0 at the bar `offset` back; 1, or the quote result
// for the current bar in live trading; 0 without a current asset.
int priceSet(int offset, double open, double high, double low, double close);
// A timestamped quote of the script: price > 0 an ask, < 0 a bid. 1 taken, 0
// refused. Scripts without `run` build their bars from the quote times.
int priceQuote(double time, double price);
// 1 currency pair, 2 a name ending in two number characters, 0 other.
int assetType(const char* name);

// ---- engine operations
// FrameFactor after updating it from TimeFrame.
inline int timeFrameFactor() {
  if (g->TimeFrame != 0) g->FrameFactor = g->TimeFrame > 0 ? g->TimeFrame : 1 - g->TimeFrame;
  return g->FrameFactor;
}
// Bar index of a time-frame offset; prints "Error 045" for a look ahead that
// the mode flags don't allow. Inline for the current bar, which every
// priceClose(0) of a script asks: no look back, no look ahead.
int priceOffsetToBarFully(int offset);
inline int priceOffsetToBar(int offset) {
  if (offset != 0 || g->CurrentBar < 0) return priceOffsetToBarFully(offset);
  timeFrameFactor();
  const int last = isTradeRun() ? g->CurrentBar : g->NumBars;
  const int index = g->CurrentBar > last ? last : g->CurrentBar;
  return index < g->NumBars ? index : g->NumBars;
}
// Forgets the last reported split or outlier bar (at the start of a run).
void resetPriceReports();
// readCheckedPrice of the array at the current bar (kept within the history
// outside trading). Inline: the bar line reads the close with it every bar.
inline double currentBarPrice(AssetRecord* asset, double* array);
// The checked reader: gap filling, split and outlier reports (once per bar
// index, ascending). asset null = the current asset. Inline for a price that
// surely needs none of them (the price update and priceClose read one every
// bar): a named asset and a small step from the previous price
// (surelyCleanStep); out of line the other clean prices (both above 0, no
// split, no outlier); anything else goes the whole way, from the start.
double readCheckedPriceFully(int index, double* array, AssetRecord* asset);
inline double readCheckedPrice(int index, double* array, AssetRecord* asset);
// Detrending and the invalid-number report of a price result. Inline: a
// valid price without detrending comes back as it is.
double checkPriceValueFully(double price);
inline double checkPriceValue(double price) {
  if ((!isTradeRun() && (g->DetrendMode & 2)) || !platform::finiteDouble(price))
    return checkPriceValueFully(price);
  return price;
}
double trendOffset(const AssetRecord* asset, int n);
// k (2..20) when b / a is within 6% of k, else 0; only for 0 < OutlierRatio < 2.
// Inline, as the next two: the live price filter and the history checks ask
// them for every price.
inline int splitRatio(double a, double b) {
  const double r = g->OutlierRatio;
  if (!(r > 0 && r < 2 && a > 0 && b > 0)) return 0;
  const double ratio = b / a;
  for (int k = 2; k <= 20; ++k) {
    if (ratio < 0.94 * k) return 0;
    if (ratio < 1.06 * k) return k;
  }
  return 0;
}
// splitRatio, storing a ratio of 2 or more in SplitFactor.
int detectSplit(double a, double b);
// 1 when the price is not positive or lies beyond OutlierRatio of the reference.
inline int isPriceOutlier(double price, double reference) {
  if (price <= 0 || reference <= 0) return 1;
  const double r = g->OutlierRatio;
  if (r <= 0) return 0;
  return price < reference / r || price > reference * r ? 1 : 0;
}

// The last price, previous price and OutlierRatio (their bits) that the
// floating-point test of readCheckedPriceKept found clean. The price update
// and priceClose read the same bar's price, so the second read of a bar is
// answered by integer comparisons instead of the test's divisions (dear where
// floating-point arithmetic is emulated). The test is a function of the
// three values alone. Per thread.
struct KeptCleanPrice {
  uint64_t price, previous, ratio;
  bool valid;
};
inline thread_local KeptCleanPrice keptCleanPrice;  // zeroed: nothing kept

// A price v after a price p that surely passes the clean test of
// readCheckedPriceKept, asked on their bits and OutlierRatio's with integer
// steps only: v is a positive number of the ordinary range (2^-511 ..
// 2^513) and p lies within 2^45 steps of the bits' order from it, so both
// are positive and the larger is at most 1 + 2^-7 times the smaller (one
// step of the bits is at most 2^-52 of the number it leaves); and
// OutlierRatio is not above 0 (no outlier test; NaN too) or at least 1.02.
// Then p / v is below the smallest split ratio, p / r below v and p * r
// above it. A bar's move of more than 0.78 % (or a narrower ratio) goes on
// to the floating-point test.
constexpr uint64_t kWideOutlierRatioBits = 0x3FF051EB851EB852ull;  // 1.02
inline bool surelyCleanStep(uint64_t v, uint64_t p, uint64_t r) {
  const uint32_t high = static_cast<uint32_t>(v >> 32);
  const uint64_t near = v - p + (uint64_t{1} << 45);  // below 2^46 when |v - p| < 2^45
  return high - 0x20000000u < 0x40000000u && (near >> 46) == 0 &&
         (static_cast<int64_t>(r) <= 0 || r >= kWideOutlierRatioBits);
}

// The rest of readCheckedPrice, out of line: a kept clean price, the
// floating-point test, the whole way.
double readCheckedPriceKept(int i, double* array, AssetRecord* asset);
inline double readCheckedPrice(int i, double* array, AssetRecord* asset) {
  const AssetRecord* a = asset ? asset : g->CurrentAsset;
  if (a && a->Name[0] && i >= 1) {
    uint64_t v, p, r;
    std::memcpy(&v, array + i, sizeof v);
    std::memcpy(&p, array + i - 1, sizeof p);
    std::memcpy(&r, &g->OutlierRatio, sizeof r);
    if (surelyCleanStep(v, p, r)) return array[i];
  }
  return readCheckedPriceKept(i, array, asset);
}

[[gnu::always_inline]] inline double currentBarPrice(AssetRecord* asset, double* array) {
  int bar = g->CurrentBar;
  if (!isTradeRun() && bar > g->NumBars) bar = g->NumBars;
  if (bar < 0) bar = 0;
  return readCheckedPrice(bar, array, asset);
}

// Adds a price to a bar (starting the bar on its first price).
void updateBarFromTick(AssetRecord* asset, int bar, double high, double low, double open,
                       double close);
// Fills missing values of a bar from the previous bar; 1 when something changed.
int repairBarPrices(AssetRecord* asset, int bar);
// Copies bar - 1 into bar + 1 and lets the script's `bar` function see bar.
void insertBar(AssetRecord* asset, int bar, double time);
// Value and volume of a history record into the asset's per-bar arrays.
void storeMarketValues(AssetRecord* asset, int bar, const uint8_t* record);
void fixCandleRange(BarRecord* record);
// Record transforms of the history loader; records of the current history kind.
void invertRecord(uint8_t* record, double factor);
void scaleRecord(uint8_t* record, double a, double b);
void diffRecord(uint8_t* record, const uint8_t* previous);
void undiffRecord(uint8_t* record, const uint8_t* previous);
void roundUpToMinutes(double* date, int minutes);
int historyMinutesForBars(int bars);
int barsForHistoryMinutes(int minutes);
int historyResolution(int code);
int isPlaceholderPrice(double value);
void swapBarRecords(BarRecord* a, BarRecord* b);

}  // namespace engine
