// The trade status file of a live session: one file per script and account
// type ("Data\<script>[_d].trd") with the open trades, the component records
// and the slider block, so that a restarted program resumes the trades it
// left. The file's byte layout is declared only here. It is always written
// whole, through a temporary file that replaces the old one, so a crash never
// leaves it truncated; reading checks every stored trade with the broker.
// Also the script functions `saveStatus` and `loadStatus`.
// GUI thread only; both directions hold the file-access lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"

namespace engine {

#pragma pack(push, 1)

struct TradeStatusHeader {
  char Magic[4];        // 0   "TRD3", no terminating zero
  int32_t SliderMarker; // 4   4 when the 32-byte slider block follows, else 0
  int32_t Components;   // 8   component entries
  int32_t Trades;       // 12  trade entries
};

struct TradeStatusComponent {
  uint8_t Status[416];  // 0   the first 416 bytes of the ComponentStatus record
  char AssetName[16];   // 416
};

struct TradeStatusTrade {
  uint8_t Trade[244];   // 0   the stored form of the TradeRecord
  char AssetName[16];   // 244 asset of the trade's component
  char AlgoName[16];    // 260 algorithm of the trade's component
  char TmfName[32];     // 276 the TMF's name in the script image; all zero without one
};

#pragma pack(pop)

static_assert(offsetof(TradeStatusHeader, SliderMarker) == 4, "marker");
static_assert(offsetof(TradeStatusHeader, Components) == 8, "component count");
static_assert(offsetof(TradeStatusHeader, Trades) == 12, "trade count");
static_assert(sizeof(TradeStatusHeader) == 16, "header");
static_assert(offsetof(TradeStatusComponent, AssetName) == 416, "component asset");
static_assert(sizeof(TradeStatusComponent) == 432, "component entry");
static_assert(offsetof(TradeStatusTrade, AssetName) == 244, "trade asset");
static_assert(offsetof(TradeStatusTrade, AlgoName) == 260, "trade algorithm");
static_assert(offsetof(TradeStatusTrade, TmfName) == 276, "trade TMF");
static_assert(sizeof(TradeStatusTrade) == 308, "trade entry");
static_assert(sizeof(TradeStatusTrade::Trade) == kTradeStoredSize, "stored trade form");
static_assert(offsetof(ComponentStatus, AlgoName) == 400, "component algorithm name");
constexpr size_t kSliderBlockSize = 32;

// StatusSaveMode bits.
constexpr uint32_t kStatusSaveTrades = 0x1;
constexpr uint32_t kStatusSaveSliders = 0x2;
constexpr uint32_t kStatusSaveComponents = 0x4;
constexpr uint32_t kStatusSaveBackup = 0x100;      // after reading, copy to "<file>.bak"
constexpr uint32_t kStatusSaveStatusPage = 0x200;  // after loadStatus, rewrite the status page

// "Data\<script>" (with the asset part of the data files) + "_d" for a demo
// account + ".trd"; a static text.
const char* tradeStatusFileName();

// Writes the whole file anew (name null: the default name); nothing when
// StatusSaveMode is 0. "Error 050" when it can't be written; the old file
// then stays as it was.
void writeTradeStatus(const char* name);

// Reads the file (name null: the default name) under the mode bits: sliders,
// component values, and the open trades, each checked with the broker while
// trading and then resumed, closed or not found, one line per trade. A
// missing or empty file is no error; one without "TRD3" prints "Error 051".
void readTradeStatus(const char* name, uint32_t mode);

// Claims the default file for this program instance at the start of
// trading: another instance that trades the same script on the same account
// type holds it. true when claimed (or held already); false, after
// "Error 050: Can't open <file> - in use by another instance" that stops the
// run (once per file), when another instance holds it. The claim lasts until
// the program ends.
bool claimTradeStatusFile();

// Script functions.
int saveStatus(const char* name);
int loadStatus(const char* name);

}  // namespace engine
