// A strategy library for the run tests: exports `tavro`, `main` and `run` with
// C linkage. It writes the calls it gets, one word a line, to
// "Data/<name>_calls.txt" so that a test sees what the engine called and in
// which order. Built in variants by compile definitions:
//   STRATEGY_NAME     the file name stem of the library
//   NO_HISTORY        the set-up call asks for a run without price history
//   OLD_VERSION       `tavro` answers an old version
//   CRASH_IN_RUN      `run` faults
//   NO_MAIN, NO_RUN   the entry is left out
//   OUT_OF_SAMPLE     `main` sets DataSplit to 50 (an out-of-sample test)
//   SAMPLE_CYCLES     the set-up call asks for 3 sample cycles
//   WALK_FORWARD      the set-up call asks for 4 walk-forward cycles with DataSplit 40
//   TRAINING_CORES    the set-up call asks for 3 walk-forward cycles on 2 cores
//   CORES_BY_PERIOD   the set-up call asks for 2 cores and a walk-forward period
//                     of 100 bars (the cycles follow from the bars)
//   BAR_NUMBERS       every bar call notes "bar <CurrentBar> <WFOCycle>"
//   TOTAL_CYCLES      the set-up call asks for 2 total cycles with the prices
//                     unloaded between them (ModeFlags 0x10)
//   NEURAL_FAILS      `main` marks `neural` as used; `neural` notes
//                     "neural <mode>" and refuses (0)
//   RETRAIN_DAILY     the set-up call asks for retraining every day while
//                     trading, with no weekend (WeekendMode 0)
//   NEW_DAYS          every bar call on a new day (RunState 0x800000) notes
//                     "day <CurrentBar>"; the call of bar 95 moves the bars
//                     six hours east (BarZone 18)
//   SHOW_CHART        the set-up call asks for the chart at the end (MODE_SHOW_CHART)
// The GlobalState offsets used here are the fixed ones scripts use.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/engine/strategy_library.h"

namespace {

constexpr uint32_t kHistoryFlag = 0x10;
constexpr uint32_t kNeuralUsed = 0x1;
constexpr uint32_t kLogs = 0x100;
constexpr uint32_t kShowChart = 0x80;
constexpr int kWFOPeriod = 1056;
constexpr int kBarZone = 916;
constexpr uint32_t kNewDay = 0x800000;

void note(const char* word) {
  FILE* f = std::fopen("Data/" STRATEGY_NAME "_calls.txt", "a");
  if (!f) return;
  std::fprintf(f, "%s\n", word);
  std::fclose(f);
}

}  // namespace

extern "C" {

int tavro(void* globalState) {
  state = static_cast<unsigned char*>(globalState);
  note("tavro");
#ifdef OLD_VERSION
  return 0x101;
#else
  return 0x102;
#endif
}

#ifndef NO_MAIN
// `main` under its export name; C++ keeps the name main for programs.
void strategyMain() __asm__("main");
void strategyMain() {
  note("main");
  field<uint32_t>(kModeFlags) |= kLogs;
#ifdef OUT_OF_SAMPLE
  field<int32_t>(kDataSplit) = 50;
#endif
#ifdef NEURAL_FAILS
  field<uint32_t>(kStatusFlags) |= kNeuralUsed;
#endif

}
#endif

#ifndef NO_RUN
void run() {
  const bool setup = (field<uint32_t>(kRunState) & kSetup) != 0;
#ifdef BAR_NUMBERS
  char text[40];
  std::snprintf(text, sizeof text, "bar %d %d", field<int32_t>(kCurrentBar), field<int32_t>(kWFOCycle));
  note(setup ? "run setup" : text);
#else
  note(setup ? "run setup" : "run bar");
#endif
#ifdef SAMPLE_CYCLES
  if (setup) field<int32_t>(kSampleCycles) = 3;
#endif
#ifdef WALK_FORWARD
  if (setup) {
    field<int32_t>(kNumWFOCycles) = 4;
    field<int32_t>(kDataSplit) = 40;
  }
#endif
#ifdef TRAINING_CORES
  if (setup) {
    field<int32_t>(kNumWFOCycles) = 3;
    field<int32_t>(kNumCores) = 2;
  }
#endif
#ifdef CORES_BY_PERIOD
  if (setup) {
    field<int32_t>(kWFOPeriod) = 100;
    field<int32_t>(kNumCores) = 2;
  }
#endif
#ifdef TOTAL_CYCLES
  if (setup) {
    field<int32_t>(kNumTotalCycles) = 2;
    field<uint32_t>(kModeFlags) |= kHistoryFlag;
  }
#endif
#ifdef NO_HISTORY
  if (setup) field<int32_t>(kNumYears) = -1;
#endif
#ifdef SHOW_CHART
  if (setup) field<uint32_t>(kModeFlags) |= kShowChart;
#endif
#ifdef RETRAIN_DAILY
  if (setup) {
    field<int32_t>(kRetrainDays) = 1;
    field<uint32_t>(kWeekendMode) = 0;
  }
#endif
#ifdef NEW_DAYS
  if (!setup && (field<uint32_t>(kRunState) & kNewDay)) {
    char day[40];
    std::snprintf(day, sizeof day, "day %d", field<int32_t>(kCurrentBar));
    note(day);
  }
  if (!setup && field<int32_t>(kCurrentBar) == 95) field<int32_t>(kBarZone) = 18;
#endif
#ifdef CRASH_IN_RUN
  // Address 16 lies in the first page, which is never mapped: the write
  // faults as one through a null pointer does, and the sanitizer build (make
  // sanitize), which stops a write through a null pointer before it is made,
  // lets it fault too.
  static volatile uintptr_t unmappedAddress = 16;
  *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
#endif
}
#endif

#ifdef NEURAL_FAILS
double neural(int mode, int, int, void*) {
  char text[40];
  std::snprintf(text, sizeof text, "neural %d", mode);
  note(text);
  return 0;
}
#endif

}  // extern "C"
