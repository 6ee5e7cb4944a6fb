// The run-loop steps owned by the script function library, installed into the
// engine's run parts at start-up.
#include "scriptlib/engine_parts.h"

#include "engine/broker/plugin_host.h"
#include "engine/state/run_parts.h"
#include "scriptlib/contracts/contract_selection.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/data/web_history.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/talib_binding.h"
#include "scriptlib/net/http_requests.h"
#include "scriptlib/system/control_panel.h"
#include "scriptlib/system/system_functions.h"

namespace scriptlib {

namespace {

class ScriptLibraryParts final : public engine::EngineRunParts {
 public:
  void initTaLib() override { taInit(); }
  void allocTaBuffers() override { taAllocBuffers(); }
  void freeTaBuffers() override { scriptlib::freeTaBuffers(); }
  void shutdownTaLib() override { taExit(); }
  void resetDataSets() override { resetDatasets(); }
  void freeDataSets() override { freeDatasets(); }
  void keepAwake(bool on) override { scriptlib::keepAwake(on); }
  void closeControlPanel() override { createPanelWindow(0, 0, 0, 0); }
};

ScriptLibraryParts parts;

}  // namespace

void attachToEngine() {
  engine::setRunParts(&parts);
  attachContractsToEngine(true);
  installWebHistory();
  engine::setBrokerHttpFunctions(http_send, http_status, http_result, http_free);
}

void detachFromEngine() {
  engine::setRunParts(nullptr);
  attachContractsToEngine(false);
  engine::setBrokerHttpFunctions(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace scriptlib
