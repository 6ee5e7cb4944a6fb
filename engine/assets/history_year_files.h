// The history files of an asset's years, opened for a load: the yearly files
// of the run's years (or, where the first year's is missing, the asset's one
// file without a year), their record counts, and the years without history
// (a file missing or without a record), reported in the set-up call and kept
// for the run's summary. GUI thread only.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"

namespace engine {

// The years of the asset's last load whose yearly file was missing or held
// no record (each printed as "Error 055: ... history missing" in the set-up
// call), ascending; empty after forgetYearsWithoutHistory. A run's summary
// names them.
const std::vector<int>& yearsWithoutHistory(const AssetRecord* a);
// A stretch of time without history: from `from` up to `to` (OLE dates).
struct HistoryStretch {
  double from, to;
};
// The parts of years of the asset's last load that a yearly file cut inside a
// record no longer covers (printed as "Error 055: ... history damaged" in the
// set-up call): the start of its year up to its oldest whole record, when
// that record lies after the year's first day (a part within that day names
// no day without history). A run's summary names them, and a trade held
// across one gets the gap warning.
const std::vector<HistoryStretch>& partYearsWithoutHistory(const AssetRecord* a);
// Forgets the years and parts of years without history of every asset (the
// prices are unloaded).
void forgetYearsWithoutHistory();

namespace history {

struct OpenHistory {
  FILE* file;
  int year;
  long count;  // records
  std::string name;
};

// Opens the files of `years` years from firstYear (firstYear 0: the one file
// without a year), named by historyFileName with mode (kind bits and name
// form); a missing first year may be replaced by the single file of the
// asset (DataFlags kDataSingleFile, "Using <file>" at verbosity 2). A yearly
// file that is missing or holds no record is reported in the set-up call
// ("Error 055: <asset> history missing") and noted as a year without
// history; a file cut inside a record is reported as damaged, its whole
// records are used and the part of its year before them is noted; a file
// that is there but can't be read ends the run there
// ("Error 055: <asset> can't read <file>").
std::vector<OpenHistory> openYears(const AssetRecord* a, int mode, int firstYear, int years);

// Time stamps of a contract-chain file that give records (rows with an
// underlying price, grouped by equal time).
long contractTimeStamps(FILE* file);

}  // namespace history

}  // namespace engine
