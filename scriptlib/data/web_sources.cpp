// Web service settings and the GET transfer of the downloads.
#include "scriptlib/data/web_sources.h"

#include <vector>

#include "scriptlib/net/http_requests.h"
#include "scriptlib/system/system_functions.h"
#include "ui/main_window.h"

namespace scriptlib {

std::string webServiceAddress(WebService service) {
  const ui::MainWindow* w = ui::theMainWindow;
  if (!w) return "";
  switch (service) {
    case WebService::kQuandl: return w->QuandlURL;
    case WebService::kGoogle: return w->GoogleURL;
    case WebService::kYahoo: return w->YahooURL;
    case WebService::kStooq: return w->StooqURL;
    case WebService::kAlphaVantage: return w->AVURL;
    case WebService::kBittrex: return w->BittrexURL;
    case WebService::kCryptoCompare: return w->CryptoCURL;
  }
  return "";
}

std::string quandlKey() { return ui::theMainWindow ? ui::theMainWindow->QuandlKey : ""; }

std::string avApiKey() { return ui::theMainWindow ? ui::theMainWindow->AVApiKey : ""; }

FetchResult fetchText(const std::string& url, int pollMs, std::string* body) {
  body->clear();
  http_free(0);
  const int id = http_post(url.c_str(), nullptr);
  if (id < 1) return FetchResult::kFailed;
  int state;
  while ((state = http_status(id)) == kHttpPending) {
    if (!wait(pollMs)) {
      http_free(id);
      return FetchResult::kCancelled;
    }
  }
  const int code = httpResponseCode(id);
  FetchResult result = FetchResult::kFailed;
  if (state > 1 && code >= 200 && code <= 299) {
    std::vector<char> buffer(static_cast<size_t>(state) + 1);
    const int stored = http_result(id, buffer.data(), state + 1);
    if (stored > 1) {
      body->assign(buffer.data(), static_cast<size_t>(stored - 1));
      result = FetchResult::kOk;
    }
  }
  http_free(id);
  return result;
}

}  // namespace scriptlib
