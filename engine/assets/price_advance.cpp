// Price advance per bar and per tick, and the live price filter.
#include "engine/assets/price_advance.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/assets/price_access.h"
#include "engine/assets/price_step.h"
#include "engine/broker/broker_host.h"
#include "engine/broker/broker_units.h"
#include "engine/core/bar_time.h"
#include "engine/core/script_time.h"
#include "engine/core/timer.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"

namespace engine {

namespace {

// Moves prices from a broker, web quotes or stored records into the asset records and their
// current bars. The out-of-line branches of the per-bar step handle the first two. For a tick
// replay, saveCurrentBars parks the bar prices, processNextTick is called until it returns 0,
// feeding one stored record each time through replayTickIntoBar, and restoreCurrentBars puts the
// parked prices back. updateLivePrices polls the broker, passes changed prices through
// filterLivePrice and builds the bar in liveTail. The replay paths share BarTicks as record cursor
// and barScratch as store, and g->CurrentBar must not change between save and restore.
constexpr int kPriceProfileSlot = 5;
constexpr int kPumpEveryCalls = 5;
constexpr int kOfflineCalls = 100;
constexpr uint32_t kWebQuoteMode = 0xC00;
constexpr uint32_t kPatchRollover = 16;
constexpr uint32_t kPatchMargin = 32;
constexpr double kSamePrice = 1e-8;
constexpr double kNoTickYet = 999999;

LiveFilterCounters counters = {0, 0, 0};

// The tick offset of a run without a bar-time array.
double scratchTickOffset = 0;

// Per asset, the bar prices kept during a tick replay: open, close, high,
// low, mean and the tick offset of the current bar.
std::map<const AssetRecord*, std::array<double, 6>> barScratch;

bool candles() { return (g->DataFlags & kDataCandles) != 0; }
bool singlePrice() { return (g->DataFlags & (kDataT1 | kDataT8)) != 0; }
bool diagnosticsOn() {
  return stateSources().diagnostics() || (g->OptionFlags & kOptDiagnostics);
}

float floatAt(const uint8_t* record, int offset) {
  float v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}
double timeOfRecord(const uint8_t* record) {
  double t;
  std::memcpy(&t, record, sizeof t);
  return t;
}

// The pointer of the stored record that follows the current bar's records:
// the next bar's first record, or the end of the records.
const uint8_t* barRecordsEnd(const AssetRecord* a, int bar) {
  const uint8_t* next = bar + 1 < g->MaxBars ? a->BarTickArray[bar + 1] : nullptr;
  return next ? next : a->HistoryEnd;
}

}  // namespace

namespace price_step {

int historySource(const AssetRecord* a) { return assetServices().historySourceCode(a->PriceAccount); }

// The host's answers go into a zeroed temporary record, so a failed request leaves the asset's own
// values as they were. The price test is written as a negation so that NaN is rejected along with
// zero and negative prices.
bool brokerPrices(AssetRecord* a) {
  AssetRecord values{};
  values.Price = a->Price;
  // With a null pointer no volume is asked for, and values.Volume stays 0.
  double* volume = (g->ModeFlags & kModeSinglePrice) ? nullptr : &values.Volume;
  if (!brokerHost().asset(a, a->PriceSymbol, &values.Price, &values.Spread, volume, &values.PIP,
                          &values.PIPCost, &values.LotAmount, &values.MarginCost, &values.RollLong,
                          &values.RollShort) ||
      !(values.Price > 0))
    return false;
  // The patch bits override what the broker reported, so they must act before the values are
  // applied to the asset.
  if (g->BrokerPatch & kPatchRollover) values.RollLong = values.RollShort = 0;
  if (g->BrokerPatch & kPatchMargin) values.MarginCost = values.Leverage = 0;
  applyBrokerAssetValues(a, &values);
  if (a->VolumeArray && g->CurrentBar >= 0) a->VolumeArray[g->CurrentBar] = a->Volume;
  if ((g->OptionFlags & 4) && (g->CurrentBar == 0 || (g->RunState & kRunNewDay)))
    printMessage(kPrintLogLastCycle, "\n%s %.5f %.5f  %.3f %.3f  %.5f %.5f %.4f  %.1f %.1f", a->Name,
                 a->Price, a->Spread, a->RollLong, a->RollShort, a->PIP, a->PIPCost,
                 a->MarginCost, a->LotAmount, a->Volume);
  return true;
}

// Called from historyPrices, which has already checked that the current bar lies in the asset's
// price range; no index is checked here. Without a quote the bar keeps its loaded prices.
void webQuotePrices(AssetRecord* a, int source) {
  const int bar = g->CurrentBar;
  double open = 0, high = 0, low = 0, close = 0;
  if (!assetServices().webQuote(a->PriceSymbol, source | static_cast<int>(kWebQuoteMode), &open, &high, &low,
                                &close))
    return;
  a->OpenArray[bar] = open;
  a->HighArray[bar] = high;
  a->LowArray[bar] = low;
  a->CloseArray[bar] = close;
  a->Price = close;
  a->MeanArray[bar] = (high + low) / 2;
  repairBarPrices(a, bar);
}

// Slow path of slipDivisor. The two arguments are the bit patterns of g->BarPeriod and g->Slippage
// and serve only as the key of the kept answer, so they must be taken from the values in force
// now. A BarPeriod of 60 gives a root of 60: Slippage 5 yields divisor 60, Slippage 100 yields
// 100.
double newSlipDivisor(uint64_t period, uint64_t slippage) {
  // std::fmax written out (it is a library call on this build): the larger,
  // or the one that is not NaN.
  const double root = std::sqrt(g->BarPeriod * 60), s = std::fabs(g->Slippage);
  keptSlipDivisor = KeptSlipDivisor{period, slippage, (root > s || std::isnan(s)) ? root : s, true};
  return keptSlipDivisor.divisor;
}

}  // namespace price_step

namespace {

// ---- the live price filter

// Damps an outlier, smooths a jump, or takes the price as it is.
void filterLivePrice(AssetRecord* a, double* price, double* spread) {
  const double oldPrice = a->Price, oldSpread = a->Spread;
  // Without a positive earlier price and spread there is nothing to compare with, so the first
  // quote passes unchanged.
  if (!(oldPrice > 0 && oldSpread > 0)) return;
  // An outlier that matches a split ratio is not damped here. Otherwise the old price keeps 99% of
  // the weight: after 100, a quote of 200 becomes 101. As the result becomes the next old price, a
  // lasting new level is approached step by step.
  if (isPriceOutlier(*price, oldPrice) && splitRatio(*price, oldPrice) == 0) {
    counters.outliers += 1;
    *price = 0.99 * oldPrice + 0.01 * *price;
    *spread = 0.99 * oldSpread + 0.01 * *spread;
    g->SplitFactor = 1;
  } else if (g->PriceSmoothing > 0 && std::fabs(*price - oldPrice) > 10 * a->PIP) {
    // Weight of an exponential average: PriceSmoothing 3 gives 0.5, so a large enough jump from
    // 100 to 110 is taken as 105. This branch leaves the outlier count alone; only an unsmoothed,
    // undamped price clears it.
    const double w = 2.0 / (g->PriceSmoothing + 1);
    *price = (1 - w) * oldPrice + w * *price;
    *spread = (1 - w) * oldSpread + w * *spread;
  } else {
    counters.outliers = 0;
  }
}

// The bar, the margin and the market value of an asset after a live pass.
void liveTail(AssetRecord* a) {
  const int bar = g->CurrentBar;
  if (a->AssetFlags & kAssetMarginFromLeverage) a->MarginCost = marginFromLeverage(a);
  updateBarFromTick(a, bar, a->Price, a->Price, a->Price, a->Price);
  if (a->ValueArray && bar >= 0) {
    a->ValueArray[bar] = a->Spread;
    // The next bar gets the spread in advance, so that it has a value before its own first pass;
    // the last bar has no successor to fill.
    if (bar < g->NumBars - 1) a->ValueArray[bar + 1] = a->Spread;
  }
  if (diagnosticsOn()) writeDiagnostics(" %i", a->BarTicks);
}

bool sameAssetName(const char* a, const std::string& b) {
  return std::strncmp(a, b.c_str(), kAssetNameLength) == 0;
}

}  // namespace

LiveFilterCounters& liveFilterCounters() { return counters; }

RecordPrices recordPrices(const uint8_t* record) {
  const double first = floatAt(record, 8);
  // Single-price kinds are decided before the float at offset 12 is read, because their records
  // hold just one price after the 8-byte time.
  if (singlePrice()) return {first, first, first, first};
  const double second = floatAt(record, 12);
  if (candles()) {
    const BarRecord* b = reinterpret_cast<const BarRecord*>(record);
    return {first, second, b->open, b->close};
  }
  const double middle = (first + second) / 2;
  return {first, second, middle, middle};
}

std::vector<AssetRecord*> pricedAssetList;
bool pricedAssetListValid = false;

// Refills the list in place, which invalidates the iterators of a caller still walking it. The
// pointers refer to the map's own records and are good only while those entries exist.
const std::vector<AssetRecord*>& makePricedAssetList() {
  pricedAssetList.clear();
  for (auto& entry : assetMap())
    if (entry.second.CloseArray) pricedAssetList.push_back(&entry.second);
  pricedAssetListValid = true;
  return pricedAssetList;
}


double processNextTick() {
  AssetRecord* chosen = nullptr;
  const uint8_t* best = nullptr;
  double bestTime = kNoTickYet;
  const int bar = g->CurrentBar;
  const int stride = g->HistoryStride;
  for (auto& entry : assetMap()) {
    AssetRecord* a = &entry.second;
    if (!a->BarTickArray || bar < 0 || bar >= g->MaxBars) continue;
    // Cleared on each call, so that afterwards only the asset whose record was fed carries the
    // new-price flag among those with records.
    a->AssetFlags &= ~(kAssetNewPrice | kAssetNewPriceMark);
    // An asset without a price in this bar starts it from its latest earlier tick. That tick is
    // not one of the bar's stored records, so the cursor goes back to 0 and the bar's first record
    // is still to come.
    if (a->LastPriceBar != bar && a->TickTime > 0) {
      updateBarFromTick(a, bar, a->TickHigh, a->TickLow, a->TickOpen, a->TickClose);
      a->BarTicks = 0;
    }
    const uint8_t* first = a->BarTickArray[bar];
    if (!first) continue;
    // BarTicks counts records, not bytes: with BarTicks 2 the candidate lies two strides behind
    // the bar's first record.
    const uint8_t* candidate = first + static_cast<ptrdiff_t>(a->BarTicks) * stride;
    if (candidate >= a->HistoryEnd || candidate >= barRecordsEnd(a, bar)) continue;
    const double t = timeOfRecord(candidate);
    if (t < bestTime) {
      bestTime = t;
      best = candidate;
      chosen = a;
    }
  }
  if (!chosen) return 0;
  chosen->AssetFlags |= kAssetNewPrice;
  replayTickIntoBar(chosen, best);
  return bestTime;
}

const uint8_t* replayTickIntoBar(AssetRecord* a, const uint8_t* record) {
  const int bar = g->CurrentBar;
  if (!record) {
    // The order of the tests matters: the array and the index range are checked before the bar's
    // pointer is read.
    const bool stored = a->BarTickArray && bar >= 0 && bar < g->MaxBars && a->BarTickArray[bar] &&
                        a->BarTickArray[bar] < barRecordsEnd(a, bar);
    if (!stored) {
      printMessage(kPrintErrorStop, "\nError 031 - not enough price history: %s", a->Name);
      return nullptr;
    }
    record = a->BarTickArray[bar];
    a->BarTicks = 0;
  }
  setAssetTick(a, record);
  const RecordPrices p = recordPrices(record);
  updateBarFromTick(a, bar, p.high, p.low, p.open, p.close);
  storeMarketValues(a, bar, record);
  // With a bar-time record the offset is relative to the bar's time; without one the scratch value
  // holds the record's absolute time.
  if (BarTimeRecord* r = currentBarRecord())
    r->tickOffset = timeOfRecord(record) - barTime(r);
  else
    scratchTickOffset = timeOfRecord(record);
  return record;
}

void saveBarPrices(AssetRecord* a) {
  const int bar = g->CurrentBar;
  if (!a->MeanArray || bar < 0 || bar >= g->MaxBars) return;
  const BarTimeRecord* record = currentBarRecord();
  // restoreBarPrices reads these six values by position, so both must keep the same order. A
  // second save overwrites the first.
  barScratch[a] = {a->OpenArray[bar], a->CloseArray[bar], a->HighArray[bar], a->LowArray[bar],
                   a->MeanArray[bar], record ? record->tickOffset : scratchTickOffset};
}

// The slot does not say which bar it came from and is not erased here, so a restore on another bar
// would write the old prices there. An asset that was never saved is left alone.
void restoreBarPrices(AssetRecord* a) {
  const int bar = g->CurrentBar;
  auto kept = barScratch.find(a);
  if (kept == barScratch.end() || !a->MeanArray || bar < 0 || bar >= g->MaxBars) return;
  const std::array<double, 6>& v = kept->second;
  a->OpenArray[bar] = v[0];
  a->CloseArray[bar] = v[1];
  a->HighArray[bar] = v[2];
  a->LowArray[bar] = v[3];
  a->MeanArray[bar] = v[4];
  if (BarTimeRecord* record = currentBarRecord())
    record->tickOffset = v[5];
  else
    scratchTickOffset = v[5];
}

void saveCurrentBars() {
  for (auto& entry : assetMap()) {
    AssetRecord* a = &entry.second;
    if (!a->BarTickArray) continue;
    saveBarPrices(a);
    a->BarTicks = 0;
    // Makes processNextTick treat the asset as unpriced in any bar but 0, so the replay begins
    // with the carried-over tick.
    a->LastPriceBar = 0;
  }
}

void restoreCurrentBars() {
  for (auto& entry : assetMap())
    if (entry.second.BarTickArray) restoreBarPrices(&entry.second);
}

int fillMissingBars() {
  int result = 0;
  const int bar = g->CurrentBar;
  for (auto& entry : assetMap()) {
    AssetRecord* a = &entry.second;
    if (!a->CloseArray || bar < 0 || bar >= g->MaxBars) continue;
    const double close = a->CloseArray[bar];
    if (close != 0 && !std::isnan(close)) continue;
    // With LastPriceBar 7 and current bar 10, bars 8, 9 and 10 are repaired in that order. Below 2
    // there is no usable start, and only the current bar is repaired. Later repairs overwrite the
    // result of earlier ones.
    if (a->LastPriceBar < 2) {
      result = repairBarPrices(a, bar);
    } else {
      for (int i = a->LastPriceBar + 1; i <= bar; ++i) result = repairBarPrices(a, i);
    }
  }
  return result;
}

int updateLivePrices() {
  AssetServices& host = assetServices();
  // The old count is compared, so after a reset to 0 the flow is switched off on the 102nd pass in
  // a row without a broker price.
  if (counters.offline++ > kOfflineCalls) host.setPriceFlow(false);
  const std::string watched = g->AssetCount == 1 && g->CurrentAsset
                                  ? std::string(g->CurrentAsset->Name)
                                  : std::string(stateSources().selectedAssetName());
  std::string priceText = "XXXXX";
  host.setPriceText(priceText);
  int result = 0;
  for (auto& entry : assetMap()) {
    AssetRecord* a = &entry.second;
    if (!a->CloseArray) continue;
    // These assets are not polled: their bar is built from the price they already hold.
    if ((a->AssetFlags & kAssetNoSymbol) || host.historySourceCode(a->PriceAccount) > 0) {
      if (a->LastPriceBar >= g->CurrentBar - 1) result = 1;
      liveTail(a);
      continue;
    }
    a->AssetFlags &= ~kAssetNewPrice;
    double price = 0, spread = 0;
    profileStart(kPriceProfileSlot);
    brokerHost().asset(a, a->PriceSymbol, &price, &spread, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    profileStop(kPriceProfileSlot);
    counters.priceCalls += 1;
    // The message pump is checked on every fifth request, counted over all passes. A stop drops
    // the price just received and leaves the remaining assets unpolled and the placeholder text on
    // display.
    if (counters.priceCalls % kPumpEveryCalls == 0 && host.pumpStopped()) return 0;
    if (price == 0) continue;
    counters.offline = 0;
    price = hostPriceFromBroker(a, price);
    spread = hostDistanceFromBroker(a, spread);
    // The display takes the converted price before filtering, so a damped outlier is shown at its
    // quoted value.
    if (sameAssetName(a->Name, watched)) priceText = analysisServices().formatPrice(price, 0);
    // An unchanged price is skipped only once the asset has a price in this bar; in a new bar it
    // goes on, so that the bar gets built. A change in spread alone is not stored.
    if (a->LastPriceBar == g->CurrentBar && std::fabs(price - a->Price) < kSamePrice) continue;
    a->AssetFlags |= kAssetNewPrice;
    host.setPriceFlow(true);
    result = 1;
    // Must run before the two assignments below, since the filter takes the old price and spread
    // from the record.
    filterLivePrice(a, &price, &spread);
    a->Price = price;
    a->Spread = spread < 0 && g->OutlierRatio > 0 ? 0 : spread;
    liveTail(a);
  }
  // The outlier count outlasts a pass, so the exclamation mark stays until a price passes undamped
  // and unsmoothed, and it takes precedence over the star.
  if (counters.outliers != 0)
    priceText += " !";
  else if (result)
    priceText += " *";
  host.setPriceText(priceText);
  return result;
}

void resetAssetBarState(AssetRecord* a) {
  a->LastPriceBar = 0;
  a->BarTicks = 0;
  a->TickMidSum = 0;
  a->SlipMove = 0;
  // A zero time keeps processNextTick from carrying a tick of earlier bars into the new ones.
  a->TickTime = 0;
  a->TickHigh = a->TickLow = a->TickOpen = a->TickClose = a->TickValue = a->TickVolume = 0;
  a->AssetFlags &= ~(kAssetNewPrice | kAssetNewPriceMark);
  a->DayBars = 0;
  a->DayMark = 1;
  a->LastHour = 0;
  // Without a slot, a later restoreBarPrices does nothing instead of bringing back outdated
  // prices.
  barScratch.erase(a);
}

void setAssetTick(AssetRecord* a, const uint8_t* record) {
  const RecordPrices p = recordPrices(record);
  a->TickTime = timeOfRecord(record);
  a->TickHigh = static_cast<float>(p.high);
  a->TickLow = static_cast<float>(p.low);
  a->TickOpen = static_cast<float>(p.open);
  a->TickClose = static_cast<float>(p.close);
  if (candles()) {
    const BarRecord* b = reinterpret_cast<const BarRecord*>(record);
    a->TickValue = b->value;
    a->TickVolume = b->volume;
  } else {
    // Other kinds carry no value or volume here, so those of an earlier record must not linger.
    a->TickValue = a->TickVolume = 0;
  }
  a->Price = p.close;
}

void updateAssetPrices() { advanceAssetPrices(); }

}  // namespace engine
