// Opening the history files of an asset's years, and the years (and, for a
// file cut inside a record, the parts of years) without history.
#include "engine/assets/history_year_files.h"

#include <cerrno>
#include <cmath>
#include <map>

#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/assets/history_reading.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }

// The years without history of each asset's last load (yearsWithoutHistory).
std::map<const AssetRecord*, std::vector<int>> missingYears;
// The parts of years that cut files of each asset's last load no longer
// cover (partYearsWithoutHistory).
std::map<const AssetRecord*, std::vector<HistoryStretch>> missingParts;

// The bytes of a file behind its last whole record (the file cut inside a
// record); 0 for a whole file. The file is rewound.
long bytesBehindRecords(FILE* f, int size) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long length = std::ftell(f);
  std::rewind(f);
  return length > 0 ? length % size : 0;
}

// The time of the file's oldest whole record (its last one); NaN when it
// can't be read. The file is rewound.
double oldestRecordTime(FILE* f, int size, long records) {
  double t = std::nan("");
  if (records > 0 && std::fseek(f, (records - 1) * static_cast<long>(size), SEEK_SET) == 0 &&
      std::fread(&t, sizeof t, 1, f) != 1)
    t = std::nan("");
  std::rewind(f);
  return t;
}

}  // namespace

namespace history {

std::vector<OpenHistory> openYears(const AssetRecord* a, int mode, int firstYear, int years) {
  std::vector<OpenHistory> files;
  std::vector<int>& noted = missingYears[a];
  noted.clear();
  std::vector<HistoryStretch>& parts = missingParts[a];
  parts.clear();
  const int kind = mode & kHistoryKindMask;
  const int size = historyRecordSize(kind);
  const bool report = isSetupCall() && !(isTradeRun() && g->LookBack == 0);
  if (firstYear == 0) years = 1;
  for (int i = 0; i < years; ++i) {
    int year = firstYear ? firstYear + i : 0;
    std::string name = historyFileName(a->Name, mode, year);
    FILE* f = openFile(("#" + name).c_str(), "rb");
    const int openError = f ? 0 : errno;
    // A file that is there but can't be read (no right to it, too large, a
    // pipe or a folder) is not a missing one.
    const bool missing = openError == ENOENT || openError == ENOTDIR;
    if (!f && missing && i == 0 && year != 0) {
      std::string single = historyFileName(a->Name, mode, 0);
      FILE* s = openFile(("#" + single).c_str(), "rb");
      if (s) {
        if (verbosity() >= 2 && !(g->DataFlags & kDataSingleFile))
          printMessage(kPrintWindowLog, "\nUsing %s", single.c_str());
        g->DataFlags |= kDataSingleFile;
        files.push_back({s, 0, recordCount(s, size), single});
        return files;
      }
    }
    const long records = f ? recordCount(f, size) : 0;
    if (!f && !missing) {
      if (report)  // the run would go on without that file's prices: it ends
        printMessage(kPrintErrorStop, "\nError 055: %s can't read %s (%s)", a->Name, name.c_str(),
                     platform::openFailureText(platform::convertPath(name), openError).c_str());
      continue;
    }
    // A file cut inside a record (a copy or a download broken off) lost its
    // oldest records: its whole records are used, and the part of its year
    // before the oldest of them has no history. Named by days, that part is
    // the days before the oldest record's: none when it is the year's first.
    const bool cut = f && bytesBehindRecords(f, size) != 0;
    if (cut && report)
      printMessage(kPrintWindowLog,
                   "\nError 055: %s history damaged (%i %i %s): cut inside a record, %li whole records used",
                   a->Name, year, kind, name.c_str(), records);
    if (cut && records > 0 && year != 0) {
      const double from = dateFromYmd(year * 10000 + 101), to = oldestRecordTime(f, size, records);
      if (to >= from + 1 && to < dateFromYmd((year + 1) * 10000 + 101)) parts.push_back({from, to});
    }
    if (records == 0) {  // missing, or without a record: no history of that year
      if (year != 0) noted.push_back(year);
      if (report && !cut)
        printMessage(kPrintWindowLog, "\nError 055: %s history missing (%i %i %s)", a->Name, year,
                     kind, name.c_str());
    }
    if (!f) continue;
    files.push_back({f, year, records, name});
  }
  return files;
}

long contractTimeStamps(FILE* file) {
  long count = 0;
  double last = 0;
  bool any = false;
  forEachRecord(file, kContractRowSize, [&](const uint8_t* row) {
    if (rowFloat(row, kContractRowUnderlying) == 0) return true;
    double t = rowTime(row);
    if (!any || t != last) ++count;
    any = true;
    last = t;
    return true;
  });
  return count;
}

}  // namespace history

const std::vector<int>& yearsWithoutHistory(const AssetRecord* a) {
  static const std::vector<int> none;
  const auto it = missingYears.find(a);
  return it == missingYears.end() ? none : it->second;
}

const std::vector<HistoryStretch>& partYearsWithoutHistory(const AssetRecord* a) {
  static const std::vector<HistoryStretch> none;
  const auto it = missingParts.find(a);
  return it == missingParts.end() ? none : it->second;
}

void forgetYearsWithoutHistory() {
  missingYears.clear();
  missingParts.clear();
}

}  // namespace engine
