// Opening the history files of an asset's years, and the years without
// history.
#include "engine/assets/history_year_files.h"

#include <cerrno>
#include <map>

#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/assets/history_reading.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }

// The years without history of each asset's last load (yearsWithoutHistory).
std::map<const AssetRecord*, std::vector<int>> missingYears;

}  // namespace

namespace history {

std::vector<OpenHistory> openYears(const AssetRecord* a, int mode, int firstYear, int years) {
  std::vector<OpenHistory> files;
  std::vector<int>& noted = missingYears[a];
  noted.clear();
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
    if (records == 0) {  // missing, or without a record: no history of that year
      if (year != 0) noted.push_back(year);
      if (report)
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

void forgetYearsWithoutHistory() { missingYears.clear(); }

}  // namespace engine
