// Loading price history: an asset's files (one headerless file of
// fixed-size records per year, or one per asset, NEWEST record first) into
// one buffer in memory (oldest record first), every record checked; or, for a
// build that reads them once, checked and left in the files
// (engine/assets/left_records.h); then the loaded prices transformed as the
// run asks. And the release of all price data. The parts: names and kinds
// (history_names.h), reading (history_reading.h), the files of the years
// (history_year_files.h), the record checks (history_checks.h), the checks
// made ahead on threads (history_ahead.h), the transformations
// (history_transforms.h); live bars are appended by price_record.h. The bar
// building from the records belongs to the run set-up. GUI thread only.
#pragma once

#include "engine/assets/asset_record.h"
#include "engine/assets/history_names.h"

namespace engine {

// Loads the asset's history files into a new history buffer: the files of
// `years` years from firstYear (firstYear 0: the one file without a year),
// named by historyFileName with mode (kind bits and name form). Fills
// HistoryBuffer, HistoryFirst, HistoryEnd and HistoryCount, oldest record
// first, HistoryStride bytes a record, checking each record, then applies
// DetrendMode, the price multiplier and cents. A missing first year falls back
// to the single file; other missing files print "Error 055" in the set-up call.
// Returns the number of records; 0 when there are none, or on a stop request or
// when memory runs out (then StatusFlags gets kStatusStop).
// mayLeaveInFiles: the caller reads the records only through buildBars and
// frees them after it. Candle files whose prices need no transformation are
// then checked as ever but not copied into the buffer: the buffer holds only
// the oldest and the newest record (the rest is address space, never
// touched), and the build reads the records again from the files, which stay
// open until freeHistory (recordsLeftInFiles). Where the checks change more
// than a quarter of the records read so far, the load goes on into the buffer.
int loadHistoryFiles(AssetRecord* asset, int mode, int firstYear, int years, bool mayLeaveInFiles = false);

// Frees the asset's history buffer and closes the files of records left in
// them; HistoryFirst, HistoryEnd and HistoryBuffer null, HistoryCount 0.
void freeHistory(AssetRecord* asset);

// Frees the price data of every asset and the per-bar arrays of the run.
void unloadPrices();

}  // namespace engine
