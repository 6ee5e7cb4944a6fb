// synthetic_history: writes synthetic 1-minute price history for the demo and
// the benchmarks, where no real history can be fetched. One ".t6" file of
// BarRecords per asset and year, newest record first, as the engine loads them.
// The prices come from a seeded model, never from market data:
//   - trading hours: currency pairs trade from Sunday 17:00 to Friday 17:00
//     New York time, the index from 08:00 to 22:00 Frankfurt time on weekdays;
//     25 December and 1 January are closed; closed hours leave a price gap;
//   - volatility: an intraday and weekly activity profile of the sessions,
//     times a slow daily regime, times a GARCH(1,1) variance per minute;
//   - intrabar range: high and low drawn from a Brownian bridge of the bar;
//   - volume (tick counts) follows activity and the size of the move;
//   - spread (the value field, ask minus bid; prices are asks) widens when
//     the market is quiet or volatile;
//   - price levels: yearly anchor prices revert to a plausible level, and each
//     year's path is tied to its anchors, so a year's file depends only on the
//     seed, the asset and the year: any range of years gives the same files.
// Output is deterministic: the tool's own random generator, one stream per
// asset and year, no clock, no locale; with the same C library the same seed
// gives byte-identical files.
//
//   synthetic_history <output folder> <asset[,asset...]> <year|first-last> <seed>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "civil_days.h"
#include "engine/assets/asset_record.h"

namespace {

using engine::BarRecord;
using tools::daysFromCivil;
using tools::weekdayOf;

constexpr int kFirstYear = 1970;  // the anchors start here
constexpr int kLastYear = 2099;
constexpr int kDayMinutes = 1440;

// ---- random numbers: splitmix64 keys, xoshiro256** streams, polar normals.
uint64_t splitmix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Random {
 public:
  explicit Random(uint64_t key) {
    for (uint64_t& s : s_) s = splitmix(&key);
  }
  uint64_t next() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  // Uniform in (0, 1].
  double uniform() { return static_cast<double>((next() >> 11) + 1) * 0x1.0p-53; }
  double normal() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    double u, v, s;
    do {
      u = 2 * uniform() - 1;
      v = 2 * uniform() - 1;
      s = u * u + v * v;
    } while (s >= 1 || s == 0);
    const double k = std::sqrt(-2 * std::log(s) / s);
    spare_ = v * k;
    hasSpare_ = true;
    return u * k;
  }

 private:
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
  double spare_ = 0;
  bool hasSpare_ = false;
};

// The key of one random stream: seed, asset and year (0 for the anchors).
uint64_t streamKey(uint64_t seed, const char* asset, int year) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a over the name
  for (const char* p = asset; *p; ++p) h = (h ^ static_cast<uint8_t>(*p)) * 0x100000001B3ull;
  uint64_t state = seed ^ h;
  uint64_t key = splitmix(&state);
  state = key ^ static_cast<uint64_t>(year);
  return splitmix(&state);
}

// ---- the assets
enum class Market { Forex, Index };

struct AssetModel {
  const char* name;
  Market market;
  double level2019;      // the level that the yearly anchors revert to, in 2019
  double yearlyGrowth;   // log growth of that level per year
  double annualVol;      // volatility of log prices per year
  double gapShare;       // share of the yearly variance that falls into closed hours
  double tick;           // price step
  double spread;         // typical spread in busy hours
  double ticksPerMinute; // typical tick volume in busy hours
};

const AssetModel kModels[] = {
    {"EUR/USD", Market::Forex, 1.13, 0.0, 0.075, 0.03, 0.00001, 0.00008, 90},
    {"GBP/USD", Market::Forex, 1.30, 0.0, 0.085, 0.03, 0.00001, 0.00012, 75},
    {"GER40", Market::Index, 12500, 0.06, 0.19, 0.20, 0.1, 1.2, 60},
};

const AssetModel* findModel(const std::string& name) {
  auto plain = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != '/') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  for (const AssetModel& m : kModels)
    if (plain(m.name) == plain(name)) return &m;
  return nullptr;
}

// The engine's file name of an asset and year: '/', '.' and ':' left out.
std::string fileName(const char* asset, int year) {
  std::string clean;
  for (const char* p = asset; *p; ++p)
    if (*p != '/' && *p != '.' && *p != ':') clean += *p;
  return clean + "_" + std::to_string(year) + ".t6";
}

// Log anchor prices at the start of year and year + 1: a yearly random walk
// from 1970 that reverts to the asset's level.
void anchors(const AssetModel& m, uint64_t seed, int year, double* start, double* end) {
  Random random(streamKey(seed, m.name, 0));
  auto level = [&](int y) { return std::log(m.level2019) + m.yearlyGrowth * (y - 2019); };
  constexpr double kReversion = 0.35;
  double a = level(1970);
  *start = a;  // a year before 1970 starts from the first level
  for (int y = 1970; y <= year; ++y) {
    if (y == year) *start = a;
    a += m.yearlyGrowth + kReversion * (level(y) - a) + m.annualVol * random.normal();
  }
  *end = a;
}

// ---- the calendar of one year: time zones and trading minutes
long floorDiv(long a, long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

long nthSunday(int year, unsigned month, int n) {
  const long first = daysFromCivil(year, month, 1);
  return first + (7 - weekdayOf(first)) % 7 + 7 * (n - 1);
}

// March and October only.
long lastSunday(int year, unsigned month) {
  const long last = daysFromCivil(year, month + 1, 1) - 1;
  return last - weekdayOf(last);
}

// Minutes since 1970 are UTC; the zones give local minutes, with today's
// daylight-saving rules in every year.
struct YearCalendar {
  explicit YearCalendar(int y)
      : first(daysFromCivil(y, 1, 1) * kDayMinutes),
        end(daysFromCivil(y + 1, 1, 1) * kDayMinutes),
        usSummer(nthSunday(y, 3, 2) * kDayMinutes + 7 * 60),
        usWinter(nthSunday(y, 11, 1) * kDayMinutes + 6 * 60),
        euSummer(lastSunday(y, 3) * kDayMinutes + 60),
        euWinter(lastSunday(y, 10) * kDayMinutes + 60),
        christmas(daysFromCivil(y, 12, 25)),
        newYear(daysFromCivil(y, 1, 1)),
        nextNewYear(daysFromCivil(y + 1, 1, 1)) {}

  long newYork(long m) const { return m + (m >= usSummer && m < usWinter ? -240 : -300); }
  long london(long m) const { return m + (m >= euSummer && m < euWinter ? 60 : 0); }
  long frankfurt(long m) const { return london(m) + 60; }
  bool holiday(long day) const { return day == christmas || day == newYear || day == nextNewYear; }
  bool tradingDay(long day) const {
    const int w = weekdayOf(day);
    return w >= 1 && w <= 5 && !holiday(day);
  }
  // The trading day of a currency pair starts at 17:00 New York time.
  long forexDay(long m) const { return floorDiv(newYork(m) + 7 * 60, kDayMinutes); }

  bool open(Market market, long m) const {
    if (market == Market::Forex) return tradingDay(forexDay(m));
    const long local = frankfurt(m);
    const long minute = local - floorDiv(local, kDayMinutes) * kDayMinutes;
    return tradingDay(floorDiv(local, kDayMinutes)) && minute >= 8 * 60 && minute < 22 * 60;
  }

  long first, end;
  long usSummer, usWinter, euSummer, euWinter;
  long christmas, newYear, nextNewYear;
};

long minuteOfDay(long local) { return local - floorDiv(local, kDayMinutes) * kDayMinutes; }

// 0 before start, rising to 1 over up minutes, 1 until end, falling to 0 over down.
double window(double x, double start, double end, double up, double down) {
  if (x < start || x > end + down) return 0;
  if (x < start + up) return (x - start) / up;
  if (x > end) return 1 - (x - end) / down;
  return 1;
}

// A burst at a minute that decays with the given time constant.
double burst(double x, double at, double decay) {
  return x >= at && x < at + 6 * decay ? std::exp(-(x - at) / decay) : 0;
}

// Activity by trading day, Sunday to Saturday.
double weekdayFactor(int weekday) {
  static const double kFactor[7] = {1, 0.85, 1.0, 1.05, 1.05, 0.95, 1};
  return kFactor[weekday];
}

// Activity of a currency pair at minute m: Tokyo, London and New York
// sessions with bursts at the London open, the New York data times and the
// London fix, quiet around the New York close (the daily rollover).
double forexActivity(const YearCalendar& cal, long m) {
  const double utc = static_cast<double>(minuteOfDay(m));
  const double lon = static_cast<double>(minuteOfDay(cal.london(m)));
  const long nyLocal = cal.newYork(m);
  const double ny = static_cast<double>(minuteOfDay(nyLocal));
  double a = 0.30 + 0.25 * window(utc, 0, 360, 30, 60);
  a += 0.75 * window(lon, 420, 990, 30, 60) + 1.0 * burst(lon, 480, 25) + 0.4 * burst(lon, 960, 8);
  a += 0.65 * window(ny, 480, 960, 30, 90) + 1.2 * burst(ny, 510, 15) + 0.6 * burst(ny, 600, 15);
  if (ny >= 16 * 60 + 55 && ny < 17 * 60 + 30) a *= 0.35;
  const int day = weekdayOf(cal.forexDay(m));
  a *= weekdayFactor(day);
  const int nyWeekday = weekdayOf(floorDiv(nyLocal, kDayMinutes));
  if (nyWeekday == 0) a *= 0.6;              // Sunday evening in New York
  if (day == 5 && ny >= 12 * 60) a *= 0.75;  // Friday afternoon
  return a;
}

// Activity of the index at minute m: a quiet pre-market, the cash session
// with its opening burst and closing auction, the New York data time and open.
double indexActivity(const YearCalendar& cal, long m) {
  const long local = cal.frankfurt(m);
  const double f = static_cast<double>(minuteOfDay(local));
  const double ny = static_cast<double>(minuteOfDay(cal.newYork(m)));
  double a = 0.25 + (f < 540 ? 0.15 : 0);
  a += 0.55 * window(f, 540, 1050, 5, 30) + 1.8 * burst(f, 540, 20) + 0.4 * burst(f, 1050, 5);
  a += 0.9 * burst(ny, 510, 15) + 1.0 * burst(ny, 570, 25) + 0.3 * window(ny, 570, 960, 5, 30);
  if (f >= 690 && f < 810) a *= 0.85;  // lunch
  return a * weekdayFactor(weekdayOf(floorDiv(local, kDayMinutes)));
}

// ---- one year of one asset
struct Minute {
  long time;          // UTC minutes since 1970 of the bar's start
  double activity;
  long closedBefore;  // closed minutes right before this one
};

// The path of one bar in log prices relative to the year's start, and how far
// high and low reach beyond open and close.
struct BarPath {
  double open, close, above, below;
};

// The buffers of one thread, kept from year to year so that their memory is
// not mapped and cleared again for every file.
struct Workspace {
  std::vector<Minute> minutes;
  std::vector<BarPath> paths;
  std::vector<BarRecord> bars;  // newest first, as written
};

void findTradingMinutes(const AssetModel& model, const YearCalendar& cal,
                        std::vector<Minute>* minutes) {
  minutes->clear();
  long closed = 0;
  for (long m = cal.first; m < cal.end; ++m) {
    if (!cal.open(model.market, m)) {
      ++closed;
      continue;
    }
    const double a = model.market == Market::Forex ? forexActivity(cal, m) : indexActivity(cal, m);
    minutes->push_back({m, a, closed});
    closed = 0;
  }
}

// Model constants: GARCH(1,1) of the standardised minute returns and the daily
// regime of log volatility (an AR(1) with this spread and persistence).
constexpr double kGarchAlpha = 0.05, kGarchBeta = 0.94;
constexpr double kRegimeSigma = 0.3, kRegimePersistence = 0.97;

// Prices are positive and below 2^31 ticks.
double roundTo(double price, double tick) {
  return static_cast<double>(static_cast<int32_t>(price / tick + 0.5)) * tick;
}

// exp(x) for the small excursions of high and low beyond open and close.
double expSmall(double x) {
  return std::fabs(x) < 0.01 ? 1 + x * (1 + x / 2 * (1 + x / 3)) : std::exp(x);
}

// A smooth positive stand-in for exp(x), |x| of a few units, for the noise
// factors of volume and spread, where its small error is of no concern but
// the time of the library's exp is.
double noiseExp(double x) {
  double y = 1 + x / 256;
  for (int i = 0; i < 8; ++i) y *= y;
  return y;
}

// Fills ws.bars with the year's bars, newest first.
void generateYear(const AssetModel& model, uint64_t seed, int year, Workspace& ws) {
  const YearCalendar cal(year);
  findTradingMinutes(model, cal, &ws.minutes);
  const std::vector<Minute>& minutes = ws.minutes;
  const size_t n = minutes.size();
  ws.paths.resize(n);
  ws.bars.resize(n);
  if (n == 0) return;
  auto bar = [&](size_t i) -> BarRecord& { return ws.bars[n - 1 - i]; };

  double sumSquares = 0, sumActivity = 0, closedTotal = 0;
  for (const Minute& m : minutes) {
    sumSquares += m.activity * m.activity;
    sumActivity += m.activity;
    closedTotal += static_cast<double>(m.closedBefore);
  }
  const double meanActivity = sumActivity / static_cast<double>(n);
  const double variance = model.annualVol * model.annualVol;
  const double minuteScale = std::sqrt(variance * (1 - model.gapShare) / sumSquares);
  const double gapScale = std::sqrt(variance * model.gapShare / std::max(closedTotal, 1.0));

  Random random(streamKey(seed, model.name, year));
  double logPrice = 0, h = 1;
  const double regimeShock = kRegimeSigma * std::sqrt(1 - kRegimePersistence * kRegimePersistence);
  double regime = kRegimeSigma * random.normal();
  double regimeFactor = std::exp(regime - kRegimeSigma * kRegimeSigma);
  long day = floorDiv(minutes[0].time, kDayMinutes);
  for (size_t i = 0; i < n; ++i) {
    const Minute& m = minutes[i];
    if (floorDiv(m.time, kDayMinutes) != day) {
      day = floorDiv(m.time, kDayMinutes);
      regime = kRegimePersistence * regime + regimeShock * random.normal();
      regimeFactor = std::exp(regime - kRegimeSigma * kRegimeSigma);
    }
    if (m.closedBefore > 0)
      logPrice += gapScale * std::sqrt(static_cast<double>(m.closedBefore)) * random.normal();
    const double z = random.normal();
    const double stress = std::sqrt(h) * regimeFactor;
    const double sigma = minuteScale * m.activity * stress;
    const double move = sigma * z;
    BarPath& p = ws.paths[i];
    p.open = logPrice;
    logPrice += move;
    p.close = logPrice;
    // Extremes of a Brownian bridge from open to close with the bar's variance.
    const double bridge = 2 * sigma * sigma;
    p.above = (std::sqrt(move * move - bridge * std::log(random.uniform())) - std::fabs(move)) / 2;
    p.below = (std::sqrt(move * move - bridge * std::log(random.uniform())) - std::fabs(move)) / 2;

    const double relative = m.activity / meanActivity;
    const double volume = model.ticksPerMinute * relative * stress * (0.6 + 0.4 * std::fabs(z)) *
                          noiseExp(0.3 * random.normal() - 0.045);
    const double spread = model.spread * (0.4 + 0.6 / relative) * (0.85 + 0.15 * stress) *
                          noiseExp(0.2 * random.normal());
    BarRecord& b = bar(i);
    b.value = static_cast<float>(
        std::max(roundTo(std::min(spread, 10 * model.spread), model.tick), model.tick));
    b.volume = static_cast<float>(std::max(1.0, std::floor(volume + 0.5)));
    b.time = tools::kOleUnixEpoch + static_cast<double>(m.time + 1) / kDayMinutes;

    h = (1 - kGarchAlpha - kGarchBeta) + kGarchAlpha * h * z * z + kGarchBeta * h;
  }

  // Tie the path to the year's anchors with a constant drift per bar. A bar
  // without a gap before it opens at the previous close.
  double start, end;
  anchors(model, seed, year, &start, &end);
  const double drift = (end - start - logPrice) / static_cast<double>(n);
  double previousClose = 0;
  for (size_t i = 0; i < n; ++i) {
    const BarPath& p = ws.paths[i];
    const double openPrice = i > 0 && minutes[i].closedBefore == 0
                                 ? previousClose
                                 : std::exp(start + p.open + drift * static_cast<double>(i));
    const double closePrice = std::exp(start + p.close + drift * static_cast<double>(i + 1));
    previousClose = closePrice;
    BarRecord& b = bar(i);
    b.open = static_cast<float>(roundTo(openPrice, model.tick));
    b.close = static_cast<float>(roundTo(closePrice, model.tick));
    const double high = std::max(openPrice, closePrice) * expSmall(p.above);
    const double low = std::min(openPrice, closePrice) * expSmall(-p.below);
    b.high = static_cast<float>(roundTo(high, model.tick));
    b.low = static_cast<float>(roundTo(low, model.tick));
  }
}

// Writes the bars through a temporary file, so that a file of that name is
// always complete. False when it can't be written.
bool writeYear(const std::string& path, const std::vector<BarRecord>& bars) {
  const std::string part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  const size_t n = bars.size();
  bool ok = std::fwrite(bars.data(), sizeof(BarRecord), n, f) == n;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(part.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(part.c_str());
  return ok;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "synthetic_history: %s\n", text.c_str());
  return 1;
}

bool parseYears(const char* text, int* first, int* last) {
  char tail = 0;
  if (std::sscanf(text, "%d-%d%c", first, last, &tail) == 2) return true;
  if (std::sscanf(text, "%d%c", first, &tail) == 1) {
    *last = *first;
    return true;
  }
  return false;
}

bool parseSeed(const char* text, uint64_t* seed) {
  if (!*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  *seed = std::strtoull(text, &end, 10);
  return errno == 0 && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5)
    return fail(
        "usage: synthetic_history <output folder> <asset[,asset...]> <year|first-last> <seed>");
  const std::string folder = argv[1];
  std::vector<const AssetModel*> assets;
  std::string list = argv[2];
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string name = list.substr(start, comma - start);
    const AssetModel* model = findModel(name);
    if (!model) {
      std::string known;
      for (const AssetModel& m : kModels) known += std::string(known.empty() ? "" : ", ") + m.name;
      return fail("no model for asset \"" + name + "\" (known: " + known + ")");
    }
    if (std::find(assets.begin(), assets.end(), model) == assets.end()) assets.push_back(model);
    start = comma + 1;
  }
  int first, last;
  if (!parseYears(argv[3], &first, &last) || first > last || first < kFirstYear || last > kLastYear)
    return fail(std::string("bad years \"") + argv[3] + "\" (a year or first-last, " +
                std::to_string(kFirstYear) + " to " + std::to_string(kLastYear) + ")");
  uint64_t seed;
  if (!parseSeed(argv[4], &seed)) return fail(std::string("bad seed \"") + argv[4] + "\"");

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const auto begin = std::chrono::steady_clock::now();

  // Each asset and year is one job with its own random stream, so the files
  // don't depend on the number of threads or their order.
  struct Job {
    const AssetModel* model;
    int year;
    std::string path;
    long long records = 0;
    bool written = false;
  };
  std::vector<Job> jobs;
  for (const AssetModel* model : assets)
    for (int year = first; year <= last; ++year)
      jobs.push_back({model, year, folder + "/" + fileName(model->name, year)});
  std::atomic<size_t> next{0};
  auto work = [&] {
    Workspace ws;
    for (size_t i; (i = next++) < jobs.size();) {
      Job& job = jobs[i];
      generateYear(*job.model, seed, job.year, ws);
      job.records = static_cast<long long>(ws.bars.size());
      job.written = writeYear(job.path, ws.bars);
    }
  };
  const size_t threads =
      std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (size_t i = 1; i < threads; ++i) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();

  long long records = 0;
  for (const Job& job : jobs) {
    if (!job.written) return fail("can't write " + job.path);
    std::printf("synthetic_history: %s, %lld bars\n", job.path.c_str(), job.records);
    records += job.records;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (jobs.size() > 1)
    std::printf("synthetic_history: %zu files, %lld bars (%.0f MB) in %.1f s\n", jobs.size(),
                records, static_cast<double>(records) * sizeof(BarRecord) / 1e6, seconds);
  return 0;
}
