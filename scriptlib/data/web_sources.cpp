// Web service settings and the GET transfer of the downloads.
#include "scriptlib/data/web_sources.h"

#include <vector>

#include "engine/state/window_port.h"
#include "scriptlib/net/http_requests.h"
#include "scriptlib/system/system_functions.h"

namespace scriptlib {

namespace {

// A setting of the window's settings file; empty when it has none.
std::string windowSetting(const char* key) { return engine::windowPort().setting(key); }

}  // namespace

// Each call reads the setting anew. A value outside the enum gives an empty address.
std::string webServiceAddress(WebService service) {
  switch (service) {
    case WebService::kQuandl: return windowSetting("QuandlURL");
    case WebService::kGoogle: return windowSetting("GoogleURL");
    case WebService::kYahoo: return windowSetting("YahooURL");
    case WebService::kStooq: return windowSetting("StooqURL");
    case WebService::kAlphaVantage: return windowSetting("AVURL");
    case WebService::kBittrex: return windowSetting("BittrexURL");
    case WebService::kCryptoCompare: return windowSetting("CryptoCURL");
  }
  return "";
}

std::string quandlKey() { return windowSetting("QuandlKey"); }

std::string avApiKey() { return windowSetting("AVApiKey"); }

FetchResult fetchText(const std::string& url, int pollMs, std::string* body) {
  // Cleared up front, so the caller finds an empty body after a failure or a cancelled wait.
  body->clear();
  http_free(0);
  const int id = http_post(url.c_str(), nullptr);
  if (id < 1) return FetchResult::kFailed;
  int state;
  // Once no longer pending, the state serves as the size for the answer's buffer, so this last
  // value is kept for the steps below.
  while ((state = http_status(id)) == kHttpPending) {
    if (!wait(pollMs)) {
      http_free(id);
      return FetchResult::kCancelled;
    }
  }
  const int code = httpResponseCode(id);
  FetchResult result = FetchResult::kFailed;
  // The response code is checked as well, since an error page also arrives with a body.
  if (state > 1 && code >= 200 && code <= 299) {
    std::vector<char> buffer(static_cast<size_t>(state) + 1);
    const int stored = http_result(id, buffer.data(), state + 1);
    // The stored count includes one closing character: 101 stored means a body of 100, and 1 means
    // an empty answer, which stays kFailed.
    if (stored > 1) {
      body->assign(buffer.data(), static_cast<size_t>(stored - 1));
      result = FetchResult::kOk;
    }
  }
  // Reached on success and failure alike; the cancelled path frees its request itself.
  http_free(id);
  return result;
}

}  // namespace scriptlib
