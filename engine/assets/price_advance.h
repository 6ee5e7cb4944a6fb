// The price advance: once per bar every asset of the asset map takes its
// current price and its bar from the loaded history, a web price source or the
// broker, and counts its trading days; in tick simulation the assets' stored
// records are fed into the current bar one at a time, the earliest first; in
// live trading every broker-priced asset is polled on each pass of the wait
// loop, with outliers damped and jumps optionally smoothed. Owns the three
// process-wide counters of the live price filter and the scratch slots that
// keep a bar's prices while its ticks are replayed. Reads and writes the
// per-bar arrays of AssetRecord; never allocates them. GUI thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/assets/asset_record.h"

namespace engine {

// The counters of the live price filter; they live for the process and are
// never reset by a run.
struct LiveFilterCounters {
  int offline;     // updateLivePrices calls since the last non-zero broker price
  int outliers;    // outliers damped since the last undamped price
  int priceCalls;  // broker price requests
};
LiveFilterCounters& liveFilterCounters();

// The four prices of a history record in memory, by the loaded kind
// (DataFlags): candles give their own high, low, open and close; ticks and
// contract chains their one price for all four; single-price bar files high
// and low, with the middle of both as open and close.
struct RecordPrices {
  double high, low, open, close;
};
RecordPrices recordPrices(const uint8_t* record);

// Per-bar price update of every asset that has bars, in map order; nothing
// when a stop is requested or no run is active.
void updateAssetPrices();

// The assets of the asset map that have their per-bar price arrays
// (CloseArray), in map order: the per-bar walks take them from this list
// instead of the whole map. The list is made anew on the first call after
// renewPricedAssets; whoever allocates or frees an asset's price arrays, or
// empties the map, calls renewPricedAssets (a record added to the map has no
// arrays yet). A caller walking the list must not call pricedAssets again
// inside the walk.
extern std::vector<AssetRecord*> pricedAssetList;
extern bool pricedAssetListValid;
const std::vector<AssetRecord*>& makePricedAssetList();
inline const std::vector<AssetRecord*>& pricedAssets() {
  return pricedAssetListValid ? pricedAssetList : makePricedAssetList();
}
inline void renewPricedAssets() { pricedAssetListValid = false; }
// Whether an asset with prices has one of the AssetFlags bits (the bar loop
// asks it for the pool check of virtual hedging on every bar, so inline).
inline bool anyPricedAssetFlagged(uint32_t flags) {
  for (const AssetRecord* a : pricedAssets())
    if (a->AssetFlags & flags) return true;
  return false;
}

// Tick simulation: feeds the earliest pending record of the current bar over
// all assets (the first in map order on equal times) into its asset's bar.
// Returns the record's time, or 0 when no asset has a record left in the bar.
double processNextTick();

// Feeds one stored record (null: the asset's first record of the current bar,
// whose record cursor then starts again) into the asset's latest tick and its
// current bar: prices, value and volume, and the bar's tick offset. Returns
// the record, or null after "Error 031 - not enough price history" when the
// bar has no record.
const uint8_t* replayTickIntoBar(AssetRecord* asset, const uint8_t* record);

// Around a tick replay: every asset with per-bar record pointers keeps the
// current bar's open, close, high, low, mean and tick offset (and starts the
// bar afresh), or gets them back.
void saveCurrentBars();
void restoreCurrentBars();
// The slot routines of one asset.
void saveBarPrices(AssetRecord* asset);
void restoreBarPrices(AssetRecord* asset);

// Fills the current bar of every asset whose close is missing, from the last
// bar with a price on. The result of the last repair (1 when a bar changed).
int fillMissingBars();

// One pass of the live wait loop over all assets: broker prices, the outlier
// damping and smoothing, the bar and the price display. 1 when an asset got a
// new price (or a web- or script-priced asset has a price for the current or
// previous bar); 0 otherwise, and 0 when the message pump reports a stop.
int updateLivePrices();

// Clears the per-bar state of an asset before its bars are built: the price
// bar and tick counters, the latest tick, the new-price flags and the day
// count.
void resetAssetBarState(AssetRecord* asset);

// Stores a history record of the loaded kind as the asset's latest tick and
// takes its close as the asset's price.
void setAssetTick(AssetRecord* asset, const uint8_t* record);

}  // namespace engine
