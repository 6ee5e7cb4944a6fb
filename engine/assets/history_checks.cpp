// The checks of history records that are not taken into the record loops:
// the gap check, the report of an invalid time, the average distance of the
// loaded records, and checkRecord for one record.
#include "engine/assets/history_checks.h"

#include "engine/core/market_hours.h"
#include "engine/messages/message_printer.h"

namespace engine {

namespace {

// Four rotating texts let one message use up to four dates; a fifth call overwrites the first.
const char* dateText(const char* format, double t) {
  static char ring[4][64];
  static int index = 0;
  index = (index + 1) % 4;
  return formatDate(ring[index], sizeof ring[index], format, t);
}

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }

}  // namespace

void history::reportInvalidTime(double t) {
  printMessage(kPrintWindowLogClass1, "\nError 035: Invalid tick time on %s", dateText("%Y-%m-%d %H:%M:%S", t));
}

// Reads the run's settings anew on each call, while the loaders' loops can hold one RecordChecks
// for many records.
void checkRecord(uint8_t* cur, const uint8_t* prev) {
  history::checkStoredRecord(cur, prev, history::RecordChecks::ofRun());
}

int checkRecordGap(double older, double newer, const char* name) {
  if (g->GapDays == 0) return 0;
  if (newer < older) {
    if (verbosity() >= 2)
      printMessage(kPrintWindowLogClass2, "\nWarning 035: %s ticks overlap on %s", name,
                   dateText("%Y-%m-%d %H:%M:%S", older));
    // Returned whether or not the warning is printed: checkStoredRecord then gives the older
    // record its neighbour's time.
    return -1;
  }
  // Whole days, cut down: 3.9 days count as 3.
  int n = static_cast<int>(newer - older);
  if (n <= g->GapDays) return 0;
  if (g->WeekendMode != 0) {
    // BarPeriod is in minutes, record times are in days.
    double bar = g->BarPeriod / 1440;
    const AssetRecord* asset = g->CurrentAsset;
    auto marketTime = [&](double t) { return isBusinessDay(t, 0) && !isMarketClosed(t, 0, asset, 1); };
    // Three points are probed: one bar inside each end, and the middle. If one lies outside market
    // time, two days are taken off: with GapDays 1, a 3 day gap over a weekend becomes 1 and
    // passes.
    if (!(marketTime(older + bar) && marketTime(newer - bar) && marketTime((older + newer) / 2))) n -= 2;
  }
  if (n <= g->GapDays) return 0;
  printMessage(kPrintWindowLogClass2, "\nWarning 035: %s %i days gap %s", name, n,
               dateText("%a %Y-%m-%d", older));
  return n;
}

void checkRecordDistance(AssetRecord* a, int stride) {
  const uint8_t* oldest = a->HistoryFirst;
  // Needs at least one record, since HistoryCount is also the divisor below.
  const uint8_t* newest = a->HistoryFirst + static_cast<size_t>(a->HistoryCount - 1) * stride;
  double avg = (history::timeOf(newest) - history::timeOf(oldest)) / a->HistoryCount;
  double marketMinutes = g->MarketMinutes > 0 ? g->MarketMinutes : 360;
  // Otherwise the limit is two bars as a share of the trading day: 60 minute bars and 360 market
  // minutes give 120 / 360, so an average above 0.33 days warns.
  if (avg > 1) {
    a->AssetFlags |= kAssetEndOfDay;
  } else if (g->BarPeriod > 1 && avg > 2 * g->BarPeriod / marketMinutes) {
    printMessage(kPrintWindowLog, "\nWarning 055: Avg tick %.1f < bar period %.1f", avg * 1440,
                 g->BarPeriod);
  }
}

}  // namespace engine
