// The transformations of an asset's loaded prices that a run asks for: the
// trend removed, the curve inverted or mirrored, shuffled (DetrendMode,
// outside Trade mode), and scaled by the asset's price multiplier and offset
// or from cents. GUI thread only.
#pragma once

#include "engine/assets/asset_record.h"

namespace engine {

// Applies the transformations to the asset's history buffer (HistoryFirst,
// HistoryCount records of `stride` bytes).
void transformPrices(AssetRecord* a, int stride);

// Whether transformPrices changes any record of the asset.
bool transformsPrices(const AssetRecord* a);

}  // namespace engine
