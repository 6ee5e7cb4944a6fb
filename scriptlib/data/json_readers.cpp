// JSON into data sets: the key-list reader dataParseJSON and the two fixed bar
// readers of the web price sources. All three read the whole file, walk the
// objects of one array, look up each key only inside its own object, and store
// one 7-field row per complete object; the set is then clipped to the rows
// read and sorted newest first. Counts come from the objects actually found,
// so a malformed reply can never make them negative.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/assets/history_names.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "scriptlib/data/dataset_import.h"
#include "scriptlib/data/datasets.h"

namespace scriptlib {

namespace {

constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr size_t kMinimumFile = 150;
constexpr int kBarFields = 7;
constexpr size_t kValueText = 64;

using Span = std::pair<size_t, size_t>;  // [begin, end) in the text

// The most a JSON file can hold: years of minute bars from a web service take
// a small part of it. The file is read whole, and its text parsed in memory.
constexpr int64_t kMaxJsonFileSize = int64_t{256} << 20;

// The whole file, or false when it can't be read, is larger than any JSON
// file ("Error 062 ... (File too large)") or shorter than 150 bytes.
bool readJsonFile(const char* name, std::string* text) {
  const std::string file = engine::historyFileName(name, 3, 0);
  FILE* in = engine::openFile(file.c_str(), "rb", kMaxJsonFileSize);
  if (!in) return false;
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) text->append(chunk, n);
  std::fclose(in);
  return text->size() >= kMinimumFile;
}

// The position of the bracket that closes the one at open ('[' or '{'),
// skipping texts in double quotes; npos when it is missing.
size_t closingBracket(const std::string& text, size_t open) {
  int depth = 0;
  bool quoted = false;
  for (size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth == 0) return i;
    }
  }
  return std::string::npos;
}

// The objects directly inside the array that opens at `open`.
std::vector<Span> arrayObjects(const std::string& text, size_t open) {
  std::vector<Span> objects;
  const size_t close = closingBracket(text, open);
  if (close == std::string::npos) return objects;
  for (size_t i = open + 1; i < close; ++i) {
    const char c = text[i];
    if (c == '{') {
      size_t end = closingBracket(text, i);
      if (end == std::string::npos || end > close) break;
      objects.push_back({i, end});
      i = end;
    } else if (c == '[') {
      size_t end = closingBracket(text, i);
      if (end == std::string::npos) break;
      i = end;
    } else if (c == '"') {
      while (++i < close && text[i] != '"')
        if (text[i] == '\\') ++i;
    }
  }
  return objects;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isNumberStart(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// The value of a key inside an object: the key (quoted or not, not part of a
// longer name) followed by ':'. Returns the value's text up to the next ',',
// '}' or ']' (a quoted value: up to its closing quote), or false when the
// object has no such key.
bool keyValue(const std::string& text, Span object, const std::string& key, std::string* value) {
  if (key.empty()) return false;
  for (size_t at = text.find(key, object.first); at != std::string::npos && at < object.second;
       at = text.find(key, at + 1)) {
    if (at > 0 && isNameChar(text[at - 1])) continue;
    size_t p = at + key.size();
    if (p < object.second && text[p] == '"') ++p;
    while (p < object.second && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n'))
      ++p;
    if (p >= object.second || text[p] != ':') continue;
    ++p;
    while (p < object.second && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' || text[p] == '\n'))
      ++p;
    size_t end = p;
    if (p < object.second && text[p] == '"') {
      ++p;
      end = text.find('"', p);
      if (end == std::string::npos || end > object.second) end = object.second;
    } else {
      while (end < object.second && text[end] != ',' && text[end] != '}' && text[end] != ']') ++end;
    }
    value->assign(text, p, std::min(end - p, kValueText));
    return true;
  }
  return false;
}

// A number from the value's first character that may start one; false when
// the value holds none.
bool keyNumber(const std::string& text, Span object, const std::string& key, double* number) {
  std::string value;
  if (!keyValue(text, object, key, &value)) return false;
  size_t p = 0;
  while (p < value.size() && !isNumberStart(value[p])) ++p;
  if (p == value.size()) return false;
  *number = std::atof(value.c_str() + p);
  return true;
}

// The time of a key read with a date format (wdatef; "%t" Unix seconds). False
// when the key is missing or its value gives no date.
bool keyTime(const std::string& text, Span object, const std::string& key, const char* format,
             double* time) {
  std::string value;
  if (!keyValue(text, object, key, &value)) return false;
  size_t p = 0;
  while (p < value.size() && !isNumberStart(value[p])) ++p;
  *time = engine::wdatef(format, value.c_str() + p);
  return *time > 0;
}

// One bar: the time and six fields (0 where an optional key was missing).
struct Bar {
  double time = 0;
  double field[kBarFields] = {};
};

// Stores the bars into a fresh 7-field set, newest first; the bar count.
int storeBars(int handle, const std::vector<Bar>& bars) {
  if (!dataNew(handle, static_cast<int>(bars.size()), kBarFields) && !bars.empty()) return 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    const int row = static_cast<int>(i);
    dataSet(handle, row, 0, bars[i].time);
    for (int f = 1; f < kBarFields; ++f) dataSet(handle, row, f, bars[i].field[f]);
  }
  dataSort(handle);
  return static_cast<int>(bars.size());
}

void reportCantParse(const char* name) {
  engine::printMessage(kMessageMode, "\nError 058: Can't parse %s", engine::stripFolder(name));
}

// The first array of the file.
std::vector<Span> firstArrayObjects(const std::string& text) {
  size_t open = text.find('[');
  return open == std::string::npos ? std::vector<Span>{} : arrayObjects(text, open);
}

struct BarKeys {
  const char* time;
  const char* field[kBarFields];  // keys of fields 1..6; null: none
  bool required[kBarFields];
};

int readBars(int handle, const char* dateFormat, const char* name, const BarKeys& keys,
             bool dropZeroPrices) {
  std::string text;
  if (!name || !dateFormat || !readJsonFile(name, &text)) return 0;
  std::vector<Bar> bars;
  for (const Span& object : firstArrayObjects(text)) {
    Bar bar;
    bool complete = keyTime(text, object, keys.time, dateFormat, &bar.time);
    for (int f = 1; complete && f < kBarFields; ++f) {
      if (!keys.field[f]) continue;
      if (!keyNumber(text, object, keys.field[f], &bar.field[f]) && keys.required[f]) complete = false;
    }
    if (complete && dropZeroPrices)
      for (int f = 1; f <= 4; ++f)
        if (bar.field[f] == 0) complete = false;
    if (complete) bars.push_back(bar);
  }
  return storeBars(handle, bars);
}

}  // namespace

int dataParseJSON(int handle, const char* keyList, const char* name) {
  if (!datasetEntry(handle) || !name) return 0;
  std::vector<std::string> items;
  if (keyList) {
    std::string list = keyList;
    for (size_t from = 0;;) {
      size_t comma = list.find(',', from);
      items.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  std::string text;
  size_t at = std::string::npos, open = std::string::npos;
  bool usable = items.size() >= 9 && readJsonFile(name, &text);
  for (size_t i = 0; usable && i < 9; ++i)
    if (items[i].empty()) usable = false;
  if (usable) at = text.find(items[0]);
  if (at != std::string::npos) open = text.find('[', at);
  if (open == std::string::npos || closingBracket(text, open) == std::string::npos) {
    reportCantParse(name);
    return 0;
  }
  std::vector<Bar> bars;
  for (const Span& object : arrayObjects(text, open)) {
    Bar bar;
    bool complete = keyTime(text, object, items[1], items[2].c_str(), &bar.time);
    for (int f = 1; complete && f < kBarFields; ++f)
      if (!keyNumber(text, object, items[2 + f], &bar.field[f]) && f <= 4) complete = false;
    if (complete) bars.push_back(bar);
  }
  return storeBars(handle, bars);
}

int parseJsonBarsLetterKeys(int handle, const char* dateFormat, const char* name) {
  static const BarKeys keys = {"\"T\"",
                               {nullptr, "\"H\"", "\"L\"", "\"O\"", "\"C\"", nullptr, "\"BV\""},
                               {false, true, true, true, true, false, false}};
  return readBars(handle, dateFormat, name, keys, false);
}

int parseJsonBarsWordKeys(int handle, const char* dateFormat, const char* name) {
  static const BarKeys keys = {"\"time\"",
                               {nullptr, "\"high\"", "\"low\"", "\"open\"", "\"close\"", nullptr,
                                "\"volumeto\""},
                               {false, true, true, true, true, false, false}};
  return readBars(handle, dateFormat, name, keys, true);
}

}  // namespace scriptlib
