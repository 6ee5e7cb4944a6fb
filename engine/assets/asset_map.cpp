// The asset map, the asset name list, record defaults, symbols, validation,
// `assetAdd`, broker values and subscription.
#include "engine/assets/asset_map.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/history_files.h"
#include "engine/assets/price_access.h"
#include "engine/assets/price_advance.h"
#include "engine/broker/broker_host.h"
#include "engine/broker/broker_units.h"
#include "engine/core/flags.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {


// Keeps one record per asset name in an ordered map, and beside it an array of pointers into the
// Name fields of the listed records. assetAdd finds or creates a record, gives it defaults, lists
// it, overwrites the defaults with its arguments and has the result validated. subscribeAsset
// takes a similar path, but gets its figures from the broker and merges them through
// applyBrokerAssetValues. Because the list and CurrentAsset point into map entries, they must be
// reset whenever the map is emptied.
std::map<std::string, AssetRecord> assets;
// The extra slot holds the null terminator when all kMaxListedAssets names are in use.
char* nameList[kMaxListedAssets + 1];

std::string keyOf(const char* name) { return std::string(name, strnlen(name, kAssetNameLength)); }

// Copies at most size - 1 characters and terminates.
void copyText(char* dest, const char* src, size_t size) {
  // Testing n + 1 keeps one byte for the terminator, so a 40-byte field takes 39 characters. size
  // must be at least 1, as the terminator is written in any case.
  size_t n = 0;
  while (n + 1 < size && src[n]) {
    dest[n] = src[n];
    ++n;
  }
  dest[n] = 0;
}

bool isEmpty(const char* text) { return !text || !*text; }

}  // namespace

std::map<std::string, AssetRecord>& assetMap() { return assets; }

AssetRecord* findAsset(const char* name) {
  if (isEmpty(name)) return nullptr;
  // A lookup adds an entry for an unknown name. Such a record has an empty Name and PIP 0 until
  // setupAssetRecord runs, and the callers below test for that.
  return &assets.try_emplace(keyOf(name)).first->second;  // value-initialised: all zero
}

AssetRecord* assetByIndex(int n) {
  if (n < 0 || n >= static_cast<int>(assets.size())) return nullptr;
  auto it = assets.begin();
  // Map iterators advance entry by entry, so the cost grows with n. A position is valid only until
  // a name that sorts earlier is added.
  std::advance(it, n);
  return &it->second;
}

char** assetNameList() { return nameList; }

bool isListedAsset(const char* name) {
  if (isEmpty(name)) return false;
  for (int i = 0; i < kMaxListedAssets && nameList[i]; i++)
    if (std::strncmp(nameList[i], name, kAssetNameLength) == 0) return true;
  return false;
}

bool appendListedAsset(AssetRecord* asset) {
  for (int i = 0; i < kMaxListedAssets; i++) {
    if (!nameList[i]) {
      // The list borrows the record's own Name field. Duplicates are not checked here; assetAdd
      // asks isListedAsset first.
      nameList[i] = asset->Name;
      nameList[i + 1] = nullptr;
      return true;
    }
  }
  return false;
}

void clearAssetNameList() { std::memset(nameList, 0, sizeof nameList); }

void clearAssetMap() {
  clearAssetNameList();
  // The records hold raw pointers, so erasing them would not release their history. This must run
  // before the map is cleared.
  for (auto& entry : assets) freeHistory(&entry.second);  // closes the files of records left in them
  assets.clear();
  renewPricedAssets();
  g->CurrentAsset = nullptr;
  g->AssetsListed = 0;
}

void setupAssetRecord(AssetRecord* a, const char* name) {
  if (!isEmpty(name)) {
    copyText(a->Name, name, sizeof a->Name);
    // The name is parsed like a symbol text, so a name such as "X:ABC" yields account X and symbol
    // ABC.
    parseAssetSymbols(a, name);
    a->Price = a->InitialPrice = 50.0;
    a->Spread = a->PIP = a->PIPCost = 0.01;
    a->Leverage = 2.0;
  } else {
    a->Price = a->InitialPrice = 1.0;
    a->Spread = 0;
    a->PIP = a->PIPCost = 0.0001;
    a->Leverage = 1.0;
  }
  a->RollLong = a->RollShort = a->Commission = 0;
  a->LotAmount = 1.0;
  // Needs the price, pip, leverage and lot values set above. On a zero-filled named record it
  // derives a MarginCost of 50 / 2 * 0.01 / 0.01 = 25.
  validateAssetRecord(a);
  // These are kAssetReload and kAssetMarginFromLeverage, set last because validation can clear the
  // second.
  a->AssetFlags |= 0x180;
}

void parseAssetSymbol(AssetRecord* a, const char* text, char* symbol, char* account,
                      bool isOrderSymbol) {
  if (isEmpty(text) || *text == ' ') {
    symbol[0] = 0;
    if (isOrderSymbol) a->AssetFlags |= kAssetNoSymbol;
    return;
  }
  // The search skips the first character, so a leading colon stays part of the symbol. Only the
  // first colon found splits: "A:B:C" gives account A and symbol B:C. Without a colon the account
  // keeps its value, which lets a preset price source survive.
  const char* colon = std::strchr(text + 1, ':');
  if (colon) {
    size_t n = static_cast<size_t>(colon - text);
    if (n > 15) n = 15;
    std::memcpy(account, text, n);
    account[n] = 0;
    text = colon + 1;
  }
  if (std::strlen(text) >= 40)
    printMessage(kPrintWindowLogClass1, "\nError 054: %s invalid symbol", text);
  copyText(symbol, text, 40);
}

void parseAssetSymbols(AssetRecord* a, const char* symbolText) {
  a->OrderAccount[0] = a->PriceAccount[0] = a->HistoryAccount[0] = 0;
  std::string source = assetServices().accountPriceSource();
  if (!source.empty()) {
    copyText(a->PriceAccount, source.c_str(), sizeof a->PriceAccount);
    g->EntryFlags |= kEntryPriceSource;
  }
  if (isEmpty(symbolText)) {
    char name[sizeof a->Name];
    copyText(name, a->Name, sizeof name);
    copyText(a->OrderSymbol, name, sizeof a->OrderSymbol);
    copyText(a->PriceSymbol, name, sizeof a->PriceSymbol);
    copyText(a->HistorySymbol, name, sizeof a->HistorySymbol);
    return;
  }
  char scratch[128];
  // The separators are overwritten with zeros below, so the parsing works on a copy.
  copyText(scratch, symbolText, sizeof scratch);
  // Missing entries inherit the one before: "A" serves all three, "A!B" gives order A with price
  // and history B. Anything after a third '!' is dropped.
  const char* entries[3] = {scratch, scratch, scratch};
  char* bang = std::strchr(scratch, '!');
  if (bang) {
    *bang = 0;
    entries[1] = entries[2] = bang + 1;
    char* second = std::strchr(bang + 1, '!');
    if (second) {
      *second = 0;
      entries[2] = second + 1;
      char* rest = std::strchr(second + 1, '!');
      if (rest) *rest = 0;
    }
  }
  parseAssetSymbol(a, entries[0], a->OrderSymbol, a->OrderAccount, true);
  parseAssetSymbol(a, entries[1], a->PriceSymbol, a->PriceAccount, false);
  parseAssetSymbol(a, entries[2], a->HistorySymbol, a->HistoryAccount, false);
}

// Inverse of marginFromLeverage: price 50, margin 25 and equal pip values give 2. MarginCost and
// PIP must not be 0.
double assetLeverage(const AssetRecord* a) { return a->Price / a->MarginCost * a->PIPCost / a->PIP; }

void validateAssetRecord(AssetRecord* a) {
  if (a->Price == 0) a->Price = 1.0;
  // Both margin formulas divide by PIP, so this repair comes first. One missing value replaces
  // both.
  if (a->PIP == 0 || a->PIPCost == 0) {
    printMessage(kPrintWindowLog, "\nWarning 054: %s no pip value", a->Name);
    a->PIP = a->PIPCost = 0.01;
  }
  // A positive margin cost takes precedence and Leverage is recomputed from it; otherwise the
  // margin follows from the leverage, with 1 as the last resort.
  if (a->MarginCost > 0) {
    a->Leverage = assetLeverage(a);
    a->AssetFlags &= ~(kAssetMarginFromLeverage | kAssetLowLeverage);
    g->DataFlags &= ~kDataMarginCapital;
  } else if (a->Leverage > 0) {
    a->MarginCost = marginFromLeverage(a);
    a->AssetFlags |= kAssetMarginFromLeverage;
    if (a->Leverage <= 1.001)
      a->AssetFlags |= kAssetLowLeverage;
    else
      g->DataFlags &= ~kDataMarginCapital;
  } else {
    a->Leverage = 1.0;
    a->MarginCost = marginFromLeverage(a);
    a->AssetFlags |= kAssetMarginFromLeverage | kAssetLowLeverage;
  }
  if (!a->OrderSymbol[0]) {
    char name[sizeof a->Name];
    copyText(name, a->Name, sizeof name);
    parseAssetSymbols(a, name);
  }
  a->MaxLots = 1000000000;
  // For currency pairs the limit counts units instead of lots: a LotAmount of 1000 allows
  // 1,000,000 lots.
  if (assetType(a->Name) == 1) {
    a->AssetFlags |= kAssetCurrencyPair;
    if (a->LotAmount >= 1)  // a lot beyond the int range allows no lot, as one above 1e9 does
      a->MaxLots = a->LotAmount < 2147483648.0 ? 1000000000 / static_cast<int>(a->LotAmount) : 0;
    else
      printMessage(kPrintWindowLog, "\nError 054: %s invalid lot amount", a->Name);
  }
  if (!a->PriceSymbol[0]) a->AssetFlags |= kAssetNoSymbol;
  if (testFlag(kModeBinary)) a->Spread = a->RollLong = a->RollShort = a->Commission = 0;
  if (isTradeRun() && g->MaxBars) a->EndPriceBar = g->MaxBars - 1;
  a->InitialPrice = a->Price;
  // Everything from here on restarts at each validation, including position counters and the price
  // multiplier. The zones get -24 because 0 would count as a real zone.
  a->PriceMultiplier = a->PriceOffset = 0;
  a->DayBars = a->NetPosition = a->PoolPosition = a->ClosedExternally = a->PhantomPosition = 0;
  a->LastHour = 0;
  a->DayMark = 1;
  a->HourZone = a->MarketZone = -24;
  a->TickTime = 0;
}

void assetAdd(const char* name, double price, double spread, double rollLong, double rollShort,
              double pip, double pipCost, double marginCost, double leverage, double lotAmount,
              double commission, const char* symbol) {
  if (isEmpty(name)) return;
  // Outside setup calls, repeating the call for a listed asset changes nothing, not even
  // CurrentAsset.
  if (isListedAsset(name) && !isSetupCall()) return;
  AssetRecord* a = findAsset(name);
  // PIP is 0 only before setup, since validation replaces a zero.
  if (a->PIP == 0) {
    setupAssetRecord(a, name);
    a->InitialPrice = price;
    // A full list keeps the record usable but unlisted.
    if (!isListedAsset(name)) appendListedAsset(a);
    if (!assetServices().assetBoxHas(a->Name)) assetServices().assetBoxAdd(a->Name);
  }
  if (price > 0) a->Price = price;
  if (spread > 0) a->Spread = spread;
  if (rollLong > 0) a->RollLong = rollLong;
  if (rollShort > 0) a->RollShort = rollShort;
  if (pip > 0) a->PIP = pip;
  if (pipCost > 0) a->PIPCost = pipCost;
  if (lotAmount > 0) a->LotAmount = lotAmount;
  if (marginCost > 0) a->MarginCost = marginCost;
  if (leverage > 0) a->Leverage = leverage;
  if (commission != 0) a->Commission = commission;
  if (!isEmpty(symbol)) parseAssetSymbols(a, symbol);
  validateAssetRecord(a);
  g->CurrentAsset = a;
}

void applyBrokerAssetValues(AssetRecord* a, const AssetRecord* v) {
  if (v->Price > 0) a->Price = v->Price;
  if (v->Spread > 0) a->Spread = v->Spread;
  if (v->PIP > 0) a->PIP = v->PIP;
  if (v->PIPCost > 0) a->PIPCost = v->PIPCost;
  if (v->LotAmount > 0) a->LotAmount = v->LotAmount;
  if (v->Volume > 0) a->Volume = v->Volume;
  if (v->RollLong != 0) a->RollLong = v->RollLong;
  if (v->RollShort != 0) a->RollShort = v->RollShort;
  // The sign selects the meaning: 25 is a margin per lot, -100 a leverage of 100. The counterpart
  // is zeroed so that it gets derived below.
  if (v->MarginCost > 0) {
    a->MarginCost = v->MarginCost;
    a->Leverage = 0;
  } else if (v->MarginCost < 0) {
    a->Leverage = -v->MarginCost;
    a->MarginCost = 0;
  }
  // Full validation resets the run counters, so a record with a lot limit only has its missing
  // cost value filled in. This precedes the conversion, so the ratio uses the price as delivered.
  if (a->MaxLots == 0)
    validateAssetRecord(a);
  else if (a->Leverage == 0)
    a->Leverage = assetLeverage(a);
  else if (a->MarginCost == 0)
    a->MarginCost = marginFromLeverage(a);
  a->Price = hostPriceFromBroker(a, a->Price);
  a->Spread = hostDistanceFromBroker(a, a->Spread);
  // PIP is in price units and scales with the price: a multiplier of 10 turns 0.0001 into 0.001.
  if (a->PriceMultiplier != 0) a->PIP *= a->PriceMultiplier;
}

AssetRecord* subscribeAsset(const char* name, int quiet) {
  AssetServices& host = assetServices();
  AssetRecord* a = findAsset(name);
  if (!a || (a->AssetFlags & kAssetUnavailable) || host.pumpStopped()) return nullptr;
  if (!a->Name[0]) setupAssetRecord(a, name);
  if (!a->PriceSymbol[0]) {
    a->AssetFlags |= kAssetNoSymbol;
    return a;
  }
  if (host.historySourceCode(a->PriceAccount) > 0) {
    a->AssetFlags |= kAssetSubscribed;
    return a;
  }
  // With null outputs this call requests no values; a refusal sets a flag that makes later calls
  // return null at the top.
  if (!brokerHost().asset(a, a->PriceSymbol, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr)) {
    a->AssetFlags |= kAssetUnavailable;
    if (!quiet) printMessage(kPrintWindowLog, "\nError 053: %s unavailable at this time", a->PriceSymbol);
    return nullptr;
  }
  a->AssetFlags |= kAssetSubscribed;
  // Fields the broker leaves at zero are skipped by applyBrokerAssetValues, so the record keeps
  // its own. Price starts from the record so that the check below also works when the query is
  // skipped.
  AssetRecord values{};
  values.Price = a->Price;
  if (!(a->AssetFlags & kAssetNoSymbol) &&
      !brokerHost().asset(a, a->PriceSymbol, &values.Price, &values.Spread, nullptr, &values.PIP,
                          &values.PIPCost, &values.LotAmount, &values.MarginCost, &values.RollLong,
                          &values.RollShort))
    return nullptr;
  if (values.Price > 0) {
    if (g->BrokerPatch & 16) values.RollLong = values.RollShort = 0;
    applyBrokerAssetValues(a, &values);
    host.markPricesChanged();
    return a;
  }
  printMessage(kPrintWindowLogClass1, "\nError 054: %s invalid asset price", a->PriceSymbol);
  return nullptr;
}

const char* AssetMapFacts::assetName(const AssetRecord* asset) const {
  return asset ? asset->Name : "";
}

int AssetMapFacts::marketZone(const AssetRecord* asset) const {
  return asset ? asset->MarketZone : kNoMarketZone;
}

}  // namespace engine
