// The records left in their files: the pieces to read them again from, and
// their readers.
#include "engine/assets/left_records.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <map>

#include "engine/assets/history_reading.h"
#include "engine/messages/message_printer.h"
#include "platform/claimed_file.h"
#include "platform/file_status.h"

namespace engine {

namespace {

// Hands out an asset's records oldest first while they still lie newest first in open files, or,
// for single records, in a store in memory. makePieces turns the notes of a load into runs of
// records, keepLeftRecords files them under the asset, and a LeftRecordsReader walks the runs from
// the back through readLeftRecords. An entry counts only while its buffer is the asset's
// HistoryBuffer. The files must stay open until the last read; forgetLeftRecords closes them.
std::map<const AssetRecord*, history::LeftRecords> leftRecords;

}  // namespace

namespace history {

// Walks files and notes once side by side, so the notes must be in the order of taken and
// ascending by row. A noted row is left out when stored is negative, else read from the store at
// that byte offset. With 10 rows, row 3 left out and row 4 stored, the pieces are rows 0 to 2, the
// stored record, and rows 5 to 9.
void LeftRecords::makePieces(const std::vector<std::pair<int, long>>& taken) {
  size_t n = 0;
  for (const auto& [file, rows] : taken) {
    long at = 0;  // the first row not in a piece yet
    for (; n < notes.size() && notes[n].file == file; ++n) {
      const Note& x = notes[n];
      if (x.row > at) pieces.push_back({file, at, x.row - at, -1});
      at = x.row + 1;
      if (x.stored < 0) continue;
      LeftPiece* last = pieces.empty() ? nullptr : &pieces.back();
      // Stored records that adjoin in the store share a piece, even across a left-out row or a
      // file boundary. The file and first row of a stored piece thus describe its first record
      // only; the reader doesn't use them.
      if (last && last->stored >= 0 && last->stored + last->count * static_cast<long>(sizeof(BarRecord)) == x.stored)
        ++last->count;
      else
        pieces.push_back({file, x.row, 1, x.stored});
    }
    if (rows > at) pieces.push_back({file, at, rows - at, -1});
  }
  // Clearing alone would keep the memory of the notes, which are of no use once the pieces exist.
  notes.clear();
  notes.shrink_to_fit();
}

void LeftRecords::close() {
  for (FILE* f : files) std::fclose(f);
  files.clear();
}

// piece counts from the back of the list and done counts the records already taken from that
// piece; both move on, so the next call continues there. Returns fewer than room only when the
// pieces run out, and -1 when a file can't be read. With ownChunk, which must hold as many bytes
// as readChunk, the shared buffer isn't used and a failure prints no message.
int readLeftRecords(const LeftRecords& left, size_t* piece, long* done, uint8_t* dest, int room,
                    const char* assetName, uint8_t* ownChunk) {
  constexpr size_t size = sizeof(BarRecord);
  constexpr long kStaged = sizeof readChunk / size;
  int n = 0;
  while (n < room && *piece < left.pieces.size()) {
    const LeftPiece& p = left.pieces[left.pieces.size() - 1 - *piece];
    // With a count of 10, done 4 and take 3, from is 3: rows 3 to 5 from the newest are records 4
    // to 6 from the oldest.
    const long take = std::min({static_cast<long>(room - n), p.count - *done, kStaged});
    // The piece's records done .. done + take - 1 counted from its oldest
    // lie at from .. from + take - 1 counted from its newest.
    const long from = p.count - *done - take;
    const uint8_t* newestFirst;
    if (p.stored >= 0) {
      newestFirst = left.stored.data() + p.stored + static_cast<size_t>(from) * size;
    } else if (ownChunk) {
      FILE* f = left.files[static_cast<size_t>(p.file)];
      if (!platform::readFileAt(fileno(f), static_cast<uint64_t>(p.first + from) * size, ownChunk,
                                static_cast<size_t>(take) * size))
        return -1;
      newestFirst = ownChunk;
    } else {
      assert(!readingRecords);
      FILE* f = left.files[static_cast<size_t>(p.file)];
      // A read that merely hits the end of the file sets no errno, and an older value would be
      // printed as the reason.
      errno = 0;
      if (std::fseek(f, (p.first + from) * static_cast<long>(size), SEEK_SET) != 0 ||
          std::fread(readChunk, size, static_cast<size_t>(take), f) != static_cast<size_t>(take)) {
        printMessage(kPrintErrorStop, "\nError 055: %s can't read %s (%s)", assetName,
                     left.names[static_cast<size_t>(p.file)].c_str(),
                     errno ? platform::errorText(errno).c_str() : "shorter than when it was loaded");
        return -1;
      }
      newestFirst = readChunk;
    }
    uint8_t* out = dest + static_cast<size_t>(n) * size;
    // Reverses the stretch: of three records, the last one read lands first in dest.
    for (long k = 0; k < take; ++k)
      std::memcpy(out + static_cast<size_t>(k) * size, newestFirst + static_cast<size_t>(take - 1 - k) * size, size);
    n += static_cast<int>(take);
    *done += take;
    if (*done == p.count) {
      ++*piece;
      *done = 0;
    }
  }
  return n;
}

void keepLeftRecords(const AssetRecord* a, LeftRecords&& left) { leftRecords[a] = std::move(left); }

void forgetLeftRecords(const AssetRecord* a) {
  const auto left = leftRecords.find(a);
  if (left == leftRecords.end()) return;
  left->second.close();
  leftRecords.erase(left);
}

}  // namespace history

using history::forgetLeftRecords;
using history::LeftPiece;
using history::readChunk;
using history::readLeftRecords;

// The buffer comparison keeps an entry of an earlier load from being taken for the present one.
bool recordsLeftInFiles(const AssetRecord* a) {
  const auto left = leftRecords.find(a);
  return left != leftRecords.end() && a->HistoryBuffer && left->second.buffer == a->HistoryBuffer;
}

// Skips from records, counted from the oldest. With pieces of 5 and 8 records from the back, from
// 7 starts in the second one with 2 done. A start past the end leaves piece_ behind the last
// piece, so reads give 0.
LeftRecordsReader::LeftRecordsReader(const AssetRecord* asset, long from)
    : asset_(asset), chunk_(sizeof readChunk) {
  if (!recordsLeftInFiles(asset)) return;
  const std::vector<LeftPiece>& pieces = leftRecords.find(asset)->second.pieces;
  for (; piece_ < pieces.size(); ++piece_) {
    const long count = pieces[pieces.size() - 1 - piece_].count;
    if (from < count) break;
    from -= count;
  }
  done_ = piece_ < pieces.size() ? from : 0;
}

int LeftRecordsReader::read(uint8_t* dest, int room) {
  if (!recordsLeftInFiles(asset_)) return 0;
  const int n = readLeftRecords(leftRecords.find(asset_)->second, &piece_, &done_, dest, room, asset_->Name,
                                chunk_.empty() ? nullptr : chunk_.data());
  // Sets failure apart from the end of the records for callers that look later.
  if (n < 0) failed_ = true;
  return n;
}

// The records must be read before forgetLeftRecords closes their files. The entry goes even when
// the read fell short; the result is then false.
bool bringRecordsIntoMemory(AssetRecord* a) {
  if (!recordsLeftInFiles(a)) return true;
  LeftRecordsReader reader(a);
  const int read = reader.read(a->HistoryFirst, a->HistoryCount);
  forgetLeftRecords(a);
  return read == a->HistoryCount;
}

}  // namespace engine
