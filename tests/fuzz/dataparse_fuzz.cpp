// Fuzz target of the data-set importer: the input's first line is the field
// format of dataParse (or the key list of dataParseJSON when the input begins
// with '{'), the rest the file it reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "scriptlib/data/dataset_import.h"
#include "scriptlib/data/datasets.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterProgramFolder();
  fuzz::freshState();
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  if (!end) return 0;
  const std::string head(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
  const size_t rest = size - static_cast<size_t>(end - data) - 1;
  fuzz::writeFile("History/fuzz.csv", end + 1, rest);
  if (!head.empty() && head[0] == '{')
    scriptlib::dataParseJSON(2, head.c_str() + 1, "fuzz.csv");
  else if (!head.empty() && head[0] == '?')
    scriptlib::dataParse(1, head.c_str() + 1, "fuzz.csv", "0");
  else
    scriptlib::dataParse(1, head.c_str(), "fuzz.csv");
  scriptlib::freeDatasets();
  return 0;
}
