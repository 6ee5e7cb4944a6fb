// The gap warnings of trades held across years (or parts of years) without
// history.
#include "engine/run/history_gaps.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/history_year_files.h"
#include "engine/assets/price_advance.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_reports.h"

namespace engine {

int historyGapBar = -1;

namespace {

// A stretch of missing history (years, or the part of a year that a cut file
// lost) of an asset inside the run's bars: the
// bars bridge it (the first asset's bar is stretched over it, a further
// asset's bars stay flat), so the asset's price jumps at `bar`, the first bar
// that ends after the stretch. older and newer: the ends of the last bar
// before it and of that bar.
struct HistoryGap {
  int bar;
  const AssetRecord* asset;
  double older, newer;
};
std::vector<HistoryGap> historyGaps;
size_t nextHistoryGap = 0;

double barEnd(int i) { return g->BarTimes[i].time + g->BarTimes[i].tickOffset; }
// The first bar that ends at or after t (NumBars when none).
int firstBarEndingFrom(double t) {
  int lo = 0, hi = g->NumBars;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (barEnd(mid) < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The stretches of an asset without history, ascending and joined where
// one ends where the next begins: its years without history and the parts
// of years that its cut files no longer cover.
std::vector<HistoryStretch> stretchesWithoutHistory(const AssetRecord* a) {
  std::vector<HistoryStretch> stretches = partYearsWithoutHistory(a);
  for (int y : yearsWithoutHistory(a))
    stretches.push_back({dateFromYmd(y * 10000 + 101), dateFromYmd((y + 1) * 10000 + 101)});
  std::sort(stretches.begin(), stretches.end(),
            [](const HistoryStretch& x, const HistoryStretch& y) { return x.from < y.from; });
  std::vector<HistoryStretch> joined;
  for (const HistoryStretch& s : stretches) {
    if (!joined.empty() && s.from <= joined.back().to)
      joined.back().to = std::max(joined.back().to, s.to);
    else
      joined.push_back(s);
  }
  return joined;
}

void findHistoryGaps() {
  historyGaps.clear();
  nextHistoryGap = 0;
  if (!g->BarTimes || g->NumBars < 2) return;
  for (const AssetRecord* a : pricedAssets()) {
    for (const HistoryStretch& s : stretchesWithoutHistory(a)) {
      const int before = firstBarEndingFrom(s.from) - 1;
      const int after = firstBarEndingFrom(s.to);
      if (before >= 0 && after < g->NumBars) historyGaps.push_back({after, a, barEnd(before), barEnd(after)});
    }
  }
  std::sort(historyGaps.begin(), historyGaps.end(),
            [](const HistoryGap& x, const HistoryGap& y) { return x.bar < y.bar; });
}

}  // namespace

void warnTradesAcrossHistoryGaps() {
  if (historyGapBar < 0) {
    if (isSetupCall()) return;
    findHistoryGaps();
  }
  for (; nextHistoryGap < historyGaps.size() && historyGaps[nextHistoryGap].bar <= g->CurrentBar; ++nextHistoryGap) {
    const HistoryGap& gap = historyGaps[nextHistoryGap];
    if (gap.bar != g->CurrentBar) continue;
    const std::string date = calendarText("%a %Y-%m-%d", gap.older);
    for (const TradeRecord* t : openTrades())
      if (tradeAsset(t) == gap.asset && (t->Flags & kTradeOpen))
        printMessage(kPrintWindowLog, "\nWarning 035: %s %i days gap %s", strtr(t),
                     static_cast<int>(gap.newer - gap.older), date.c_str());
  }
  historyGapBar = nextHistoryGap < historyGaps.size() ? historyGaps[nextHistoryGap].bar : INT_MAX;
}

}  // namespace engine
