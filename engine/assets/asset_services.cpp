// The installed AssetServices, and the defaults of its formatters.
#include "engine/assets/asset_services.h"

#include <cmath>
#include <cstdio>

#include "engine/assets/asset_record.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/run/global_state.h"

namespace engine {

namespace {

AssetServices defaultServices;
AssetServices* installed = nullptr;

// Ten rotating texts, so that one message can hold several formatted prices.
char* nextText() {
  static char ring[10][64];
  static int index = 0;
  index = (index + 1) % 10;
  return ring[index];
}

}  // namespace

const char* AssetServices::formatPrice(double value, int mode, const AssetRecord* asset) {
  (void)asset;
  char* out = nextText();
  int digits = std::fabs(value) < 10 ? (mode == 1 ? 6 : 5) : 4;
  std::snprintf(out, 64, "%.*f", digits, value);
  return out;
}

const char* AssetServices::barDateText(int bar) {
  if (!g->BarTimes) return "no bars";
  char* out = nextText();
  return formatDate(out, 64, "%Y-%m-%d", barTimeOf(bar));
}

AssetRecord* AssetServices::syncAssetSelector() {
  AssetRecord* asset = g->CurrentAsset;
  if (asset && asset->Name[0]) assetBoxSelect(asset->Name);
  return asset;
}

void setAssetServices(AssetServices* services) { installed = services; }

AssetServices& assetServices() { return installed ? *installed : defaultServices; }

}  // namespace engine
