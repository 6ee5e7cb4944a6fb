// Bars built once and shared by the processes of one training: the first
// process of the run to load the history of its first asset builds the bars
// as ever and writes the records, the bars and what else the load left
// behind (the bar times, the flags it set, the texts it printed) to a file of
// the run; the other processes of the run take them from that file instead
// of loading and building the same themselves. The file is used only when its
// key holds exactly what this process would load and build from: the history
// files (names, sizes, times), the asset and every setting the load and the
// build read; anything else (another key, a short or damaged file, any
// failure, a wait that runs out) falls back to the load as ever. A run shares
// nothing unless the run loop turned sharing on for it (a training on several
// processes); Test, Trade and a training on one process load as ever and write
// no file. Owns the run's sharing state; the file lives in the user's private
// folder and is removed by the run's first process at the end of the run.
// GUI thread only.
#pragma once
#include <string>

namespace engine {

struct AssetRecord;
struct BarPlan;

// Turns sharing on for the loads of this process's run, naming the run
// (the same name in every process of the run; also in the file's key);
// "" turns it off.
void shareBarsWithinRun(const std::string& run);
// The processes that took the shared bars of the run named so far (each
// notes it beside the file).
int sharedBarsTakers(const std::string& run);
// Removes the files of the run (its first process, at the end of the run,
// once the others ended).
void removeSharedBars(const std::string& run);
// Removes the files of runs whose first process is no longer there (one
// that was killed or crashed before its end): run names begin with the
// first process's id and a '-'.
void removeSharedBarsOfEndedRuns();

// The key of a load: the asset's history files that loadHistoryFiles would
// open for (mode, firstYear, years) with their sizes and times, the asset's
// fields and the settings that the load and the bar build read, and the run.
std::string sharedBarsKey(const AssetRecord* asset, int mode, int firstYear, int years);

// One load and build of an asset that may be shared: its first asset's, from
// history files, without a `bar` function or a tick replay (mayShare).
// recordsKept: the records stay after the build (historyKeptAfterBuild), so a
// process that takes the bars takes every record too; else only the oldest
// and the newest, which are all that is read of them before they are freed.
// Without sharing in the run both calls are the plain ones.
class SharedBars {
 public:
  // mayLeaveInFiles: the loads may leave the records in their files
  // (loadHistoryFiles).
  SharedBars(bool mayShare, bool recordsKept, bool mayLeaveInFiles = false);
  // A claim still held is given up: the processes waiting load for themselves.
  ~SharedBars();
  SharedBars(const SharedBars&) = delete;
  SharedBars& operator=(const SharedBars&) = delete;

  // The asset's records as loadHistoryFiles(asset, mode, firstYear, years)
  // loads them: from the run's file when it holds them, printing what their
  // load printed, else loaded; the process that loads them for the run keeps
  // what it needs to share them. Returns the number of records.
  int loadRecords(AssetRecord* asset, int mode, int firstYear, int years);
  // The bars as buildBars(asset, plan) builds them: from the run's file when
  // the records came from it and it holds the bars of this plan, else built
  // (the records loaded again first when the file held only two of them);
  // the process that builds them for the run then writes the file. Returns
  // the number of bars.
  int buildBars(AssetRecord* asset, const BarPlan& plan);

  // Whether the bars came from the run's file.
  bool taken() const { return taken_; }

 private:
  struct Build;
  struct Take;
  bool takeRecords(AssetRecord* asset, const std::string& path, const std::string& key);
  int takeBars(AssetRecord* asset, const BarPlan& plan);
  void publish(AssetRecord* asset, const BarPlan& plan, int built, const std::string& buildTexts);

  bool mayShare_;
  bool recordsKept_;
  bool mayLeaveInFiles_;
  bool taken_ = false;
  Build* build_ = nullptr;
  Take* take_ = nullptr;
};

}  // namespace engine
