// The engine-backed learning links, and the installed links (these, or a
// test's double).
#include "analysis/learning/learning_links.h"

#include "analysis/learning/optimize.h"

#include "engine/core/bar_time.h"
#include "engine/core/market_hours.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/linkage/script_linkage.h"
#include "engine/run/run_functions.h"
#include "engine/run/run_session.h"
#include "engine/state/compiler_services.h"
#include "engine/state/global_state.h"
#include "engine/state/service_record.h"
#include "engine/state/window_port.h"
#include "engine/trades/trade_operations.h"

namespace analysis {
namespace {

using engine::g;

// Connects the learning code to the engine: each method of the class below forwards to an engine
// function or to the optimiser. Callers go through learningLinks(), which returns whatever
// setLearningLinks() stored last, so installation must come before the first use.
LearningLinks* registered = nullptr;

using NeuralEntry = double (*)(int mode, int model, int signalCount, void* data);

class EngineLearningLinks final : public LearningLinks {
 public:
  bool runActive() override { return engine::windowPort().runActive(); }

  // The checks of the trade engine (trading range, skipped periods), the
  // time frame of the bar loop, and the market hours at the bar's last price.
  bool signalBar() override {
    // The checks stop at the first failure, so market hours are looked up only for a bar that
    // passed the others.
    return engine::barInTradeRange() && !engine::isSkippedPeriod() && engine::frame(0) &&
           !engine::isMarketClosed(engine::barTickTime(g->CurrentBar), 0, g->CurrentAsset, 1);
  }

  bool callSignature(int* count, uint32_t* signature) override {
    return engine::takeCallSignature(count, signature);
  }

  bool hasNeural() override { return engine::entryPoints.neural != nullptr; }

  double callNeural(int mode, int model, int signalCount, void* data) override {
    // A missing entry yields 0, which looks like a real result; hasNeural tells the two apart.
    if (!engine::entryPoints.neural) return 0;
    return reinterpret_cast<NeuralEntry>(engine::entryPoints.neural)(mode, model, signalCount, data);
  }

  void* findRule(const char* name) override {
    engine::CodeImage* rules = engine::compiledRules();
    if (!rules || !name) return nullptr;
    return engine::compilerServices().FindExport(rules, name);
  }

  int parameterValues(const double** values) override { return currentParameterValues(values); }
};

}  // namespace

// Only the pointer is kept, so the links must outlive their installation.
void setLearningLinks(LearningLinks* links) { registered = links; }

LearningLinks& learningLinks() {
  // serviceMissing must not return here, as the next line dereferences the pointer.
  if (__builtin_expect(registered == nullptr, 0)) engine::serviceMissing("LearningLinks");
  return *registered;
}

LearningLinks& engineLearningLinks() {
  // Created on the first call and kept until the program exits, so an installed pointer to it
  // stays valid.
  static EngineLearningLinks links;
  return links;
}

}  // namespace analysis
