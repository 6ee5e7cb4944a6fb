// Live bar logging: the current bar or quote put at the front of its
// history file.
#include "engine/assets/price_record.h"

#include <ctime>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/state/global_state.h"

namespace engine {

// Writes the current asset's latest quote or bar to the front of its history file, so that the
// newest record comes first. It picks the file by data kind and year, then compares the first
// stored time with the current one under the file lock and prepends only if time has advanced. The
// result 2 therefore also covers a call that wrote nothing.
int priceRecord() {
  AssetRecord* a = g->CurrentAsset;
  if (!isTradeRun() || g->CurrentBar == 0 || !a) return 0;
  int kind = historyFileKind((g->DataFlags & kDataT1) ? 0 : 1);
  int year = 0;
  if (!(g->DataFlags & kDataSingleFile)) {
    struct tm now;
    calendarOf(nowUtc(0), &now);
    year = now.tm_year + 1900;
  }
  std::string name = historyFileName(a->Name, kind, year);
  // The newest stored time and the prepend are read and written as one step.
  lockFileAccess();
  FILE* f = openFile(("#" + name).c_str(), "#r+b");
  if (!f) f = openFile(name.c_str(), "wb");
  if (!f) {
    unlockFileAccess();
    return 0;
  }
  double newest = readFirstDouble(f);
  // The added step is a tenth of a second when time counts in days.
  double t = currentTickTime() + 1.0 / 864000;
  if (!(t > newest)) {
    std::fclose(f);
    unlockFileAccess();
    return 2;
  }
  if (kind == kHistoryTicks) {
    // The two records share one time, and the sign tells them apart: price 1.1000 with spread
    // 0.0002 is stored as 1.1000 and -1.0998.
    TickRecord ticks[2] = {{t, static_cast<float>(a->Price)},
                           {t, static_cast<float>(a->Spread - a->Price)}};
    prependToOpenFile(f, name.c_str(), ticks, sizeof ticks);
  } else if (a->CloseArray && a->OpenArray && a->HighArray && a->LowArray) {
    int bar = g->CurrentBar;
    BarRecord r = {t,
                   static_cast<float>(a->HighArray[bar]),
                   static_cast<float>(a->LowArray[bar]),
                   static_cast<float>(a->OpenArray[bar]),
                   static_cast<float>(a->CloseArray[bar]),
                   static_cast<float>(a->Spread),
                   static_cast<float>(a->Volume)};
    prependToOpenFile(f, name.c_str(), &r, sizeof r);
  } else {
    std::fclose(f);
  }
  unlockFileAccess();
  return 2;
}

}  // namespace engine
