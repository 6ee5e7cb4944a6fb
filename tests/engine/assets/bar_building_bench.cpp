// Benchmark, not a test: how long the run set-up takes to build the bars of
// ten years of one-minute history of one asset. It writes the yearly history
// files of a random walk that trades from Sunday 23:00 to Friday 20:00 into a
// temporary program folder, then times (1) prepareAssets for 1-minute bars:
// loading and checking the files plus building the bars, and (2) the bar
// building alone over the loaded records, for 1-minute and 1-hour bars.
// Prints the figures; the exit status is 0 unless the set-up failed.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/bar_building.h"
#include "engine/assets/history_files.h"
#include "engine/assets/run_setup.h"
#include "engine/core/bar_time.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "tests/engine/run/recording_window.h"

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kFirstYear = 2010;
constexpr int kYears = 10;

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// OLE date of January 1 of a year.
double newYear(int year) {
  long y = year - 1;
  long days = y * 365 + y / 4 - y / 100 + y / 400;  // days before the year since 0001-01-01
  return static_cast<double>(days - 693593);         // 1899-12-30 is day 693594 from 0001-01-01
}

bool tradingMinute(double t) {
  const int day = static_cast<int>((static_cast<int64_t>(std::floor(t)) + 6) % 7);  // 0 Sunday
  const int hour = static_cast<int>((t - std::floor(t)) * 24 + 1e-9);
  if (day >= 1 && day <= 4) return true;
  return (day == 0 && hour >= 23) || (day == 5 && hour < 20);
}

// Writes the year's file, newest record first; returns its record count.
long writeYear(int year, double* price, uint32_t* seed) {
  std::vector<BarRecord> records;
  const double from = newYear(year), to = newYear(year + 1);
  for (long m = 0; from + m / 1440.0 < to; ++m) {
    const double t = from + (m + 1) / 1440.0;
    if (!tradingMinute(t)) continue;
    *seed = *seed * 1664525u + 1013904223u;
    const double move = ((*seed >> 8) / 16777216.0 - 0.5) * 0.0004;
    const double open = *price, close = open + move;
    *price = close;
    records.push_back({t, static_cast<float>(std::fmax(open, close) + 0.0001),
                       static_cast<float>(std::fmin(open, close) - 0.0001), static_cast<float>(open),
                       static_cast<float>(close), 0.0001f, 10.0f});
  }
  char name[64];
  std::snprintf(name, sizeof name, "History/EURUSD_%d.t6", year);
  FILE* f = std::fopen(name, "wb");
  if (!f) return -1;
  for (auto r = records.rbegin(); r != records.rend(); ++r) std::fwrite(&*r, sizeof *r, 1, f);
  std::fclose(f);
  return static_cast<long>(records.size());
}

void setUpRun(double barPeriod) {
  initGlobalState(0);
  g->RunState |= kRunTest;
  g->OptionFlags = 0;
  g->BarPeriod = barPeriod;
  g->StartDate = kFirstYear;
  g->EndDate = kFirstYear + kYears - 1;
  g->NumYears = kYears;
  g->LookBack = 0;
  g->NumTotalCycles = 1;  // keeps the loaded records for the second timing
}

// Times buildBars over the records that are still loaded; returns the bars.
int timeBuilding(AssetRecord* a, double barPeriod, double* elapsed) {
  const double first = *reinterpret_cast<const double*>(a->HistoryFirst);
  const double last = *reinterpret_cast<const double*>(a->HistoryEnd - g->HistoryStride);
  g->BarPeriod = barPeriod;
  BarPlan plan = {true, alignToBarGrid(first + recordTimeShift(a)), last, first, 0};
  auto start = Clock::now();
  const int bars = buildBars(a, plan);
  *elapsed = seconds(start);
  return bars;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/tavro_bar_bench_XXXXXX";
  const fs::path root = mkdtemp(pattern);
  fs::create_directories(root / "History");
  fs::create_directories(root / "Log");
  fs::create_directories(root / "locks");
  setenv("XDG_RUNTIME_DIR", (root / "locks").c_str(), 1);
  const fs::path oldCwd = fs::current_path();
  fs::current_path(root);
  // The engine prints through a window, and stops a run whose window is
  // idle: one that records, running a Test, as in the tests.
  engine_test::RecordingWindow window;
  window.answers.runMode = kRunModeTest;
  window.install();
  recordMessages(true);
  {
    FILE* list = std::fopen("History/AssetsFix.csv", "wb");
    std::fputs("Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,"
               "Commission,Symbol\nEUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n",
               list);
    std::fclose(list);
  }

  auto start = Clock::now();
  double price = 1.1;
  uint32_t seed = 12345;
  long records = 0;
  for (int year = kFirstYear; year < kFirstYear + kYears; ++year) records += writeYear(year, &price, &seed);
  std::printf("history: %d years, %ld one-minute records, written in %.2f s\n", kYears, records,
              seconds(start));

  setUpRun(1);
  start = Clock::now();
  const int ready = prepareAssets("EUR/USD");
  const double prepare = seconds(start);
  int status = 0;
  if (!ready) {
    std::printf("prepareAssets failed:");
    for (const auto& m : recordedMessages()) std::printf("%s", m.text.c_str());
    std::printf("\n");
    status = 1;
  } else {
    AssetRecord* a = findAsset("EUR/USD");
    std::printf("prepareAssets, 1-minute bars: %d bars in %.2f s (loading, checking and building)\n",
                g->NumBars + 1, prepare);
    for (double period : {1.0, 60.0}) {
      double elapsed = 0;
      const int bars = timeBuilding(a, period, &elapsed);
      std::printf("buildBars, %g-minute bars: %d bars from %d records in %.3f s (%.1f M records/s)\n",
                  period, bars, a->HistoryCount, elapsed, a->HistoryCount / elapsed / 1e6);
    }
  }
  unloadPrices();
  clearAssetMap();
  fs::current_path(oldCwd);
  fs::remove_all(root);
  return status;
}
