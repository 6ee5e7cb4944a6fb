// The run-side script functions, the run checks, the next-bar-time rule, the
// sample-cycle averaging, the message-pump hook and the single-step replay.
// Reaches prices, assets and component status only through their headers and
// the run seams; the main window only through its object.
#include "engine/run/run_functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/assets/price_access.h"
#include "engine/core/bar_time.h"
#include "engine/core/checks.h"
#include "engine/core/dates.h"
#include "engine/core/engine_clock.h"
#include "engine/core/market_hours.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_checks.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/run_parts.h"
#include "engine/state/stop_check.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"
#include "platform/clock.h"

namespace engine {

namespace {

constexpr uintptr_t kFirstTextAddress = 99999;  // smaller words are numbers, not texts
constexpr int kMaxAlgoName = 15;
constexpr size_t kListNameSize = 128;
using platform::kMinutesPerDay;
constexpr double kHalfMillisecond = 5.787037e-9;  // days
constexpr double kGiveUpDays = 14;
constexpr int kDefaultPollPeriod = 249;
constexpr int kMinPollPeriod = 20, kMaxPollPeriod = 4000;
constexpr uint32_t kKeyModeBits = 0x9000400, kKeyWeekendBits = 0x13, kKeyDetrendBits = 0x2C;
constexpr double kStopQuestionMinutes = 5;

char listName[kListNameSize];  // the script's asset list; survives global resets

// Frame synchronisation: the last bar that ended a frame and the bars of that
// frame minus one; reset in every set-up call.
int lastFrameBar = 0;
int lastFrameCount = 1;

int runConstantKey = 0;
// The words the run key is made of, as the last store found them
// (runConstantsUnchanged).
struct RunConstantWords {
  int32_t zone;
  uint32_t periodLow, periodHigh;
  uint32_t mode, weekend, detrend;
  int32_t startDate, lookBack;
  uint32_t lookBackMask;  // all ones when LookBack enters the key (a bare year), else 0
  bool valid;
};
RunConstantWords storedRunConstants = {};
uint32_t lastAutoStep = 0;


// Start of the period of length F minutes that holds t: the finest grid among
// half hours, hours, 2, 4, 6 and 8 hours and days that fits F.
double periodStart(double t, double minutes) {
  static const struct {
    double below;
    double perDay;
  } grids[] = {{31, 48}, {61, 24}, {121, 12}, {241, 6}, {361, 4}, {481, 3}};
  for (const auto& grid : grids)
    if (minutes < grid.below) return std::floor(t * grid.perDay) / grid.perDay;
  return std::floor(t);
}

// The floating-point part of the run key, a function of the zone, the bar
// period's bits and three flag words; the last answer is kept and given again
// while they are the same (compared as integers: the bar loop asks every bar,
// and floating-point arithmetic is dear where it is emulated).
struct KeptRunKey {
  int32_t zone;
  uint64_t period;
  uint32_t mode, weekend, detrend;
  int key;
  bool valid;
};
thread_local KeptRunKey keptRunKey;  // zeroed: nothing kept

__attribute__((always_inline)) inline int runKey() {
  const int32_t zone = g->BarZone;
  uint64_t period;
  std::memcpy(&period, &g->BarPeriod, sizeof period);
  const uint32_t mode = g->ModeFlags & kKeyModeBits, weekend = g->WeekendMode & kKeyWeekendBits,
                 detrend = g->DetrendMode & kKeyDetrendBits;
  KeptRunKey& kept = keptRunKey;
  int k;
  if (kept.valid && kept.zone == zone && kept.period == period && kept.mode == mode && kept.weekend == weekend &&
      kept.detrend == detrend) {
    k = kept.key;
  } else {
    const double key = zone + g->BarPeriod * 600 + mode + weekend + detrend;
    k = static_cast<int>(key);
    kept = KeptRunKey{zone, period, mode, weekend, detrend, k, true};
  }
  if (std::abs(g->StartDate) <= 9999) k += g->LookBack;
  return k;
}

void normaliseBarPeriod() {
  if (g->BarPeriod == 0)
    printMessage(kPrintWindowLog, "\nError 030 - invalid BarPeriod %.2f", g->BarPeriod);
  if (g->BarPeriod > 1) g->BarPeriod = std::floor(g->BarPeriod);
  const double shortest = (g->FillMode & kFillDelayed) ? 1 / 60000.0 : 1 / 60.0;
  if (!(g->BarPeriod >= shortest)) g->BarPeriod = shortest;  // NaN too
  if (g->BarPeriod > kMinutesPerDay) g->BarPeriod = kMinutesPerDay;
  if (g->PollPeriod == kDefaultPollPeriod)
    g->PollPeriod = std::clamp(static_cast<int>(std::sqrt(g->BarPeriod) * 100), kMinPollPeriod,
                               kMaxPollPeriod);
}

// Whether the candidate bar time is a possible next bar.
bool barAllowed(double t, int shifted) {
  const double s = shifted ? t : applyBarOffset(t);
  if ((g->WeekendMode & kWeekendLevel) >= 2 && !isBusinessDay(s, 0)) return false;
  if ((g->WeekendMode & kWeekendMarketBars) && !marketHoursAt(utcToLocal(s))) return false;
  return true;
}

}  // namespace

// ---- script functions

int asset(const char* name) {
  if (!name) return 0;
  if (reinterpret_cast<uintptr_t>(name) < kFirstTextAddress)
    return static_cast<int>(reportInvalidParameter("asset"));
  ContractEntry* none = emptyContract();
  none->type = 0;
  g->CurrentContract = none;
  g->RunState |= kRunScriptAssets;
  const int prepared = runParts().prepareAssets(name);
  if (!prepared) return 0;
  runParts().bindComponentStatus(g->CurrentAsset ? g->CurrentAsset->Name : name);
  return prepared;
}

int algo(const char* name) {
  if (!name || !*name) return 0;
  if (isSetupCall()) checkName(name, kMaxAlgoName);
  setAlgoName(name);
  runParts().bindComponentStatus(g->CurrentAsset ? g->CurrentAsset->Name : nullptr);
  return 1;
}

int assetList(const char* name) {
  if (name && *name) {
    std::strncpy(listName, name, kListNameSize - 1);
    listName[kListNameSize - 1] = '\0';
    g->AssetListName = listName;
    g->RunState |= kRunAssetList;
  }
  if (g->RunState & kRunFirstCycle) {
    loadAssetList(nullptr, kListClear);
    loadAssetList(g->AssetListName, kListSelectFirst | kListFillBox | kListOnce);
  }
  return g->AssetsListed;
}

int frameOfLongerPeriod(int offset) {
  timeFrameFactor();
  if (g->TimeFrame < 0 || g->CurrentBar == 0) return 1;
  const int n = g->CurrentBar - g->FrameOffset - offset;
  return n % g->TimeFrame == 0 ? 1 : 0;
}

int frameSync(int n) {
  if (isSetupCall()) {
    lastFrameBar = 0;
    lastFrameCount = 1;
  }
  if (n < 2 || isSetupCall()) return 1;
  const double F = n * g->BarPeriod;
  if (F < 29) return n;
  const double s = (g->FrameOffset * g->BarPeriod - 0.1) / kMinutesPerDay;
  double t0 = barTickTime(g->CurrentBar) - s;
  const double t1 = barTickTime(g->CurrentBar - 1) - s;
  double p;
  if (F <= 7200) {
    p = periodStart(t1, F);
  } else {
    p = std::floor((t1 - 2) / 7) * 7;
    t0 -= 2;
  }
  const double L = F / kMinutesPerDay;
  const double h = g->BarPeriod / kMinutesPerDay / 2;
  double k = std::max(1.0, std::ceil((t0 - h - p) / L));
  if (k > 1 && p + (k - 1) * L >= t0 - h) k -= 1;  // rounding of the division
  const double boundary = p + k * L;
  if (t0 + h < boundary) return 0;
  if (g->CurrentBar != lastFrameBar) {
    lastFrameCount = g->CurrentBar - lastFrameBar - 1;
    lastFrameBar = g->CurrentBar;
  }
  return -std::min(4 * n, lastFrameCount);
}

// ---- run checks

namespace {
__attribute__((always_inline)) inline int runConstantsChecked(int store) {
  if ((isTestRun() && g->NumYears < 0) || isTradeRun()) return 1;
  if (store) {
    normaliseBarPeriod();
    runConstantKey = runKey();
    RunConstantWords& words = storedRunConstants;
    uint32_t period[2];
    std::memcpy(period, &g->BarPeriod, sizeof period);
    words = RunConstantWords{g->BarZone, period[0], period[1], g->ModeFlags & kKeyModeBits,
                             g->WeekendMode & kKeyWeekendBits, g->DetrendMode & kKeyDetrendBits,
                             g->StartDate, g->LookBack, std::abs(g->StartDate) <= 9999 ? ~0u : 0u, true};
    return 1;
  }
  if (g->NumBars < g->LookBack) return 0;
  return runKey() == runConstantKey ? 1 : 0;
}
}  // namespace

int constantParamsSum = 0;

int checkRunConstants(int store) { return runConstantsChecked(store); }

int runConstantsUnchanged() {
  const RunConstantWords& s = storedRunConstants;
  uint32_t period[2];
  std::memcpy(period, &g->BarPeriod, sizeof period);
  const uint32_t apart = static_cast<uint32_t>(g->BarZone ^ s.zone) | (period[0] ^ s.periodLow) |
                         (period[1] ^ s.periodHigh) | ((g->ModeFlags & kKeyModeBits) ^ s.mode) |
                         ((g->WeekendMode & kKeyWeekendBits) ^ s.weekend) |
                         ((g->DetrendMode & kKeyDetrendBits) ^ s.detrend) |
                         static_cast<uint32_t>(g->StartDate ^ s.startDate) |
                         (static_cast<uint32_t>(g->LookBack ^ s.lookBack) & s.lookBackMask);
  if (s.valid && apart == 0 && g->NumBars >= g->LookBack) return 1;
  return runConstantsChecked(0);
}


double nextBarTime(double t, int shifted) {
  const double period = g->BarPeriod / kMinutesPerDay;
  const double start = t;
  double next = t + period;
  if (period > 0)
    while (!barAllowed(next, shifted) && next - start < kGiveUpDays) next += period;
  if (period <= 0 || next - start >= kGiveUpDays) next = t + period;
  if (g->BarPeriod >= 1) return std::round(next * kMinutesPerDay) / kMinutesPerDay + kHalfMillisecond;
  return next;
}

int dayOfYear(double date) {
  struct tm fields;
  if (!calendarOf(date, &fields)) return -1;
  return fields.tm_yday + 1;
}

void averageCycleStats(PerformanceStats* target, const PerformanceStats& sum, int n) {
  if (n < 1) n = 1;
  constexpr int kDoubles = static_cast<int>(offsetof(PerformanceStats, WinCount) / sizeof(double));
  static_assert(kDoubles == 22);
  const double* from = reinterpret_cast<const double*>(&sum);
  double* to = reinterpret_cast<double*>(target);
  for (int i = 0; i < kDoubles; ++i) to[i] = from[i] / n;

  const int32_t* w = reinterpret_cast<const int32_t*>(&sum);
  int32_t* out = reinterpret_cast<int32_t*>(target);
  auto ceilAverage = [n](double v) { return static_cast<int32_t>(std::ceil(v / n)); };
  for (int word : {44, 46, 47, 49, 50, 51, 52, 53, 54}) out[word] = ceilAverage(w[word]);
  out[45] = ceilAverage(static_cast<double>(w[44]) + w[45]) - ceilAverage(w[44]);
  static_assert(offsetof(PerformanceStats, WinCount) == 44 * 4);
  static_assert(offsetof(PerformanceStats, TradeBars) == 54 * 4);
}

int compareAscending(const void* a, const void* b) {
  return *static_cast<const float*>(a) > *static_cast<const float*>(b) ? 1 : -1;
}

// ---- message pump, output and replay

void handleAppMessage(const AppMessage& message) {
  if (message.message == kAppMessageLeaveWait) {
    g->DataFlags |= kDataLeaveWait;
  } else if (message.message == kAppMessageCallback && entryPoints.callback) {
    AppMessage copy = message;  // the script may write into its record
    int ignored = 0;
    callScriptEntry(entryPoints.callback, &copy, &ignored, "callback");
  }
}

void writeHtmlText(FILE* file, const char* text) {
  if (file && text) std::fwrite(text, 1, std::strlen(text), file);
}

int checkRunContinues() {
  WindowPort& w = windowPort();
  w.pumpMessages(true);
  if (isTrainRun()) {
    if (!runStopped()) return 1;
    const double minutes = std::round((engineClock().utcNow() - g->SessionStart) * kMinutesPerDay);
    if (minutes < kStopQuestionMinutes) return 0;
    if (w.ask("Stop training?", 1) != 0) return 0;
    w.setRunMode(kRunModeTrain);
    g->StatusFlags &= ~kStatusStopped;
  }
  // A Stop pressed while the messages were pumped is kept: the pause would
  // set the run mode back to replay.
  const bool stopped = runStopped();
  const bool singleStepTest = (g->ModeFlags & kModeSingleStep) && isTestRun() &&
                              !isLookBack();
  if (singleStepTest && !stopped) {
    w.setRunMode(kRunModeReplay);
    analysisServices().refreshStatusOutput();
    pauseUntilStep();
  }
  if (isTradeRun() && (g->DataFlags & kDataLeaveWait)) {
    g->DataFlags &= ~kDataLeaveWait;
    return 0;
  }
  return runStopped() ? 0 : 1;
}

// The console has no one to press Step: a pause there would never end, so it
// does not pause at all. A pause without a step to come by itself (the
// replay stopped) may last for good: the run's log is set aside meanwhile,
// so that the run holds no claim on it while it writes nothing.
void pauseUntilStep() {
  g->StatusFlags &= ~kStatusStep;
  g->StatusFlags |= kStatusPaused;
  if (g->StatusFlags & (kStatusStep | kStatusRunOn)) return;
  WindowPort& w = windowPort();
  if (w.isConsole()) return;
  while (!runStopped()) {
    if (!w.pumpMessages(true)) break;
    const uint32_t now = platform::millisecondsSinceStart();
    if (g->StepInterval > 0 && now - lastAutoStep > static_cast<uint32_t>(g->StepInterval)) {
      g->StatusFlags |= kStatusStep;
      lastAutoStep = now;
    }
    if (g->StatusFlags & (kStatusStep | kStatusRunOn)) break;
    if (g->StepInterval <= 0) setSessionLogAside();
    platform::sleepMilliseconds(10);
  }
}

void onViewerCommand(int command) {
  WindowPort& w = windowPort();
  if (command != 5 && !runModeOn()) {
    // The window keeps its control values in its fields; nothing to exchange.
    w.setRunMode(kRunModeReplay);
    runSession();
    return;
  }
  g->ModeFlags |= kModeSingleStep;
  switch (command) {
    case 1:
      g->StatusFlags = (g->StatusFlags | kStatusStep) & ~kStatusRunOn;
      g->StepInterval = 0;
      break;
    case 2:
      g->StatusFlags |= kStatusStep | kStatusRunOn;
      break;
    case 3:
    case 5:
      g->StatusFlags |= kStatusStep;
      g->StepInterval = 1000;
      break;
    case 4:
      g->StatusFlags &= ~(kStatusStep | kStatusRunOn);
      g->StepInterval = 0;
      break;
    default:
      break;
  }
}

}  // namespace engine
