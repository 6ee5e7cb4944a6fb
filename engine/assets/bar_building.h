// Bar building: turns an asset's history records in memory (oldest first)
// into the bars of the run. The first asset of a run lays out the bar-time
// array on the bar grid, stretching a bar over closed days, closed market
// hours and gaps in its history so that every bar holds a record of its own;
// every further asset is fitted to those bar times, with flat bars where it
// has no record. Writes the asset's per-bar arrays (allocated by the run
// set-up) and, for the first asset, BarTimes; never allocates or frees, but
// may give the pages of records it has passed back to the system when the
// records are freed after it anyway. Records that the load left in their
// files are read from them (in blocks, by the one-pass build) or first
// brought into the buffer (by any other).
// GUI thread only.
#pragma once
#include <cstdint>

namespace engine {

struct AssetRecord;

// The shift added to record times before they are compared with bar times:
// 0.625 days (15:00) for end-of-day history whose first record lies less than
// an hour after midnight; half a millisecond back for bar periods of a minute
// or more, so that a record stamped with a bar's end stays in that bar; else 0.
double recordTimeShift(const AssetRecord* asset);

// The stored bar time of the grid point at or before a UTC time: bar times are
// whole multiples of BarPeriod from OLE day 0, kept without BarOffset and
// BarZone (barTime adds them when the time is read).
double alignToBarGrid(double utcTime);

// Whether the first asset's bars will be built in one pass over its records,
// oldest to newest, each read once (no `bar` function, no user bar mode, a
// bar zone without daylight saving, no market-hours rule for bar ends, candle
// history; and no tick replay, which the caller knows of). The records of
// such a build may stay in their files (loadHistoryFiles).
bool plainBarsPlanned(bool barFunction);

// What one call builds on.
struct BarPlan {
  bool firstAsset;     // lay out BarTimes; else fit to the first barCount entries
  double gridStart;    // first asset: stored time of bar 0 (alignToBarGrid)
  double runEnd;       // UTC: no bar starts after it, no record after it is used
  double runStart;     // UTC start of the run window (for the missing-bars warning)
  int barCount;        // further assets: valid entries of BarTimes
  // The records are freed after the build and nothing else reads them during
  // it: the pages of the records behind the build are given back as it goes,
  // so that the records and the bars don't take memory together.
  bool releaseRecords = false;
};

// Builds the asset's bars from its history records into its open, high, low,
// close, mean, value and volume arrays (and, in tick-replay mode, the per-bar
// record pointers), bar i covering the records after the bar's start up to
// its end (its time plus its offset, both shifted by BarOffset and BarZone).
// Open is the first record's open, high and low the extremes, close the last
// record's close, mean the average of the records' midpoints, volume the sum
// and value the last non-zero value of the records. A bar without a record of
// its own is flat at the previous record's close. Sets FirstPriceBar (-1 when
// no bar got a record). Returns the number of bars built.
// The one-pass build of the first asset's bars runs on several threads, in
// stretches, where the records are many, processors are free to build them
// and records in memory are not given back during the build; the bars are
// those of a build on one thread.
int buildBars(AssetRecord* asset, const BarPlan& plan);

// How many stretches the one-pass build cuts the bars into: 0 (the default)
// as the processors and records make worth it, 1 none, n that many where the
// bar ends allow (up to 8).
void setBarBuildStretches(int stretches);
// The stretches that the last such build used (1: it ran on one thread).
int barBuildStretchesUsed();

}  // namespace engine
