// Fuzz target of the compiled-code file reader: the input is a ".x" file,
// decoded, checked and, when accepted, loaded as the main image (and freed).
#include <cstddef>
#include <cstdint>

#include "engine/linkage/compiled_code_files.h"
#include "engine/linkage/linkage_state.h"
#include "platform/executable_memory.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::enterProgramFolder();
  fuzz::freshState();
  fuzz::writeFile("Data/fuzz.x", data, size);
  engine::LinkageState& s = engine::linkageState();
  s.mainImage = nullptr;
  if (engine::loadCompiledScript("Data\\fuzz.x") && s.mainImage) {
    platform::freeExecutable(s.mainImage, s.mainImageSize);
    s.mainImage = nullptr;
    s.mainImageSize = 0;
  }
  return 0;
}
