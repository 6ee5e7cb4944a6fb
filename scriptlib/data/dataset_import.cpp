// dataParse: delimited text into a data set under the field format. The file
// is read twice, once to count the rows and once to parse them into a new
// block, which replaces or joins the set's rows only when every line parsed.
// Lines without any visible character hold no row and are passed over.
#include "scriptlib/data/dataset_import.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/assets/history_names.h"
#include "engine/core/dates.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/file_status.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/system/system_functions.h"

namespace scriptlib {

namespace {

using engine::g;

// Turns text lines into fixed-size rows and hands them to a data set. readFormat compiles the
// format string into a FieldFormat, whose word count fixes the row size. parseFile then drives
// both passes through one LineFilter, so that counting and parsing select lines by the same rules.
// parseLine fills one zeroed row at a time, and storeRows takes over the finished block. Until
// that call the block belongs to parseFile, which must free it on each early return. The echo flag
// is shared with the session state in datasets.cpp.
constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr int kFormatSize = 1024;
constexpr int kMaxFieldList = 256;
constexpr int kMaxFilter = 99;
constexpr int kFieldTextSize = 1024;
constexpr int kIntegerDigits = 40;
constexpr long kCountWaitLines = 2000000;
constexpr long kParseWaitLines = 200000;
constexpr long kProgressLines = 100;

int verbosity() { return static_cast<int>(g->OptionFlags & engine::kOptVerbosity); }
// Both conditions must hold: the flag, which parseFile clears after three echoed rows, and bit 4
// of the verbosity.
bool echoWanted() { return parseEchoFlag && (verbosity() & 4); }

// The parsed form of a format string. `words` is derived from `fields` and `delimiter`, so it must
// be computed again if either changes.
struct FieldFormat {
  bool ascending = false;
  int headerLines = 1;
  int uniqueLength = 0;
  char delimiter = ',';
  std::string fields;
  int words = 2;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isFieldLetter(char c) { return c == 'f' || c == 'i' || c == 's'; }

// The run of a field letter ('s' up to three times) and its field number
// (-1 when none); moves p behind them.
int readFieldLetter(const char*& p, int* number) {
  // At most two digits are taken: "sss5" gives run 3 and number 5, while "f123" gives number 12
  // and leaves the '3' behind, which parseLine then rejects as a bad code.
  int run = 1;
  if (*p == 's')
    while (run < 3 && p[run] == 's') ++run;
  p += run;
  *number = -1;
  if (isDigit(*p)) {
    *number = *p++ - '0';
    if (isDigit(*p)) *number = *number * 10 + (*p++ - '0');
  }
  return run;
}

// Words of a row: the time's two, one per field letter, raised to what the
// highest field number needs.
int countWords(const std::string& fields, char delimiter) {
  int letters = 0, needed = 0;
  for (const char* p = fields.c_str(); *p;) {
    // A date format is skipped as a whole so that letters inside it are not counted as fields.
    if (*p == '%') {
      while (*p && *p != delimiter) ++p;
    } else if (isFieldLetter(*p)) {
      int number;
      int run = readFieldLetter(p, &number);
      letters += run;
      // Field n starts in word n + 1, so a run needs number + run + 1 words: "f6" alone asks for 8
      // words, although it is a single letter.
      if (number >= 0 && number + run + 1 > needed) needed = number + run + 1;
    } else {
      ++p;
    }
  }
  return 2 + letters > needed ? 2 + letters : needed;
}

// Consumes the prefixes strictly in the order '+', header digit, 'u'. For example "+2u10%t|f|f"
// gives ascending, 2 header lines, unique length 10, a tab as delimiter and 4 words (two for the
// time, one per 'f').
FieldFormat readFormat(const char* format) {
  FieldFormat f;
  char text[kFormatSize];
  std::snprintf(text, sizeof text, "%s", format);
  char* p = text;
  if (*p == '+') f.ascending = true, ++p;
  if (*p == '-' || *p == '0')
    f.headerLines = 0, ++p;
  else if (*p == '1' || *p == '2')
    f.headerLines = *p++ - '0';
  if (*p == 'u' && isDigit(p[1])) {
    ++p;
    f.uniqueLength = *p++ - '0';
    if (isDigit(*p)) f.uniqueLength = f.uniqueLength * 10 + (*p++ - '0');
  }
  // '|' is tested before ';', so a format that holds both is tab-delimited. The bars are rewritten
  // in the format itself, because parseLine compares format characters directly with the
  // delimiter.
  if (std::strchr(p, '|')) {
    for (char* q = p; *q; ++q)
      if (*q == '|') *q = '\t';
    f.delimiter = '\t';
  } else if (std::strchr(p, ';')) {
    f.delimiter = ';';
  }
  // The field list is cut to 256 characters before the words are counted, so the row size always
  // matches the list that parseLine walks.
  f.fields.assign(p, strnlen(p, kMaxFieldList));
  f.words = countWords(f.fields, f.delimiter);
  return f;
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and count
// as blank.
bool isBlankLine(const char* line) {
  for (; *line; ++line)
    if (static_cast<unsigned char>(*line) > ' ') return false;
  return true;
}

// Line selection shared by both passes: the filter and the duplicate check.
class LineFilter {
 public:
  LineFilter(const char* filter, int uniqueLength) : filter_(filter), unique_(uniqueLength) {}
  bool accept(const char* line) {
    if (isBlankLine(line)) return false;
    // The text filter runs before the duplicate check, so a line it rejects never becomes the
    // previous line.
    if (filter_ && !std::strstr(line, filter_)) return false;
    if (unique_ > 0) {
      // Only neighbouring accepted lines are compared. With length 10, "2024-01-02,6" right after
      // "2024-01-02,5" is dropped, but the same date is accepted again once another date has come
      // between.
      if (havePrevious_ && std::strncmp(previous_.c_str(), line, unique_) == 0) return false;
      previous_.assign(line, strnlen(line, unique_));
      havePrevious_ = true;
    }
    return true;
  }
  void restart() { havePrevious_ = false; }

 private:
  const char* filter_;
  int unique_;
  std::string previous_;
  bool havePrevious_ = false;
};

enum class Failure { kNone, kFileFormat, kDate, kFieldNumber, kCode };

const char* failureWord(Failure f) {
  switch (f) {
    case Failure::kFileFormat: return "file format";
    case Failure::kDate: return "date";
    case Failure::kFieldNumber: return "field number";
    default: return "code";
  }
}

// Moves to the start of a field; a field that opens with a double quote loses
// the quote, and delimiters up to the closing quote become blanks.
char* enterField(char* pos, char delimiter) {
  // The line is edited in place and keeps its length. In "a,b",7 the inner comma becomes a blank,
  // so the caller's next search for the delimiter finds the one in front of the 7.
  if (*pos != '"') return pos;
  ++pos;
  char* close = std::strchr(pos, '"');
  if (close)
    for (char* q = pos; q < close; ++q)
      if (*q == delimiter) *q = ' ';
  return pos;
}

// The field's text up to the delimiter or the line end, without a closing
// quote.
void fieldText(const char* pos, char delimiter, char* out) {
  int n = 0;
  // Copies without moving the caller's position; anything beyond 1023 characters of a field is cut
  // off.
  while (pos[n] && pos[n] != delimiter && pos[n] != '\r' && pos[n] != '\n' && n < kFieldTextSize - 1)
    ++n;
  std::memcpy(out, pos, static_cast<size_t>(n));
  if (n > 0 && out[n - 1] == '"') --n;
  out[n] = 0;
}

// Parses one line into a zeroed row of f.words words. On failure *rest points
// to the part of the line that failed.
Failure parseLine(char* line, const FieldFormat& f, uint8_t* row, const char** rest,
                  std::string* echo) {
  // Control characters at the start of the line are stepped over before the first field is
  // entered.
  char* pos = line;
  while (*pos && static_cast<unsigned char>(*pos) < ' ') ++pos;
  pos = enterField(pos, f.delimiter);
  const char* fp = f.fields.c_str();
  int w = 2;
  double time = 0;
  char text[kFieldTextSize];
  char value[64];
  *rest = pos;
  while (*fp) {
    *rest = pos;
    const char c = *fp;
    // Only a delimiter in the format advances the position in the line. Codes that stand side by
    // side, as in "fi", therefore both read the same column and store it in successive words.
    if (c == f.delimiter) {
      ++fp;
      char* next = std::strchr(pos, f.delimiter);
      // A line with fewer columns than the format is not an error: the remaining fields keep the
      // zeros of the freshly allocated row.
      if (!next) break;  // the line ends here
      pos = enterField(next + 1, f.delimiter);
      continue;
    }
    fieldText(pos, f.delimiter, text);
    if (c == '%') {
      const char* end = std::strchr(fp, f.delimiter);
      std::string dateFormat(fp, end ? static_cast<size_t>(end - fp) : std::strlen(fp));
      fp += dateFormat.size();
      double v = dateFormat == "%t"   ? engine::parseUnixTime(text)
                 : dateFormat == "%w" ? std::atof(text)
                                      : engine::wdatef(dateFormat.c_str(), text);
      // The first nonzero date part must be a plausible day number, above 1000 and below 100000.
      // Later parts are added unchecked, so a date of 45000 and a time of 0.5 make 45000.5.
      if (time == 0 && (v <= 1000 || v >= 100000)) return Failure::kDate;
      time += v;
      if (echo) std::snprintf(value, sizeof value, "%.8f ", v), *echo += value;
      continue;
    }
    if (!isFieldLetter(c)) return Failure::kCode;
    int number;
    int run = readFieldLetter(fp, &number);
    // A numbered letter moves the write position, and unnumbered letters after it continue from
    // there.
    if (number >= 0) w = number + 1;
    // Keeps writes inside the row. The format "f3,f" yields 5 words; f3 fills word 4, the second f
    // would need word 5, and the line fails as a bad field number.
    if (w + run > f.words) return Failure::kFieldNumber;
    uint8_t* p = row + w * 4;
    if (c == 'f') {
      float v = static_cast<float>(std::atof(text));
      std::memcpy(p, &v, sizeof v);
      if (echo) std::snprintf(value, sizeof value, "%.5f ", v), *echo += value;
    } else if (c == 'i') {
      // The leading digits (and a '-' in first place).
      char digits[kIntegerDigits + 1];
      int n = 0;
      // Reading stops at the first other character, so "12.7" gives 12, and text without leading
      // digits gives 0.
      for (const char* t = text; n < kIntegerDigits && (isDigit(*t) || (*t == '-' && n == 0)); ++t)
        digits[n++] = *t;
      digits[n] = 0;
      int32_t v = static_cast<int32_t>(std::atol(digits));
      std::memcpy(p, &v, sizeof v);
      if (echo) std::snprintf(value, sizeof value, "%i ", v), *echo += value;
    } else {
      // One byte less than the field's size is copied, so the last byte stays zero from the
      // allocation and ends the text: "ss" keeps 7 characters in 8 bytes.
      size_t n = strnlen(text, static_cast<size_t>(run) * 4 - 1);
      std::memcpy(p, text, n);
      if (echo) *echo += std::string(text, n) + " ";
    }
    w += run;
  }
  // The time is written last, once all date columns have been added up.
  std::memcpy(row, &time, sizeof time);
  return Failure::kNone;
}

void reportFailure(Failure failure, const char* rest, const char* file) {
  // Shows at most 10 characters of the failing part, cut at the line end so the message stays on
  // one line.
  char shown[11];
  std::snprintf(shown, sizeof shown, "%s", rest ? rest : "");
  for (char* q = shown; *q; ++q)
    if (*q == '\r' || *q == '\n') *q = 0;
  engine::printMessage(kMessageMode, "\nError 058: Bad %s %s - can't parse %s", failureWord(failure),
                       shown, engine::stripFolder(file));
}

// Puts the parsed block into the set: alone, or joined with the old rows.
void storeRows(DatasetDescriptor* set, uint8_t* block, int rows, int words, bool ascending) {
  const int64_t row = static_cast<int64_t>(words) * 4;
  if (!set->data) {
    set->data = block;
    set->rows = rows;
    set->words = words;
    set->capacity = 0;
    return;
  }
  // The whole row must match, not just its time: a row with the same time but a changed price is
  // still added.
  if (rows == 1 && set->rows > 0 && std::memcmp(block, set->data, static_cast<size_t>(row)) == 0) {
    engine::freeMemory(block);
    return;
  }
  const int64_t total = static_cast<int64_t>(set->rows) + rows;
  auto* joined = static_cast<uint8_t*>(engine::allocMemory(static_cast<uint64_t>(total * row), "LD1"));
  if (!joined) {
    engine::freeMemory(block);
    return;
  }
  // New rows of a descending file go in front and those of an ascending file behind the old ones.
  // The two groups are only joined, not merged by time.
  const uint8_t* first = ascending ? set->data : block;
  const uint8_t* second = ascending ? block : set->data;
  const int64_t firstRows = ascending ? set->rows : rows;
  std::memcpy(joined, first, static_cast<size_t>(firstRows * row));
  std::memcpy(joined + firstRows * row, second, static_cast<size_t>((total - firstRows) * row));
  engine::freeMemory(block);
  engine::freeMemory(set->data);
  set->data = joined;
  set->rows = static_cast<int>(total);
  set->capacity = 0;
}

int parseFile(int handle, const char* format, const char* name, int start, int count,
              const char* filterText) {
  DatasetDescriptor* set = datasetEntry(handle);
  if (!set || !format || !name) return 0;
  const FieldFormat f = readFormat(format);
  // `lines` keeps a pointer to this buffer, so the buffer must outlive both passes. A null or
  // empty filter leaves filterUsed null, which accepts any visible line.
  char filter[kMaxFilter + 1];
  const char* filterUsed = nullptr;
  if (filterText && *filterText) {
    std::snprintf(filter, sizeof filter, "%s", filterText);
    filterUsed = filter;
  }
  const std::string file = engine::historyFileName(name, 3, 0);
  FILE* in = engine::openFile(file.c_str(), "r");
  if (!in) return 0;
  platform::skipByteOrderMark(in);
  const bool talk = handle < kQuietDatasetHandle && verbosity() >= 2;

  // Counting pass.
  LineFilter lines(filterUsed, f.uniqueLength);
  long total = 0, accepted = 0;
  for (char* line; (line = engine::readLine(in));) {
    ++total;
    if (total == kProgressLines + 1 && talk)
      engine::printMessage(kMessageMode, "\nParse %s..", engine::stripFolder(file.c_str()));
    // Every two million lines the script gets a chance to stop; a zero from wait ends the import
    // before anything was allocated.
    if (total % kCountWaitLines == 0 && !wait(0)) {
      std::fclose(in);
      return 0;
    }
    if (lines.accept(line)) ++accepted;
  }
  long rows = accepted;
  // With 1001 visible lines and one header this gives 1000 rows. With a start or a filter the
  // count is only an estimate: start 200 still reserves 1001 rows, of which 800 get parsed, and
  // the parsing loop then ends with the file.
  if (!filterUsed && start == 0) rows -= f.headerLines;
  if (count > 0 && rows > count) rows = count;
  if (rows <= 0) {
    std::fclose(in);
    return 0;
  }
  // The layout is compared only when the set holds data; a set without a block takes on the layout
  // of the format.
  if (set->data && set->words != f.words) {
    std::fclose(in);
    reportFailure(Failure::kFileFormat, "", file.c_str());
    return 0;
  }

  // Parsing pass.
  const int64_t rowSize = static_cast<int64_t>(f.words) * 4;
  // Zeroed memory is required here, since parseLine leaves missing columns and the ends of texts
  // untouched.
  auto* block = static_cast<uint8_t*>(engine::allocZeroed(static_cast<uint64_t>(rows * rowSize), "LD1"));
  if (!block) {
    std::fclose(in);
    return 0;
  }
  std::rewind(in);
  platform::skipByteOrderMark(in);
  // Without this, the first line of the second pass would be compared with the last accepted line
  // of the first.
  lines.restart();
  const long skip = static_cast<long>(f.headerLines) + (start > 0 ? start : 0);
  long seen = 0, read = 0, parsed = 0;
  Failure failure = Failure::kNone;
  const char* rest = nullptr;
  for (char* line; parsed < rows && (line = engine::readLine(in));) {
    ++read;
    if (read > kProgressLines && read % kParseWaitLines == 0 && !wait(0)) {
      std::fclose(in);
      engine::freeMemory(block);
      return 0;
    }
    if (isBlankLine(line)) continue;
    // Header and start lines are counted among visible lines before filtering, so `start` means a
    // position in the file, not among the matching lines.
    if (seen++ < skip) continue;
    if (!lines.accept(line)) continue;
    // An ascending file fills the block from its end: with 5 rows the first line goes to index 4
    // and the fifth to index 0, which leaves the newest row first.
    const long index = f.ascending ? rows - 1 - parsed : parsed;
    std::string echo;
    const bool echoing = echoWanted();
    // The line is copied before parsing because parseLine may overwrite delimiters inside quotes.
    if (echoing) echo = std::string(line, std::strcspn(line, "\r\n")) + " ";
    failure = parseLine(line, f, block + index * rowSize, &rest, echoing ? &echo : nullptr);
    if (failure != Failure::kNone) break;
    ++parsed;
    if (echoing) {
      engine::printMessage(kMessageMode, "\n%s", echo.c_str());
      if (parsed >= 3) parseEchoFlag = 0;
    }
  }
  if (failure != Failure::kNone) {
    // `rest` points into the line buffer of the reader, so the text is copied before the file is
    // closed.
    std::string failedAt = rest ? rest : "";
    std::fclose(in);
    engine::freeMemory(block);
    reportFailure(failure, failedAt.c_str(), file.c_str());
    return 0;
  }
  std::fclose(in);
  if (parsed == 0) {
    engine::freeMemory(block);
    return 0;
  }
  // Rows parsed from the back fill the end of the block; move them forward.
  if (f.ascending && parsed < rows)
    std::memmove(block, block + (rows - parsed) * rowSize, static_cast<size_t>(parsed * rowSize));
  storeRows(set, block, static_cast<int>(parsed), f.words, f.ascending);
  if (parsed > kProgressLines && talk) engine::printMessage(kMessageMode, " %d records", static_cast<int>(parsed));
  return static_cast<int>(parsed);
}

}  // namespace

int dataParse(int handle, const char* format, const char* name) {
  return parseFile(handle, format, name, 0, 0, nullptr);
}

int dataParse(int handle, const char* format, const char* name, int start, int count) {
  return parseFile(handle, format, name, start, count, nullptr);
}

// Header lines are still skipped in the parsing pass, even when they contain the filter text.
int dataParse(int handle, const char* format, const char* name, const char* filter) {
  return parseFile(handle, format, name, 0, 0, filter);
}

}  // namespace scriptlib
