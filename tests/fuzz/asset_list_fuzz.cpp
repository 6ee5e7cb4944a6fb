// Fuzz target of the asset-list reader: the input is an asset list file,
// loaded into a cleared asset map as the main window loads it.
#include <cstddef>
#include <cstdint>

#include "engine/assets/asset_list_file.h"
#include "engine/assets/asset_map.h"
#include "tests/fuzz/fuzz_folder.h"

using namespace engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterProgramFolder();
  fuzz::freshState();
  fuzz::writeFile("History/Fuzz.csv", data, size);
  loadAssetList(nullptr, kListClear);
  loadAssetList("Fuzz", 0);
  clearAssetMap();
  return 0;
}
