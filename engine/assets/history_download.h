// History download: fills price history files from the broker's history call
// or from a price-history web service, chosen by a source keyword in the
// asset's history account. This module decides what to fetch (`assetHistory`),
// fetches one year or the live lookback from the broker (`loadAssetHistory`)
// and hands web downloads to the downloader that the script library installs
// (the transfer and the parsing into data sets live there). The broker is
// reached only through the broker host (engine/broker/broker_host.h). A
// history file is replaced only by a complete new one, written to
// a temporary file first. GUI thread only; failures print, nothing throws.
#pragma once

namespace engine {

struct AssetRecord;
struct BarRecord;

// Source codes of the download keywords; also the source bits of the
// assetHistory mode word.
constexpr int kSourceYahoo = 0x1000;          // "YAHOO"
constexpr int kSourceQuandl = 0x2000;         // "QUANDL"
constexpr int kSourceGoogle = 0x4000;         // "GOOGLE"
constexpr int kSourceAlphaVantage = 0x8000;   // "AV"
constexpr int kSourceStooq = 0x10000;         // "STOOQ"
constexpr int kSourceBittrex = 0x40000;       // "BITTREX", plus the period part
constexpr int kSourceCryptoCompare = 0x80000; // "CRYPTOC", plus the period part
constexpr int kSourceMask = 0xDF000;

// assetHistory mode word.
constexpr int kHistoryPeriodBits = 0x3;       // 0 ticks, 1 one-minute, 2 one-hour, 3 daily bars
constexpr int kHistoryParseOnly = 0x40;       // parse into data set 1001, don't save
constexpr int kHistoryForce = 0x80;           // download even when the file is fresh
constexpr int kHistorySpreadFromValue = 0x100;  // value - open becomes the spread
constexpr int kHistoryNoAdjust = 0x200;       // no adjusted-close scaling
constexpr int kHistoryRunSetup = 0x400;       // called by the run set-up
constexpr int kHistoryShort = 0x800;          // short request (latest rows)

// The code of a source keyword (exact comparison): see the constants above;
// the crypto sources add the period part (1 when BarPeriod < 60, 2 when below
// 1440, 0 for daily bars). 0 for a null or empty text (the broker), -1 for any
// other text.
int historySourceCode(const char* text);

// Script function: fetches missing or outdated history of an asset (null: the
// current asset's history symbol), from the broker or, with source bits in
// mode, from that web service. Works only in the set-up call of `run` or with
// mode kHistoryForce or kHistoryShort, and not after a stop. Messages only.
void assetHistory(const char* name, int mode);

// Fetches one year (year 0: the live lookback) of the asset's history from the
// broker into its history file, newest record first. minutes: 0 ticks, else
// rounded down to 1, 5, 15, 30, 60, 240 or 1440. 1 when downloaded (or the
// broker has no history call), 0 on failure, -1 when there is nothing to do
// (the year's file is complete or empty).
int loadAssetHistory(const char* name, int year, int minutes);


// A web download of the whole history of one asset into one history file.
struct WebHistoryRequest {
  const char* symbol;    // the symbol the service knows (account prefix dropped)
  const char* fileName;  // the history file to write
  int mode;              // the assetHistory mode with source and period bits
  int firstYear;         // the first year wanted
};
// Downloads, parses into data set 1001, corrects and (unless
// kHistoryParseOnly) saves; the bars read, 0 on failure.
using WebHistoryDownloader = int (*)(const WebHistoryRequest& request);
// Installed by the script library; null: web sources are not available.
void setWebHistoryDownloader(WebHistoryDownloader downloader);

}  // namespace engine
