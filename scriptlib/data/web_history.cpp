// Web history download: request texts per service, transfer with retries,
// parsing into data set 1001 under the format of each source, row corrections
// and the history file.
#include "scriptlib/data/web_history.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/assets/price_access.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/data/dataset_files.h"
#include "scriptlib/data/dataset_import.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/data/web_sources.h"

namespace scriptlib {

namespace {

using engine::g;

constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr int kPollMs = 20;
constexpr int kSet = kHistoryDataset;

// Field numbers of a bar-shaped row.
constexpr int kHigh = 1, kLow = 2, kOpen = 3, kClose = 4, kValue = 5, kVolume = 6;

// The list dataParseJSON takes: the text that leads to the array, the time key and its date
// format, then the keys of fields 1 to 6 in order. It needs at least nine items, none of them
// empty. The eighth, adjclose, lands in field 5, where correctRows expects an adjusted close.
const char* kYahooKeys = "\"prices\":[,date,%t,high,low,open,close,adjclose,volume";

bool isJsonSource(int source) {
  return source & (engine::kSourceYahoo | engine::kSourceBittrex | engine::kSourceCryptoCompare);
}

std::string number(long long n) { return std::to_string(n); }

// CSV formats of the Quandl datasets by their prefix, and the mode bits they
// add; null for a dataset of another prefix.
const char* quandlFormat(const std::string& symbol, int* mode) {
  struct Prefix {
    const char* prefix;
    const char* format;
    int mode;
  };
  // The f numbers are data set fields. WIKI/ fills field 5 and adds no mode bit, so correctRows
  // scales its bars to that value. BITFINEX/ fills field 5 for the spread, and its no-adjust bit
  // keeps correctRows from taking that spread for an adjusted close.
  static const Prefix prefixes[] = {
      {"WIKI/", "%Y-%m-%d,f3,f1,f2,f4,f6,,,,,,f5", 0},
      {"BITFINEX/", "%Y-%m-%d,f1,f2,,f4,f3,f5,f6",
       engine::kHistorySpreadFromValue | engine::kHistoryNoAdjust},
      {"GDAX/", "%Y-%m-%d,f3,f1,f2,f6", engine::kHistoryNoAdjust},
      {"CHRIS/CME", "%Y-%m-%d,f3,f1,f2,,,f4,f6", engine::kHistoryNoAdjust},
      {"CHRIS/ICE", "%Y-%m-%d,f3,f1,f2,f4,,,f6", engine::kHistoryNoAdjust},
  };
  // Searching backwards from position 0 can match only at the start of the symbol, so a prefix
  // further inside it doesn't count.
  for (const Prefix& p : prefixes)
    if (symbol.rfind(p.prefix, 0) == 0) {
      *mode |= p.mode;
      return p.format;
    }
  return nullptr;
}

// Parses the raw answer into data set 1001; the rows read.
int parseAnswer(int source, const std::string& symbol, const char* raw, int* mode) {
  // Emptied first, so that a source or dataset without a format leaves no rows of an earlier
  // answer behind.
  dataNew(kSet, 0, 0);
  switch (source) {
    case engine::kSourceYahoo: return dataParseJSON(kSet, kYahooKeys, raw);
    case engine::kSourceGoogle: return dataParse(kSet, "%d-%b-%y,f3,f1,f2,f4,f6", raw);
    case engine::kSourceStooq: return dataParse(kSet, "+%Y-%m-%d,f3,f1,f2,f4,f6", raw);
    case engine::kSourceAlphaVantage: return dataParse(kSet, "%Y-%m-%d,f3,f1,f2,f4,f5,f6", raw);
    case engine::kSourceBittrex: return parseJsonBarsLetterKeys(kSet, "%Y-%m-%dT%H:%M:%S", raw);
    case engine::kSourceCryptoCompare: return parseJsonBarsWordKeys(kSet, "%t", raw);
    case engine::kSourceQuandl: {
      const char* format = quandlFormat(symbol, mode);
      // An unlisted prefix counts as 0 rows, which downloadWebHistory reports as a bad format.
      return format ? dataParse(kSet, format, raw) : 0;
    }
  }
  return 0;
}

// Rows are read and written back in float precision, including those that need no correction.
float field(int row, int f) { return static_cast<float>(dataVar(kSet, row, f)); }
void setField(int row, int f, float v) { dataSet(kSet, row, f, static_cast<double>(v)); }

// The row corrections, newest row first; counts splits and outlier fixes.
void correctRows(int rows, int mode, int* splits, int* outliers) {
  // Rows run from newest to oldest: i + 1 is the older bar, still as parsed, and i - 1 the newer
  // one, already corrected. The fills and comparisons below depend on this direction.
  for (int i = 0; i < rows; ++i) {
    float high = field(i, kHigh), low = field(i, kLow), open = field(i, kOpen);
    float close = field(i, kClose), value = field(i, kValue);
    // Here field 3 and field 5 hold two prices, and their difference is the spread: 100.0 and
    // 100.5 leave 0.5 in field 5. The open is cleared so that the next step fills it from the
    // older bar.
    if (mode & engine::kHistorySpreadFromValue) {
      value -= open;
      open = 0;
    }
    // A missing open becomes the close of the older bar, a missing close the open of the newer
    // one. The oldest row has no older bar and the newest no newer one, so a zero stays there.
    if (open == 0 && i < rows - 1)
      open = field(i + 1, kClose);
    else if (close == 0 && i > 0)
      close = field(i - 1, kOpen);
    // Scales the whole bar to the adjusted close: with a close of 200 and a value of 100 the
    // factor is 0.5, an open of 210 becomes 105 and the close 100. Field 5 is then cleared, as it
    // no longer holds a price of its own. The volume isn't scaled.
    if (!(mode & engine::kHistoryNoAdjust) && value > 0 && close > 0) {
      const float f = value / close;
      open *= f;
      high *= f;
      low *= f;
      close = value;
      value = 0;
    }
    // Stored before the checks below, because the next row reads this one as its newer neighbour.
    setField(i, kHigh, high);
    setField(i, kLow, low);
    setField(i, kOpen, open);
    setField(i, kClose, close);
    setField(i, kValue, value);
    if (i < 2) continue;
    // A price jump that matches a split ratio is only counted. Testing it first keeps the outlier
    // branch from overwriting real prices.
    if (engine::splitRatio(field(i - 1, kClose), close)) {
      ++*splits;
    } else if (engine::isPriceOutlier(close, field(i - 1, kClose)) ||
               engine::isPriceOutlier(open, field(i - 1, kOpen)) ||
               engine::isPriceOutlier(high, field(i - 1, kHigh)) ||
               engine::isPriceOutlier(low, field(i - 1, kLow))) {
      // Copies the prices, field 5 and volume of the newer bar but keeps field 0, so the row stays
      // at its own time. The next older row is then compared with this copy.
      for (int f = kHigh; f <= kVolume; ++f) setField(i, f, field(i - 1, f));
      ++*outliers;
    }
  }
}

}  // namespace

std::string webHistoryRequest(const engine::WebHistoryRequest& r, double now) {
  const std::string s = r.symbol ? r.symbol : "";
  const std::string year = std::to_string(r.firstYear);
  const int period = r.mode & engine::kHistoryPeriodBits;
  // The period bits are masked out so that a minute or hour request still matches its service's
  // case.
  switch (r.mode & engine::kSourceMask & ~engine::kHistoryPeriodBits) {
    case engine::kSourceYahoo: {
      // Builds January 1 as a yyyymmdd number: 2015 gives 20150101.
      const double first = engine::dateFromYmd(r.firstYear * 10000 + 101);
      return webServiceAddress(WebService::kYahoo) + "/quote/" + s + "/history?period1=" +
             number(static_cast<long long>(engine::utm(first))) + "&period2=" +
             number(static_cast<long long>(engine::utm(now))) +
             "&interval=1d&filter=history&frequency=1d";
    }
    case engine::kSourceQuandl: {
      const std::string key = quandlKey();
      return webServiceAddress(WebService::kQuandl) + "/api/v3/datasets/" + s + ".csv?start_date=" +
             year + "-01-01" + (key.empty() ? "" : "&api_key=" + key);
    }
    case engine::kSourceGoogle:
      return webServiceAddress(WebService::kGoogle) + "/finance/historical?q=" + s +
             "&startdate=01-Jan-" + year + "&output=csv";
    case engine::kSourceStooq: {
      // A plain symbol is taken as a US stock and gets the .US suffix; one with a dot or caret, or
      // of asset type 1, is sent unchanged.
      const bool stock = s.find_first_of(".^") == std::string::npos && engine::assetType(s.c_str()) != 1;
      return webServiceAddress(WebService::kStooq) + "/q/d/l/?s=" + s + (stock ? ".US" : "") +
             "&d1=20000101&d2=" + std::to_string(engine::ymdFromDate(now)) + "&i=d" +
             ((r.mode & engine::kHistoryNoAdjust) ? "&o=1111111" : "");
    }
    case engine::kSourceAlphaVantage: {
      const std::string key = avApiKey();
      return webServiceAddress(WebService::kAlphaVantage) +
             "/query?function=TIME_SERIES_DAILY_ADJUSTED&symbol=" + s +
             ((r.mode & engine::kHistoryShort) ? "" : "&outputsize=full") +
             (key.empty() ? "" : "&apikey=" + key) + "&datatype=csv";
    }
    case engine::kSourceBittrex:
      return webServiceAddress(WebService::kBittrex) + "/Api/v2.0/pub/market/GetTicks?marketName=" +
             s + "&tickInterval=" + (period == 1 ? "oneMin" : period == 2 ? "hour" : "day");
    case engine::kSourceCryptoCompare: {
      // BTC/USD splits at the slash; without one the last three characters are the quote currency,
      // so DASHUSD gives DASH and USD.
      const size_t slash = s.find('/');
      const std::string from = slash != std::string::npos ? s.substr(0, slash)
                               : s.size() > 3             ? s.substr(0, s.size() - 3)
                                                          : s;
      const std::string to = s.size() > 3 ? s.substr(s.size() - 3) : s;
      const char* limit = (r.mode & engine::kHistoryShort) ? "2"
                          : (period == 1 || period == 2)    ? "2000"
                                                            : "1000";
      return webServiceAddress(WebService::kCryptoCompare) + "/data/histo" +
             (period == 1 ? "minute" : period == 2 ? "hour" : "day") + "?fsym=" + from + "&tsym=" +
             to + "&limit=" + limit;
    }
  }
  return "";
}

int downloadWebHistory(const engine::WebHistoryRequest& r) {
  const std::string symbol = r.symbol ? r.symbol : "";
  const int source = r.mode & engine::kSourceMask & ~engine::kHistoryPeriodBits;
  // Every early return below thus leaves the set empty instead of holding the previous download.
  dataNew(kSet, 0, 0);
  const double now = g->NowTime != 0 ? g->NowTime : engine::nowUtc(0);
  const std::string url = webHistoryRequest(r, now);
  if (url.empty()) return 0;
  const std::string raw =
      engine::historyFileName(isJsonSource(source) ? "history.json" : "history.csv", 2, 0);
  const int attempts = g->DownloadRetries > 0 ? g->DownloadRetries : 1;
  int mode = r.mode;
  int rows = 0;
  // Only an answer that gives no rows is fetched again; a failed or cancelled transfer, or a raw
  // file that can't be written, ends the download at once.
  for (int attempt = 0; attempt < attempts && rows <= 0; ++attempt) {
    if (engine::stopRequested()) return 0;
    std::string body;
    const FetchResult result = fetchText(url, kPollMs, &body);
    if (result == FetchResult::kCancelled) return 0;
    if (result == FetchResult::kFailed) {
      engine::printMessage(kMessageMode, "\nError 056: Can't download %s", symbol.c_str());
      return 0;
    }
    if (!engine::rewriteFile(raw.c_str(), body.data(), body.size())) return 0;
    // parseAnswer adds dataset bits to the mode, so each attempt starts again from the requested
    // one.
    mode = r.mode;
    rows = parseAnswer(source, symbol, raw.c_str(), &mode);
  }
  if (rows <= 0) {
    dataNew(kSet, 0, 0);
    engine::printMessage(kMessageMode, "\n%s bad format", symbol.c_str());
    return 0;
  }
  int splits = 0, outliers = 0;
  correctRows(rows, mode, &splits, &outliers);
  // A save that doesn't store exactly the rows read counts as failure; a parse-only request leaves
  // the bars in the data set alone.
  if (!(mode & engine::kHistoryParseOnly) && dataSave(kSet, r.fileName, 0, 0) != rows) return 0;
  const int period = r.mode & engine::kHistoryPeriodBits;
  engine::printMessage(kMessageMode, " %i %sbars read", rows,
                       period == 1 ? "M1 " : period == 2 ? "H1 " : "");
  if (splits) engine::printMessage(kMessageMode, ", %i split%s", splits, splits > 1 ? "s" : "");
  if (outliers)
    engine::printMessage(kMessageMode, ", %i outlier%s fixed", outliers, outliers > 1 ? "s" : "");
  return rows;
}

void installWebHistory() { engine::setWebHistoryDownloader(downloadWebHistory); }

}  // namespace scriptlib
