// What the series, LookBack and market-hour code needs to know about the
// current asset and component: the asset's name, its market zone and the
// current component's name. The asset map and the component status own those
// records and answer through ComponentFacts (engine/trades/component_status.h),
// which the program installs in the service record (engine/run/
// service_record.h); the run checks at its start that one is installed.
// GUI thread only.
#pragma once

namespace engine {

struct AssetRecord;

// Market zone value that means "no session test" (the asset's MarketZone).
constexpr int kNoMarketZone = -24;

class AssetFacts {
 public:
  virtual ~AssetFacts() = default;
  // Name of the asset ("" when null or unnamed).
  virtual const char* assetName(const AssetRecord* asset) const = 0;
  // Zone of the asset's session test; kNoMarketZone or less = none.
  virtual int marketZone(const AssetRecord* asset) const = 0;
  // Name of the current component (asset and algorithm).
  virtual const char* componentName() const = 0;
};

// Writes the service record's slot (null: empty). Not owned.
void setAssetFacts(AssetFacts* facts);
// The installed facts; an empty slot stops the program ("service AssetFacts
// not installed").
const AssetFacts& assetFacts();

}  // namespace engine
