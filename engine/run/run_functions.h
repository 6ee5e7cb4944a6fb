// The small operations around the run loop: the script functions `asset`,
// `algo`, `assetList`, `frame` and `frameSync`; the run-constant and
// constant-parameter checks; the next-bar-time rule of live bars; the
// sample-cycle averaging; the message-pump hook; the run's progress check
// with the single-step pause; and the chart viewer's replay commands, which
// start a replay run (run mode 5) and step it bar by bar. Owns the algorithm
// and asset-list name buffers, the frame-synchronisation counters and the
// stored run-constant key and cycle sum. Shows text only through the message
// printer. GUI thread only; nothing here is re-entrant except that a viewer
// command may arrive from the message pump while a run is paused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/state/global_state.h"


namespace engine {

// ---- script functions

// Selects and prepares an asset for the run: 0 for a null name, the
// invalid-parameter report's 0 for a number (a word below 99999), else the
// preparation's result; a prepared asset gets its component status bound.
// Marks the run's assets as chosen by the script.
int asset(const char* name);

// Sets the current algorithm name (at most 15 characters; in the set-up call a
// longer name or one with a blank prints "Error 018" and is still cut and set)
// and binds the component status of the current asset. 0 for a null or empty
// name, else 1.
int algo(const char* name);

// Selects an asset list for the run (a null or empty name keeps the current
// one); in the session's first cycle the list is loaded afresh. Returns the
// number of listed assets.
int assetList(const char* name);

// Whether the current bar ends a time frame, `offset` bars shifted. TimeFrame
// 0 or 1 is returned as it is (0: no frame ends here, as `frameSync` leaves
// it between frames); a synchronised (negative) frame and bar 0 give 1.
// Inline for the first case, which every `series` call of a script without
// time frames asks.
int frameOfLongerPeriod(int offset);
inline int frame(int offset) {
  if (g->TimeFrame == 0 || g->TimeFrame == 1) return g->TimeFrame;
  return frameOfLongerPeriod(offset);
}

// The time frame of n bars aligned to whole periods (hours, parts of a day,
// days, weeks starting two days after OLE day 0): 1 for n < 2 and in the
// set-up call; n for frames shorter than 29 minutes; else 0 inside a frame
// and, at the bar that completes one, minus (its bars - 1), at most 4n, so
// that the time-frame factor 1 - TimeFrame is the frame's number of bars.
int frameSync(int n);

// ---- run checks

// Store (1): normalises BarPeriod ("Error 030 - invalid BarPeriod 0.00" for 0;
// above 1 minute whole minutes; clamped to [1/60000 with FillMode 0x8, else
// 1/60 .. 1440] minutes), derives a default PollPeriod from it, and
// remembers the key of the run constants. Compare (0): 0 when fewer bars than
// LookBack or the key changed. Test runs without history and Trade runs
// always pass (1).
int checkRunConstants(int store);

// checkRunConstants(0) as the bar loop asks it on every bar: while the words
// the run key is made of (the flag words masked to the bits that enter it,
// LookBack only with a bare year) are as the last store found them, the key
// is the same, so it answers 1 from them with integer tests alone when there
// are LookBack bars; anything else asks checkRunConstants(0).
int runConstantsUnchanged();

// Store (1): remembers SampleCycles + NumWFOCycles, returns 1. Compare (0):
// 1 while the sum is unchanged. Inline: the bar loop compares on every bar.
extern int constantParamsSum;  // the sum stored
inline int checkConstantParams(int store) {
  const int sum = g->SampleCycles + g->NumWFOCycles;
  if (store) {
    constantParamsSum = sum;
    return 1;
  }
  return sum == constantParamsSum ? 1 : 0;
}

// The next bar time after t (OLE date) on the BarPeriod grid: skips
// non-business days with weekend level 2 or more and times outside the market
// hours with WeekendMode 0x10 (both tested on the shifted time unless t is
// already shifted). Periods of a minute or more give whole minutes plus half
// a millisecond. Gives up after 14 days of skipped bars and returns the plain
// next grid time.
double nextBarTime(double t, int shifted);

// Day of the year (1..366) of an OLE date; -1 for a date without a calendar.
int dayOfYear(double date);

// The averaged statistics of n sample cycles: the 22 f64 fields of target
// become sum / n; the counts at words 44, 46, 47, 49..54 the rounded-up
// average; word 45 what makes words 44 and 45 add up to the averaged total
// (ceil((w44 + w45) / n) - ceil(w44 / n)). Other fields of target stay.
void averageCycleStats(PerformanceStats* target, const PerformanceStats& sum, int n);

// qsort order of f32 values: 1 when *a > *b, else -1.
int compareAscending(const void* a, const void* b);

// ---- message pump, output and replay

// The record that the message hook gets, and that the script's `callback`
// receives a pointer to: 28 bytes in the layout of the 32-bit message record.
struct AppMessage {
  uint32_t window;   // +0 receiving window handle
  uint32_t message;  // +4
  uint32_t wParam;   // +8
  int32_t lParam;    // +12
  uint32_t time;     // +16
  int32_t x, y;      // +20, +24 pointer position
};
static_assert(sizeof(AppMessage) == 28);
static_assert(offsetof(AppMessage, message) == 4);
static_assert(offsetof(AppMessage, wParam) == 8);
static_assert(offsetof(AppMessage, lParam) == 12);
static_assert(offsetof(AppMessage, x) == 20);

constexpr uint32_t kAppMessageLeaveWait = 0x8001;  // leave the live wait at once
constexpr uint32_t kAppMessageCallback = 0x8002;   // for the script's `callback`

// Hook of the message pump: 0x8001 sets DataFlags 0x100 (the live wait ends);
// 0x8002 goes to the script's `callback` with a pointer to the record (inside
// the crash guard); other messages are ignored.
void handleAppMessage(const AppMessage& message);

// Writes text without its terminator to an open file; nothing for a null file
// or text.
void writeHtmlText(FILE* file, const char* text);

// Pumps the window's messages and tells whether the run goes on (1) or stops
// (0). A Train run stopped after 5 minutes or more asks "Stop training?" first
// ("No" goes on); a single-step Test outside the lookback pauses until a step;
// a Trade run asked to leave the live wait gets 0 once.
int checkRunContinues();

// Pauses the run until a step (StatusFlags 0x4) or run-on (0x20000000) bit is
// set, pumping messages; StepInterval > 0 steps by itself every StepInterval
// ms. Sets the paused bit. Returns at once when running on, and when the run
// stops or the window closes.
void pauseUntilStep();

// Chart viewer commands: 1 step, 2 run on, 3 slow run, 4 pause, 5 go on after
// a new chart. Any command but 5 while no run is active starts a replay run
// (run mode 5) and returns when it ends; otherwise single-step mode is set and
// the command sets the step bits and StepInterval.
void onViewerCommand(int command);

}  // namespace engine
