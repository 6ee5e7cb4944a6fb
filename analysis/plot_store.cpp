// The plot store: plot elements, plot sets, plot range, finishing and reset.
#include "analysis/plot_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "analysis/run_links.h"
#include "engine/core/checks.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"

namespace analysis {

// Keeps the plotted curves of a run in memory, grouped into sets by asset name or under "*" for a
// common set. addPlotValue finds or creates an element in the current set, and the flags of the
// call choose between replacing, accumulating and appending a point. finalisePlots later turns the
// accumulated sums into averages, deviations or shares over the range that setPlotRange computes.
// The store owns its elements and their arrays until resetPlots frees them; freePlotBuffers drops
// only the chart copies.
double* chartArrays[kChartArrayCount] = {};

namespace {

using engine::g;

// Error 037 and Error 038: error class with repeat suppression.
// it. The record comes first, so a PlotElement pointer of the store is also a
// pointer to its entry.
struct PlotEntry {
  PlotElement element;
  // Number of entries in the element's arrays, fixed at creation. Index checks use it because
  // MaxBars or the plot mode may differ by the time of a later call.
  int32_t capacity;
};
static_assert(offsetof(PlotEntry, element) == 0, "the record starts the entry");

// Holds plain pointers to records allocated by createElement, so clearing the map alone would leak
// them.
std::map<std::string, PlotSet> sets;
int firstBar = 0, lastBar = 0;          // the plot range
int lowestSlot = kPlotSlots, highestSlot = 0;
char (*labels)[kSlotLabelSize] = nullptr;

// Valid only for elements made by createElement; a standalone PlotElement, such as the empty one
// of plotData, has no capacity behind it.
PlotEntry* entryOf(PlotElement* e) { return reinterpret_cast<PlotEntry*>(e); }

// Only the first 15 characters count, the same number that createElement stores, so names that
// differ later share one element.
bool matches(const PlotElement* e, const char* name) { return std::strncmp(e->name, name, 15) == 0; }

PlotElement* findIn(PlotSet& set, const char* name) {
  for (PlotElement* e : set)
    if (matches(e, name)) return e;
  return nullptr;
}

void freeArrays(PlotElement* e) {
  engine::freeMemory(e->values);
  engine::freeMemory(e->second);
  engine::freeMemory(e->counts);
  engine::freeMemory(e->chartValues);
  engine::freeMemory(e->chartPositions);
  e->values = e->second = e->chartValues = e->chartPositions = nullptr;
  e->counts = nullptr;
}

// A graph point, with its no-value point behind it for the gap types. The
// point and its gap mark are stored only when both fit into the arrays and the
// point count is below the limit of the mode; else "Error 038".
void storeGraphPoint(PlotElement* e, double x, double y, uint32_t type, int colour) {
  // The limit follows the current mode but the capacity dates from creation, so both are tested.
  // With 1000 bars the limit is 998: a gap point at n = 997 fills entries 997 and 998.
  const int limit = barPlotMode() ? kPlotSlots : g->MaxBars - 2;
  const int needed = (type & kPlotGraphGap) ? 2 : 1;
  int n = e->pointCount;
  if (n >= limit || n + needed > entryOf(e)->capacity) {
    engine::printMessage(engine::kPrintWindowLogClass1, "\nError 038: Too many \"%s\" elements (%d)", e->name, n);
    return;
  }
  // In a graph element this array holds the colour of each point, not a count.
  if (e->counts) {
    e->counts[n] = colour;
    if (colour != e->colour) e->type |= kPlotMixedColours;
  }
  e->second[n] = x;
  e->values[n] = y;
  n++;
  if (type & kPlotGraphGap) {
    if (e->counts) e->counts[n] = colour;
    // The no-value point takes an entry of its own and counts as a point, so gap graphs reach the
    // limit in about half as many calls.
    e->second[n] = kNoValue;
    e->values[n] = kNoValue;
    n++;
  }
  e->pointCount = n;
}

// Adds a value to an existing element; the flags of the call decide the operation.
void updateElement(PlotElement* e, int i, double index, double value, uint32_t type, int colour) {
  const int capacity = entryOf(e)->capacity;
  // A graph call with a summing, minimum or maximum flag skips this branch and works on the entry
  // at index i like a bar value.
  if ((type & kPlotGraph) && !(type & (kPlotSumming | kPlotMinimum | kPlotMaximum))) {
    if (!e->second) return;  // a bar element cannot take points
    // Resetting the count lets the new graph overwrite the old points in the same arrays.
    if (type & kPlotNewGraph) e->pointCount = 0;
    storeGraphPoint(e, index, value, type, colour);
    return;
  }
  if (i >= capacity) return;
  if ((type & kPlotCounted) && e->counts) e->counts[i] += 1;
  double& v = e->values[i];
  if (type & kPlotSumming) {
    // Values 3 and 5 leave the sum 8 here and, with a second array, 9 + 25 = 34 there;
    // finishFreeIndex derives mean and deviation from these.
    v = v == kNoValue ? value : v + value;
    if (e->second) e->second[i] += value * value;
  } else if (type & kPlotMinimum) {
    v = v == kNoValue ? value : std::min(v, value);
  } else if (type & kPlotMaximum) {
    v = v == kNoValue ? value : std::max(v, value);
  } else {
    v = value;
  }
}

template <typename T>
T* allocArray(int entries, const char* tag) {
  return static_cast<T*>(engine::allocZeroed(uint64_t(entries) * sizeof(T), tag));
}

// A new element holding the first value; null when memory ran out.
PlotElement* createElement(const char* name, int i, double index, double value, uint32_t type,
                           int colour) {
  auto* entry = static_cast<PlotEntry*>(engine::allocZeroed(sizeof(PlotEntry), "PLT"));
  if (!entry) return nullptr;
  PlotElement* e = &entry->element;
  std::strncpy(e->name, name, 15);
  e->type = type;
  e->colour = colour;
  bool ok;
  if (type & kPlotGraph) {
    entry->capacity = barPlotMode() ? kPlotSlots : g->MaxBars;
    e->values = allocArray<double>(entry->capacity, "PLD");
    e->second = allocArray<double>(entry->capacity, "PLB");
    if (barPlotMode()) e->counts = allocArray<int32_t>(entry->capacity, "PLI");
    ok = e->values && e->second && (!barPlotMode() || e->counts);
    // A first point before the plot range still creates the element but is not stored.
    if (ok && i >= firstBar) storeGraphPoint(e, index, value, type, colour);
  } else if (type & kPlotFreeIndex) {
    entry->capacity = kPlotSlots;
    e->values = allocArray<double>(kPlotSlots, "PLD");
    // Squares and counts are kept from the first value on, whatever the type, so a later call can
    // still ask for an average or deviation.
    e->second = allocArray<double>(kPlotSlots, "PLB");
    e->counts = allocArray<int32_t>(kPlotSlots, "PLI");
    ok = e->values && e->second && e->counts;
    if (ok) {
      e->values[i] = value;
      e->second[i] = value * value;
      e->counts[i] = 1;
    }
  } else {
    entry->capacity = g->MaxBars;
    e->values = static_cast<double*>(engine::allocMemory(uint64_t(g->MaxBars) * sizeof(double), "PLD"));
    ok = e->values != nullptr;
    if (ok) {
      // This memory does not come zeroed like the other arrays; the fill marks bars that never get
      // a value.
      std::fill(e->values, e->values + g->MaxBars, kNoValue);
      e->values[i] = value;
    }
    if (ok && (type & kPlotAverage)) {
      e->counts = allocArray<int32_t>(g->MaxBars, "PLI");
      ok = e->counts != nullptr;
      if (ok) e->counts[i] = 1;
    }
  }
  // Creation is all or nothing: if one array is missing, the others are released and no element
  // enters the set.
  if (!ok) {
    freeArrays(e);
    engine::freeMemory(entry);
    return nullptr;
  }
  return e;
}

// Splits a number built as year x 10000 + month x 100 + day; the tm fields count years from 1900
// and months from 0.
double oleFromYmd(int ymd) {
  struct tm t = {};
  t.tm_year = ymd / 10000 - 1900;
  t.tm_mon = ymd / 100 % 100 - 1;
  t.tm_mday = ymd % 100;
  return platform::oleFromTm(t);
}

// Tells finalisePlots that more bars may follow, so the plots must not be marked as finished.
bool liveOrStepped() {
  if (engine::isTradeRun()) return true;
  return (g->ModeFlags & engine::kModeSingleStep) && engine::isTestRun() &&
         !engine::isLookBack();
}

// Averages and deviations of a free-index element over the slots of the range,
// then normalisation.
void finishFreeIndex(PlotElement* e, int first, int last) {
  last = std::min(last, kPlotSlots - 1);
  if ((e->type & kPlotCounted) && e->counts) {
    for (int s = std::max(first, 0); s <= last; s++) {
      const int c = e->counts[s];
      if (c == 0) continue;
      const double mean = e->values[s] / c;
      // With sum 8, squares 34 and count 2 the mean is 4 and the deviation sqrt(17 - 16) = 1. The
      // floor of 0 catches a variance that rounding made negative.
      if ((e->type & kPlotDeviation) && e->second)
        e->values[s] = std::sqrt(std::max(e->second[s] / c - mean * mean, 0.0));
      else
        e->values[s] = mean;
      // A cleared count makes a repeated finish skip the slot instead of dividing its mean again.
      e->counts[s] = 0;
    }
    e->type &= ~kPlotAverage;
  }
  if (e->type & kPlotNormalise) {
    double sum = 0;
    // Slots 2, 3 and 5 become 0.2, 0.3 and 0.5. Only slots inside the range take part, and a sum
    // of 0 leaves them as they are.
    for (int s = std::max(first, 0); s <= last; s++) sum += e->values[s];
    if (sum != 0)
      for (int s = std::max(first, 0); s <= last; s++) e->values[s] /= sum;
    e->type &= ~kPlotNormalise;
  }
}

// Averages of a bar element, or the clipping of a graph element to the range.
void finishBarElement(PlotElement* e, int first, int last) {
  if ((e->type & kPlotAverage) && e->counts) {
    const int end = std::min(last, entryOf(e)->capacity);
    // Averages start at bar 0 rather than at the range start. The average flag stays set, so bars
    // added later in a live run are averaged by the next finish.
    for (int b = 0; b < end; b++) {
      if (e->counts[b] == 0) continue;
      e->values[b] /= e->counts[b];
      e->counts[b] = 0;
    }
  } else if (e->type & kPlotGraph) {
    // Points outside the range lose their value for good but keep their place, so pointCount does
    // not change.
    for (int n = 0; n < e->pointCount; n++)
      if (e->second[n] < first || e->second[n] > last) e->values[n] = kNoValue;
  }
}

}  // namespace

int plotCapacity(const PlotElement* element) {
  return element ? reinterpret_cast<const PlotEntry*>(element)->capacity : 0;
}

bool barPlotMode() { return (g->RunState & engine::kRunShowChart) != 0; }

bool perAssetPlotSets() {
  return (g->RunState & engine::kRunAssetList) && !barPlotMode() &&
         !(g->PlotMode & engine::kPlotCommonSet) && (g->DataFlags & engine::kDataHasRun);
}

std::string currentPlotKey() { return perAssetPlotSets() ? runLinks().currentAssetName() : "*"; }

// The lookup creates an empty set for a new key, so callers must expect empty sets in the map. The
// reference stays valid until resetPlots clears it.
PlotSet& currentPlotSet() { return sets[currentPlotKey()]; }

const std::map<std::string, PlotSet>& plotSets() { return sets; }

PlotElement* findPlotElement(const char* name) {
  if (!name) return nullptr;
  return findIn(currentPlotSet(), name);
}

void addPlotValue(const char* name, double index, double value, int type, int colour) {
  const uint32_t t = uint32_t(type);
  if (!name || g->CoreNumber > 1) return;
  // Values from the setup call are dropped unless they belong to free slots or the bars have
  // ended.
  if (engine::isSetupCall() && !(g->RunState & engine::kRunEndOfBars) &&
      !(t & kPlotFreeIndex))
    return;
  if (engine::isInvalidNumber(value)) {
    // Converting an infinite or huge index to int is undefined, so the message shows 0 for it. The
    // message does not end the call; the value goes on to the store.
    const int shown = std::isfinite(index) && std::fabs(index) < 2e9 ? int(index) : 0;
    engine::printMessage(engine::kPrintWindowLogClass1, "\nError 037: Invalid plot value \"%s\" %s #%i", name,
                         runLinks().currentAssetName().c_str(), shown);
  }
  // The index is rounded as the script library's roundto(index, 1) does,
  // which remembers the step.
  g->RoundStep = 1;
  const double rounded = std::floor(index + 0.5);
  const int limit = (t & kPlotFreeIndex) ? kPlotSlots : g->MaxBars;
  // Written so that a NaN index fails too. An index of -0.4 rounds to 0 and is kept, -0.6 rounds
  // to -1 and is dropped.
  if (!(rounded >= 0) || rounded >= limit) return;
  const int i = int(rounded);

  PlotSet& set = currentPlotSet();
  if (PlotElement* e = findIn(set, name)) {
    updateElement(e, i, index, value, t, colour);
    return;
  }
  // New elements go to the end, so a set keeps the order of first use, which is also the column
  // order of the export. If memory runs out, the value is lost and the next call tries again.
  if (PlotElement* e = createElement(name, i, index, value, t, colour)) set.push_back(e);
}

bool setPlotRange() {
  const bool barPlot = barPlotMode();
  if (!barPlot && (g->MaxBars == 0 || g->CurrentBar == 0)) return false;
  int last = std::min(g->MaxBars - 1, g->CurrentBar);
  int first = 0;
  if (!barPlot) {
    // StartBar 100 with a LookBack of 80 starts at 10 when the look-back is shown and at 90
    // otherwise. A PlotStartBar of 1 or more overrides this, and PlotDate counts only without one.
    first = g->StartBar - ((g->PlotMode & engine::kPlotLookBack) ? g->LookBack : 0) - 10;
    first = std::max(first, 1);
    if (g->PlotStartBar >= 1)
      first = g->PlotStartBar;
    else if (g->PlotDate > 0)
      first = runLinks().barAtTime(oleFromYmd(g->PlotDate));
  } else if (highestSlot > 0) {
    last = highestSlot;
    first = lowestSlot;
  }
  if (g->PlotBars != 0) {
    // For bars 90 to 500, a PlotBars of 50 ends the range at 140 and -50 starts it at 450.
    const int n = std::min(std::abs(g->PlotBars), last - first + 1);
    if (g->PlotBars > 0 && first + n < last)
      last = first + n;
    else if (g->PlotBars < 0)
      first = std::max(first, last - n);
  }
  // The range is stored even when it is empty and the result is false.
  firstBar = first;
  lastBar = last;
  return first < last;
}

int firstPlotBar() { return firstBar; }
int lastPlotBar() { return lastBar; }

int lowestPlotSlot() { return lowestSlot; }
int highestPlotSlot() { return highestSlot; }

void notePlotSlot(int slot) {
  lowestSlot = std::min(lowestSlot, slot);
  highestSlot = std::max(highestSlot, slot);
}

// The labels are allocated once and stay until resetPlots; slotLabel returns null before that.
bool ensureSlotLabels() {
  if (labels) return true;
  labels = static_cast<char(*)[kSlotLabelSize]>(
      engine::allocZeroed(uint64_t(kPlotSlots) * kSlotLabelSize, "LBL"));
  if (!labels) return false;
  highestSlot = 0;
  return true;
}

char* slotLabel(int slot) {
  if (!labels || slot < 0 || slot >= kPlotSlots) return nullptr;
  return labels[slot];
}

void finalisePlots() {
  // An empty range returns without setting the flag, so a later call can still finish the plots.
  if ((g->DataFlags & engine::kDataPlotsFinished) || !setPlotRange()) return;
  if (!liveOrStepped()) g->DataFlags |= engine::kDataPlotsFinished;
  const bool barPlot = barPlotMode();
  // Every set is finished with the same range, not just the current one, because the flag blocks a
  // second pass.
  for (auto& [key, set] : sets) {
    for (PlotElement* e : set) {
      if (!e->values) continue;
      const bool freeIndex = (e->type & kPlotFreeIndex) != 0;
      // Elements that do not fit the current mode are left unfinished: free slots in a bar chart,
      // per-bar curves in bar-plot mode.
      if (!barPlot && freeIndex) continue;
      if (barPlot && !(e->type & (kPlotFreeIndex | kPlotGraph))) continue;
      if (freeIndex)
        finishFreeIndex(e, firstBar, lastBar);
      else
        finishBarElement(e, firstBar, lastBar);
    }
  }
}

void resetPlots() {
  engine::freeMemory(labels);
  labels = nullptr;
  highestSlot = 0;
  lowestSlot = kPlotSlots;
  g->DataFlags &= ~engine::kDataPlotsFinished;
  // createElement drops a first graph point before firstBar, so an old range would swallow points
  // of the next run.
  firstBar = 0;
  for (auto& [key, set] : sets) {
    for (PlotElement* e : set) {
      // Arrays go before the record that points to them, and the map is cleared last. Pointers a
      // script got from plotData are invalid afterwards.
      freeArrays(e);
      engine::freeMemory(entryOf(e));
    }
  }
  sets.clear();
}

// Releases only the chart arrays and chart copies; the plotted values stay, so the plots can still
// be exported.
void freePlotBuffers() {
  for (double*& a : chartArrays) {
    engine::freeMemory(a);
    a = nullptr;
  }
  for (auto& [key, set] : sets) {
    for (PlotElement* e : set) {
      engine::freeMemory(e->chartValues);
      engine::freeMemory(e->chartPositions);
      e->chartValues = e->chartPositions = nullptr;
    }
  }
}

}  // namespace analysis
