// Run set-up of assets and bars.
#include "engine/assets/run_setup.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/bar_building.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/history_download.h"
#include "engine/assets/history_files.h"
#include "engine/assets/price_advance.h"
#include "engine/assets/shared_bars.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/memory.h"
#include "engine/core/test_period.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/state/state_sources.h"
#include "engine/state/stop_check.h"

namespace engine {

namespace {

constexpr int kErrorClassMode = kPrintWindowLog | kPrintClass1;
constexpr int kWarningClassMode = kPrintWindowLog | kPrintClass2;
constexpr const char* kDummyAsset = "DUMMY";
constexpr double kMinutesPerYear = 525960;
constexpr int kMaxLiveBars = 2104864;
constexpr int64_t kManyBars = 10000000;
constexpr double kDayEnd = 0.999988425925926;  // 23:59:59
constexpr double kEndOfDayExtra = 0.999;
constexpr double kLateFirstBarDays = 3;
constexpr int kPreloadName = 1;  // historyFileName form: "Log\<script><ext>"
constexpr int kMaxPreloadMinutes = 60;

// The bar period with which prices were last loaded; kept between runs.
double lastBarPeriod = 0;
// The run window: the first asset's start and end of the bars (UTC).
double windowStart = 0;
double windowEnd = 0;
// Entries of BarTimes that the first asset laid out.
int runBarCount = 0;
bool multipleAssetsShown = false;

bool tickReplay() { return (g->ModeFlags & kModeTicks) != 0; }
int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }
double barDays() { return g->BarPeriod / 1440; }
double lookBackDays() { return g->LookBack * barDays(); }

void diagnostics(const char* format, const char* text) {
  if (stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics)) writeDiagnostics(format, text);
}

const char* dateText(double t) {
  static char ring[4][32];
  static int index = 0;
  index = (index + 1) % 4;
  return formatDate(ring[index], sizeof ring[index], "%Y-%m-%d", t);
}

const char* barDate(int bar) { return analysisServices().barDateText(bar); }

double recordTime(const uint8_t* r) {
  double t;
  std::memcpy(&t, r, sizeof t);
  return t;
}
double firstRecordTime(const AssetRecord* a) { return recordTime(a->HistoryFirst); }
double lastRecordTime(const AssetRecord* a) {
  return recordTime(a->HistoryEnd - g->HistoryStride);
}

void markUsed(AssetRecord* a) {
  if (a->AssetFlags & kAssetUsed) return;
  a->AssetFlags |= kAssetUsed;
  g->AssetCount += 1;
}

void freeAssetHistory(AssetRecord* a) { freeHistory(a); }

// A record that the asset list doesn't know gets its defaults, or in live
// trading its values from the broker. False when the broker refuses it.
bool completeRecord(AssetRecord* a, const char* name, bool synthetic) {
  if (a->PIP != 0 || (g->DetrendMode & kDetrendRawHistory)) return true;
  if (!synthetic && isTradeRun() && a->EndPriceBar == 0) {
    printMessage(kPrintWindowLog, "\nSubscribe %s", name);
    return subscribeAsset(name, 0) != nullptr;
  }
  if (verbosity() != 0) printMessage(kPrintWindowLog, "\nWarning 034: No asset data for %s", name);
  setupAssetRecord(a, name);
  return true;
}

// Prices of another bar period (or without the records a tick replay needs)
// can't be used again.
void dropStalePrices(AssetRecord* a) {
  if (isTradeRun() || !g->BarTimes) return;
  const bool periodChanged = g->BarPeriod != lastBarPeriod;
  if (periodChanged && (stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics)))
    writeDiagnostics("\nBar Period %.0f - %.0f", lastBarPeriod, g->BarPeriod);
  if (periodChanged || (tickReplay() && a->MeanArray && !a->BarTickArray)) {
    unloadPrices();
    markUsed(a);
  }
}

void showProgress() {
  if (g->AssetCount <= 1) return;
  if (!multipleAssetsShown) {
    if (!isTrainRun()) printMessage(kPrintWindowLog, "\nMultiple assets..");
    multipleAssetsShown = true;
  } else if (!isTradeRun()) {
    printMessage(kPrintWindowLog, ".");
  }
}

// Cents and the script's price multiplier, applied once per record.
void scaleOnce(AssetRecord* a) {
  if (a->AssetFlags & kAssetScaled) return;
  if (a->SourceFlags & kSourceCents) {
    a->Price /= 100;
    a->Spread /= 100;
  }
  a->PriceMultiplier = g->PriceMultiplier;
  a->PriceOffset = g->PriceOffset;
  const double m = a->PriceMultiplier;
  if (m != 0) {
    a->Price = a->Price * m + a->PriceOffset;
    a->Spread *= m;
    a->PIP *= m;
  }
  a->AssetFlags |= kAssetScaled;
}

// The history kind of the run; 0 after "Error 057" when assets of one run
// would mix kinds.
int runHistoryKind() {
  const int kind = historyFileKind(1);
  applyHistoryKind(kind);
  if (kind != kHistoryTicks && g->BarPeriod <= 0.9999 && g->LookBack > 0 &&
      (!isTradeRun() || (g->ModeFlags & kModeHistory10)))
    printMessage(kWarningClassMode, "\nWarning 057: .t1 history recommended");
  const uint32_t kinds = g->DataFlags & kDataKindMask;
  if (kinds != kDataT8 && kinds != kDataT1 && kinds != kDataSinglePriceBars && kinds != kDataCandles) {
    printMessage(kErrorClassMode, "\nError 057: different history formats");
    return 0;
  }
  return kind;
}

// The years of history files of a Test or Train run: from the year of
// StartDate, and further back while the first year holds fewer bars before
// StartDate than the LookBack needs.
void historyYears(int* firstYear, int* years) {
  *firstYear = yearOfDate(g->StartDate);
  *years = g->NumYears;
  if (!startDateIsFull()) return;
  const double start = dateFromYmd(g->StartDate);
  double bars = (start - dateFromYmd(*firstYear)) * 1440 / g->BarPeriod;
  while (bars < g->LookBack) {
    *firstYear -= 1;
    *years += 1;
    bars += kMinutesPerYear / g->BarPeriod;
  }
}

// The history files of the current and the previous year are refreshed when
// their newest record is older than UpdateDays (at most one download).
void refreshOldHistory(AssetRecord* a, int kind, int firstYear, int years) {
  if (isTradeRun() || g->UpdateDays == 0) return;
  const double now = nowUtc(0);
  struct tm today;
  calendarOf(now, &today);
  const int thisYear = today.tm_year + 1900;
  for (int year : {thisYear, thisYear - 1}) {
    if (year < firstYear || year >= firstYear + years) continue;
    FILE* f = openFile(("#" + std::string(historyFileName(a->Name, kind, year))).c_str(), "rb");
    double newest;
    if (f) {
      newest = readFirstDouble(f);
      std::fclose(f);
    } else if (year == thisYear) {
      newest = dateFromYmd(year);
    } else {
      continue;
    }
    const double age = now - newest;
    if (age > 0 && age > g->UpdateDays) {
      assetHistory(nullptr, kind == kHistoryTicks ? 0 : 1);  // the current asset
      return;
    }
  }
}

// Live trading: the preload file, after the broker filled the lookback.
bool loadLiveHistory(AssetRecord* a, int kind) {
  g->StatusFlags |= kStatusLivePreload;
  if (g->LookBack > 0) {
    int minutes = std::clamp(static_cast<int>(g->BarPeriod / 4), 1, kMaxPreloadMinutes);
    if (kind == kHistoryTicks) minutes = 0;
    if (!subscribeAsset(a->Name, 0) || loadAssetHistory(a->Name, 0, minutes) == 0) {
      a->AssetFlags |= kAssetUnavailable;
      return false;
    }
  }
  if (loadHistoryFiles(a, kind | kPreloadName, 0, 1) == 0) loadHistoryFiles(a, kind, 0, 1);
  return true;
}

// Loads the asset's history records unless they are still in memory (from
// the run's shared bars where they hold them). False when the run can't use
// the asset.
bool loadHistory(AssetRecord* a, int kind, bool synthetic, bool noHistory, SharedBars& shared) {
  if (a->HistoryBuffer || synthetic || noHistory) return true;
  int firstYear = 0, years = 1;
  if (!isTradeRun()) historyYears(&firstYear, &years);
  AssetServices& host = assetServices();
  const int source = host.historySourceCode(a->HistoryAccount);
  if (source > 0 && (isTradeRun() || !(g->ModeFlags & kModeHistory10)))
    assetHistory(a->HistorySymbol, source | kHistoryRunSetup);
  if (isTradeRun()) {
    if (!loadLiveHistory(a, kind)) return false;
  } else {
    refreshOldHistory(a, kind, firstYear, years);
    shared.loadRecords(a, kind, firstYear, years);
  }
  if (a->HistoryCount > 0) return true;
  if (stopRequested()) return false;
  if (a->EndPriceBar != -1)
    printMessage(kPrintWindowLog, "\nError 055: no %s %i..%i prices", a->Name, firstYear,
                 firstYear + years - 1);
  a->EndPriceBar = -1;
  return false;
}

// Synthetic prices: records at every bar period of the window of StartDate
// and EndDate, all at the asset's Price.
bool makeSyntheticRecords(AssetRecord* a, int kind) {
  const int endYear = yearOfDate(g->EndDate);
  double start = g->StartDate != 0 ? dateFromYmd(g->StartDate) : dateFromYmd(endYear);
  double end = std::abs(g->EndDate) > 9999 ? dateFromYmd(g->EndDate) + kDayEnd
                                           : dateFromYmd(endYear + 1) - (1 - kDayEnd);
  if (g->NumDays > 0) end = std::min(end, start + g->NumDays + lookBackDays());
  if (!g->BarTimes) {
    int64_t bars = static_cast<int64_t>((end - start) / barDays()) + 1;
    if (g->BarsSetting > 0) bars = std::min<int64_t>(bars, g->BarsSetting + 1);
    g->MaxBars = static_cast<int>(std::max<int64_t>(std::min<int64_t>(bars, INT32_MAX / 2), 1));
  }
  const int count = 2 * g->MaxBars;
  const int stride = g->HistoryStride;
  freeAssetHistory(a);
  uint8_t* buffer = static_cast<uint8_t*>(allocZeroed(static_cast<uint64_t>(count) * stride, "HIS"));
  if (!buffer) return false;
  for (int k = 0; k < count; ++k) {
    uint8_t* r = buffer + static_cast<size_t>(k) * stride;
    const double t = start + k * barDays();
    std::memcpy(r, &t, sizeof t);
    float* v = reinterpret_cast<float*>(r + 8);
    const float price = static_cast<float>(a->Price);
    v[0] = price;
    v[1] = kind == kHistoryTicks ? static_cast<float>(a->Spread) : price;
    if (stride == static_cast<int>(sizeof(BarRecord))) {
      BarRecord* b = reinterpret_cast<BarRecord*>(r);
      b->open = b->close = price;
      b->value = static_cast<float>(a->Spread);
    }
  }
  a->HistoryBuffer = a->HistoryFirst = buffer;
  a->HistoryEnd = buffer + static_cast<size_t>(count) * stride;
  a->HistoryCount = count;
  return true;
}

// The run window, the number of bar slots and the bar-time array, from the
// first asset's records and the run's dates. False when the dates leave no
// window or memory runs out.
bool setupRunWindow(AssetRecord* a, double* gridStart) {
  double start, end;
  if (a->HistoryCount > 0) {
    start = firstRecordTime(a);
    end = lastRecordTime(a);
  } else {
    start = nowUtc(0);
    end = start + 365;
  }
  if (!isTradeRun()) {
    if (startDateIsFull())
      start = std::max(start, dateFromYmd(g->StartDate) - lookBackDays());
    else if (g->StartDate != 0)
      start = std::max(start, dateFromYmd(g->StartDate));
    if (std::abs(g->EndDate) > 9999) end = std::min(end, dateFromYmd(g->EndDate) + kDayEnd);
    if (g->NumDays > 0 && g->StartDate != 0)
      end = std::min(end, dateFromYmd(g->StartDate) + g->NumDays + kDayEnd);
  }
  if (g->NumDays > 0) end = std::min(end, start + g->NumDays + lookBackDays());
  if (a->AssetFlags & kAssetEndOfDay) end += kEndOfDayExtra;
  if (end < start) {
    printMessage(kPrintWindowLog, "\nError 016: Date range %s - %s", dateText(start), dateText(end));
    return false;
  }
  windowStart = start;
  windowEnd = end;
  *gridStart = alignToBarGrid(start + recordTimeShift(a));
  if (g->MaxBars == 0) {
    int64_t bars;
    if (isTradeRun()) {
      bars = std::min<int64_t>(a->HistoryCount + static_cast<int64_t>(kMinutesPerYear / g->BarPeriod),
                               kMaxLiveBars);
    } else {
      const double span = std::max(end - applyBarOffset(*gridStart), 0.0);
      bars = 2 + static_cast<int64_t>(std::ceil(span / barDays()));
      if (bars > kManyBars) bars = bars * 5 / 7;
      if (assetServices().hasBarFunction()) bars *= 2;
      if (g->BarsSetting > 0)
        bars = std::min<int64_t>(bars, startDateIsFull() ? g->LookBack + 1 + g->BarsSetting
                                                         : g->BarsSetting + 1);
    }
    g->MaxBars = static_cast<int>(std::min<int64_t>(bars, INT32_MAX / 32));
  }
  g->BarTimes = static_cast<BarTimeRecord*>(
      allocZeroed(static_cast<uint64_t>(g->MaxBars) * sizeof(BarTimeRecord), "BAR"));
  g->EquityCurve = static_cast<float*>(allocZeroed(static_cast<uint64_t>(g->MaxBars) * sizeof(float), "BAR"));
  return g->BarTimes && g->EquityCurve;
}

// The per-bar arrays of the asset: the prices 0 but entry 0 = Price, market
// value and volume 0. New arrays come zeroed from the allocator, so their
// slots beyond the bars that are built take no memory; arrays of an earlier
// run are cleared.
bool allocBarArrays(AssetRecord* a) {
  const uint64_t bytes = static_cast<uint64_t>(g->MaxBars) * sizeof(double);
  const bool fresh = !a->MeanArray;
  if (fresh) {
    renewPricedAssets();
    diagnostics("\nAlloc %s prices", a->Name);
    if (tickReplay())
      a->BarTickArray = static_cast<uint8_t**>(
          allocZeroed(static_cast<uint64_t>(g->MaxBars) * sizeof(uint8_t*), "BAR"));
    double** arrays[] = {&a->MeanArray, &a->OpenArray, &a->CloseArray, &a->HighArray, &a->LowArray};
    for (double** p : arrays) *p = static_cast<double*>(allocZeroed(bytes, "BAR"));
    if (!(g->ModeFlags & kModeSinglePrice)) {
      a->ValueArray = static_cast<double*>(allocZeroed(bytes, "BAR"));
      if (!(g->DataFlags & kDataT1)) a->VolumeArray = static_cast<double*>(allocZeroed(bytes, "BAR"));
    }
    if (!a->MeanArray || !a->OpenArray || !a->CloseArray || !a->HighArray || !a->LowArray ||
        (tickReplay() && !a->BarTickArray))
      return false;
  }
  double* prices[] = {a->MeanArray, a->OpenArray, a->CloseArray, a->HighArray, a->LowArray};
  for (double* p : prices) {
    if (!fresh) std::memset(p, 0, bytes);
    p[0] = a->Price;
  }
  if (fresh) return true;
  for (double* p : {a->ValueArray, a->VolumeArray})
    if (p) std::memset(p, 0, bytes);
  if (a->BarTickArray)
    std::memset(a->BarTickArray, 0, static_cast<size_t>(g->MaxBars) * sizeof(uint8_t*));
  return true;
}

void setBarPrices(AssetRecord* a, int bar, double price) {
  a->OpenArray[bar] = a->HighArray[bar] = a->LowArray[bar] = a->CloseArray[bar] = a->MeanArray[bar] = price;
}

// The run's bars after the first asset built them.
void finishFirstAsset(AssetRecord* a, int built) {
  runBarCount = built;
  if (verbosity() >= 3)
    printMessage(kPrintWindowLog, "\n%i Bars %s..%s generated", built, barDate(0), barDate(built - 1));
  if (!isTradeRun()) {
    g->NumBars = built - 1;
    g->FirstBar = 1;
    if (startDateIsFull() && !(g->RunState & kRunBarContinued)) {
      const double start = dateFromYmd(g->StartDate);
      while (g->FirstBar < g->NumBars && barTickTime(g->FirstBar) < start) g->FirstBar += 1;
      if (!(g->ModeFlags & kModeStartAtHistory) && barTickTime(g->FirstBar) > start + kLateFirstBarDays)
        printMessage(kPrintWindowLog, "\nWarning 047: %s first bar at %s", a->Name, barDate(g->FirstBar));
    }
  } else {
    g->NumBars = g->MaxBars - 1;
    g->FirstBar = std::max(built, 0);
    if (g->FirstBar < g->MaxBars) {
      const double now = nowUtc(0);
      BarTimeRecord& entry = g->BarTimes[g->FirstBar];
      entry.time = alignToBarGrid(now);
      entry.tickOffset = std::max(now - applyBarOffset(entry.time), 0.0);
      if (!(a->Price > 0) && built > 0) a->Price = a->CloseArray[built - 1];
      setBarPrices(a, g->FirstBar, a->Price);
    }
  }
  if ((isTradeRun() || g->FirstBar > 1) && g->FirstBar < g->LookBack)
    printMessage(kPrintWindowLog, "\nError 047: %s %s = %i bars (%i needed!)", a->Name,
                 barDate(std::max(a->FirstPriceBar, 0)), g->FirstBar, g->LookBack);
  if (g->RunBars == 0) g->RunBars = g->NumBars;
  if (g->LookBack == 0) g->RunState &= ~kRunLookBack;
}

// Bars outside the asset's own prices: flat at its first price before them,
// and at the last bar's mean after them.
void fillOutsidePrices(AssetRecord* a, int built) {
  a->FirstPriceBar = std::max(a->FirstPriceBar, 0);
  if (isTradeRun()) {
    a->EndPriceBar = g->MaxBars - 1;
    if (built == 0 && g->CurrentBar >= 0 && g->CurrentBar < g->MaxBars)
      setBarPrices(a, g->CurrentBar, a->Price);
    return;
  }
  a->EndPriceBar = built - 1;
  for (int i = 0; i < a->FirstPriceBar && i < g->MaxBars; ++i)
    setBarPrices(a, i, a->MeanArray[a->FirstPriceBar]);
  for (int i = std::max(a->EndPriceBar + 1, 1); i <= g->NumBars && i < g->MaxBars; ++i)
    setBarPrices(a, i, a->MeanArray[i - 1]);
}

// The records stay after the bars are built for a tick replay (the bars point
// at them), for bars to be built again with another BarOffset, and for the
// cycles of a run that builds its bars more than once.
bool historyKeptAfterBuild() { return tickReplay() || g->BarOffset != 0 || g->NumTotalCycles != 0; }

// After the bars are built: history no longer needed is released.
void releaseHistory(AssetRecord* a) {
  if (!historyKeptAfterBuild()) freeAssetHistory(a);
}

void reportRange(const AssetRecord* a) {
  if (verbosity() < 3) return;
  printMessage(kPrintLog, "\n%s: %d..%d", a->Name, a->FirstPriceBar, a->EndPriceBar);
  if (!isTradeRun()) printMessage(kPrintLog, ", %s..%s", barDate(a->FirstPriceBar), barDate(a->EndPriceBar));
}

// Loads, scales and builds the bars of an asset that needs them.
int loadAndBuild(AssetRecord* a, bool synthetic) {
  AssetServices& host = assetServices();
  const bool first = !g->BarTimes;
  diagnostics("\nLoad %s", a->Name);
  const bool noHistory = (isTestRun() && g->NumYears < 0) || (isTradeRun() && g->LookBack == 0);
  if (isSetupCall()) runParts().checkRunConstants(1);
  if (!(g->BarPeriod > 0)) return 0;
  if (!a->MeanArray) {
    if (!isSetupCall() && g->LookBack > 0)
      printMessage(kWarningClassMode, "\nWarning 033: %s not set in INITRUN", a->Name);
    if (isTradeRun() && g->LookBack == 0 && !subscribeAsset(a->Name, 0)) return 0;
  }
  if (host.pumpStopped()) return 0;
  showProgress();
  scaleOnce(a);
  if (!a->HistoryBuffer) a->HistoryCount = 0;
  const int kind = runHistoryKind();
  // The first asset's records and bars of a training on several processes
  // are loaded and built by one of them; the others take them.
  const bool barFunction = host.hasBarFunction();
  // The script's `bar` function runs inside the build and may read anything.
  const bool release = !historyKeptAfterBuild() && !barFunction;
  // Records that only a one-pass build reads, and that are freed after it,
  // may stay in their files.
  SharedBars shared(first && !synthetic && !noHistory && !tickReplay() && !barFunction && !isTradeRun(),
                    historyKeptAfterBuild(), first && release && plainBarsPlanned(barFunction));
  if (kind == 0 || !loadHistory(a, kind, synthetic, noHistory, shared)) return 0;
  if ((synthetic || noHistory) && !isTradeRun() && !makeSyntheticRecords(a, kind)) return 0;
  if (a->HistoryCount > 0) g->HistoryStart = std::max(g->HistoryStart, firstRecordTime(a));
  double gridStart = 0;
  if (first && !setupRunWindow(a, &gridStart)) return 0;
  if (!allocBarArrays(a)) return 0;
  if (!isTrainRun()) resetAssetBarState(a);
  const BarPlan plan = {first, gridStart, windowEnd, windowStart, runBarCount, release};
  const int built = shared.buildBars(a, plan);
  if (first) finishFirstAsset(a, built);
  fillOutsidePrices(a, built);
  releaseHistory(a);
  a->BarsOffset = g->BarOffset;
  a->AssetFlags &= ~kAssetReload;
  reportRange(a);
  return host.pumpStopped() ? 0 : 1;
}

}  // namespace

int prepareAssets(const char* name) {
  if (runStopped()) return 0;
  bool synthetic = !name || !*name;
  if (synthetic) {
    name = kDummyAsset;
  } else if (!(g->DetrendMode & kDetrendRawHistory)) {
    const bool named = g->AssetListName && *g->AssetListName;
    loadAssetList(named ? g->AssetListName : nullptr, kListOnce);
  }
  const bool selectOnly = name[0] == '#';
  if (selectOnly) name += 1;
  AssetRecord* a = findAsset(name);
  if (!a || (a->AssetFlags & kAssetUnavailable)) return 0;
  g->CurrentAsset = a;
  markUsed(a);
  if (std::strstr(a->OrderSymbol, kDummyAsset)) synthetic = true;
  if (selectOnly) return 1;
  if (!completeRecord(a, name, synthetic)) return 0;
  if (strncasecmp(name, stateSources().selectedAssetName(), kAssetNameLength) == 0)
    g->RunState |= kRunMainAsset;
  else
    g->RunState &= ~kRunMainAsset;
  if (isSetupCall()) setupTestPeriod();
  dropStalePrices(a);
  lastBarPeriod = g->BarPeriod;
  if (!g->BarTimes) {
    g->RunAsset = a;
    multipleAssetsShown = false;
  } else if (a->MeanArray && a->BarsOffset == g->BarOffset && !(a->AssetFlags & kAssetReload)) {
    return 1;
  }
  return loadAndBuild(a, synthetic);
}

// The profit and drawdown curves that the bar loop sums per bar and that the
// chart and the Monte Carlo analysis read; freed with the prices. The loop
// writes them (and the equity curve) at every bar of a test, so the pages of
// its bars are asked for at once instead of one fault per page.
int allocEquityCurves() {
  const uint64_t bytes = static_cast<uint64_t>(std::max(g->MaxBars, 1)) * sizeof(double);
  const bool fresh = !g->ProfitCurve;
  if (!g->ProfitCurve) g->ProfitCurve = static_cast<double*>(allocZeroed(bytes, "EQ"));
  if (!g->DrawdownCurve) g->DrawdownCurve = static_cast<double*>(allocZeroed(bytes, "EQ"));
  if (!g->ProfitCurve || !g->DrawdownCurve) return 0;
  const int bars = std::min(g->NumBars + 1, g->MaxBars);
  if (fresh && !isTradeRun() && bars > 0) {
    prefaultMemory(g->ProfitCurve, g->ProfitCurve + bars);
    prefaultMemory(g->DrawdownCurve, g->DrawdownCurve + bars);
    if (g->EquityCurve) prefaultMemory(g->EquityCurve, g->EquityCurve + bars);
  }
  return 1;
}

void selectRunAsset() {
  for (auto& entry : assetMap()) {
    const AssetRecord& a = entry.second;
    if (!(a.AssetFlags & kAssetUsed)) continue;
    if (assetServices().assetBoxSelect(a.Name)) assetServices().setSelectedAsset(a.Name);
    return;
  }
}

}  // namespace engine
