// Puts the recording doubles in every empty slot of the service record, and
// the simulated side of the execution in place: once when the test binary
// starts (for programs without a test runner) and before each test, so that
// a test that emptied a slot, installed its own double or went live leaves a
// full record and a simulation to the next.
#include "tests/engine/service_doubles.h"

#include <gtest/gtest.h>

#include "engine/run/window_state_sources.h"
#include "engine/state/run_parts.h"
#include "engine/state/service_record.h"
#include "engine/trades/execution.h"

namespace service_doubles {

RecordingAnalysis& analysisDouble() {
  static RecordingAnalysis d;
  return d;
}
RecordingStateSources& stateSourcesDouble() {
  static RecordingStateSources d;
  return d;
}
RecordingAssetServices& assetServicesDouble() {
  static RecordingAssetServices d;
  return d;
}
RecordingCompilerServices& compilerDouble() {
  static RecordingCompilerServices d;
  return d;
}
RecordingAssetFacts& assetFactsDouble() {
  static RecordingAssetFacts d;
  return d;
}
RecordingTradeServices& tradeServicesDouble() {
  static RecordingTradeServices d;
  return d;
}
RecordingTradeParts& tradePartsDouble() {
  static RecordingTradeParts d;
  return d;
}
engine_test::RecordingBroker& brokerDouble() {
  static engine_test::RecordingBroker d;
  return d;
}
RecordingRunParts& runPartsDouble() {
  static RecordingRunParts d;
  return d;
}

void fillEmptyServiceSlots() {
  static engine::WindowStateSources windowSources;
  engine::ServiceRecord r = engine::installedServices();
  if (!r.analysis) r.analysis = &analysisDouble();
  if (!r.stateSources) r.stateSources = &windowSources;
  if (!r.assets) r.assets = &assetServicesDouble();
  if (!r.compiler) r.compiler = &compilerDouble();
  if (!r.runParts) r.runParts = &runPartsDouble();
  if (!r.assetFacts) r.assetFacts = &assetFactsDouble();
  if (!r.trades) r.trades = &tradeServicesDouble();
  if (!r.tradeParts) r.tradeParts = &tradePartsDouble();
  if (!r.broker) r.broker = &brokerDouble();
  engine::installServices(r);
  engine::useExecution(engine::simulatedExecution());  // a test goes live itself
  analysisDouble().calls.clear();
  stateSourcesDouble().calls.clear();
  assetServicesDouble().calls.clear();
  runPartsDouble().calls.clear();
  compilerDouble().calls.clear();
  assetFactsDouble().calls.clear();
  tradeServicesDouble().calls.clear();
  tradeServicesDouble().tempTexts = 0;
  tradePartsDouble().calls.clear();
  brokerDouble().calls.clear();
}

namespace {

class FillBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { fillEmptyServiceSlots(); }
};

struct FillAtStart {
  FillAtStart() {
    fillEmptyServiceSlots();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FillBeforeEachTest);
  }
} fillAtStart;

}  // namespace

}  // namespace service_doubles
