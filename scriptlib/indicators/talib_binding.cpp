// The TA-Lib binding: the function table, the input buffers and output cells,
// and the one-value call. Only TA-Lib's abstract interface is used here.
#include "scriptlib/indicators/talib_binding.h"

#include <ta_libc.h>

#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/core/checks.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/run/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

struct TaEntry {
  const TA_FuncInfo* info;
  TA_ParamHolder* params;
  bool priceInput;  // the first input is of price type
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

int rawLookBack(int entry) {
  TA_Integer lookBack = 0;
  if (TA_GetLookback(entries[entry].params, &lookBack) != TA_SUCCESS) return 0;
  return lookBack;
}

// Binds the real inputs of every entry to the current buffers.
void bindInputs() {
  for (int i = 0; i < entryCount; i++) {
    if (entries[i].priceInput) continue;
    TA_SetInputParamRealPtr(entries[i].params, 0, buffers[kReal1]);
    if (entries[i].info->nbInput < 2) continue;
    const TA_InputParameterInfo* second = nullptr;
    TA_GetInputParameterInfo(entries[i].info->handle, 1, &second);
    if (second && second->type == TA_Input_Real)
      TA_SetInputParamRealPtr(entries[i].params, 1, buffers[kReal2]);
  }
}

void bindOutputs() {
  for (int i = 0; i < entryCount; i++) {
    const unsigned outputs = entries[i].info->nbOutput;
    for (unsigned j = 0; j < outputs && j < kTaRealCells; j++) {
      const TA_OutputParameterInfo* out = nullptr;
      TA_GetOutputParameterInfo(entries[i].info->handle, j, &out);
      if (out && out->type == TA_Output_Integer)
        TA_SetOutputParamIntegerPtr(entries[i].params, j, &integerCells[j]);
      else
        TA_SetOutputParamRealPtr(entries[i].params, j, &realCells[j]);
    }
  }
}

void freeBuffers() {
  for (double*& b : buffers) {
    engine::freeMemory(b);
    b = nullptr;
  }
  bufferSize = 0;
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
  bindInputs();
  return true;
}

// Buffers with room for n values; the first allocation also binds the outputs.
bool ensureBuffers(int n) {
  if (bufferSize >= n) return true;
  const bool first = bufferSize == 0;
  if (!allocBuffers(first && n < g->LookBack + 1 ? g->LookBack + 1 : n)) return false;
  if (first) {
    bindOutputs();
    setUnstablePeriod();
  }
  return true;
}

// copyReversed: the lb + 1 newest values, oldest first.
void copyReversed(double* to, const double* series, int lb) {
  for (int i = 0; i <= lb; i++) to[i] = series[lb - i];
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
  TA_ParamHolder* params = nullptr;
  if (TA_ParamHolderAlloc(info->handle, &params) != TA_SUCCESS || !params) return;
  entries[entryCount++] = {info, params, first->type == TA_Input_Price};
}

void taInit() {
  if (initialised) return;
  TA_Initialize();
  entryCount = 0;
  TA_ForEachFunc(taDescribeFunction, nullptr);
  for (int f = 0; f < kTaFunctionCount; f++) {
    entryOf[f] = -1;
    for (int i = 0; i < entryCount; i++)
      if (std::strcmp(entries[i].info->name, functionNames[f]) == 0) entryOf[f] = i;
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
  for (int i = entryCount - 1; i >= 0; i--) TA_ParamHolderFree(entries[i].params);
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
  TA_SetOptInputParamInteger(entries[entry_].params, number, value ? value : TA_INTEGER_DEFAULT);
  if (engine::isSetupCall()) {
    setUnstablePeriod();
    engine::requireLookBack(rawLookBack(entry_) * frameBars(), entries[entry_].info->name);
  }
  return *this;
}

TaCall& TaCall::realOption(int number, double value) {
  if (failed_ || engine::isSetupCall()) return *this;
  TA_SetOptInputParamReal(entries[entry_].params, number, value != 0.0 ? value : TA_REAL_DEFAULT);
  return *this;
}

int TaCall::lookBack() {
  if (lookBack_ >= 0) return lookBack_;
  lookBack_ = entry_ < 0 ? 0 : rawLookBack(entry_);
  if (g->LookBack != 0 && lookBack_ > g->LookBack) {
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
  if (engine::isInvalidNumber(x[0])) x[0] = 0.0;
  copyReversed(buffers[kReal1], x, lb);
  if (two) {
    if (engine::isInvalidNumber(y[0])) y[0] = 0.0;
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
  if (e.priceInput) {
    if (!g->CurrentAsset) return false;
    TA_SetInputParamPricePtr(e.params, 0, open, high, low, close, nullptr, nullptr);
  }
  if (!ensureBuffers(lb + 1)) {
    fail("failed");
    return false;
  }
  TA_Integer begin = 0, count = 0;
  const TA_RetCode rc = TA_CallFunc(e.params, lb, lb, &begin, &count);
  if (rc == TA_SUCCESS && count > 0) {
    engine::writeDiagnostics(" TA %s %.5f ", e.info->name, realCells[0]);
    return true;
  }
  realCells[0] = 0.0;
  integerCells[0] = 0;
  fail("failed");
  return false;
}

}  // namespace scriptlib
