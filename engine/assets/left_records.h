// The records that a load leaves in their files: where a build reads an
// asset's candle records only once, a load that needs no transformation
// checks them as ever but keeps in memory only the oldest and the newest
// record, and what differs from the files (the records skipped and those the
// checks changed); the build reads the others again from the files, which
// stay open until the asset's history is freed. GUI thread only, but for
// readers with a buffer of their own (LeftRecordsReader from a record on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/asset_record.h"

namespace engine {

// Whether the asset's history buffer holds only its oldest and newest record,
// the others left in their files by loadHistoryFiles.
bool recordsLeftInFiles(const AssetRecord* asset);
// Reads every record left in the files into the asset's history buffer, so
// that it holds them all as any load leaves them. False when a file can no
// longer be read (the buffer then holds what could be read).
bool bringRecordsIntoMemory(AssetRecord* asset);

// Reads the records that a load left in their files, oldest first, as the
// load checked them: records the checks changed come from memory, the others
// from the files.
class LeftRecordsReader {
 public:
  explicit LeftRecordsReader(const AssetRecord* asset) : asset_(asset) {}
  // A reader from record `from` on (counted from the oldest), for one of
  // several threads that read the same files at once: it reads them at their
  // positions through a buffer of its own, and a read that fails prints
  // nothing (failed() tells; a reader of the other kind reports it).
  LeftRecordsReader(const AssetRecord* asset, long from);
  // Copies the next records, at most room, into dest (HistoryStride bytes
  // each). Returns their number: 0 when every record was read or the asset
  // has none left in files, -1 when a file could not be read.
  int read(uint8_t* dest, int room);
  bool failed() const { return failed_; }

 private:
  const AssetRecord* asset_;
  size_t piece_ = 0;            // pieces read whole, counted from the oldest
  long done_ = 0;               // records of the next piece read, from its oldest
  std::vector<uint8_t> chunk_;  // the buffer of a reader from a record on; empty: the load's own
  bool failed_ = false;
};

namespace history {

// A run of an asset's records in the order of the load (newest first): count
// records of file `file` from its record `first` on, as the file holds them;
// or, where stored >= 0, count records that the checks changed, at byte
// `stored` of LeftRecords::stored.
struct LeftPiece {
  int file;
  long first;
  long count;
  long stored;
};

// What a load that left the records in their files keeps to read them again.
// While the files are read it notes only what differs from them: the records
// skipped and those the checks changed (rare in sound history, so that the
// record loop pays a test a record); then the pieces are made from the notes.
struct LeftRecords {
  const uint8_t* buffer = nullptr;  // the asset's HistoryBuffer that they belong to
  std::vector<FILE*> files;         // open until the records are freed
  std::vector<std::string> names;   // theirs, for a read that fails
  std::vector<LeftPiece> pieces;    // newest first
  std::vector<uint8_t> stored;      // changed records, newest first

  // A record of a file that differs from the file's: skipped (r null) or
  // changed by the checks (r as they left it). In the order of the load.
  struct Note {
    int file;
    long row;
    long stored;  // -1: skipped
  };
  std::vector<Note> notes;
  void note(int file, long row, const uint8_t* r) {
    notes.push_back({file, row, r ? static_cast<long>(stored.size()) : -1});
    if (r) stored.insert(stored.end(), r, r + sizeof(BarRecord));
  }

  // The pieces from the notes and the records taken from each file (in the
  // order of the load, newest file first).
  void makePieces(const std::vector<std::pair<int, long>>& taken);
  void close();
};

// Copies the next records of `left` (at most room), oldest first, into dest;
// *piece pieces are read whole (counted from the oldest) and *done records
// of the next one. Returns their number: 0 when all were read, -1 when a file
// could not be read. A file shortened or gone bad since the load would leave
// the run fewer bars than its history has, so that ends it, as after a
// failed load (assetName for the message). With a chunk of its own (as large
// as readChunk) the files are read at their positions, which other threads
// may do at the same time, and a failed read prints nothing.
int readLeftRecords(const LeftRecords& left, size_t* piece, long* done, uint8_t* dest, int room,
                    const char* assetName, uint8_t* ownChunk);

// Keeps what a load left in the files of the asset (its buffer set).
void keepLeftRecords(const AssetRecord* a, LeftRecords&& left);
// Closes the files of the asset's records left in them and forgets them.
void forgetLeftRecords(const AssetRecord* a);

}  // namespace history

}  // namespace engine
