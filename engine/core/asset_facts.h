// What the series, LookBack and market-hour code needs to know about the
// current asset and component: the asset's name, its market zone and the
// current component's name. The asset map and the component status own those
// records and install their implementation of AssetFacts; until they do, the
// defaults below answer (no name, no market zone). GUI thread only.
#pragma once

namespace engine {

struct AssetRecord;

// Market zone value that means "no session test" (the asset's MarketZone).
constexpr int kNoMarketZone = -24;

class AssetFacts {
 public:
  virtual ~AssetFacts() = default;
  // Name of the asset ("" when null or unnamed).
  virtual const char* assetName(const AssetRecord* asset) const {
    (void)asset;
    return "";
  }
  // Zone of the asset's session test; kNoMarketZone or less = none.
  virtual int marketZone(const AssetRecord* asset) const {
    (void)asset;
    return kNoMarketZone;
  }
  // Name of the current component (asset and algorithm).
  virtual const char* componentName() const { return ""; }
};

// Installs the facts (null: back to the defaults). Not owned.
void setAssetFacts(AssetFacts* facts);
const AssetFacts& assetFacts();

}  // namespace engine
