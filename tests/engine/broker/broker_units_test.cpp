// Broker units and host units: one table of assets (cents, multiplier,
// offset) with a broker price, a host distance and the values worked out by
// hand; every row is checked in both directions, so that the pair stays each
// other's inverse.
#include "engine/broker/broker_units.h"

#include <gtest/gtest.h>

#include "engine/assets/asset_record.h"

namespace engine {
namespace {

struct Row {
  const char* what;
  bool cents;
  double multiplier, offset, spread;
  double broker;        // a broker price
  double host;          // the same price in host units
  double hostDistance;  // a host distance ...
  double brokerDistance;  // ... in broker units
};

// host = broker / 100 (cents) x multiplier + offset; a bid adds the spread
// after the conversion. Distances: broker = host / multiplier (x 100 in cents).
const Row kRows[] = {
    // No scaling: the units agree.
    {"plain", false, 0, 0, 0.0002, 1.2345, 1.2345, 0.0020, 0.0020},
    // Cents: 12345 cents = 123.45; 0.50 host = 50 cents.
    {"cents", true, 0, 0, 0.02, 12345, 123.45, 0.50, 50},
    // Multiplier 0.1: 11000 x 0.1 = 1100; a host distance 5 is 50 broker units.
    {"multiplier", false, 0.1, 0, 0.5, 11000, 1100, 5, 50},
    // Multiplier 0.0001 and offset 1: 500 x 0.0001 + 1 = 1.05; 0.0030 host =
    // 30 broker units (the offset never enters a distance).
    {"multiplier and offset", false, 0.0001, 1, 0.0002, 500, 1.05, 0.0030, 30},
    // Cents first, then the scale: 12000 cents = 120, x 10 + 5 = 1205; 30 host
    // = 3 at the broker's scale = 300 cents.
    {"cents, multiplier and offset", true, 10, 5, 1, 12000, 1205, 30, 300},
};

TEST(BrokerUnitsTest, PricesLevelsAndDistancesBothWays) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.what);
    AssetRecord a{};
    if (r.cents) a.SourceFlags |= kSourceCents;
    a.PriceMultiplier = r.multiplier;
    a.PriceOffset = r.offset;
    a.Spread = r.spread;
    EXPECT_NEAR(hostPriceFromBroker(&a, r.broker), r.host, 1e-9);
    // A bid becomes an ask after the conversion.
    EXPECT_NEAR(hostPriceFromBroker(&a, r.broker, a.Spread), r.host + r.spread, 1e-9);
    EXPECT_NEAR(brokerLevelFromHost(&a, r.host), r.broker, 1e-6);
    EXPECT_NEAR(brokerDistanceFromHost(&a, r.hostDistance), r.brokerDistance, 1e-9);
    EXPECT_NEAR(hostDistanceFromBroker(&a, r.brokerDistance), r.hostDistance, 1e-9);
  }
}

TEST(BrokerUnitsTest, NoAssetLeavesTheValues) {
  EXPECT_DOUBLE_EQ(hostPriceFromBroker(nullptr, 1.5, 0.25), 1.75);
  EXPECT_DOUBLE_EQ(brokerLevelFromHost(nullptr, 1.5), 1.5);
  EXPECT_DOUBLE_EQ(brokerDistanceFromHost(nullptr, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(hostDistanceFromBroker(nullptr, 0.5), 0.5);
}

}  // namespace
}  // namespace engine
