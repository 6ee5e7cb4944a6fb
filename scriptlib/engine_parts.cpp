// The run-loop steps owned by the script function library, installed into the
// engine's run parts at start-up.
#include "scriptlib/engine_parts.h"

#include "engine/run/run_parts.h"
#include "scriptlib/indicators/talib_binding.h"

namespace scriptlib {

namespace {

class ScriptLibraryParts : public engine::RunParts {
 public:
  void initTaLib() override { taInit(); }
  void allocTaBuffers() override { taAllocBuffers(); }
  void shutdownTaLib() override { taExit(); }
};

ScriptLibraryParts parts;

}  // namespace

void attachToEngine() { engine::setRunParts(&parts); }

void detachFromEngine() { engine::setRunParts(nullptr); }

}  // namespace scriptlib
