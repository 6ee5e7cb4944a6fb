// The price-history web services as the downloads see them: their base
// addresses and keys (settings of the main window) and the one GET transfer
// that every download uses. A request text that carries a key is never
// printed or logged by anything here. GUI thread only.
#pragma once
#include <string>

namespace scriptlib {

enum class WebService { kQuandl, kGoogle, kYahoo, kStooq, kAlphaVantage, kBittrex, kCryptoCompare };

// The service's base address (scheme and host, no trailing '/'); empty without
// a main window.
std::string webServiceAddress(WebService service);
// The "QuandlKey" and "AVApiKey" settings; empty when not set.
std::string quandlKey();
std::string avApiKey();

enum class FetchResult { kOk, kFailed, kCancelled };

// A GET request through the HTTP request slots: frees the previous (kept)
// request, sends, polls the state with wait(pollMs) while it is pending (a
// cancelled wait gives kCancelled), then takes the whole answer and frees the
// request. kOk only for a 2xx answer with a non-empty body, which is then in
// *body; an error page is kFailed.
FetchResult fetchText(const std::string& url, int pollMs, std::string* body);

}  // namespace scriptlib
