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
#include "engine/messages/message_printer.h"
#include "engine/run/global_state.h"
#include "engine/run/window_port.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/talib_direct.h"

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
bool diagnosticsWanted() {
  if (g->OptionFlags & engine::kOptDiagnostics) return true;
  if (windowDiagnostics < 0) {
    const engine::WindowPort* w = engine::windowPort();
    windowDiagnostics = w && w->diagnostics() ? 1 : 0;
  }
  return windowDiagnostics != 0;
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
  return a && a->OpenArray && a->HighArray && a->LowArray && a->CloseArray;
}

void setUnstablePeriod() {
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
  if (!std::isfinite(x[0])) x[0] = 0.0;
}

// copyReversed: the lb + 1 newest values, oldest first. Two values a pair,
// swapped within one register, four pairs a step while they last; the values
// are moved, never computed.
inline __m128d swapped(const double* at) {
  const __m128d pair = _mm_loadu_pd(at);
  return _mm_shuffle_pd(pair, pair, 1);
}

void copyReversed(double* to, const double* series, int lb) {
  const double* from = series + lb;  // to[i] = from[-i]
  int i = 0;
  for (; i + 6 < lb; i += 8) {
    const double* at = from - i - 1;
    _mm_storeu_pd(to + i, swapped(at));
    _mm_storeu_pd(to + i + 2, swapped(at - 2));
    _mm_storeu_pd(to + i + 4, swapped(at - 4));
    _mm_storeu_pd(to + i + 6, swapped(at - 6));
  }
  for (; i < lb; i += 2) _mm_storeu_pd(to + i, swapped(from - i - 1));  // from[-i], from[-i-1]
  if (i == lb) to[i] = from[-i];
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
  std::memset(realCells, 0, sizeof realCells);
  std::memset(integerCells, 0, sizeof integerCells);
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
    engine::reportLoweredLookBack();
    if (takeFromErrorBudget())
      engine::printMessage(kWarningMode, "\nError 014: %s needs LookBack %i > %i!",
                           entries[entry_].info->name, lookBack_, g->LookBack);
    lookBack_ = g->LookBack;
  }
  return lookBack_;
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
  copyReversed(buffers[kReal1], x, lb);
  if (two) {
    repairNewest(y);
    copyReversed(buffers[kReal2], y, lb);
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
  copyReversed(buffers[kOpen], open, lb);
  copyReversed(buffers[kHigh], high, lb);
  copyReversed(buffers[kLow], low, lb);
  copyReversed(buffers[kClose], close, lb);
  return call(buffers[kOpen], buffers[kHigh], buffers[kLow], buffers[kClose]);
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
  if (!e.priceInput) args.inputs[0] = buffers[kReal1], args.inputs[1] = buffers[kReal2];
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

// Flattened: the steps of the call object inline into one body instead of a
// dozen calls, each with its own frame.
[[gnu::flatten]] double taSeriesWithPeriod(TaFunction function, double* x, int period) {
  TaCall call(function);
  return call.option(0, period).series(x) && call.onAssetPrices() ? taResult(0) : 0.0;
}

[[gnu::flatten]] double taPricesWithPeriod(TaFunction function, int period) {
  TaCall call(function);
  return call.option(0, period).onAssetPrices() ? taResult(0) : 0.0;
}

}  // namespace scriptlib
