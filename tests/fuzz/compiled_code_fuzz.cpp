// Fuzz target of the compiled-code file reader: the input is a ".x" file in
// place of a missing script, taken as a run takes it: decoded, checked, loaded
// as the main image, the engine's variable g and its script functions
// registered through the compiler library (which reads the image's program
// database), the image linked and its entry points looked up; then freed.
// Nothing in the image is called.
#include <cstddef>
#include <cstdint>

#include "bindings/compiler_library_services.h"
#include "engine/linkage/script_linkage.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool attached = (engine::attachCompilerLibrary(), true);
  (void)attached;
  fuzz::enterProgramFolder();
  fuzz::freshState();
  fuzz::writeFile("Data/fuzz.x", data, size);
  engine::releaseCompiledScript(1);
  engine::fillRuntimeFunctionTable(1);
  if (engine::compileMainScript("Data\\fuzz.c", "", 0)) {
    for (const char* name : {"main", "run", "cleanup", "scriptVersion"}) engine::findScriptExport(name);
  }
  engine::releaseCompiledScript(1);
  return 0;
}
