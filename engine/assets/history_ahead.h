// The checks of a load's history files made ahead, side by side: where a
// load leaves its records in their files and reads several files without the
// gap check (which prints as it goes), each file is checked at once on a
// thread of its own as if no record came before it; the load then takes a
// file's share of that from the row on after which its own checks reach the
// same state. The threads print nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/history_checks.h"
#include "engine/assets/history_year_files.h"
#include "engine/assets/left_records.h"

namespace engine::history {

// What the checks of such a load make of one file when they take it with no
// record before it, as they take the newest file: the records skipped and
// changed, and the state of the checks after each of its first rows. Every
// file is checked so at once, each on a thread; the load then takes a file's
// share of this from the row on after which its own checks, taking the file
// after the newer ones, leave the same state: from there on they can only
// come out the same. The time test and the record checks are those of the
// load; they print nothing here, since every time they let through lies
// within its file's year and the check of gaps, which prints, is left to the
// load.
struct FileAhead {
  // The state of the checks after a row: what the next rows depend on (the
  // time kept and the record taken last, as checked), and the counts so far.
  struct State {
    double previous = HUGE_VAL;
    long skipped = 0;
    long taken = 0;  // newer holds a record when above 0
    size_t notes = 0;
    alignas(8) uint8_t newer[sizeof(BarRecord)] = {};
  };
  RecordTimes times;  // set for the file's year by the load
  bool complete = false;
  long rows = 0;
  std::vector<State> early;              // after each of its first kSettleRows rows
  std::vector<LeftRecords::Note> notes;  // file unused; stored: offset into stored
  std::vector<uint8_t> stored;
  alignas(8) uint8_t first[sizeof(BarRecord)];  // the first record taken, as checked
  State end;
};

// The rows of a file within which the load's own checks must come to the
// state that the checks made ahead reached; past them the load reads the file
// itself.
constexpr long kSettleRows = 64;

// The checks of every file made ahead, on as many threads as there are
// processors to run them (the calling thread one of them); none (empty)
// where a single thread would make them.
std::vector<FileAhead> checkFilesAhead(const std::vector<OpenHistory>& files, bool check,
                                       const RecordChecks& checks);

}  // namespace engine::history
