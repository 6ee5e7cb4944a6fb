// dataDownload: a CSV file from the Quandl or Google web services into the
// history folder. The answer replaces the old file only when it is a 2xx
// answer with a body, through a temporary file renamed over it; the request
// text, which carries the Quandl key, is never printed.
#include "scriptlib/data/data_download.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/assets/file_functions.h"
#include "engine/assets/history_names.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/data/web_sources.h"

namespace scriptlib {

namespace {

using engine::g;

constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr int kPollMs = 50;
constexpr int kCodeSize = 256;

bool quandlConnected = false;

int verbosity() { return static_cast<int>(g->OptionFlags & engine::kOptVerbosity); }

// The file name of a code: '/' becomes '-', ':' becomes '_', then ".csv" (or
// "1.csv" for the latest-row file) in the history folder.
std::string downloadFileName(const char* code, int mode) {
  std::string name(code, strnlen(code, kCodeSize));
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ':', '_');
  name += (mode & kDownloadLatestRow) ? "1.csv" : ".csv";
  return engine::historyFileName(name.c_str(), 3, 0);
}

}  // namespace

int dataDownload(const char* code, int mode, int period) {
  if (!code || !*code) return 0;
  const std::string file = downloadFileName(code, mode);
  std::string dataset(code, strnlen(code, kCodeSize)), ticker;
  const size_t colon = dataset.find(':');
  if (colon != std::string::npos) {
    ticker = dataset.substr(colon + 1);
    dataset.resize(colon);
  }
  if (period > 0) {
    const long date = engine::file_date(file.c_str());
    if (date > 0 && std::time(nullptr) - date < static_cast<long>(period) * 60) {
      if (verbosity() >= 3) engine::printMessage(kMessageMode, "\n%s history up to date", code);
      return 0;
    }
  }
  std::string url;
  if (mode & (kDownloadQuandlDatasets | kDownloadQuandlTables)) {
    const std::string key = quandlKey();
    if (key.empty()) {
      engine::printMessage(kMessageMode, "\nError 056: No Quandl Key in Tavro.ini!");
      return 0;
    }
    if (!quandlConnected) engine::printMessage(kMessageMode, "\nConnecting to Quandl..");
    quandlConnected = true;
    const bool datasets = (mode & kDownloadQuandlDatasets) != 0;
    url = webServiceAddress(WebService::kQuandl) +
          (datasets ? "/api/v3/datasets/" : "/api/v3/datatables/") + dataset + ".csv?";
    if (datasets) url += (mode & kDownloadLatestRow) ? "rows=1&" : "start_date=1990-01-01&";
    if (!ticker.empty()) url += "ticker=" + ticker + "&";
    url += "api_key=" + key;
  } else if (mode & kDownloadGoogle) {
    url = webServiceAddress(WebService::kGoogle) + "/finance/historical?q=" + dataset +
          ((mode & kDownloadLatestRow) ? "&startdate=01-Jan-2018&output=csv"
                                       : "&startdate=01-Jan-2000&output=csv");
  } else {
    return 0;
  }
  std::string body;
  const FetchResult result = fetchText(url, kPollMs, &body);
  if (result == FetchResult::kCancelled) return 0;
  if (result != FetchResult::kOk || !engine::rewriteFile(file.c_str(), body.data(), body.size())) {
    engine::printMessage(kMessageMode, "\nError 056: Can't download %s from Quandl", code);
    return 0;
  }
  long lines = static_cast<long>(std::count(body.begin(), body.end(), '\n'));
  if (body.back() != '\n') ++lines;
  const int records = lines > 1 ? static_cast<int>(lines - 1) : 0;
  engine::printMessage(kMessageMode, "\n%i %s records read", records, code);
  return records;
}

void resetQuandlConnection() { quandlConnected = false; }

}  // namespace scriptlib
