// The TA-Lib binding: the function table, the input buffers and output cells,
// and the one-value call. TA-Lib's abstract interface describes the functions
// (names, inputs, options and their defaults) once at program start; calls and
// look-back queries go to the entry points of talib_direct.cpp.
#include "scriptlib/indicators/talib_binding.h"

#include <emmintrin.h>
#include <ta_libc.h>

#include <cmath>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/core/checks.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/core/series.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/ranges_bands.h"
#include "scriptlib/indicators/talib_direct.h"
#include "scriptlib/indicators/talib_functions.h"

namespace scriptlib {

using engine::g;

namespace {

// The most options of an accepted function (SAREXT has eight).
constexpr int kTaMaxOptions = 8;

struct TaEntry {
  const TA_FuncInfo* info;
  bool priceInput;  // the first input is of price type
  // The options as TA-Lib's parameter holder would keep them: its defaults at
  // first, then the last value set, also across calls and runs.
  TaOption options[kTaMaxOptions];
  unsigned char optionType[kTaMaxOptions];  // TA_OptInputParameterType
  // The options a call may set: TA-Lib's count, at most kTaMaxOptions; kept
  // here, beside what every call reads, instead of in TA-Lib's table.
  int optionCount;
  // Bound functions only: the entry point, and the four price arrays that a
  // price input hands over (open, high, low, close), in the entry point's
  // order; the count is direct->inputs.
  const TaDirect* direct;
  unsigned char priceArrays[4];
};

TaEntry entries[kTaMaxEntries];
int entryCount = 0;
bool initialised = false;

const char* const functionNames[kTaFunctionCount] = {
#define TAVRO_TA_NAME(name) #name,
#define TAVRO_TA_CANDLE_NAME(script, name) #name,
    TAVRO_TA_INDICATORS(TAVRO_TA_NAME) TAVRO_TA_CANDLES(TAVRO_TA_CANDLE_NAME, TAVRO_TA_CANDLE_NAME)
#undef TAVRO_TA_NAME
#undef TAVRO_TA_CANDLE_NAME
};
int entryOf[kTaFunctionCount];

// Input buffers: the first and second real input, then open, high, low, close.
enum { kReal1, kReal2, kOpen, kHigh, kLow, kClose, kBufferCount };
double* buffers[kBufferCount];
int bufferSize = 0;
const char* const bufferLabels[kBufferCount] = {"TA1", "TA2", "TA2", "TA2", "TA2", "TA2"};

// The window's diagnostics switch ("-diag", fixed for the program's run),
// read at the first call of a session; -1 until then.
int windowDiagnostics = -1;

// Whether a call's value goes to the diagnostics file: the switch or the
// script's diagnostics flag. When neither is on the printer writes nothing,
// so the call skips formatting for it.
bool windowWantsDiagnostics() {
  if (windowDiagnostics < 0) {
    windowDiagnostics = engine::windowPort().diagnostics() ? 1 : 0;
  }
  return windowDiagnostics != 0;
}

inline bool diagnosticsWanted() {
  if (g->OptionFlags & engine::kOptDiagnostics) return true;
  return windowDiagnostics == 0 ? false : windowWantsDiagnostics();
}

double realCells[kTaRealCells];
int integerCells[kTaIntegerCells];

constexpr int kErrorMode = engine::kPrintWindow | engine::kPrintLog | engine::kPrintClass3;
constexpr int kWarningMode = engine::kPrintWindowLog;

// One report from the shared error budget: true while it lasts.
bool takeFromErrorBudget() {
  if (engine::errorBudget < 1) return false;
  --engine::errorBudget;
  return true;
}

bool hasPrices(const engine::AssetRecord* a) {
  return a && ((a->OpenArray == nullptr) | (a->HighArray == nullptr) | (a->LowArray == nullptr) |
               (a->CloseArray == nullptr)) == 0;
}

// Changes whenever what a bound call site kept may no longer hold: the
// unstable period was set (look-backs change with it) or the run's buffers
// were made or freed.
unsigned bindingEpoch = 1;

void setUnstablePeriod() {
  ++bindingEpoch;
  TA_SetUnstablePeriod(TA_FUNC_UNST_ALL, static_cast<unsigned>(g->UnstablePeriod > 0 ? g->UnstablePeriod : 0));
}

int rawLookBack(int entry) { return entries[entry].direct->lookBack(entries[entry].options); }

// The price arrays that the first input of a price-input function asks for, in
// TA-Lib's order; false when they are not what the entry point takes.
bool bindPriceArrays(TaEntry& e) {
  const TA_InputParameterInfo* input = nullptr;
  if (TA_GetInputParameterInfo(e.info->handle, 0, &input) != TA_SUCCESS || !input) return false;
  const int flags[] = {TA_IN_PRICE_OPEN, TA_IN_PRICE_HIGH, TA_IN_PRICE_LOW, TA_IN_PRICE_CLOSE};
  int n = 0;
  for (unsigned char k = 0; k < 4; k++)
    if (input->flags & flags[k]) e.priceArrays[n++] = k;
  return n == e.direct->inputs && e.info->nbInput == 1;
}

// True when the entry point takes what TA-Lib's function table describes:
// the same number of array inputs, options and outputs.
bool bindDirect(TaEntry& e, const TaDirect& direct) {
  e.direct = &direct;
  if (static_cast<int>(e.info->nbOptInput) != direct.options ||
      static_cast<int>(e.info->nbOutput) != direct.outputs || direct.outputs > kTaRealCells)
    return false;
  if (e.priceInput) return bindPriceArrays(e);
  return static_cast<int>(e.info->nbInput) == direct.inputs;
}

void freeBuffers() {
  for (double*& b : buffers) {
    engine::freeMemory(b);
    b = nullptr;
  }
  bufferSize = 0;
  windowDiagnostics = -1;
  ++bindingEpoch;
}

// (Re)allocates the six buffers with room for n values and rebinds the inputs.
bool allocBuffers(int n) {
  if (n < 1) n = 1;
  double* fresh[kBufferCount] = {};
  for (int k = 0; k < kBufferCount; k++) {
    fresh[k] = static_cast<double*>(
        engine::allocZeroed(static_cast<uint64_t>(n) * sizeof(double), bufferLabels[k]));
    if (!fresh[k]) {
      for (double* b : fresh) engine::freeMemory(b);
      return false;
    }
  }
  freeBuffers();
  for (int k = 0; k < kBufferCount; k++) buffers[k] = fresh[k];
  bufferSize = n;
  ++bindingEpoch;
  return true;
}

// Buffers with room for n values; the first allocation also sets the
// unstable period.
bool growBuffers(int n) {
  const bool first = bufferSize == 0;
  if (!allocBuffers(first && n < g->LookBack + 1 ? g->LookBack + 1 : n)) return false;
  if (first) setUnstablePeriod();
  return true;
}

inline bool ensureBuffers(int n) { return bufferSize >= n || growBuffers(n); }

// A NaN or infinite newest value of a series argument is read as 0.
inline void repairNewest(double* x) {
  if (!finiteAt(x)) x[0] = 0.0;
}

// copyReversed: the lb + 1 newest values, oldest first; the values are
// moved, never computed. A pair of the series goes to its place in the
// buffer swapped: each value is read on its own into its half of a register
// (an 8-byte load into the low half, one into the high half) and the pair is
// stored whole. A shuffle of the pair read whole costs more than a load in
// emulation, where every SSE shuffle is a call of the emulator's; 8-byte loads
// need no alignment, so every place of a series takes the same way. Straight
// code: the pairs the count's low bits name, then blocks of 16 pairs in a
// loop; no jump through a table, whose target the emulator would look up on
// every call.
constexpr int kBlockPairs = 16;

[[gnu::always_inline]] inline void swapPair(double* to, const double* from) {
  // to[0] = from[1], to[1] = from[0]
  _mm_storeu_pd(to, _mm_loadh_pd(_mm_load_sd(from + 1), from));
}

// n pairs: to[-2r - 2], to[-2r - 1] from from[2r + 1], from[2r]; to ends
// lower and from higher by 2n places.
template <int n>
[[gnu::always_inline]] inline void swapPairs(double*& to, const double*& from) {
#pragma GCC unroll 16
  for (int r = 0; r < n; ++r) swapPair(to - 2 * r - 2, from + 2 * r);
  to -= 2 * n;
  from += 2 * n;
}

[[gnu::always_inline]] inline void copyReversedInline(double* to, const double* series, int lb) {
  // to[i] = series[lb - i]: the pairs (series[2k], series[2k + 1]) fill to
  // from its end backwards; when lb + 1 is odd, the oldest value goes alone
  // to to[0].
  const int n = lb + 1;
  const double* tail = series;
  double* end = to + n;  // the pairs end here
  int pairs = n >> 1;
  if (n & 1) to[0] = tail[n - 1];
  if (pairs & 1) swapPairs<1>(end, tail);
  if (pairs & 2) swapPairs<2>(end, tail);
  if (pairs & 4) swapPairs<4>(end, tail);
  if (pairs & 8) swapPairs<8>(end, tail);
  for (pairs >>= 4; pairs > 0; --pairs) swapPairs<kBlockPairs>(end, tail);
}

// The copy as a call, for the full calls; the bound series call has it
// written in.
void copyReversed(double* to, const double* series, int lb) { copyReversedInline(to, series, lb); }

// A call site bound to its TA-Lib function (taSeriesWithPeriod,
// taPricesWithPeriod): what the full call found, kept for the next call of
// the same site with the same function, period and series.
struct alignas(64) BoundCall {  // a power of two: a place is found by a shift
  const void* site;
  const double* x;  // the series; null for the asset's prices
  int function;
  int period;
  int lookBackSetting;    // LookBack when bound
  // bindingEpoch + engine::seriesEpoch() when bound (0: an empty place):
  // both counters only grow, so the sum changes whenever either does.
  unsigned stamp;
  int lb;
  TaEntry* entry;
  int option;                   // what option 0 is set to: period, or TA-Lib's default
  // The entry point of the shape the site was bound for, taken from entry's
  // binding once (null for a price function of another shape).
  TaSeriesPeriodCall seriesCall;
  TaHighLowClosePeriodCall highLowCloseCall;
};

constexpr int kBoundCallBits = 9;
BoundCall boundCalls[1 << kBoundCallBits];

inline BoundCall& boundPlace(const void* site, const double* x, TaFunction function) {
  // One multiply of the three mixed: places that collide only rebind.
  const uint32_t h = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site)) ^
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(x)) ^
                      static_cast<uint32_t>(function) << 3) *
                     0x9E3779B1u;
  return boundCalls[h >> (32 - kBoundCallBits)];
}

inline unsigned bindingStamp() { return bindingEpoch + engine::seriesEpoch(); }

// The kept words compared as or-ed differences, one branch for all of them
// (under emulation every branch ends a block of translated code).
inline bool holds(const BoundCall& b, const void* site, const double* x, TaFunction function,
                  int period) {
  const uint32_t differ =
      (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b.site)) ^
       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site))) |
      (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b.x)) ^
       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(x))) |
      (static_cast<uint32_t>(b.function) ^ static_cast<uint32_t>(function)) |
      (static_cast<uint32_t>(b.period) ^ static_cast<uint32_t>(period)) | (b.stamp ^ bindingStamp()) |
      (static_cast<uint32_t>(b.lookBackSetting) ^ static_cast<uint32_t>(g->LookBack)) |
      (g->RunState & engine::kRunSetup);
  return differ == 0 && hasPrices(g->CurrentAsset);
}

// A function whose only option is an integer one, set by the call itself.
bool periodOnly(const TaEntry& e) {
  return e.optionCount == 1 && (e.optionType[0] == TA_OptInput_IntegerRange ||
                                e.optionType[0] == TA_OptInput_IntegerList);
}

// What a bound call does before TA-Lib's function, as TaCall does it: clears
// the output cells and sets option 0 (and TimePeriod) to period.
inline void clearCells() {
  static_assert(sizeof realCells == 24 && sizeof integerCells == 32, "the stores below");
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(realCells), zero);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(realCells + 2), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(integerCells), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(integerCells + 4), zero);
}

inline void startBoundCall(const BoundCall& b) {
  clearCells();
  if (b.period != 0) g->TimePeriod = b.period;
  b.entry->options[0].integer = b.option;
}

inline int optionFor(int period) { return period ? period : TA_INTEGER_DEFAULT; }

// A function of the high-low-close shape takes those three prices in that
// order, as its call passes them.
bool takesHighLowClose(const TaEntry& e) {
  return !e.direct->highLowClosePeriod ||
         (e.direct->inputs == 3 && e.priceArrays[0] == 1 && e.priceArrays[1] == 2 && e.priceArrays[2] == 3);
}

// The end of a call, as TaCall::call ends it: double cell 0, or 0 after the
// "failed" report.
inline double endCall(const TaEntry& e, TaFunction function, int rc, int count) {
  if (rc == TA_SUCCESS && count > 0) {
    if (diagnosticsWanted()) engine::writeDiagnostics(" TA %s %.5f ", e.info->name, realCells[0]);
    return realCells[0];
  }
  realCells[0] = 0.0;
  integerCells[0] = 0;
  reportTaError(function, "failed");
  return 0.0;
}

// The lb + 1 newest values of a series, oldest first, copied into the given
// buffer (with room for them).
const double* oldestFirst(double* series, int lb, int buffer) {
  copyReversed(buffers[buffer], series, lb);
  return buffers[buffer];
}

}  // namespace

void taDescribeFunction(const TA_FuncInfo* info, void* opaque) {
  (void)opaque;
  if (!info || entryCount >= kTaMaxEntries) return;
  if (info->nbInput > 2 || (info->hint && std::strncmp(info->hint, "Vec", 3) == 0)) return;
  const TA_InputParameterInfo* first = nullptr;
  if (TA_GetInputParameterInfo(info->handle, 0, &first) != TA_SUCCESS || !first) return;
  if (first->type == TA_Input_Integer) return;
  if (first->flags & (TA_IN_PRICE_VOLUME | TA_IN_PRICE_OPENINTEREST | TA_IN_PRICE_TIMESTAMP))
    return;
  TaEntry& e = entries[entryCount++];
  e = TaEntry{};
  e.info = info;
  e.priceInput = first->type == TA_Input_Price;
  e.optionCount = static_cast<int>(info->nbOptInput < kTaMaxOptions ? info->nbOptInput : kTaMaxOptions);
  // TA-Lib's defaults, as its parameter holder starts with them.
  for (unsigned k = 0; k < info->nbOptInput && k < kTaMaxOptions; k++) {
    const TA_OptInputParameterInfo* option = nullptr;
    if (TA_GetOptInputParameterInfo(info->handle, k, &option) != TA_SUCCESS || !option) continue;
    e.optionType[k] = static_cast<unsigned char>(option->type);
    if (option->type == TA_OptInput_RealRange)
      e.options[k].real = option->defaultValue;
    else
      e.options[k].integer = static_cast<int>(option->defaultValue);
  }
}

void taInit() {
  if (initialised) return;
  TA_Initialize();
  entryCount = 0;
  TA_ForEachFunc(taDescribeFunction, nullptr);
  for (int f = 0; f < kTaFunctionCount; f++) {
    entryOf[f] = -1;
    for (int i = 0; i < entryCount; i++)
      if (std::strcmp(entries[i].info->name, functionNames[f]) == 0 &&
          bindDirect(entries[i], taDirect(static_cast<TaFunction>(f))))
        entryOf[f] = i;
  }
  initialised = true;
}

void taAllocBuffers() {
  if (bufferSize > 0) return;
  taInit();
  engine::errorBudget = 2;
  ensureBuffers(g->LookBack + 1);
}

void taFreeBuffers() { freeBuffers(); }

void taExit() {
  freeBuffers();
  if (!initialised) return;
  entryCount = 0;
  TA_Shutdown();
  initialised = false;
}

int taEntryCount() { return entryCount; }
const TA_FuncInfo* taEntryInfo(int index) {
  return index >= 0 && index < entryCount ? entries[index].info : nullptr;
}
int taEntryOf(TaFunction function) { return initialised ? entryOf[function] : -1; }
const char* taFunctionName(TaFunction function) { return functionNames[function]; }
int taBufferSize() { return bufferSize; }

double taResult(int j) { return realCells[j]; }
int taIntResult(int j) { return integerCells[j]; }

void reportTaError(TaFunction function, const char* reason) {
  if (!takeFromErrorBudget()) return;
  const engine::AssetRecord* asset = g->CurrentAsset;
  engine::printMessage(kErrorMode, "\nError 011: %s %s %s (%s)", functionNames[function],
                       asset ? asset->Name : "", "invalid parameters", reason);
}

// ---------------------------------------------------------------------------

TaCall::TaCall(TaFunction function) : function_(function) {
  taInit();
  entry_ = entryOf[function];
  clearCells();
  if (entry_ < 0) {
    failed_ = true;
    if (!engine::isSetupCall()) reportTaError(function, "failed");
  }
}

void TaCall::fail(const char* reason) {
  failed_ = true;
  reportTaError(function_, reason);
}

TaCall& TaCall::option(int number, int value) {
  if (failed_) return *this;
  if (value != 0) g->TimePeriod = value;
  TaEntry& e = entries[entry_];
  if (number >= 0 && number < e.optionCount &&
      (e.optionType[number] == TA_OptInput_IntegerRange || e.optionType[number] == TA_OptInput_IntegerList))
    e.options[number].integer = value ? value : TA_INTEGER_DEFAULT;
  if (engine::isSetupCall()) {
    setUnstablePeriod();
    engine::requireLookBack(rawLookBack(entry_) * frameBars(), entries[entry_].info->name);
  }
  return *this;
}

TaCall& TaCall::realOption(int number, double value) {
  if (failed_ || engine::isSetupCall()) return *this;
  TaEntry& e = entries[entry_];
  if (number >= 0 && number < e.optionCount &&
      (e.optionType[number] == TA_OptInput_RealRange || e.optionType[number] == TA_OptInput_RealList))
    e.options[number].real = value != 0.0 ? value : TA_REAL_DEFAULT;
  return *this;
}

int TaCall::lookBack() {
  if (lookBack_ >= 0) return lookBack_;
  lookBack_ = entry_ < 0 ? 0 : rawLookBack(entry_);
  if (g->LookBack != 0 && lookBack_ > g->LookBack) {
    capped_ = true;
    engine::reportLoweredLookBack();
    if (takeFromErrorBudget())
      engine::printMessage(kWarningMode, "\nError 014: %s needs LookBack %i > %i!",
                           entries[entry_].info->name, lookBack_, g->LookBack);
    lookBack_ = g->LookBack;
  }
  return lookBack_;
}

bool TaCall::bindable() const {
  return !failed_ && !capped_ && lookBack_ >= 0 && entry_ >= 0 && !engine::isSetupCall();
}

bool TaCall::series(double* x) { return fillSeries(x, nullptr, false); }

bool TaCall::series(double* x, double* y) { return fillSeries(x, y, true); }

bool TaCall::fillSeries(double* x, double* y, bool two) {
  if (failed_) return false;
  if (engine::isSetupCall()) return true;
  if (!isSeries(x) || (two && !isSeries(y))) {
    fail("no series");
    return false;
  }
  const int lb = lookBack();
  if (!ensureBuffers(lb + 1)) {
    fail("failed");
    return false;
  }
  repairNewest(x);
  reals_[0] = oldestFirst(x, lb, kReal1);
  if (two) {
    repairNewest(y);
    reals_[1] = oldestFirst(y, lb, kReal2);
  }
  return true;
}

void TaCall::setupCall() {
  setUnstablePeriod();
  engine::requireLookBack(rawLookBack(entry_) * frameBars() + 1, "");
}

bool TaCall::onAssetPrices() {
  if (failed_) return false;
  if (engine::isSetupCall()) {
    setupCall();
    return false;
  }
  engine::AssetRecord* asset = g->CurrentAsset;
  if (!hasPrices(asset)) {
    fail("no price");
    return false;
  }
  int o = g->CurrentBar - lookBack();
  if (o < 0) o = 0;
  return call(asset->OpenArray + o, asset->HighArray + o, asset->LowArray + o,
              asset->CloseArray + o);
}

bool TaCall::onScriptPrices(double* open, double* high, double* low, double* close) {
  if (failed_) return false;
  if (engine::isSetupCall()) {
    setupCall();
    return false;
  }
  if (!isSeries(open) || !isSeries(high) || !isSeries(low) || !isSeries(close)) {
    fail("no prices");
    return false;
  }
  const int lb = lookBack();
  if (!ensureBuffers(lb + 1)) {
    fail("failed");
    return false;
  }
  return call(oldestFirst(open, lb, kOpen), oldestFirst(high, lb, kHigh), oldestFirst(low, lb, kLow),
              oldestFirst(close, lb, kClose));
}

bool TaCall::call(const double* open, const double* high, const double* low,
                  const double* close) {
  const TaEntry& e = entries[entry_];
  const int lb = lookBack();
  TaDirectArgs args{{buffers[kReal1], buffers[kReal2], nullptr, nullptr}, e.options, realCells,
                    integerCells};
  if (e.priceInput) {
    if (!g->CurrentAsset) return false;
    const double* const prices[4] = {open, high, low, close};
    for (int k = 0; k < e.direct->inputs; k++) args.inputs[k] = prices[e.priceArrays[k]];
  }
  if (!ensureBuffers(lb + 1)) {
    fail("failed");
    return false;
  }
  if (!e.priceInput) {
    args.inputs[0] = reals_[0] ? reals_[0] : buffers[kReal1];
    args.inputs[1] = reals_[1] ? reals_[1] : buffers[kReal2];
  }
  int begin = 0, count = 0;
  const int rc = e.direct->call(args, lb, lb, &begin, &count);
  if (rc == TA_SUCCESS && count > 0) {
    if (diagnosticsWanted()) engine::writeDiagnostics(" TA %s %.5f ", e.info->name, realCells[0]);
    return true;
  }
  realCells[0] = 0.0;
  integerCells[0] = 0;
  fail("failed");
  return false;
}

namespace {

// The full calls of the two shapes, each one TaCall in one body; they bind
// the call site at b when they may.
double seriesWithPeriodFully(BoundCall& b, TaFunction function,
                                                             double* x, int period,
                                                             const void* site) {
  TaCall call(function);
  const double result = call.option(0, period).series(x) && call.onAssetPrices() ? taResult(0) : 0.0;
  if (call.bindable()) {
    TaEntry& e = entries[entryOf[function]];
    if (e.direct->seriesPeriod && periodOnly(e) && bufferSize >= call.lookBack() + 1)
      b = BoundCall{site, x, function, period, g->LookBack, bindingStamp(), call.lookBack(), &e,
                    optionFor(period),
                    e.direct->seriesPeriod, nullptr};
  }
  return result;
}

double pricesWithPeriodFully(BoundCall& b, TaFunction function,
                                                             int period, const void* site) {
  TaCall call(function);
  const double result = call.option(0, period).onAssetPrices() ? taResult(0) : 0.0;
  if (call.bindable()) {
    TaEntry& e = entries[entryOf[function]];
    if (e.priceInput && e.direct->outputs == 1 && periodOnly(e) && takesHighLowClose(e))
      b = BoundCall{site, nullptr, function, period, g->LookBack, bindingStamp(), call.lookBack(),
                    &e, optionFor(period),
                    nullptr, e.direct->highLowClosePeriod};
  }
  return result;
}

// The bodies of taSeriesWithPeriod and taPricesWithPeriod, written into the
// script functions that scripts call on every bar as well.
[[gnu::always_inline]] inline double seriesWithPeriodHere(TaFunction function, double* x, int period,
                                                         const void* site) {
  BoundCall& b = boundPlace(site, x, function);
  if (!holds(b, site, x, function, period)) return seriesWithPeriodFully(b, function, x, period, site);
  startBoundCall(b);
  repairNewest(x);
  copyReversedInline(buffers[kReal1], x, b.lb);
  const double* in = buffers[kReal1];
  int begin = 0, count = 0;
  const int rc = b.seriesCall(b.lb, b.lb, in, b.option, &begin, &count, realCells);
  return endCall(*b.entry, function, rc, count);
}

[[gnu::always_inline]] inline double pricesWithPeriodHere(TaFunction function, int period, const void* site) {
  BoundCall& b = boundPlace(site, nullptr, function);
  if (!holds(b, site, nullptr, function, period)) return pricesWithPeriodFully(b, function, period, site);
  startBoundCall(b);
  const TaEntry& e = *b.entry;
  const engine::AssetRecord* asset = g->CurrentAsset;
  int o = g->CurrentBar - b.lb;
  if (o < 0) o = 0;
  int begin = 0, count = 0;
  int rc;
  if (b.highLowCloseCall) {
    rc = b.highLowCloseCall(b.lb, b.lb, asset->HighArray + o, asset->LowArray + o,
                            asset->CloseArray + o, b.option, &begin, &count, realCells);
  } else {
    const double* const prices[4] = {asset->OpenArray + o, asset->HighArray + o,
                                     asset->LowArray + o, asset->CloseArray + o};
    // All four places: the entry point reads only its own inputs.
    TaDirectArgs args{{prices[e.priceArrays[0]], prices[e.priceArrays[1]], prices[e.priceArrays[2]],
                       prices[e.priceArrays[3]]},
                      e.options, realCells, integerCells};
    rc = e.direct->call(args, b.lb, b.lb, &begin, &count);
  }
  return endCall(e, function, rc, count);
}

}  // namespace

// The other script functions of these shapes.
double taSeriesWithPeriod(TaFunction function, double* x, int period, const void* site) {
  return seriesWithPeriodHere(function, x, period, site);
}

double taPricesWithPeriod(TaFunction function, int period, const void* site) {
  return pricesWithPeriodHere(function, period, site);
}

// EMA of a series and ATR of the asset's bars, which strategies call on every
// bar, take the bound call in their own body: from the script's call to
// TA-Lib's entry point one call level (a call and a return) less than
// through taSeriesWithPeriod and taPricesWithPeriod. The call site is the
// script's, the return address of these functions.
double EMA(double* x, int period) {
  return seriesWithPeriodHere(taEMA, x, period, __builtin_return_address(0));
}

double ATR(int period) {
  if (!barFrames()) return atrOfFrames(period);
  return pricesWithPeriodHere(taATR, period, __builtin_return_address(0));
}

}  // namespace scriptlib
