// The transformations of loaded prices: trend removal, inversion, shuffle,
// multiplier and cents.
#include "engine/assets/history_transforms.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/assets/history_reading.h"
#include "engine/assets/price_access.h"
#include "engine/core/random.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

using history::barOf;
using history::firstOf;
using history::secondOf;

// Changes the prices of a loaded history buffer in place, each step working on the result of the
// one before. Outside Trade mode the trend removal comes first, then the inversion, then the
// shuffle; multiplier and cents follow in any mode. DataFlags tell which fields a record has, so
// they must be set before. transformsPrices tests the same switches without touching a record, so
// a new step has to be added to both.
bool candles() { return (g->DataFlags & kDataCandles) != 0; }

// Adds a shift that falls evenly from d at the oldest record to d / count at the newest. With 4
// records from 100 to 108, d is 8 and the shifts are 8, 6, 4 and 2, so the ends become 108 and
// 110. Both ends are read before the loop changes them, so count must be at least 1.
void removeTrend(uint8_t* first, int count, int stride) {
  uint8_t* newest = first + static_cast<size_t>(count - 1) * stride;
  double d = firstOf(newest) - firstOf(first);
  for (int i = 0; i < count; ++i) {
    uint8_t* r = first + static_cast<size_t>(i) * stride;
    double shift = d - i * d / count;
    firstOf(r) += static_cast<float>(shift);
    if (!(g->DataFlags & kDataT1)) secondOf(r) += static_cast<float>(shift);
    if (candles()) {
      barOf(r)->open += static_cast<float>(shift);
      barOf(r)->close += static_cast<float>(shift);
    }
  }
}

// The divisor slightly above 2 keeps a random() of 1 below the limit: 2 / 2.0001 * 10 is cut to 9.
// The clamp holds other results in 0 .. below - 1.
int randomIndex(int below) {
  int k = static_cast<int>((random() + 1.0) / 2.0001 * below);
  return k < 0 ? 0 : k >= below ? below - 1 : k;
}

void shuffleCurve(uint8_t* first, int count, int stride) {
  auto at = [&](int i) { return first + static_cast<size_t>(i) * stride; };
  // Runs from the newest record down, so that the older neighbour handed over is still
  // undifferenced. Record 0 stays as the starting point from which the curve is rebuilt.
  for (int i = count - 1; i >= 1; --i) diffRecord(at(i), at(i - 1));
  for (int i = count - 1; i >= 2; --i) {
    int j = 1 + randomIndex(i - 1);  // an older record, never the absolute oldest
    std::swap(firstOf(at(i)), firstOf(at(j)));
    // A draw of its own for each field mixes values of different records; open and close below
    // share one draw and stay together.
    j = 1 + randomIndex(i - 1);
    std::swap(secondOf(at(i)), secondOf(at(j)));
    if (candles()) {
      j = 1 + randomIndex(i - 1);
      std::swap(barOf(at(i))->open, barOf(at(j))->open);
      std::swap(barOf(at(i))->close, barOf(at(j))->close);
    }
  }
  for (int i = 1; i < count; ++i) {
    undiffRecord(at(i), at(i - 1));
    // The fields now come from different records, so the candle's range must be put right before
    // the next record builds on this one.
    if (candles()) fixCandleRange(barOf(at(i)));
  }
}

}  // namespace

void transformPrices(AssetRecord* a, int stride) {
  uint8_t* first = a->HistoryFirst;
  int count = a->HistoryCount;
  uint32_t mode = g->DetrendMode;
  if (!isTradeRun()) {
    if (mode & 4) removeTrend(first, count, stride);
    double k = 0;
    // Bit 0x80 wins over bit 8. With 5 records, bit 8 takes record 2; a price of 20 there gives k
    // = 400. A k of 0 skips the inversion.
    if (mode & 0x80) {
      k = 1;
    } else if (mode & 8) {
      double middle = firstOf(first + static_cast<size_t>(count / 2) * stride);
      k = middle * middle;
    }
    if (k != 0)
      for (int i = 0; i < count; ++i) invertRecord(first + static_cast<size_t>(i) * stride, k);
    if (mode & kDetrendShuffle) shuffleCurve(first, count, stride);
  }
  // A multiplier of 0 means no scaling, and the offset is then ignored as well.
  double m = a->PriceMultiplier, offset = a->PriceOffset;
  if (m != 0)
    for (int i = 0; i < count; ++i) scaleRecord(first + static_cast<size_t>(i) * stride, m, offset);
  uint32_t cents = (g->DataFlags & kDataT8) ? kSourceContractCents : kSourceCents;
  if (a->SourceFlags & cents)
    for (int i = 0; i < count; ++i) scaleRecord(first + static_cast<size_t>(i) * stride, 0.01, 0);
}

// Looks at the switches, not at the prices: a multiplier of 1 counts as a transformation too.
bool transformsPrices(const AssetRecord* a) {
  const uint32_t mode = g->DetrendMode;
  const uint32_t cents = (g->DataFlags & kDataT8) ? kSourceContractCents : kSourceCents;
  return (!isTradeRun() && (mode & (4 | 8 | kDetrendShuffle | 0x80))) || a->PriceMultiplier != 0 || (a->SourceFlags & cents);
}

}  // namespace engine
