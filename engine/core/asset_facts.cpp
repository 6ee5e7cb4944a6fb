// The installed AssetFacts, or the defaults when none is installed.
#include "engine/core/asset_facts.h"

namespace engine {

namespace {
AssetFacts defaultFacts;
AssetFacts* installed = nullptr;
}  // namespace

void setAssetFacts(AssetFacts* facts) { installed = facts; }

const AssetFacts& assetFacts() { return installed ? *installed : defaultFacts; }

}  // namespace engine
