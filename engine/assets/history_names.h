// The kinds of price history files and their names: a kind code per record
// format (ticks, bars, contract chains, order book), chosen by the script's
// HistorySuffix, and the file name of an asset's year (or single file) in
// the history folder. GUI thread only (the name is a shared static text).
#pragma once

namespace engine {

// History kind codes; also the kind bits of historyFileName's mode.
constexpr int kHistoryTicks = 0x1000;      // ".t1", TickRecord
constexpr int kHistoryBars = 0x2000;       // ".t6", BarRecord (the default)
constexpr int kHistoryContracts = 0x4000;  // ".t8", contract-chain rows
constexpr int kHistoryOrderBook = 0x8000;  // ".t2", OrderBookRecord
constexpr int kHistoryKindMask = 0xF000;

// kHistoryTicks when fileKind is 0; else the kind that HistorySuffix selects
// (".t1" ticks, ".t2" order book, ".t8" contracts, anything else or empty bars).
int historyFileKind(int fileKind);

// File record size of a kind: 12, 16, 32 or 40 bytes.
int historyRecordSize(int kind);

// The file name (a static text that the next call overwrites). mode: kind bits
// plus m = 0 history file in the history folder, 1 "Log\<name><ext>", 2
// "History\<name>", 3 name as it stands when it holds '\', else in the history
// folder; m 2 and 3 get ".csv" when the result holds no '.'. A year not 0 gives
// "<folder>\<name>_<year><ext>". The year or m < 2 strips '/', '.', ':' from name.
const char* historyFileName(const char* name, int mode, int year);

// Sets the DataFlags kind bit of a history kind (ticks kDataT1; order book and
// contracts kDataT8; bar files kDataCandles, or kDataSinglePriceBars with the
// single-price mode flag) and HistoryStride (32 for candles, else 16); returns
// the stride.
int applyHistoryKind(int kind);

}  // namespace engine
