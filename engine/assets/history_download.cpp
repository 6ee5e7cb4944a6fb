// History download: the source keywords, the decision what to fetch, and the
// broker download of one year or of the live lookback. Received records are
// collected in memory and written once, as a whole new file that replaces the
// old one only after every write succeeded.
#include "engine/assets/history_download.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/history_checks.h"
#include "engine/assets/history_names.h"
#include "engine/broker/broker_host.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/flags.h"
#include "engine/core/test_period.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/state/window_port.h"
#include "platform/clock.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

// One second under twelve hours; webHistory leaves a file younger than this alone unless the
// download is forced.
constexpr long kFreshSeconds = 43199;
// Records asked for per broker request when HistoryRequestSize is not above 0.
constexpr int kDefaultRequestSize = 300;
// Empty broker answers tolerated in one loadAssetHistory call. Good answers in between do not
// reset the count; the eleventh empty one ends the loop.
constexpr int kMaxFailures = 10;
constexpr int kDefaultRetryWaitMs = 1000;
// The retry wait sleeps in slices this short, so the window stays responsive and a stop is noticed
// soon.
constexpr int kWaitSliceMs = 20;
constexpr int kSymbolSize = 64;
using platform::kMinute;
using platform::kSecond;

// Null until setWebHistoryDownloader is called; until then webHistory reports Error 056 instead of
// downloading.
WebHistoryDownloader webDownloader = nullptr;

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }

bool diagnosticsOn() {
  return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics);
}


// The engine's current time: NowTime when set, else the clock.
double now() { return g->NowTime != 0 ? g->NowTime : nowUtc(0); }

// Rotating texts, because one message may hold two dates, as the lookback diagnostics in
// loadAssetHistory do. A text lasts for three further calls.
const char* dateText(const char* format, double t) {
  static char ring[4][64];
  static int index = 0;
  index = (index + 1) % 4;
  return formatDate(ring[index], sizeof ring[index], format, t);
}

// The period part that historySourceCode adds to a source code: BarPeriod 15 gives 1, 240 gives 2,
// 1440 gives 0.
int cryptoPeriod() { return g->BarPeriod < 60 ? 1 : g->BarPeriod < 1440 ? 2 : 0; }

int yearOf(double date) {
  struct tm fields;
  calendarOf(date, &fields);
  return fields.tm_year + 1900;
}

double dateOfYmd(int year, int month, int day) { return dateFromYmd(year * 10000 + month * 100 + day); }

// 1, 5, 15, 30, 60, 240 or 1440; 0 (ticks) stays.
int roundMinutes(int minutes) {
  // Must stay in falling order, since the first step not above minutes is taken: 45 gives 30, 100
  // gives 60.
  static const int steps[] = {1440, 240, 60, 30, 15, 5, 1};
  if (minutes <= 0) return 0;
  for (int step : steps)
    if (minutes >= step) return step;
  return 1;
}

// Waits one retry period (PollPeriod) while keeping the window alive; false
// when a stop was requested meanwhile.
bool waitRetryPeriod() {
  const int ms = g->PollPeriod > 0 ? g->PollPeriod : kDefaultRetryWaitMs;
  // The steady clock keeps the wait's length independent of changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Checked before the time left, so a stop that arrives in the last slice still makes the wait
    // return false.
    if (assetServices().pumpStopped() || stopRequested()) return false;
    auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds(0)) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        left, std::chrono::milliseconds(kWaitSliceMs)));
  }
}

// A stop during a download asks the user; No takes the stop back. True when
// the download is to end.
bool confirmStop() {
  // Without a stop there is no question, so the download loop can call this on each pass.
  if (!stopRequested()) return false;
  if (windowPort().ask("Stop download?", 1) == 1) return true;
  g->StatusFlags &= ~kStatusStopped;
  return false;
}

void showLoading(double t, int minutes) {
  windowPort().setStatusText(std::string("Loading ") +
                             dateText(minutes >= 1440 ? " %y-%m-%d" : "%Y-%m-%d %H:%M", t));
}

// The existing file's records (newest first), raw. A file that is there but
// can't be read (more than the file functions can seek in, no right to it)
// is named and *unreadable set: the download would replace it.
std::vector<uint8_t> readRecords(const char* name, const char* file, bool* exists, bool* unreadable) {
  std::vector<uint8_t> data;
  FILE* in = openFile((std::string("#") + file).c_str(), "rb");
  // Taken right after the open, before another library call can change errno. ENOENT and ENOTDIR
  // mean that there is no file yet, the normal state before a first download; other errors set
  // *unreadable.
  const int error = in ? 0 : errno;
  *exists = in != nullptr;
  *unreadable = !in && error != ENOENT && error != ENOTDIR;
  if (*unreadable)
    printMessage(kPrintWindowLog, "\nError 055: %s can't read %s (%s)", name, file,
                 platform::openFailureText(platform::convertPath(file), error).c_str());
  if (!in) return data;
  char chunk[8192];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(in);
  return data;
}

// Works for both record forms because each begins with its time. The copy avoids a misaligned
// read, since the bytes of a file need not be aligned for a double.
double recordTime(const uint8_t* record) {
  double t;
  std::memcpy(&t, record, sizeof t);
  return t;
}

// Received records in the file's form: bars as they are; ticks as TickRecords,
// a repeated close dropped, and (unless single-price mode) a quote with a
// spread split into the bid (negated) and the ask of the same time.
std::vector<uint8_t> fileRecords(const std::vector<BarRecord>& received, bool ticks) {
  std::vector<uint8_t> out;
  // Bars are stored byte for byte as the broker delivered them, so BarRecord's layout is also the
  // file's layout.
  if (!ticks) {
    const auto* p = reinterpret_cast<const uint8_t*>(received.data());
    out.assign(p, p + received.size() * sizeof(BarRecord));
    return out;
  }
  auto put = [&](double time, float price) {
    TickRecord t{time, price};
    const auto* p = reinterpret_cast<const uint8_t*>(&t);
    out.insert(out.end(), p, p + sizeof t);
  };
  bool first = true;
  double previous = 0;
  for (const BarRecord& r : received) {
    // Compared with the last tick written, and by close alone: a tick whose spread changed but
    // whose close did not is dropped too. The first flag lets the first tick through whatever its
    // price.
    if (!first && std::fabs(r.close - previous) < 1e-8) continue;
    first = false;
    previous = r.close;
    // value holds the spread here: close 1.1002 with value 0.0002 writes -1.1000 and then 1.1002,
    // both with the same time.
    if (!(g->ModeFlags & kModeSinglePrice) && r.value > 0) put(r.time, -(r.close - r.value));
    put(r.time, r.close);
  }
  return out;
}

// The size report of a download: covered time or ticks.
void reportSize(int kept, int received, int minutes, bool lookback) {
  // A lookback shows kept and received records apart, and knows no days: 5 kept and 10 new bars of
  // 240 minutes print as " 20+40 h".
  if (lookback) {
    if (minutes == 0)
      printMessage(kPrintWindowLog, " %i+%i ticks", kept, received);
    else if (minutes < 60)
      printMessage(kPrintWindowLog, " %i+%i min", kept * minutes, received * minutes);
    else
      printMessage(kPrintWindowLog, " %i+%i h", kept * minutes / 60, received * minutes / 60);
    return;
  }
  // A year's download shows one sum, in the largest unit that fits the bar length: 15 bars of 240
  // minutes print as " 60 h".
  const int records = kept + received;
  if (minutes == 0)
    printMessage(kPrintWindowLog, " %i ticks", records);
  else if (minutes >= 1440)
    printMessage(kPrintWindowLog, " %i d", records * (minutes / 1440));
  else if (minutes >= 60)
    printMessage(kPrintWindowLog, " %i h", records * (minutes / 60));
  else
    printMessage(kPrintWindowLog, " %i min", records * minutes);
}

// ---- the two roads of assetHistory

void brokerHistory(const char* name, int mode, int firstYear, int extra) {
  // The list comes first because findAsset below looks the name up; an asset it doesn't find ends
  // the call without a connection.
  loadAssetList(nullptr, kListOnce);
  AssetRecord* asset = findAsset(name);
  if (!asset || !brokerHost().connectHistory(asset)) return;
  if (diagnosticsOn()) printMessage(kPrintDiagOnly, "\nOpen %s", name);
  AssetRecord* subscribed = subscribeAsset(name, 1);
  // A failed subscription ends the call only when no years are asked for; otherwise the history is
  // still tried.
  if (!subscribed && g->NumYears < 1) {
    printMessage(kPrintWindowLog, "\n%s not available", name);
    return;
  }
  if (subscribed) {
    if (diagnosticsOn()) printMessage(kPrintDiagOnly, "  >Save");
    writeAssetsCsv();
    if (g->NumYears < 1) {
      printMessage(kPrintWindowLog, "\n%s updated to Assets.csv", name);
      return;
    }
  }
  // Indexed by the period bits of mode, which therefore must stay within 0 to 3: ticks, minute,
  // hour and day bars.
  static const int kMinutes[] = {0, 1, 60, 1440};
  const int period = mode & kHistoryPeriodBits;
  const int kind = historyFileKind(period);
  const int minutes = kMinutes[period];
  if (diagnosticsOn()) printMessage(kPrintDiagOnly, "  >Hist");
  if (minutes == 1440) {
    // Set before the call, since loadAssetHistory reads kDataSingleFile: all years then share one
    // file, filled from the first year (with the lookback years) up to now. A result of -1,
    // already complete, is no error here.
    g->DataFlags |= kDataSingleFile | kDataCandles;
    if (!loadAssetHistory(name, firstYear - extra, 1440))
      printMessage(kPrintWindowLog, "\nError 056: Can't download %s EOD history", name);
    return;
  }
  // Counts the first year: 2020 with NumYears 3 ends at 2022. The extra lookback years lie before
  // firstYear.
  const int lastYear = firstYear + g->NumYears - 1;
  const int currentYear = yearOf(now());
  // Works only because the loop runs from the newest year down: an older file that ends early is
  // fetched again only after a newer year was.
  bool fetchedNewer = false;
  for (int year = lastYear; year >= firstYear - extra && !stopRequested(); --year) {
    const std::string file = historyFileName(name, kind, year);
    if (diagnosticsOn()) printMessage(kPrintDiagOnly, "  >File %s", file.c_str());
    FILE* in = openFile(("#" + file).c_str(), "rb");
    bool fetch = true;
    if (in) {
      // The files are newest first, so the first double is the time of the newest record.
      const double newest = readFirstDouble(in);
      std::fclose(in);
      // Such a file keeps its year from being downloaded; it is neither fetched nor replaced.
      if (newest == 0) {
        printMessage(kPrintWindowLog, "\n%s %i blocked by zero-length file", name, year);
        continue;
      }
      // Newest year: a day old; older years: more than two months before the
      // year's end, after a newer year was fetched.
      fetch = year == lastYear ? now() - newest >= 1.0
                               : fetchedNewer && newest < dateOfYmd(year, 11, 1) - kSecond;
    }
    if (!fetch) {
      if (year == currentYear)
        printMessage(kPrintLogLastCycle, "\n%s %i history up to date", name, year);
      continue;
    }
    // 1 counts as fetched and 0 is reported as a failure; -1 means that the file was left as it
    // is, which neither prints an error here nor sets fetchedNewer.
    const int result = loadAssetHistory(name, year, minutes);
    if (result == 0) printMessage(kPrintWindowLog, "\nError 056: Can't download %s %i history", name, year);
    if (result == 1) fetchedNewer = true;
  }
}

void webHistory(const char* symbol, const char* fileSymbol, int mode, int firstYear) {
  // Set before the early returns below, so the flags also hold when the file is fresh and nothing
  // is downloaded.
  g->DataFlags |= kDataSingleFile | kDataCandles;
  if (mode & kHistoryRunSetup) {
    // In a run's setup the bar period replaces the period bits of the caller: under 60 minutes
    // gives 1, under a day 2, and daily bars leave them 0.
    mode &= ~kHistoryPeriodBits;
    if (g->BarPeriod >= 1440) {
    } else if (g->BarPeriod < 60) {
      mode |= 1;
      g->DataFlags |= kDataMinutePeriod;
    } else {
      mode |= 2;
      g->DataFlags |= kDataHourPeriod;
    }
  }
  // Placed after the flags: a negative NumYears still sets the data format but downloads nothing.
  if (g->NumYears < 0) return;
  const std::string file = historyFileName(fileSymbol, 0, 0);
  if (!(mode & kHistoryForce)) {
    // A date of 0 or less does not count as fresh, so the download goes ahead.
    const long date = file_date(file.c_str());
    if (date > 0 && std::time(nullptr) - date < kFreshSeconds) {
      if (verbosity() >= 2 && !(mode & kHistoryShort))
        printMessage(kPrintWindowLog, "\n%s history up to date", symbol);
      return;
    }
  }
  printMessage(kPrintWindowLog, "\nDownload %s..", symbol);
  if (!webDownloader) {
    printMessage(kPrintWindowLog, "\nError 056: Can't download %s", symbol);
    return;
  }
  // file and the symbol texts belong to the callers' frames, so the downloader must copy what it
  // keeps beyond this call.
  webDownloader({symbol, file.c_str(), mode, firstYear});
}

}  // namespace


void setWebHistoryDownloader(WebHistoryDownloader downloader) { webDownloader = downloader; }

// 0 for no text, -1 for a text that is no keyword, else the source code. Callers testing for above
// 0 treat an unknown text like none. The comparison is exact, including upper case.
int historySourceCode(const char* text) {
  if (!text || !*text) return 0;
  struct Keyword {
    const char* text;
    int code;
    bool withPeriod;
  };
  static const Keyword keywords[] = {
      {"QUANDL", kSourceQuandl, false}, {"YAHOO", kSourceYahoo, false},
      {"GOOGLE", kSourceGoogle, false}, {"AV", kSourceAlphaVantage, false},
      {"STOOQ", kSourceStooq, false},   {"CRYPTOC", kSourceCryptoCompare, true},
      {"BITTREX", kSourceBittrex, true}};
  for (const Keyword& k : keywords)
    if (std::strcmp(text, k.text) == 0) return k.code + (k.withPeriod ? cryptoPeriod() : 0);
  return -1;
}

void assetHistory(const char* name, int mode) {
  if (diagnosticsOn()) printMessage(kPrintDiagOnly, "\nHistory %s %i", name ? name : "", mode);
  // Outside the setup call, only a forced or a short request goes on.
  if (!isSetupCall() && !(mode & (kHistoryForce | kHistoryShort))) return;
  if (stopRequested()) return;
  // Kept ahead of the reads of StartDate below and of NumYears in the two roads.
  setupTestPeriod();
  const int firstYear = yearOfDate(g->StartDate);
  int extra = 0;
  // Lookback bars turned into days and then into years of 252 trading days, rounded up: 500 daily
  // bars are 1.98 years, so 2 extra; 2000 hourly bars are 83.3 days, so 1.
  if (g->LookBack > 0 && startDateIsFull())
    extra = static_cast<int>(std::ceil(g->LookBack * g->BarPeriod / 1440.0 / 252.0));

  const AssetRecord* current = g->CurrentAsset;
  const char* given = name ? name : current ? current->HistorySymbol : "";
  // A prefix up to the first colon is dropped: "X:AAPL" becomes "AAPL".
  if (const char* colon = std::strchr(given, ':')) given = colon + 1;
  char symbol[kSymbolSize];
  std::snprintf(symbol, sizeof symbol, "%s", given);
  if (!symbol[0]) return;

  const int source = mode & kSourceMask;
  char fileSymbol[kSymbolSize];
  // The name for the file, while symbol is what the web source gets. A run's setup uses the
  // current asset's name; a Quandl code such as "WIKI/AAPL" gives the part after its first slash,
  // "AAPL".
  const char* base = symbol;
  if ((mode & kHistoryRunSetup) && current && current->Name[0])
    base = current->Name;
  else if ((source & kSourceQuandl) && std::strchr(symbol, '/'))
    base = std::strchr(symbol, '/') + 1;
  std::snprintf(fileSymbol, sizeof fileSymbol, "%s", base);
  // Cut from the file's name alone: "AAPL.US" is still requested in full but stored as "AAPL".
  if (char* us = std::strstr(fileSymbol, ".US")) *us = 0;

  if (!source) {
    // The broker knows the asset by its name; without a name given, that is
    // the current asset's.
    const char* assetName = (!name && current) ? current->Name : fileSymbol;
    brokerHistory(assetName, mode, firstYear, extra);
  } else {
    // The lookback years are taken off here, while brokerHistory gets them apart because it needs
    // the true first year for its last one.
    webHistory(symbol, fileSymbol, mode, firstYear - extra);
  }
}

// Brings one history file up to date: year 0 means the live lookback, another year that year's
// file (or the single file from that year on). It reads the old file, requests blocks backwards
// from the end, and writes new records ahead of the kept ones. Returns 0 when there is nothing to
// request or the download fails, and -1 when the existing file is complete or empty.
int loadAssetHistory(const char* name, int year, int minutes) {
  AssetRecord* asset = findAsset(name);
  if (!asset || !asset->HistorySymbol[0]) return 0;
  minutes = roundMinutes(minutes);
  const int kind = historyFileKind(minutes);
  const bool ticks = kind == kHistoryTicks;
  const size_t recordSize = ticks ? sizeof(TickRecord) : sizeof(BarRecord);
  // In days, like all times here; 0 for ticks, which is why later steps test period > 0 and fall
  // back to the bar period or a small time step.
  const double period = minutes * kMinute;
  const double t = now();
  const bool single = (g->DataFlags & kDataSingleFile) != 0;
  const bool lookback = year == 0;

  double start, end;
  std::string file;
  int needed = 0;
  if (lookback) {
    end = t - 0.1 * kSecond;
    // Twenty records beyond the lookback. With LookBack 80 and 60 minute bars, needed is 100 and
    // the window starts 100 hours before end.
    needed = g->LookBack + 20;
    start = end - needed * (period > 0 ? period : g->BarPeriod * kMinute);
    if (diagnosticsOn())
      printMessage(kPrintDiagOnly, "\nHist %s .. %s %i ticks", dateText("%m-%d %H:%M", start),
                   dateText("%m-%d %H:%M", end), needed);
    file = historyFileName(name, single ? kind : kind | 1, 0);
  } else {
    start = dateOfYmd(year, 1, 1);
    // A yearly file ends one second before the next year or now, whichever is earlier; a single
    // file runs up to now.
    end = single ? t : std::min(dateOfYmd(year, 12, 31) + 1 - kSecond, t);
    file = historyFileName(name, kind, single ? 0 : year);
  }
  if (const char* futures = std::strstr(asset->OrderSymbol, "-FUTX-")) {
    // Reads the digits after the 6 characters of the marker as a date: 20240315 ends the window at
    // 20:00 on 2024-03-15. A number too small to be a full date leaves end unchanged.
    const int expiry = std::atoi(futures + 6);
    if (expiry > 19000000) end = std::min(end, dateOfYmd(expiry / 10000, expiry / 100 % 100, expiry % 100) + 20.0 / 24);
  }
  // Also reached for a year that has not begun, or a contract that expired before the window.
  if (!(start < end)) return 0;

  // Existing records.
  bool exists = false, unreadable = false;
  std::vector<uint8_t> existing = readRecords(name, file.c_str(), &exists, &unreadable);
  // Leaves before anything is requested, so a file that exists but can't be read is not replaced.
  if (unreadable) return 0;
  // Cuts off an incomplete last record, so that the count and offsets below are whole records.
  existing.resize(existing.size() / recordSize * recordSize);
  if (!lookback && exists) {
    // An empty file blocks its year here too, but not a lookback, which goes on and fills it.
    if (existing.empty()) {
      printMessage(kPrintWindowLog, "\n%s %d empty", name, year);
      return -1;
    }
    // A newest record within one day of the wanted end counts as complete.
    if (recordTime(existing.data()) >= end - 1) {
      printMessage(kPrintWindowLog, "\n%s %d complete", name, year);
      return -1;
    }
  }
  std::vector<uint8_t> kept;
  double keptNewest = 0;
  // Where this is false, the old records are not kept: the whole year is requested again and the
  // file replaced.
  const bool incremental = lookback || single || (g->ModeFlags & kModeHistory10) ||
                           historySourceCode(asset->HistoryAccount) > 0;
  if (incremental && !existing.empty()) {
    size_t count = existing.size() / recordSize;
    // The records are newest first, so the leading ones are the newest, and older surplus falls
    // away from a lookback file.
    if (needed > 0) count = std::min(count, static_cast<size_t>(needed));
    kept.assign(existing.begin(), existing.begin() + static_cast<long>(count * recordSize));
    keptNewest = recordTime(kept.data());
  }
  // Taken before the padding below, which grows kept but not this count; the later test for an
  // unchanged file depends on that.
  const int keptCount = static_cast<int>(kept.size() / recordSize);
  // With kept records, only what is newer than their newest is requested.
  const double wantedStart = keptNewest > start ? keptNewest : start;
  // A lookback with nothing kept takes the newest bars the broker has, also
  // those before the lookback window: after a weekend or a market break they
  // all are, and a plug-in that answers by count sends them anyway.
  const bool byCount = lookback && keptCount == 0;
  // 0 lets every positive time through, however old; otherwise records up to the newest kept one
  // are dropped, so none is stored twice.
  const double dropFrom = byCount ? 0 : wantedStart;

  // Download loop, newest first.
  const int requestSize = g->HistoryRequestSize > 0 ? g->HistoryRequestSize : kDefaultRequestSize;
  std::vector<BarRecord> buffer(static_cast<size_t>(requestSize));
  std::vector<BarRecord> received;
  double currentEnd = end;
  int failures = 0;
  bool first = true;
  // With byCount the loop goes on past the window's start until a first empty answer or until
  // enough records have come.
  while (currentEnd > wantedStart || (byCount && failures == 0)) {
    if (confirmStop()) break;
    int count = requestSize;
    // A lookback asks for no more than it still lacks; at 0 the next line ends the loop.
    if (needed > 0) count = std::min(count, needed - static_cast<int>(received.size()));
    if (count <= 0) break;
    const int n = brokerHost().history(asset->HistorySymbol, wantedStart, currentEnd, minutes, count,
                                       buffer.data());
    if (n < 0) return 1;
    if (n == 0) {
      // The first empty answer is silent; later ones print a dot each.
      if (++failures > kMaxFailures) break;
      if (failures > 1) printMessage(kPrintWindowLog, ".");
      // When a stop cut the wait short, the user is asked; after a No the same request is made
      // again.
      if (!waitRetryPeriod() && confirmStop()) break;
      continue;
    }
    // Not more than was asked for, so the reads stay within buffer even if the answer claims a
    // larger number.
    const int k = std::min(n, count);
    // A block delivered oldest first is turned round, as the loop below and the file need newest
    // first.
    if (k > 1 && buffer[0].time < buffer[static_cast<size_t>(k - 1)].time)
      std::reverse(buffer.begin(), buffer.begin() + k);
    if (first) {
      if (lookback)
        printMessage(kPrintWindowLog, "\nPreload %s prices..", name);
      else
        printMessage(kPrintWindowLog, "\nLoad %s %d..", name, year);
      first = false;
    }
    // Stays at currentEnd when no record of the block is taken, so the next request still moves
    // back by half a period.
    double oldest = currentEnd;
    const size_t before = received.size();
    for (int i = 0; i < k; ++i) {
      BarRecord r = buffer[static_cast<size_t>(i)];
      // An invalid record ends its block; those before it are kept, and the next request starts
      // below the last one taken.
      if (r.close == 0 || r.time == 0) {
        printMessage(kPrintWindowLogClass1, "\nError 035: %s invalid tick %i", name,
                     static_cast<int>(received.size()));
        break;
      }
      if (r.time > currentEnd || r.time <= dropFrom) continue;
      if (!received.empty()) {
        // The file stays newest first: an overlapping bar (or one that
        // repeats its neighbour's time) is dropped, an overlapping tick takes
        // its neighbour's time.
        const double newer = received.back().time;
        // Called for its gap and overlap warnings; the result is not needed, since the next lines
        // deal with overlaps themselves.
        if (!ticks) checkRecordGap(r.time, newer, name);
        if (!ticks && r.time >= newer) continue;
        if (r.time > newer) r.time = newer;
      }
      received.push_back(r);
      oldest = r.time;
    }
    showLoading(oldest, minutes);
    // Half a bar before the oldest one: after a 10:00 bar of 60 minutes the next request ends at
    // 9:30, which leaves out 10:00 but still takes in 9:00. Ticks step back half a millisecond.
    const double next = oldest - (period > 0 ? period / 2 : kSecond / 2000);
    // Without this, a record time that does not move the end back would repeat the same request
    // forever.
    if (!(next < currentEnd)) break;  // no progress
    if (received.size() == before && next <= wantedStart) break;  // nothing usable before the window
    currentEnd = next;
  }

  // Lookback: pad with the oldest record up to the needed count.
  std::vector<uint8_t> data = fileRecords(received, ticks);
  const int receivedCount = static_cast<int>(received.size());
  // Bars alone are padded. The copies go to the end of kept, which follows the received records in
  // the file, so the order stays newest first.
  if (lookback && !ticks && receivedCount + keptCount > 0 && receivedCount + keptCount < needed) {
    BarRecord oldest;
    if (keptCount > 0)
      std::memcpy(&oldest, kept.data() + kept.size() - sizeof oldest, sizeof oldest);
    else
      oldest = received.back();
    const double step = period > 0 ? period : g->BarPeriod * kMinute;
    // With needed 100, 60 received and 30 kept, ten copies of the oldest bar are added, each one
    // step older than the last.
    for (int i = receivedCount + keptCount; i < needed; ++i) {
      oldest.time -= step;
      const auto* p = reinterpret_cast<const uint8_t*>(&oldest);
      kept.insert(kept.end(), p, p + sizeof oldest);
    }
  }
  if (receivedCount == 0 && keptCount == 0) {
    printMessage(kPrintWindowLog, " - %s history unavailable!", name);
    return 0;
  }
  // Nothing new and no padding: the file is left unwritten. The sizes differ when padding was
  // added, and then it must be written.
  if (receivedCount == 0 && kept.size() == static_cast<size_t>(keptCount) * recordSize) {
    reportSize(keptCount, 0, minutes, lookback);
    return 1;
  }
  // Received records are newer than the kept ones, so they go first.
  data.insert(data.end(), kept.begin(), kept.end());
  if (!rewriteFile(file.c_str(), data.data(), data.size())) return 0;
  reportSize(keptCount, receivedCount, minutes, lookback);
  if (!lookback) {
    const double gapHours = (t - recordTime(data.data())) * 24;
    // Reported only when the window reaches up to now, not for past years. 60 minute bars with the
    // newest 3.5 hours old print ", gap 3 h"; a daily bar 20 hours old is within its own length
    // and prints nothing.
    if (end >= t && gapHours >= 1 && gapHours * 60 > minutes)
      printMessage(kPrintWindowLog, ", gap %i h", static_cast<int>(gapHours));
    if (keptCount > 0) printMessage(kPrintWindowLog, ", %i bars added", receivedCount);
  }
  return 1;
}

}  // namespace engine
