// Fuzz target of the JSON readers: the two fixed bar readers of the web price
// sources and the key-list reader, each on the input as the downloaded file.
#include <cstddef>
#include <cstdint>

#include "scriptlib/data/dataset_import.h"
#include "scriptlib/data/datasets.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterProgramFolder();
  fuzz::freshState();
  fuzz::writeFile("History/fuzz.json", data, size);
  scriptlib::parseJsonBarsLetterKeys(1, "%Y-%m-%dT%H:%M:%S", "fuzz.json");
  scriptlib::parseJsonBarsWordKeys(2, "%t", "fuzz.json");
  scriptlib::dataParseJSON(3, "candles,time,%Y-%m-%d,h,l,o,c,s,v", "fuzz.json");
  scriptlib::freeDatasets();
  return 0;
}
