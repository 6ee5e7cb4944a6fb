// The web half of the history download: the request to each price-history web
// service, the transfer with its retries, the parsing of the answer into data
// set 1001, the row corrections (spread, missing opens and closes, adjusted
// closes, splits, outliers) and the history file. The engine's assetHistory
// decides what to fetch and calls it through the downloader it was given.
// GUI thread only; the request text, which may carry a key, is never printed.
#pragma once
#include <string>

#include "engine/assets/history_download.h"

namespace scriptlib {

// The request text of a download, or empty for an unknown source. `now` is
// the current time (OLE date) for the services that ask up to today.
std::string webHistoryRequest(const engine::WebHistoryRequest& request, double now);

// Downloads, parses, corrects and saves (see engine::WebHistoryDownloader);
// the bars read, 0 on failure.
int downloadWebHistory(const engine::WebHistoryRequest& request);

// Makes downloadWebHistory the engine's web downloader; at start-up.
void installWebHistory();

}  // namespace scriptlib
