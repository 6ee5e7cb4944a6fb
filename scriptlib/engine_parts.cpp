// The run-loop steps owned by the script function library, installed into the
// engine's run parts at start-up, and the texts that the trade engine takes
// from it (the shared text ring, contract symbols, decimal-comma CSV).
#include "scriptlib/engine_parts.h"

#include "engine/broker/plugin_host.h"
#include "engine/run/engine_run_parts.h"
#include "engine/trades/trade_services.h"
#include "scriptlib/contracts/contract_chain.h"
#include "scriptlib/contracts/contract_selection.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/data/web_history.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/talib_binding.h"
#include "scriptlib/net/http_requests.h"
#include "scriptlib/system/control_panel.h"
#include "scriptlib/system/system_functions.h"
#include "scriptlib/system/text_functions.h"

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

// Trade names and component keys share the `strf` ring; a contract trade is
// named by its contract symbol (`strcon`); CSV lines follow the main window's
// "Comma" setting.
class ScriptLibraryTradeServices final : public engine::TradeServices {
 public:
  char* tempText() override { return scriptlib::tempText(); }
  const char* contractText(const engine::TradeRecord* trade) override {
    return strcon(const_cast<engine::TradeRecord*>(trade));
  }
  char* csvToLocal(char* line) override { return scriptlib::csvToLocal(line); }
};
static_assert(engine::TradeServices::kTextSize == kTempTextSize, "one ring, one text size");

ScriptLibraryTradeServices tradeTexts;

}  // namespace

void attachToEngine() {
  engine::setRunParts(&parts);
  engine::setTradeServices(&tradeTexts);
  attachContractsToEngine(true);
  installWebHistory();
  engine::setBrokerHttpFunctions(http_send, http_status, http_result, http_free);
}

void detachFromEngine() {
  engine::setRunParts(nullptr);
  engine::setTradeServices(nullptr);
  attachContractsToEngine(false);
  engine::setBrokerHttpFunctions(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace scriptlib
