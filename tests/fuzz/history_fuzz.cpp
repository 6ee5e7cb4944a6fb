// Fuzz target of the history-file reader: the input is one history file
// (after a first byte that picks the kind, year or single file, and the
// transformations), loaded the way a run loads an asset's history.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_files.h"
#include "tests/fuzz/fuzz_folder.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz::enterProgramFolder();
  fuzz::freshState();
  const uint8_t pick = data[0];
  const int kinds[] = {kHistoryBars, kHistoryTicks, kHistoryContracts, kHistoryOrderBook};
  const int kind = kinds[pick & 3];
  const bool single = pick & 4;
  g->DetrendMode = (pick & 8 ? 4 : 0) | (pick & 16 ? 0x80 : 0) | (pick & 32 ? 0x20 : 0) | (pick & 64 ? 8 : 0);
  g->GapDays = pick & 128 ? 2 : 0;
  g->RunState = kRunTest | kRunSetup;
  AssetRecord* asset = findAsset("FUZZ");
  std::snprintf(asset->Name, sizeof asset->Name, "FUZZ");
  g->CurrentAsset = asset;
  fuzz::writeFile(historyFileName("FUZZ", kind, single ? 0 : 2020), data + 1, size - 1);
  loadHistoryFiles(asset, kind, single ? 0 : 2020, 1);
  unloadPrices();
  clearAssetMap();
  return 0;
}
