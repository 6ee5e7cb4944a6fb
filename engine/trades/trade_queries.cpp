// The script functions that find trades and loop over assets, `suspended`,
// the calls of the script's `tick` and `tock`, and the live-trading helpers
// that report orphaned trades, follow a trade's new broker identifier and
// drop the open list. Owns the state of the asset loop and the time of the
// last `tock`. GUI thread only.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/price_advance.h"
#include "engine/core/bar_time.h"
#include "engine/core/market_hours.h"
#include "engine/core/series.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/entry_points.h"
#include "engine/state/global_state.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"

namespace engine {

namespace {

// Names are compared on their first 15 characters only, so two names that differ from the 16th on
// count as the same.
constexpr int kNameLength = 15;
constexpr int kOrphanTextSize = 128;
using platform::kMillisecondsPerDay;
constexpr uint32_t kTickNewOnly = 4;   // tickCall mode: only assets with a new price
constexpr uint32_t kTickReplay = 2;    // tickCall mode: once per stored record of the bar
constexpr int kLoopNextAsset = 1;      // forAsset mode bits
constexpr int kLoopNamedAssets = 2;

// The asset loop of forAsset.
AssetRecord* loopSavedAsset = nullptr;
// Number of assets the running loop has handed out, and so the index of the next one. It is set
// back to 0 at the start and at the end of a loop.
int loopPosition = 0;

// The time of the last `tock` call; -1 = none yet.
double lastTock = -1;

bool sameName(const char* a, const char* b) { return std::strncmp(a, b, kNameLength) == 0; }

// The n-th asset of the loop, or null at its end.
AssetRecord* loopAsset(int mode, int n) {
  // The list of names ends at a null entry, so every entry before n is tested first to keep
  // names[n] from being read past that end. An empty name or one not in the asset map also ends
  // the loop.
  if (mode & kLoopNamedAssets) {
    auto* names = static_cast<const char* const*>(g->AssetNames);
    if (!names) return nullptr;
    for (int i = 0; i < n; ++i)
      if (!names[i]) return nullptr;
    const char* name = names[n];
    if (!name || !*name) return nullptr;
    auto it = assetMap().find(name);
    return it == assetMap().end() ? nullptr : &it->second;
  }
  // Counts only entries flagged as component assets, starting over from the front of the map on
  // each call.
  int i = 0;
  for (auto& entry : assetMap()) {
    if (!(entry.second.AssetFlags & kAssetComponent)) continue;
    if (i++ == n) return &entry.second;
  }
  return nullptr;
}

void callTick() { callScriptEntry(entryPoints.tick, "tick"); }

}  // namespace

// A short's premium is taken after its entry spread, a long's at the full entry price. A short of
// 3 lots at 2.50 with spread 0.10 and multiplier 100 gives (2.50 - 0.10) x 100 x 3 = 720; a long
// gives 750.
const char* premiumText(const TradeRecord* t) {
  const AssetRecord* a = tradeAsset(t);
  const double entry = static_cast<double>(t->EntryPrice) - (tradeIsLong(t) ? 0 : t->Spread);
  return analysisServices().formatAmount(entry * (a ? a->ContractMultiplier : 1) * t->Lots);
}

// Without a current algo, a specific name is matched against the trade's asset. In all other cases
// the trade must belong to the current asset, and a specific name is then matched against its
// component's algo. An empty name or "*" accepts every trade of the current asset.
bool tradeMatchesName(const TradeRecord* t, const char* name) {
  if (!name) name = currentAlgoBase();
  const bool algoCurrent = g->AlgoName && *g->AlgoName;
  const AssetRecord* a = tradeAsset(t);
  const bool any = !*name || std::strcmp(name, "*") == 0;
  if (!any && !algoCurrent) return a && sameName(a->Name, name);
  if (a != g->CurrentAsset) return false;
  if (any) return true;
  return t->Component && sameName(t->Component->AlgoName, name);
}

TradeRecord* findTrade(const char* name) {
  for (TradeRecord* t : openTrades())
    if ((t->Flags & (kTradeOpen | kTradePending)) && tradeMatchesName(t, name)) return t;
  return nullptr;
}

// An id below 10000 also matches on the last four digits, the part that strtr shows: 1234 finds a
// trade with Id 561234. The id may also be the record's own address, which fits because pointers
// are 32 bits wide. The first match in list order wins.
TradeRecord* findTradeById(int id) {
  for (TradeRecord* t : openTrades()) {
    if (t->Id == id || (id < 10000 && t->Id % 10000 == id)) return t;
    if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)) == static_cast<uint32_t>(id)) return t;
  }
  return nullptr;
}

// A call without the next-asset bit starts the loop; later calls with it advance by one. The
// named-assets bit is read afresh on each call, so it has to be passed every time. The call that
// finds no further asset restores the saved current asset and returns 0.
int forAsset(int mode) {
  if (!(mode & kLoopNextAsset)) {
    if (g->AssetLoop) {
      printMessage(kPrintWindowLog, "\nWarning 048: asset loop recursion");
      return 0;
    }
    g->AssetLoop = 1;
    loopSavedAsset = g->CurrentAsset;
    loopPosition = 0;
  } else if (!g->AssetLoop) {
    return 0;
  }
  if (AssetRecord* a = loopAsset(mode, loopPosition)) {
    ++loopPosition;
    g->CurrentAsset = a;
    return 1;
  }
  g->CurrentAsset = loopSavedAsset;
  g->AssetLoop = 0;
  loopPosition = 0;
  return 0;
}

// The reasons add up: a skipped period while the market is closed gives 2 + 8 = 10, and 0 means
// that none applies.
int suspended() {
  int bits = 0;
  const AssetRecord* a = g->CurrentAsset;
  if (!barInTradeRange()) bits |= 1;
  if (isSkippedPeriod() || isInSample()) bits |= 2;
  if (!frameBegins()) bits |= 4;
  // The current bar's latest price time, as an entry on this bar checks it.
  if (a && g->BarTimes && isMarketClosed(currentTickTime(), 0, a, 1)) bits |= 8;
  if (runStopped()) bits |= 16;
  return bits;
}

// Each asset with a price series becomes the current asset for its tick. A stop leaves the loop by
// break, not return, so that the status flags and the current asset are still restored.
void tickCall(int mode) {
  if (!entryPoints.tick || runStopped()) return;
  forgetValuedPass();
  g->StatusFlags |= kStatusInTick | kStatusTickLoop;
  AssetRecord* saved = g->CurrentAsset;
  for (auto& entry : assetMap()) {
    AssetRecord* a = &entry.second;
    if (!a->CloseArray) continue;
    if ((mode & kTickNewOnly) && !(a->AssetFlags & kAssetNewPrice)) continue;
    g->CurrentAsset = a;
    const int n = g->CurrentBar;
    if ((mode & kTickReplay) && a->BarTickArray && n >= 0 && n < g->MaxBars) {
      // The bar's records run up to the start of the next bar's, or to the end of the history when
      // there is no next bar. The stride is in bytes and at least 1 so the loop advances: with
      // stride 24, records from offset 240 to 312 give 3 ticks.
      const uint8_t* end = n + 1 < g->MaxBars && a->BarTickArray[n + 1] ? a->BarTickArray[n + 1]
                                                                         : a->HistoryEnd;
      const int stride = std::max(g->HistoryStride, 1);
      for (const uint8_t* r = a->BarTickArray[n]; r && r < end && !runStopped(); r += stride) {
        setAssetTick(a, r);
        callTick();
      }
    } else {
      callTick();
    }
    if (runStopped()) break;
  }
  g->StatusFlags &= ~(kStatusInTick | kStatusTickLoop);
  g->CurrentAsset = saved;
}

void tockCall() {
  if (isSetupCall()) lastTock = -1;
  if (!entryPoints.tock || runStopped()) return;
  const bool trading = isTradeRun() && !isLookBack();
  // Live trading measures the interval on the real clock, other runs on the simulated bar time.
  const double now = trading ? nowUtc(0) : currentTickTime();
  // Times are in days, so the interval is converted from milliseconds: 60000 becomes about 0.0007.
  // A negative lastTock skips the wait, making the first call immediate.
  if (lastTock >= 0 && now - lastTock <= g->TockInterval / kMillisecondsPerDay) return;
  if (diagnosticsMode()) printMessage(kPrintDiagOnly, "\nTock");
  lastTock = now;
  forgetValuedPass();
  g->StatusFlags |= kStatusInTick;
  callScriptEntry(entryPoints.tock, "tock");
  g->StatusFlags &= ~kStatusInTick;
}

void reportOrphanedTrade(int lots, const char* a, const char* b) {
  printMessage(kPrintWindowLog, "\nWarning 070 - possibly orphaned trade\n%i %s %s", lots, a, b);
  if (char* buffer = g->OrphanText) {
    char text[512];
    // snprintf returns the full length even when it truncates, so a text that doesn't fit in 128
    // bytes with its terminator leaves an empty string instead of a cut one.
    const int n = std::snprintf(text, sizeof text, "Last potential orphan: %i %s %s", lots, a, b);
    if (n >= 0 && n < kOrphanTextSize)
      std::memcpy(buffer, text, n + 1);
    else
      buffer[0] = '\0';
  }
}

void takeBrokerId(TradeRecord* t, int id) {
  const int old = t->Id;
  noteTradeTicket(old);
  t->Id = id;
  // The new Id is already set here, so strtr shows its last digits and the message adds the old
  // one.
  if (verbosityLevel() >= 2) printMessage(kPrintTradeLine, "\n%s Id changed from %i", strtr(t), old);
}

void dropAllTrades() {
  for (TradeRecord* t : openTrades()) {
    // Tested before the open bit is cleared below, so pending entries don't get the mark. It is
    // not an exit reason: tradeHasExit is unchanged by it.
    if (t->Flags & kTradeOpen) t->Flags |= kTradeExitFailed;
    t->Flags &= ~(kTradeOpen | kTradePending);
  }
  emptyOpenList();
}

}  // namespace engine
