// The checks of a load's files made ahead, each file on a thread.
#include "engine/assets/history_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/assets/history_reading.h"
#include "engine/state/global_state.h"
#include "platform/process.h"

namespace engine::history {

namespace {

constexpr int kMostAheadThreads = 8;
// A read buffer for each thread of the checks made ahead; bar files only.
alignas(8) uint8_t aheadChunks[kMostAheadThreads][sizeof(BarRecord) * kChunkRecords];

// A file whose checks note more than a quarter of its records (which would
// mostly send the load on into memory) is left to the load: its notes would
// be kept twice. checks is a copy of the thread's own: the time comparison
// keeps a cache.
void checkFileAhead(FileAhead& a, const OpenHistory& f, bool check, RecordChecks checks, uint8_t* chunk) {
  alignas(8) uint8_t turns[2][sizeof(BarRecord)];
  int turn = 0;
  const uint8_t* newer = nullptr;
  long row = -1;
  const size_t mostNotes = static_cast<size_t>(f.count / 4) + kSettleRows;
  FileAhead::State now;
  auto state = [&]() -> const FileAhead::State& {
    now.previous = a.times.previous;
    now.notes = a.notes.size();
    if (newer) std::memcpy(now.newer, newer, sizeof(BarRecord));
    return now;
  };
  auto take = [&](const uint8_t* r, NextTimes next) __attribute__((always_inline)) -> bool {
    ++row;
    if (stopRequested() || a.notes.size() > mostNotes) return false;
    if (!a.times.check(rowTime(r), soundBarPrices(r), next)) {
      a.notes.push_back({0, row, -1});
      ++now.skipped;
    } else {
      if (takeIntoTurn(r, turns, turn, newer, check, checks)) {
        a.notes.push_back({0, row, static_cast<long>(a.stored.size())});
        a.stored.insert(a.stored.end(), newer, newer + sizeof(BarRecord));
      }
      if (now.taken++ == 0) std::memcpy(a.first, newer, sizeof(BarRecord));
    }
    if (row < kSettleRows) a.early.push_back(state());
    return true;
  };
  a.complete = forEachRecordAheadIn(chunk, sizeof aheadChunks[0], f.file, sizeof(BarRecord), take);
  if (!a.complete) {
    a.notes = {};
    a.stored = {};
    return;
  }
  a.rows = row + 1;
  a.end = state();
}

}  // namespace

std::vector<FileAhead> checkFilesAhead(const std::vector<OpenHistory>& files, bool check,
                                       const RecordChecks& checks) {
  const int threads = std::min({platform::usableProcessors(), kMostAheadThreads, static_cast<int>(files.size())});
  if (threads < 2) return {};
  std::vector<FileAhead> aheads(files.size());
  for (size_t i = 0; i < files.size(); ++i) aheads[i].times.startFile(files[i].year);
  std::atomic<size_t> next{0};
  auto work = [&](int t) {
    for (size_t i; (i = next.fetch_add(1)) < files.size();)
      checkFileAhead(aheads[i], files[i], check, checks, aheadChunks[t]);
  };
  std::vector<std::thread> helpers;
  for (int t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::system_error&) {
      break;  // the threads started, and this one, take the files
    }
  }
  work(0);
  for (std::thread& h : helpers) h.join();
  return aheads;
}

}  // namespace engine::history
