// The asset map: one AssetRecord per asset name, keyed by the first 15
// characters, created zero-filled on first lookup and kept for the whole
// process (records never move, so pointers to them stay valid); beside it the
// asset name list of the listed assets. Also the defaults, symbols, cost
// validation and broker values of a record, the script function `assetAdd`
// and the subscription of an asset at the broker. GUI thread only.
#pragma once
#include <map>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/core/asset_facts.h"

namespace engine {

constexpr int kMaxListedAssets = 8000;
constexpr int kAssetNameLength = 15;

// The map itself, in key order. Entries are only added (and all removed by
// clearAssetMap); callers never erase.
std::map<std::string, AssetRecord>& assetMap();

// Null for a null or empty name; otherwise the record of the name's first 15
// characters, created zero-filled when missing.
AssetRecord* findAsset(const char* name);

// The record at position n of the map in key order, or null past the end.
AssetRecord* assetByIndex(int n);

// The asset name list: kMaxListedAssets pointers to the Name fields of listed
// assets, null-terminated.
char** assetNameList();
// True when the list holds a name equal to the first 15 characters of name.
bool isListedAsset(const char* name);
// Appends the record's name at the first empty slot; false when the list is full.
bool appendListedAsset(AssetRecord* asset);
// Empties the name list (the map stays).
void clearAssetNameList();
// Empties the name list and the map and clears CurrentAsset and AssetsListed.
void clearAssetMap();

// Defaults of a new record: a named asset gets Price 50, Spread, PIP and
// PIPCost 0.01, Leverage 2 and its name as symbol; an unnamed one Price 1,
// PIP and PIPCost 0.0001, Leverage 1. Then validation; AssetFlags |= 0x180.
void setupAssetRecord(AssetRecord* asset, const char* name);

// Fills the order, price and history symbols and accounts from a text of up
// to three '!'-separated entries "[account:]symbol" (see parseAssetSymbol). An
// empty text gives the record's name as all three symbols. The selected
// account's price source, when the window asks for it, becomes PriceAccount.
void parseAssetSymbols(AssetRecord* asset, const char* symbolText);

// One "[account:]symbol" entry into a 40-byte symbol and a 16-byte account
// field. An empty entry, or one beginning with a blank, empties the symbol (and
// sets kAssetNoSymbol when isOrderSymbol). A symbol of 40 characters or more
// prints "Error 054" and is cut to 39; an account is cut to 15 characters.
void parseAssetSymbol(AssetRecord* asset, const char* text, char* symbol, char* account,
                      bool isOrderSymbol);

// Checks and completes the cost fields (pip values, margin and leverage, lot
// limit) and resets the run counters of the record.
void validateAssetRecord(AssetRecord* asset);

// Script function `assetAdd`: creates or updates an asset; values not above 0
// (commission: 0) are left as they are. Makes the asset current.
void assetAdd(const char* name, double price, double spread, double rollLong, double rollShort,
              double pip, double pipCost, double marginCost, double leverage, double lotAmount,
              double commission, const char* symbol);

// Copies the values that the broker returned (a record-shaped buffer) into the
// record, then applies cents and the price multiplier.
void applyBrokerAssetValues(AssetRecord* asset, const AssetRecord* values);

// Makes an asset's live prices available: from a web source, or at the
// broker. Null when the asset is unavailable or the broker refuses it.
AssetRecord* subscribeAsset(const char* name, int quiet);

// Leverage from the margin cost, and the margin cost from the leverage (the
// price advance asks the latter on every bar, so inline).
double assetLeverage(const AssetRecord* asset);
inline double marginFromLeverage(const AssetRecord* a) {
  return a->Price / a->Leverage * a->PIPCost / a->PIP;
}

// The asset facts that the series and market-hour code read: the record's
// name and market zone. The component code derives its facts from this one.
class AssetMapFacts : public AssetFacts {
 public:
  const char* assetName(const AssetRecord* asset) const override;
  int marketZone(const AssetRecord* asset) const override;
};

}  // namespace engine
