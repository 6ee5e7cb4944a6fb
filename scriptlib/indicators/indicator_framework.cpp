// The shared part of the indicators: argument checks, LookBack requests,
// result fields and the sort work arrays.
#include "scriptlib/indicators/indicator_framework.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/checks.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/talib_binding.h"

namespace scriptlib {

using engine::g;

namespace {

double* valueArray = nullptr;
int valueSize = 0;
int* indexArray = nullptr;
int indexSize = 0;

// The comparison of the value sort: 1 when the second value is smaller, else -1.
int compareValues(const void* a, const void* b) {
  return *static_cast<const double*>(b) < *static_cast<const double*>(a) ? 1 : -1;
}

// The values that the index sort orders by; set for the duration of one sort.
const double* indexedValues = nullptr;

int compareIndexesUp(const void* a, const void* b) {
  return compareValues(&indexedValues[*static_cast<const int*>(a)],
                       &indexedValues[*static_cast<const int*>(b)]);
}
int compareIndexesDown(const void* a, const void* b) { return compareIndexesUp(b, a); }

// Grows a work array to at least n elements of the given size; keeps the old
// one when memory is refused.
template <class T>
T* grow(T*& array, int& size, int n, const char* label) {
  if (n <= size) return array;
  auto* bigger = static_cast<T*>(engine::allocMemory(static_cast<uint64_t>(n) * sizeof(T), label));
  if (!bigger) return nullptr;
  engine::freeMemory(array);
  array = bigger;
  size = n;
  return array;
}

}  // namespace

int frameBars() { return g->TimeFrame > 1 ? g->TimeFrame : 1; }

bool isCheckedBar() { return g->CurrentBar == 0 || g->CurrentBar == g->LookBack; }

bool seriesInputChecked(const char* name, double* x, int need) {
  if (need > 0 && engine::isSetupCall()) engine::requireLookBack(need * frameBars(), "");
  if (!isSeries(x)) {
    if (isCheckedBar()) engine::reportInvalidParameter(name);
    return false;
  }
  if (!std::isfinite(x[0])) x[0] = 0.0;  // NaN or infinite
  return true;
}

int seriesWindow(int n) {
  const int length = g->LookBack > 1 ? g->LookBack : 1;
  return n < length ? n : length;
}

void setIndicatorResult(double* x, int period) {
  g->LastSeries = x;
  g->TimePeriod = period;
}

double* valueWorkArray(int n) {
  if (n < 1) return nullptr;
  return grow(valueArray, valueSize, n, "TMP");
}

void sortAscending(double* values, int n) {
  if (values && n > 1) std::qsort(values, static_cast<size_t>(n), sizeof(double), compareValues);
}

int* sortIndexes(const double* values, int n) {
  const int count = n < 0 ? -n : n;
  if (count == 0 || !values || !grow(indexArray, indexSize, count, "TMP")) return nullptr;
  for (int i = 0; i < count; i++) indexArray[i] = i;
  indexedValues = values;
  std::qsort(indexArray, static_cast<size_t>(count), sizeof(int),
             n > 0 ? compareIndexesUp : compareIndexesDown);
  indexedValues = nullptr;
  return indexArray;
}

double sortedValueAt(int i, int count) {
  if (!valueArray || i < 0 || i >= count || i >= valueSize) return 0.0;
  if (count % 2 != 0 || i + 1 >= count) return valueArray[i];
  return (valueArray[i] + valueArray[i + 1]) / 2;
}

void freeSortArrays() {
  engine::freeMemory(valueArray);
  engine::freeMemory(indexArray);
  valueArray = nullptr;
  indexArray = nullptr;
  valueSize = indexSize = 0;
}

int valueWorkSize() { return valueSize; }
int indexWorkSize() { return indexSize; }

void freeTaBuffers() {
  taFreeBuffers();
  freeSortArrays();
}

}  // namespace scriptlib
