// History file kinds and names.
#include "engine/assets/history_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/core/flags.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {

// Turns the script's suffix text and a mode word into a history kind, a record size, the stride in
// memory and a file name. The kind bits and the name form m share one int, and masking with
// kHistoryKindMask takes them apart. The same suffix decides both the kind and the file extension,
// so the two agree; a null suffix counts as an empty one.
const char* suffix() { return g->HistorySuffix ? g->HistorySuffix : ""; }

}  // namespace

int historyFileKind(int fileKind) {
  if (fileKind == 0) return kHistoryTicks;
  const char* s = suffix();
  // The text is searched anywhere and in this order, so a suffix holding several of these
  // extensions gets the first kind tested.
  if (std::strstr(s, ".t1")) return kHistoryTicks;
  if (std::strstr(s, ".t2")) return kHistoryOrderBook;
  if (std::strstr(s, ".t8")) return kHistoryContracts;
  return kHistoryBars;
}

int historyRecordSize(int kind) {
  switch (kind & kHistoryKindMask) {
    case kHistoryTicks: return static_cast<int>(sizeof(TickRecord));
    case kHistoryOrderBook: return static_cast<int>(sizeof(OrderBookRecord));
    case kHistoryContracts: return kContractRowSize;
    default: return static_cast<int>(sizeof(BarRecord));
  }
}

int applyHistoryKind(int kind) {
  switch (kind & kHistoryKindMask) {
    case kHistoryTicks: g->DataFlags |= kDataT1; break;
    case kHistoryOrderBook:
    case kHistoryContracts: g->DataFlags |= kDataT8; break;
    default:
      g->DataFlags |= testFlag(kModeSinglePrice) ? kDataSinglePriceBars : kDataCandles;
      break;
  }
  // Bits are only added above, never cleared, so the stride follows a kDataCandles set by an
  // earlier call too.
  g->HistoryStride = (g->DataFlags & kDataCandles) ? 32 : 16;
  return g->HistoryStride;
}

const char* historyFileName(const char* name, int mode, int year) {
  static char result[1024];
  const char* ext = (mode & kHistoryTicks)       ? ".t1"
                    : (mode & kHistoryOrderBook) ? ".t2"
                    : (mode & kHistoryContracts) ? ".t8"
                                                 : ".t6";
  // A suffix that isn't empty replaces the extension of the kind bits as a whole.
  if (*suffix()) ext = suffix();
  const int m = mode & ~kHistoryKindMask;
  char clean[256];
  std::snprintf(clean, sizeof clean, "%s", name ? name : "");
  // Compacts the name in place, which works because out never gets ahead of in. "EUR/USD" with
  // year 2020 and ".t6" ends up as EURUSD_2020.t6 in the history folder.
  if (year != 0 || m < 2) {
    char* out = clean;
    for (const char* in = clean; *in; ++in)
      if (*in != '/' && *in != '.' && *in != ':') *out++ = *in;
    *out = 0;
  }
  std::string folder = assetServices().historyFolder();
  const char* script = g->ScriptName ? g->ScriptName : "";
  if (year != 0)
    std::snprintf(result, sizeof result, "%s\\%s_%04d%s", folder.c_str(), clean, year, ext);
  else if (m == 0)
    std::snprintf(result, sizeof result, "%s\\%s%s", folder.c_str(), clean, ext);
  else if (m == 1)
    std::snprintf(result, sizeof result, "Log\\%s%s", script, ext);
  else if (m == 2)
    std::snprintf(result, sizeof result, "History\\%s", clean);
  else if (std::strchr(clean, '\\'))
    std::snprintf(result, sizeof result, "%s", clean);
  else
    std::snprintf(result, sizeof result, "%s\\%s", folder.c_str(), clean);
  if (year == 0 && m >= 2 && !std::strchr(result, '.')) {
    size_t len = std::strlen(result);
    std::snprintf(result + len, sizeof result - len, ".csv");
  }
  return result;
}

}  // namespace engine
