// The trade list CSV: one line per real exit, appended to the run's
// "testtrades.csv", "trades.csv" or "demotrades.csv". A trading list is
// appended under the file lock, so that other program instances appending to
// the same file never interleave; a Test run's list belongs to the run (it
// holds the list's own lock and started the file afresh): it stays open for
// the run and its lines go out in batches. Never rewrites or truncates an
// existing file. GUI thread only.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/assets/file_functions.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/messages/text_format.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_services.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

constexpr int kLineSize = 1024;
constexpr int kDateSize = 32;

// The Test run's list while it is open, its name as TradeListFile gives it,
// its length on disk and the whole lines not yet written (at most
// kRunListBatch bytes before they go out in one write).
constexpr size_t kRunListBatch = 1 << 14;
FILE* runList = nullptr;
std::string runListName;
long runListLength = 0;
std::string runListLines;

bool diagnosticsOn() { return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics); }

// The header line in the run's form.
std::string headerBlock() {
  char header[kLineSize];
  std::snprintf(header, sizeof header, "%s", kTradeListHeader);
  return tradeServices().csvToLocal(header);
}

// Writes text at the end of the Test run's list; false, with the list cut
// back to its length before and errno kept, when the write fails.
bool writeToRunList(const char* text, size_t length) {
  if (std::fwrite(text, 1, length, runList) == length && std::fflush(runList) == 0) {
    runListLength += static_cast<long>(length);
    return true;
  }
  const int error = errno ? errno : EIO;
  std::clearerr(runList);
  if (runListLength >= 0) platform::truncateFile(runList, runListLength);
  errno = error;
  return false;
}

// Writes the lines kept for the Test run's list in one write. When that
// fails (a full disk), the lines are written one by one, as a list opened for
// every line is: each line that fits stays, whole, the others are reported
// (reportWriteFailure) and dropped. The header goes with the first line.
void writeRunListLines() {
  if (!runList || runListLines.empty()) return;
  const std::string lines = std::move(runListLines);
  runListLines.clear();
  if (writeToRunList(lines.data(), lines.size())) {
    writeSucceeded(runListName.c_str());
    return;
  }
  size_t start = 0;
  while (start < lines.size()) {
    const size_t from = lines[start] == '\n' ? start + 1 : lines.find('\n', start) + 1;
    size_t end = from == 0 ? std::string::npos : lines.find('\n', from);
    if (end == std::string::npos) end = lines.size();
    if (writeToRunList(lines.data() + start, end - start)) {
      writeSucceeded(runListName.c_str());
    } else {
      reportWriteFailure(runListName.c_str(), errno);
      markResultNotWritten();
    }
    start = end;
  }
}

// One line to the Test run's list, opened at its first line (with the header
// when the file is new); the lines go out in batches.
void appendToRunList(const char* file, const char* line) {
  if (runList && runListName != file) closeRunTradeList();
  if (!runList) {
    const std::string path = platform::convertPath(file);
    if (!platform::fileStatus(path, nullptr, nullptr)) runListLines = headerBlock();
    runList = platform::openRegularFile(path, "ab");
    if (!runList) {
      runListLines.clear();
      reportWriteFailure(file, errno ? errno : EIO);
      markResultNotWritten();
      return;
    }
    std::setvbuf(runList, nullptr, _IONBF, 0);
    runListName = file;
    std::fseek(runList, 0, SEEK_END);
    runListLength = std::ftell(runList);
  }
  runListLines += line;
  if (runListLines.size() >= kRunListBatch) writeRunListLines();
}

// The Profit column: the signed amount text of the messages, with never fewer
// than two decimals. Tools read the list and add up its amounts, so a larger
// amount keeps its cents ("-651.40", where a message shows "-651").
std::string profitText(double result) {
  const std::string text = analysisServices().formatSignedAmount(result);
  const size_t point = text.find('.');
  const size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  if (result == 0 || decimals >= 2) return text;
  char cents[64];
  std::snprintf(cents, sizeof cents, "%+.2f", result);
  return cents;
}

// The Roll column's value: two decimals, and a roll that reads zero there
// carries no sign, as the Profit column's zero carries none.
double rollValue(double roll) { return std::fabs(roll) < 0.005 ? 0.0 : roll; }

// The line of one exit, "\n" first; exitFlags name its ExitType.
void buildLine(char* line, const TradeRecord* t, double result, double roll, int lots,
               double closeTime, uint32_t exitFlags) {
  const ComponentStatus* c = t->Component;
  const AssetRecord* asset = c ? c->Asset : nullptr;
  const std::string name =
      c && c->AlgoName[0] ? std::string(c->AlgoName, strnlen(c->AlgoName, kComponentNameLength))
                          : std::string(g->ScriptName ? g->ScriptName : "");
  const bool isShort = tradeIsShort(t);
  const uint32_t kind = t->ContractKind;
  const char* option = (kind & kContractCall) ? " Call" : (kind & kContractPut) ? " Put" : "";
  const char* assetText =
      (kind & kContractAny) ? tradeServices().contractText(t) : (asset ? asset->Name : "");
  char open[kDateSize], close[kDateSize];
  formatDate(open, sizeof open, "%Y-%m-%d %H:%M", t->EntryTime);
  formatDate(close, sizeof close, "%Y-%m-%d %H:%M", closeTime);
  const double entry = static_cast<double>(t->EntryPrice) - (isShort ? t->Spread : 0.0f);
  const double exit = static_cast<double>(t->Price) - (isShort ? 0.0f : t->Spread);
  AnalysisServices& fmt = analysisServices();
  formatText(line, kLineSize, "\n%s,%s%s,%s,%i,%i,%s,%s,%s,%s,%s,%.2f,%s", name.c_str(),
                isShort ? "Short" : "Long", option, assetText, t->Id, lots, open, close,
                fmt.formatPrice(entry, 1), fmt.formatPrice(exit, 1), profitText(result).c_str(),
                rollValue(roll), exitTypeName(exitFlags));
}

}  // namespace

const char* exitTypeName(unsigned flags) {
  static const struct {
    uint32_t bit;
    const char* name;
  } kTypes[] = {{kTradeClosed, "Closed"},  {kTradeCancelled, "Cancelled"},
                {kTradeStop, "Stop"},      {kTradeTarget, "Target"},
                {kTradeTime, "Time"},      {kTradeExpired, "Expired"},
                {kTradeExercised, "Exercise"}, {kTradeExitByTmf, "Exit"},
                {kTradeSold, "Sold"}};
  for (const auto& type : kTypes)
    if (flags & type.bit) return type.name;
  return "Reverse";
}

void appendTradeCsv(const TradeRecord* trade, double result, double roll, int lots,
                    double closeTime, uint32_t exitReason) {
  const char* file = g->TradeListFile;
  if (!file || !*file || !trade) return;
  char line[kLineSize];
  buildLine(line, trade, result, roll, lots, closeTime, trade->Flags | exitReason);
  tradeServices().csvToLocal(line);
  // With diagnostics on, every line opens the file, as the diagnostics file
  // then shows ("Open: ...").
  if (!isTradeRun() && *file != '#' && !diagnosticsOn()) {
    appendToRunList(file, line);
    return;
  }

  // Lines a Test run's list still holds (the script may switch diagnostics
  // on in the middle of the run) go out first, so that the lines stay in
  // order and the header first.
  closeRunTradeList();
  lockFileAccess();
  const bool exists = platform::fileStatus(platform::convertPath(file), nullptr, nullptr);
  std::string block;
  if (!exists) block = headerBlock();
  block += line;
  // One write per line: a full disk never leaves half a line behind.
  appendToFile(file, block.data(), block.size());
  unlockFileAccess();
}

void closeRunTradeList() {
  writeRunListLines();
  if (runList) std::fclose(runList);
  runList = nullptr;
  runListName.clear();
}

void writeOutRunTradeList() { writeRunListLines(); }

}  // namespace engine
