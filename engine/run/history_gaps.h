// Trades held across years without history: where an asset has no history
// for a stretch of years inside the run's bars, the bars bridge it and the
// asset's price jumps at the first bar after it; every trade of the asset
// that is open across it gets the gap warning there ("Warning 035: <trade>
// <n> days gap <date>"), as for a gap in its prices. The gaps of a cycle
// are found after its set-up call. GUI thread only.
#pragma once

#include "engine/state/global_state.h"

namespace engine {

// The bar of the next gap; -1 until the gaps of the cycle are known, then
// INT_MAX when no gap is left.
extern int historyGapBar;

// The gaps are looked for again after the next set-up call (a cycle starts).
inline void forgetHistoryGaps() { historyGapBar = -1; }

void warnTradesAcrossHistoryGaps();
// Every bar: the warnings of a gap that ends at it.
[[gnu::always_inline]] inline void warnAtHistoryGaps() {
  if (g->CurrentBar >= historyGapBar) warnTradesAcrossHistoryGaps();
}

}  // namespace engine
