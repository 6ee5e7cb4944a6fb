// Conversions between broker units and host units of prices.
#include "engine/broker/broker_units.h"

#include "engine/assets/asset_record.h"

namespace engine {

namespace {

// Callers test the asset for null first; this reads the record directly.
bool inCents(const AssetRecord* a) { return (a->SourceFlags & kSourceCents) != 0; }

}  // namespace

// A multiplier of 0 means no scale, so the offset is skipped with it. In cents with multiplier 2,
// offset 1 and spread 0.5, a quote of 12000 becomes 120, then 241, then 241.5.
double hostPriceFromBroker(const AssetRecord* asset, double brokerPrice, double spread) {
  double p = brokerPrice;
  if (asset) {
    if (inCents(asset)) p /= 100;
    if (asset->PriceMultiplier != 0) p = p * asset->PriceMultiplier + asset->PriceOffset;
  }
  return p + spread;
}

double hostDistanceFromBroker(const AssetRecord* asset, double brokerDistance) {
  double d = brokerDistance;
  if (asset) {
    if (inCents(asset)) d /= 100;
    if (asset->PriceMultiplier != 0) d *= asset->PriceMultiplier;
  }
  return d;
}

// Undoes the steps in reverse order, offset before multiplier and cents last: 241 gives 120, then
// 12000. The test for 0 also guards the division.
double brokerLevelFromHost(const AssetRecord* asset, double level) {
  double p = level;
  if (!asset) return p;
  if (asset->PriceMultiplier != 0) p = (p - asset->PriceOffset) / asset->PriceMultiplier;
  if (inCents(asset)) p *= 100;
  return p;
}

double brokerDistanceFromHost(const AssetRecord* asset, double distance) {
  double d = distance;
  if (!asset) return d;
  if (asset->PriceMultiplier != 0) d /= asset->PriceMultiplier;
  if (inCents(asset)) d *= 100;
  return d;
}

}  // namespace engine
