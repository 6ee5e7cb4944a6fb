// history_fixture: writes a small price history file (".t6", ".t1", ".t2" or
// ".t8") from a readable text description, for tests. It knows the record
// layouts on its own (it includes no engine header), so a test that loads its
// output checks the engine's reader against an independent writer.
//
//   history_fixture <description.txt> <output file>
//
// The kind comes from the output file's extension. Description lines:
//   # comment                        (blank lines are ignored too)
//   order newest-first | as-given    (default newest-first: sorted by time)
//   <time> <values...>               one record
// <time> is "YYYY-MM-DD HH:MM[:SS]" (UTC) or a plain OLE date number.
// Values per kind:
//   .t6  high low open close [value [volume]]
//   .t1  price                       (negative: a bid, stored negated)
//   .t2  price volume
//   .t8  ask bid extra volume underlying strike expiry type
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "civil_days.h"

namespace {

using tools::daysFromCivil;

struct Record {
  double time;
  std::vector<uint8_t> bytes;
};

// Reads "<date> <clock>" or a number from the stream; false on a bad time.
bool readTime(std::istringstream& in, double* ole) {
  std::string first;
  if (!(in >> first)) return false;
  int y, mo, d;
  if (std::sscanf(first.c_str(), "%d-%d-%d", &y, &mo, &d) == 3) {
    std::string clock;
    if (!(in >> clock)) return false;
    int h = 0, mi = 0;
    double s = 0;
    if (std::sscanf(clock.c_str(), "%d:%d:%lf", &h, &mi, &s) < 2) return false;
    *ole = tools::kOleUnixEpoch +
           daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) +
           (h * 3600 + mi * 60 + s) / 86400.0;
    return true;
  }
  char* end = nullptr;
  *ole = std::strtod(first.c_str(), &end);
  return end && *end == 0;
}

template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

bool makeRecord(const std::string& kind, double time, const std::vector<double>& v, Record* r) {
  r->time = time;
  auto need = [&](size_t least, size_t most) { return v.size() >= least && v.size() <= most; };
  if (kind == ".t6") {
    if (!need(4, 6)) return false;
    r->bytes.assign(32, 0);
    put(r->bytes, 0, time);
    for (size_t i = 0; i < 6; ++i) put(r->bytes, 8 + 4 * i, static_cast<float>(i < v.size() ? v[i] : 0));
  } else if (kind == ".t1") {
    if (!need(1, 1)) return false;
    r->bytes.assign(12, 0);
    put(r->bytes, 0, time);
    put(r->bytes, 8, static_cast<float>(v[0]));
  } else if (kind == ".t2") {
    if (!need(2, 2)) return false;
    r->bytes.assign(16, 0);
    put(r->bytes, 0, time);
    put(r->bytes, 8, static_cast<float>(v[0]));
    put(r->bytes, 12, static_cast<float>(v[1]));
  } else if (kind == ".t8") {
    if (!need(8, 8)) return false;
    r->bytes.assign(40, 0);
    put(r->bytes, 0, time);
    for (size_t i = 0; i < 6; ++i) put(r->bytes, 8 + 4 * i, static_cast<float>(v[i]));
    put(r->bytes, 32, static_cast<int32_t>(v[6]));
    put(r->bytes, 36, static_cast<int32_t>(v[7]));
  } else {
    return false;
  }
  return true;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "history_fixture: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: history_fixture <description.txt> <output file>");
  std::string out = argv[2];
  size_t dot = out.rfind('.');
  std::string kind = dot == std::string::npos ? "" : out.substr(dot);
  std::ifstream in(argv[1]);
  if (!in) return fail(std::string("can't read ") + argv[1]);
  std::vector<Record> records;
  bool sorted = true;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream fields(line);
    if (line.compare(start, 5, "order") == 0) {
      std::string word, value;
      fields >> word >> value;
      if (value != "newest-first" && value != "as-given") return fail("bad order in line " + std::to_string(number));
      sorted = value == "newest-first";
      continue;
    }
    double time;
    if (!readTime(fields, &time)) return fail("bad time in line " + std::to_string(number));
    std::vector<double> values;
    double x;
    while (fields >> x) values.push_back(x);
    if (!fields.eof()) return fail("bad number in line " + std::to_string(number));
    Record r;
    if (!makeRecord(kind, time, values, &r))
      return fail("wrong fields for " + kind + " in line " + std::to_string(number));
    records.push_back(std::move(r));
  }
  if (sorted)
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.time > b.time; });
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return fail("can't write " + out);
  for (const Record& r : records)
    if (std::fwrite(r.bytes.data(), 1, r.bytes.size(), f) != r.bytes.size()) return fail("write failed");
  return std::fclose(f) == 0 ? 0 : fail("write failed");
}
