// File functions of scripts and of the engine; variable files.
#include "engine/assets/file_functions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/asset_services.h"
#include "engine/assets/file_names.h"
#include "engine/assets/asset_record.h"
#include "engine/core/dates.h"
#include "engine/core/file_lock.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/trade_reports.h"
#include "platform/directory_listing.h"
#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

// A failed write is told for every file, not once per run as the open errors
// of the class are.
constexpr int kLineBufferSize = 4096;
constexpr int kPrependSlot = 3;
constexpr int kContentSlot = 1;
// The most a variable file of getvar and putvar can hold: a line a variable,
// far more variables than any script keeps. It is read whole at every call.
constexpr int64_t kMaxVariableFileSize = int64_t{64} << 20;

bool diagnosticsOn() {
  return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics);
}

// Name without a leading '#', converted to the system's separators.
std::string systemPath(const char* name) {
  if (*name == '#') ++name;
  return platform::convertPath(name);
}

// Size of an open file from the current position to its end; the position
// stays. -1 when it can't be told.
long remainingBytes(FILE* file) {
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return end < here ? -1 : end - here;
}

struct Part {
  const void* data;
  size_t length;
};

// Writes the parts into a temporary file beside the file, checks every
// write, puts the data on disk and renames the temporary file over the
// original, all under the file lock. On any failure the temporary file is
// removed, the original stays as it was and the failure is reported (unless
// the name begins with '#').
bool replaceFile(const char* name, const std::vector<Part>& parts, const char* shown = nullptr) {
  lockFileAccess();
  bool ok;
  {
    FileRewrite rewrite(name, shown ? shown : "");
    ok = rewrite.file() != nullptr;
    for (const Part& p : parts)
      if (ok && p.length) ok = rewrite.write(p.data, p.length);
    ok = ok && rewrite.commit();
  }
  unlockFileAccess();
  return ok;
}

// Files whose last write failed and was reported.
std::set<std::string>& failedWrites() {
  static std::set<std::string> names;
  return names;
}

// '*' any run of characters, '?' one character; letters without case. A
// pattern "*.*" matches every name, as it does on the system that wrote it.
bool wildcardMatch(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' ||
               std::tolower(static_cast<unsigned char>(*pattern)) ==
                   std::tolower(static_cast<unsigned char>(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

std::vector<std::string> searchResults;
size_t searchNext = 0;
bool searchOpen = false;

// Position of the variable's line: the name at the start of a line, followed by
// optional blanks and ','. npos when the text has none.
size_t findVariableLine(const std::string& text, const char* name) {
  size_t n = std::strlen(name);
  if (n == 0) return std::string::npos;
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, n, name) == 0) {
      size_t p = at + n;
      while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p < text.size() && text[p] == ',') return at;
    }
    size_t next = text.find('\n', at);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return std::string::npos;
}

bool isNumberStart(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// "Error 062: Can't open <file> (<reason>)", the reason in the system's
// words; errno stays.
void reportOpenFailure(const char* name, int error) {
  printMessage(kPrintWindowLogClass3, "\nError 062: Can't open %s (%s)", shortFileName(name),
               platform::openFailureText(platform::convertPath(name), error).c_str());
  errno = error;
}

// The whole variable file as a string; false when it can't be opened, quietly
// (a missing file holds no variable) unless it is larger than any variable
// file (errno EFBIG), which is named.
bool readVariableFile(const char* name, std::string* text) {
  FILE* f = openFile(("#" + std::string(name)).c_str(), "rb", kMaxVariableFileSize);
  if (!f) {
    if (errno == EFBIG && *name != '#') reportOpenFailure(name, EFBIG);
    return false;
  }
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
  std::fclose(f);
  return true;
}

}  // namespace

FILE* openFile(const char* name, const char* mode, int64_t maxSize) {
  if (!name || !mode) return nullptr;
  writeOutRunTradeList();
  if (diagnosticsOn()) writeDiagnostics("\nOpen: %s %s", name, mode);
  bool silent = false;
  if (*name == '#') {
    silent = true;
    ++name;
  }
  if (*mode == '#') {
    silent = true;
    ++mode;
  }
  const std::string path = platform::convertPath(name);
  FILE* file = platform::openRegularFile(path, mode, maxSize);
  if (!file && !silent) reportOpenFailure(name, errno);
  return file;
}

char* readFileToBuffer(FILE* file, int slot) {
  if (!file) return nullptr;
  long size = remainingBytes(file);
  if (size <= 0) return nullptr;
  char* buffer = static_cast<char*>(tempBuffer(static_cast<uint64_t>(size) + 1, slot));
  if (!buffer) return nullptr;
  size_t n = std::fread(buffer, 1, static_cast<size_t>(size), file);
  buffer[n] = 0;
  return n ? buffer : nullptr;
}

char* readLine(FILE* file) {
  static char line[kLineBufferSize];
  if (!file || !std::fgets(line, sizeof line, file)) return nullptr;
  return line;
}

double readFirstDouble(FILE* file) {
  double value = 0;
  if (!file) return 0;
  std::rewind(file);
  if (std::fread(&value, sizeof value, 1, file) != 1) value = 0;
  std::rewind(file);
  return value;
}

int prependToOpenFile(FILE* file, const char* name, const void* block, size_t length) {
  if (!file) return 0;
  // Reading the old content and replacing the file form one locked step.
  lockFileAccess();
  std::rewind(file);
  long size = remainingBytes(file);
  void* old = nullptr;
  bool ok = size >= 0;
  if (ok && size > 0) {
    old = tempBuffer(static_cast<uint64_t>(size), kPrependSlot);
    ok = old && std::fread(old, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  }
  std::fclose(file);
  ok = ok && replaceFile(name, {{block, length}, {old, static_cast<size_t>(size)}});
  unlockFileAccess();
  return ok ? 1 : 0;
}

int rewriteFile(const char* name, const void* data, size_t length, const char* shown) {
  if (!name) return 0;
  writeOutRunTradeList();
  return replaceFile(name, {{data, length}}, shown) ? 1 : 0;
}

void reportWriteFailure(const char* name, int error) {
  if (!name || *name == '#' || !failedWrites().insert(name).second) return;
  printMessage(kPrintWindowLog, "\nError 062: Can't write %s (%s)", name,
               platform::errorText(error).c_str());
}

FileRewrite::FileRewrite(const std::string& name, const std::string& shown)
    : name_(!name.empty() && name[0] == '#' ? name.substr(1) : name),
      shown_(shown.empty() ? name_ : shown),
      silent_(!name.empty() && name[0] == '#') {
  if (diagnosticsOn()) writeDiagnostics("\nOpen: %s %s", name_.c_str(), "wb");
  replacement_ = std::make_unique<platform::FileReplacement>(platform::convertPath(name_));
  if (!replacement_->stream()) report(replacement_->error());
}

FileRewrite::~FileRewrite() = default;

FILE* FileRewrite::file() const { return replacement_->stream(); }

void FileRewrite::report(int error) {
  if (reported_ || silent_) return;
  reported_ = true;
  reportWriteFailure(shown_.c_str(), error);
}

bool FileRewrite::write(const void* data, size_t length) {
  if (replacement_->write(data, length)) return true;
  if (replacement_->stream()) report(replacement_->error());
  return false;
}

namespace {
bool resultWriteFailed = false;
}  // namespace

void markResultNotWritten() { resultWriteFailed = true; }
bool resultsWritten() { return !resultWriteFailed; }
void clearResultMark() { resultWriteFailed = false; }

void writeSucceeded(const char* name) {
  if (name) failedWrites().erase(*name == '#' ? name + 1 : name);
}

bool FileRewrite::commit() {
  if (!replacement_->stream()) return false;
  if (replacement_->commit()) {
    writeSucceeded(shown_.c_str());
    return true;
  }
  report(replacement_->error());
  return false;
}

long appendToFile(const char* name, const void* data, size_t length) {
  if (!name || !data) return 0;
  writeOutRunTradeList();
  const bool silent = *name == '#';
  if (silent) ++name;
  if (diagnosticsOn()) writeDiagnostics("\nOpen: %s %s", name, "ab");
  int error = 0;
  bool ok = false;
  if (FILE* f = platform::openRegularFile(platform::convertPath(name), "ab")) {
    std::fseek(f, 0, SEEK_END);
    const long before = std::ftell(f);
    ok = std::fwrite(data, 1, length, f) == length && std::fflush(f) == 0;
    if (!ok) {
      error = errno;
      if (before >= 0) platform::truncateFile(f, before);
    }
    if (std::fclose(f) != 0 && ok) {
      ok = false;
      error = errno;
    }
  } else {
    error = errno;
  }
  if (ok) {
    writeSucceeded(name);
    return static_cast<long>(length);
  }
  if (!silent) reportWriteFailure(name, error ? error : EIO);
  return 0;
}

int file_delete(const char* name) {
  if (!name) return 0;
  return std::remove(systemPath(name).c_str()) == 0 ? 1 : 0;
}

long file_date(const char* name) {
  writeOutRunTradeList();
  int64_t modified = 0;
  if (!name || !platform::fileStatus(platform::convertPath(name), nullptr, &modified)) return 0;
  return static_cast<long>(modified);
}

long file_length(const char* name) {
  writeOutRunTradeList();
  int64_t size = 0;
  if (!name || !platform::fileStatus(platform::convertPath(name), &size, nullptr)) return 0;
  return static_cast<long>(size);
}

const char* file_select(const char* folder, const char* filter) {
  static char chosen[260];
  std::memset(chosen, 0, sizeof chosen);
  std::string path = assetServices().selectFile(folder ? folder : "",
                                                filter && *filter ? filter : "All files (*.*)");
  if (path.empty()) return nullptr;
  std::snprintf(chosen, sizeof chosen, "%s", path.c_str());
  return chosen;
}

const char* file_next(const char* pattern) {
  static std::string current;
  if (pattern) {
    std::string p = platform::convertPath(pattern);
    size_t slash = p.rfind('/');
    std::string folder = slash == std::string::npos ? "." : p.substr(0, slash);
    std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    searchResults.clear();
    for (const std::string& n : platform::listFolder(folder, 1 << 20))
      if (wildcardMatch(mask.c_str(), n.c_str())) searchResults.push_back(n);
    std::sort(searchResults.begin(), searchResults.end());
    searchNext = 0;
    searchOpen = true;
  }
  if (!searchOpen || searchNext >= searchResults.size()) {
    searchOpen = false;
    return nullptr;
  }
  current = searchResults[searchNext++];
  return current.c_str();
}

long file_copy(const char* dest, const char* src) {
  if (!dest || !src) return 0;
  FILE* in = openFile(src, "rb");
  if (!in) return 0;
  long size = remainingBytes(in);
  void* data = size > 0 ? allocMemory(static_cast<uint64_t>(size), "TMP") : nullptr;
  bool ok = data && std::fread(data, 1, static_cast<size_t>(size), in) == static_cast<size_t>(size);
  std::fclose(in);
  // The copy replaces an existing target only once it is complete.
  long written = ok && rewriteFile(dest, data, static_cast<size_t>(size)) ? size : 0;
  freeMemory(data);
  return written;
}

long file_append(const char* name, const char* text) { return file_append(name, text, 0); }

long file_append(const char* name, const void* data, long length) {
  if (!name || !data) return 0;
  if (length <= 0) length = static_cast<long>(std::strlen(static_cast<const char*>(data)));
  if (length == 0) {  // an empty text only opens and closes the file
    if (FILE* f = openFile(name, "ab")) std::fclose(f);
    return 0;
  }
  return appendToFile(name, data, static_cast<size_t>(length));
}

long file_write(const char* name, const void* data, long length) {
  if (!name || !data) return 0;
  if (length <= 0) length = static_cast<long>(std::strlen(static_cast<const char*>(data)));
  return rewriteFile(name, data, static_cast<size_t>(length)) ? length : 0;
}

int file_appendfront(const char* name, const void* data, long length) {
  if (!name || !data) return 0;
  if (length <= 0) length = static_cast<long>(std::strlen(static_cast<const char*>(data)));
  std::string silentName = *name == '#' ? name : "#" + std::string(name);
  FILE* f = openFile(silentName.c_str(), "r+b");
  if (f) return prependToOpenFile(f, name, data, static_cast<size_t>(length));
  // Only a missing file is written anew: one that is there but can't be
  // read (too large for the file functions, no right to it) would be lost.
  const int error = errno;
  if (error != ENOENT && error != ENOTDIR) {
    if (*name != '#') reportOpenFailure(name, error);
    return 0;
  }
  return rewriteFile(name, data, static_cast<size_t>(length));
}

char* file_content(const char* name) {
  FILE* f = name ? openFile(name, "rb") : nullptr;
  if (!f) return nullptr;
  char* text = readFileToBuffer(f, kContentSlot);
  std::fclose(f);
  return text;
}

long file_read(const char* name, char* buffer, long size) {
  if (!name || !buffer || size <= 0) return 0;
  FILE* f = openFile(name, "rb");
  if (!f) return 0;
  long n = static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(size), f));
  std::fclose(f);
  if (n < size) buffer[n] = 0;
  return n;
}

double getvar(const char* file, const char* name) {
  std::string text;
  if (!file || !name || !readVariableFile(file, &text)) return 0;
  size_t at = findVariableLine(text, name);
  if (at == std::string::npos) return 0;
  for (size_t p = text.find(',', at) + 1; p < text.size(); ++p) {
    if (text[p] == '\r' || text[p] == '\n') break;
    if (isNumberStart(text[p])) return std::atof(text.c_str() + p);
  }
  return 0;
}

void putvar(const char* file, const char* name, double value) {
  if (!file || !name || !*name) return;
  char line[1200];
  std::snprintf(line, sizeof line, "%s, %12.5f\r\n", name, value);
  lockFileAccess();
  std::string text;
  const bool read = readVariableFile(file, &text);
  if (!read && errno == EFBIG) {  // named, and left as it is
    unlockFileAccess();
    return;
  }
  size_t at = read ? findVariableLine(text, name) : std::string::npos;
  if (at != std::string::npos) {
    // The old line with its line end gives way to the new one, so a value
    // wider than the old field is never cut.
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    text.replace(at, end - at, line);
    rewriteFile(file, text.data(), text.size());
  } else if (!text.empty() && text.back() != '\n') {
    text += "\r\n";  // a last line without its line end keeps its own line
    text += line;
    rewriteFile(file, text.data(), text.size());
  } else {
    file_append(file, line);
  }
  unlockFileAccess();
}

long exportPnlCurve(const char* file, const double* values, int n) {
  if (n > g->RunDays - 1) n = g->RunDays - 1;
  if (n < 0 || (n > 0 && !values)) n = 0;
  const size_t bytes = static_cast<size_t>(n) * sizeof(double);
  if (isTrainRun() || g->NumTotalCycles >= 2) {
    if (!file) return 0;
    const AssetRecord* asset = g->CurrentAsset;
    std::string label = assetServices().scriptPath() + "_" + (asset ? asset->Name : "");
    if (g->AlgoName && *g->AlgoName) label += std::string("_") + g->AlgoName;
    if (g->ParCycle != 0 || g->StepCycle != 0)
      label += "_" + std::to_string(g->ParCycle) + "_" + std::to_string(g->StepCycle);
    int32_t count = static_cast<int32_t>(bytes);
    // One append per record, so a failed write never leaves half a record.
    std::string record(label.c_str(), label.size() + 1);
    record.append(reinterpret_cast<const char*>(&count), sizeof count);
    if (bytes) record.append(reinterpret_cast<const char*>(values), bytes);
    lockFileAccess();
    long written = appendToFile(file, record.data(), record.size()) ? static_cast<long>(label.size() + 1) : 0;
    unlockFileAccess();
    static bool warned = false;
    if (!warned && file_length(file) > 0x20000000) {
      warned = true;
      printMessage(kPrintWindowLog, "\nWarning: %s large size!", file);
    }
    return written;
  }
  if (!(g->RunState & (kRunTest | kRunTrade))) return 0;
  std::string dbl = std::string(dataFileName()) + "_pnl.dbl";
  long written = bytes && rewriteFile(dbl.c_str(), values, bytes) ? static_cast<long>(bytes) : 0;
  if (bytes && !written) markResultNotWritten();
  std::string csv = "Date,PnL\n";
  for (int i = 0; i < n; ++i) {
    char date[32], line[96];
    // The day of a value is the whole day of its time, as the run counts days:
    // the bar that ends a day at midnight carries a time a hair before it,
    // which a rounding date would give the next day's date.
    formatDate(date, sizeof date, "%Y-%m-%d", g->DailyTimes ? std::floor(g->DailyTimes[i]) : 0);
    std::snprintf(line, sizeof line, "%s,%.2f\n", date, values[i]);
    csv += line;
  }
  if (!rewriteFile((std::string(logFileName(0, 0)) + "_pnl.csv").c_str(), csv.data(), csv.size()))
    markResultNotWritten();
  return written;
}

}  // namespace engine
