// Data set files: the headerless binary row format (the rows exactly as they
// lie in memory), loading with and without dropping repeated rows, and CSV
// output under the field format of dataParse. File names go through the
// history file name builder (mode 3); the files are written as a whole through
// the engine's file functions, which replace an old file only after every
// write succeeded. A failed load leaves the set as it was (except
// dataCompress, which releases the old block first).
#include "scriptlib/data/dataset_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/core/checks.h"
#include "engine/core/memory.h"
#include "engine/core/script_time.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/data/datasets.h"

namespace scriptlib {

namespace {

using engine::g;

constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr int kMaxFormat = 256;

int verbosity() { return static_cast<int>(g->OptionFlags & engine::kOptVerbosity); }

int64_t rowBytes(int words) { return static_cast<int64_t>(words) * 4; }

// The size of a file, or -1 when it can't be opened.
int64_t fileSize(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(file);
  std::rewind(file);
  return size;
}

// The rows to write from start: count 0 means all, else at most what is there.
// 0 when the start lies outside the set.
int rowsFrom(const DatasetDescriptor* set, int start, int count) {
  if (start < 0 || start >= set->rows || count < 0) return 0;
  int left = set->rows - start;
  return count == 0 || count > left ? left : count;
}

// Appends one row under the CSV field format (leading '+', '-' and digits
// already skipped). The word index starts at field 0's second word, so that the
// first ',' moves it to field 1.
void appendCsvRow(std::string* line, const uint8_t* row, int words, const char* format) {
  double time;
  std::memcpy(&time, row, sizeof time);
  int w = 1;
  const char* f = format;
  char text[64];
  while (*f) {
    const char c = *f;
    if (c == ',') {
      *line += ',';
      ++w;
      ++f;
      continue;
    }
    if (c == '%') {
      const char* end = std::strchr(f, ',');
      std::string dateFormat(f, end ? static_cast<size_t>(end - f) : std::strlen(f));
      *line += engine::strdate(dateFormat.c_str(), time);
      f += dateFormat.size();
      continue;
    }
    if (c != 'f' && c != 'i' && c != 's') {
      ++f;  // writes nothing
      continue;
    }
    int run = 1;
    if (c == 's')
      while (run < 3 && f[run] == 's') ++run;
    f += run;
    if (std::isdigit(static_cast<unsigned char>(*f))) {
      int number = *f++ - '0';
      if (std::isdigit(static_cast<unsigned char>(*f))) number = number * 10 + (*f++ - '0');
      w = number + 1;
    }
    if (w < 2 || w >= words) break;  // beyond the row: the line ends
    const uint8_t* p = row + w * 4;
    if (c == 'f') {
      float v;
      std::memcpy(&v, p, sizeof v);
      std::snprintf(text, sizeof text, "%.5f", v);
      *line += text;
    } else if (c == 'i') {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      std::snprintf(text, sizeof text, "%d", v);
      *line += text;
    } else {
      // The text runs to its terminator, but never beyond the row.
      const char* s = reinterpret_cast<const char*>(p);
      size_t room = static_cast<size_t>(words - w) * 4;
      line->append(s, strnlen(s, room));
      w += run - 1;
    }
  }
  *line += '\n';
}

}  // namespace

int dataSave(int handle, const char* name, int start, int count) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !set->data || !name) return 0;
  count = rowsFrom(set, start, count);
  if (count < 1) return 0;
  const std::string file = engine::historyFileName(name, 3, 0);
  const int64_t bytes = count * rowBytes(set->words);
  long written = engine::file_write(file.c_str(), set->data + start * rowBytes(set->words),
                                    static_cast<long>(bytes));
  return written == bytes ? count : 0;
}

void dataSaveCSV(int handle, const char* format, const char* name, int start, int count) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!format || !*format || !set || !set->data || !name) return;
  count = rowsFrom(set, start, count);
  if (count < 1) return;
  while (*format == '+' || *format == '-' || std::isdigit(static_cast<unsigned char>(*format)))
    ++format;
  const std::string fields(format, strnlen(format, kMaxFormat));
  const std::string file = engine::historyFileName(name, 3, 0);
  engine::FileRewrite csv(file);
  FILE* out = csv.file();
  if (!out) return;
  if (handle < kQuietDatasetHandle && verbosity() >= 2)
    engine::printMessage(kMessageMode, "\nSave %s.. %i records", name, count);
  std::string line;
  for (int r = start; r < start + count; ++r) {
    line.clear();
    appendCsvRow(&line, set->data + r * rowBytes(set->words), set->words, fields.c_str());
    std::fwrite(line.data(), 1, line.size(), out);
  }
  csv.commit();
}

int dataLoad(int handle, const char* name, int fields) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !name) return 0;
  const int n = fields < 0 ? -fields : fields;
  if (n < 1) return static_cast<int>(engine::reportInvalidParameter("dataLoad"));
  const std::string file = engine::historyFileName(name, 3, 0);
  FILE* in = engine::openFile(("#" + file).c_str(), "rb");
  const int64_t size = in ? fileSize(in) : -1;
  if (size <= 0) {
    if (in) std::fclose(in);
    if (fields > 0) engine::printMessage(kMessageMode, "\nError 062: Can't open %s", name);
    return 0;
  }
  const int64_t row = rowBytes(n + 1);
  if (size % row != 0) {
    std::fclose(in);
    engine::printMessage(kMessageMode, "\nError 062: No %i records in %s", n, name);
    return 0;
  }
  auto* block = static_cast<uint8_t*>(engine::allocMemory(static_cast<uint64_t>(size), "LD1"));
  if (!block) {
    std::fclose(in);
    return 0;
  }
  const bool complete = std::fread(block, 1, static_cast<size_t>(size), in) == static_cast<size_t>(size);
  std::fclose(in);
  if (!complete) {
    engine::freeMemory(block);
    engine::printMessage(kMessageMode, "\nError 062: Can't open %s", name);
    return 0;
  }
  engine::freeMemory(set->data);
  set->data = block;
  set->words = n + 1;
  set->rows = static_cast<int>(size / row);
  set->capacity = 0;
  return set->rows;
}

int dataCompress(int handle, const char* name, int fields) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !name) return 0;
  if (fields < 1) return static_cast<int>(engine::reportInvalidParameter("dataCompress"));
  const std::string file = engine::historyFileName(name, 3, 0);
  const int64_t size = engine::file_length(file.c_str());
  const int64_t row = rowBytes(fields + 1);
  if (size <= 0 || size % row != 0) {
    engine::printMessage(kMessageMode, "\nError 062: No records(%i) in %s", fields, name);
    return 0;
  }
  const int64_t fileRows = size / row;
  engine::freeMemory(set->data);
  set->data = static_cast<uint8_t*>(engine::allocMemory(static_cast<uint64_t>(size), "LD1"));
  set->words = fields + 1;
  set->capacity = set->data ? static_cast<int>(fileRows) : 0;
  set->rows = 0;
  if (!set->data) return 0;
  FILE* in = engine::openFile(file.c_str(), "rb");
  if (!in) return 0;
  float lastAsk = 0, lastBid = 0;
  for (int64_t i = 0; i < fileRows; ++i) {
    uint8_t* slot = set->data + set->rows * row;
    if (std::fread(slot, 1, static_cast<size_t>(row), in) != static_cast<size_t>(row)) break;
    bool keep;
    if (set->rows == 0) {
      keep = true;
    } else if (fields == 2) {
      float v;
      std::memcpy(&v, slot + 8, sizeof v);
      float& last = v < 0 ? lastBid : lastAsk;
      keep = v != 0 && v != last;
      if (keep) last = v;
    } else {
      keep = std::memcmp(slot + 8, slot - row + 8, static_cast<size_t>(row - 8)) != 0;
    }
    if (keep) ++set->rows;
  }
  std::fclose(in);
  return set->rows;
}

}  // namespace scriptlib
