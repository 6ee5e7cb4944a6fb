// Broker units and host units of an asset's prices. A broker may quote in
// cents (SourceFlags kSourceCents) and on a scale of its own (PriceMultiplier
// and PriceOffset of the asset): host = broker / 100 (cents) x multiplier +
// offset. The engine keeps every price as an ask, so a bid that the broker
// reports becomes an ask by adding the spread after the conversion. These are
// the only conversions between the two; every broker price, level and
// distance that the trade engine takes or sends goes through them.
// Pure functions of the asset record; GUI thread only.
#pragma once

namespace engine {

struct AssetRecord;

// A broker price or level in host units, plus spread (the asset's spread for a
// bid, 0 for an ask). The conversion comes first, then the spread is added.
double hostPriceFromBroker(const AssetRecord* asset, double brokerPrice, double spread = 0);
// A broker price distance (a spread) in host units: distance / 100 (cents) x
// multiplier.
double hostDistanceFromBroker(const AssetRecord* asset, double brokerDistance);
// A host price level in broker units: the inverse of hostPriceFromBroker
// without spread, (level - offset) / multiplier (x 100 in cents).
double brokerLevelFromHost(const AssetRecord* asset, double level);
// A host price distance in broker units: distance / multiplier (x 100 in
// cents); distances know no offset.
double brokerDistanceFromHost(const AssetRecord* asset, double distance);

}  // namespace engine
