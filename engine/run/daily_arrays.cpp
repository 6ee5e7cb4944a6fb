// The session's daily arrays and the components' daily results (see
// daily_arrays.h). Component arrays are kept by component key, so a record
// that the component map drops and creates anew keeps its array.
#include "engine/run/daily_arrays.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/core/memory.h"
#include "engine/trades/component_status.h"

namespace engine {

namespace {

struct DailyArray {
  double* values = nullptr;
  int days = 0;
};

std::map<std::string, DailyArray> componentArrays;

// Room for `days` doubles in *block, which holds `had` of them; new entries
// are zeroed. False when refused (the old block stays).
bool ensureDays(double** block, int had, int days) {
  if (*block && had >= days) return true;
  const uint64_t bytes = static_cast<uint64_t>(days) * sizeof(double);
  double* grown = static_cast<double*>(*block ? reallocMemory(*block, bytes) : allocMemory(bytes, "DAY"));
  if (!grown) return false;
  const int kept = *block ? had : 0;
  std::memset(grown + kept, 0, static_cast<size_t>(days - kept) * sizeof(double));
  *block = grown;
  return true;
}

// The component map's key of a record ("" when the map doesn't hold it).
std::string mapKeyOf(const ComponentStatus* status) {
  for (const auto& entry : componentMap())
    if (&entry.second == status) return entry.first;
  return std::string();
}

bool curvesFromProfit() { return (g->ModeFlags & kModeCurveFromProfit) != 0; }

}  // namespace

int dailySessionDays = 0;
bool componentDailyArraysKept = false;

bool allocDailyArrays() {
  const int days = std::max(g->RunDays, 1);
  // Freed by unloadPrices (or never allocated): start afresh.
  if (!g->DailyTimes || !g->DailyEquity) {
    freeMemory(g->DailyTimes);
    freeMemory(g->DailyEquity);
    g->DailyTimes = g->DailyEquity = nullptr;
    dailySessionDays = 0;
  }
  if (!ensureDays(&g->DailyTimes, dailySessionDays, days)) return false;
  if (!ensureDays(&g->DailyEquity, dailySessionDays, days)) return false;
  dailySessionDays = std::max(dailySessionDays, days);
  return true;
}

void freeDailyArrays() {
  freeMemory(g->DailyTimes);
  freeMemory(g->DailyEquity);
  g->DailyTimes = g->DailyEquity = nullptr;
  dailySessionDays = 0;
  for (auto& entry : componentArrays) freeMemory(entry.second.values);
  componentArrays.clear();
  componentDailyArraysKept = false;
}

void recordComponentDailyValues(int day) {
  auto& map = componentMap();
  for (auto& entry : componentArrays) {
    if (day >= entry.second.days) continue;
    auto it = map.find(entry.first);
    if (it == map.end()) continue;
    const ComponentStatus& s = it->second;
    double result = s.WinSum - s.LossSum;
    if (!curvesFromProfit()) result += s.WinValue - s.LossValue;
    entry.second.values[day] = result;
  }
}

double* keepComponentDailyArray(const ComponentStatus* status) {
  const std::string key = mapKeyOf(status);
  if (key.empty()) return nullptr;
  DailyArray& a = componentArrays[key];
  componentDailyArraysKept = true;
  const int days = std::max(g->RunDays, 1);
  if (!ensureDays(&a.values, a.days, days)) return a.values;
  a.days = std::max(a.days, days);
  return a.values;
}

double* componentDailyArray(const ComponentStatus* status) {
  auto it = componentArrays.find(mapKeyOf(status));
  return it == componentArrays.end() ? nullptr : it->second.values;
}

int recordedDays() {
  if (!g->DailyEquity || !g->DailyTimes) return 0;
  return std::min(g->DayCounter + 1, std::min(g->RunDays, dailySessionDays));
}

long exportDailyCurve() {
  return exportPnlCurve(g->DailyPnlFile, g->DailyEquity, recordedDays());
}

}  // namespace engine
