// The service record: a run refuses to start while a slot is empty and names
// the missing service in the message list, before it calls anything; a call
// that reaches an empty slot outside a run ends the program with the same
// words on standard error.
#include "engine/state/service_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/asset_services.h"
#include "engine/broker/broker_host.h"
#include "engine/run/run_session.h"
#include "engine/state/analysis_services.h"
#include "engine/state/compiler_services.h"
#include "engine/state/run_parts.h"
#include "engine/state/state_sources.h"
#include "engine/trades/trade_parts.h"
#include "recording_services.h"
#include "session_fixture.h"

using namespace engine;

namespace {

struct Slot {
  const char* name;
  void (*empty)(ServiceRecord& record);
};

const Slot kSlots[] = {
    {"AnalysisServices", [](ServiceRecord& r) { r.analysis = nullptr; }},
    {"StateSources", [](ServiceRecord& r) { r.stateSources = nullptr; }},
    {"AssetServices", [](ServiceRecord& r) { r.assets = nullptr; }},
    {"CompilerServices", [](ServiceRecord& r) { r.compiler = nullptr; }},
    {"RunParts", [](ServiceRecord& r) { r.runParts = nullptr; }},
    {"TradeParts", [](ServiceRecord& r) { r.tradeParts = nullptr; }},
    {"BrokerHost", [](ServiceRecord& r) { r.broker = nullptr; }},
};

class ServiceRecordTest : public engine_test::SessionTest {
 protected:
  static void SetUpTestSuite() { useLockFolder("locks-services"); }
  void SetUp() override { openSession(&analysis, &parts); }
  void TearDown() override { closeSession(); }

  engine_test::Calls calls;
  engine_test::RecordingAnalysis analysis{calls};
  engine_test::RecordingParts parts{calls};
};

TEST_F(ServiceRecordTest, CompleteRecordHasNoMissingService) {
  EXPECT_EQ(missingService(), nullptr);
  EXPECT_TRUE(checkServices());
  EXPECT_TRUE(window.lines.empty());
}

// With any one slot empty the run prints its name, ends idle and calls
// nothing: no strategy call, no analysis or run-seam call.
TEST_F(ServiceRecordTest, RunWithAnEmptySlotNamesItAndRunsNothing) {
  useLibrary("RunTest");
  const ServiceRecord full = installedServices();
  for (const Slot& slot : kSlots) {
    SCOPED_TRACE(slot.name);
    ServiceRecord record = full;
    slot.empty(record);
    installServices(record);
    window.lines.clear();
    calls.clear();
    window.answers.runMode = kRunModeTest;

    EXPECT_EQ(runSession(), 1);

    installServices(full);
    EXPECT_STREQ(missingService(), nullptr);
    const std::string expected = std::string("Error 063: service ") + slot.name + " not installed";
    EXPECT_EQ(window.lines, std::vector<std::string>{expected});
    EXPECT_EQ(window.answers.runMode, kRunModeIdle);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(std::filesystem::exists("Data/RunTest_calls.txt"));
  }
}

using ServiceRecordDeathTest = ServiceRecordTest;

// Outside a run, the first call through an empty slot ends the program with
// the missing service's name instead of doing nothing.
TEST_F(ServiceRecordDeathTest, CallThroughAnEmptySlotEndsTheProgramWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ServiceRecord full = installedServices();
  struct Call {
    const char* name;
    void (*call)();
  };
  const Call kCalls[] = {
      {"AnalysisServices", [] { analysisServices().resetPlots(); }},
      {"StateSources", [] { stateSources().diagnostics(); }},
      {"AssetServices", [] { assetServices().historyFolder(); }},
      {"CompilerServices", [] { compilerServices().ResetCompiler(); }},
      {"RunParts", [] { runParts().tockCall(); }},
      {"TradeParts", [] { tradeParts().comboLegs(); }},
      {"BrokerHost", [] { brokerHost().loggedIn(); }},
  };
  for (size_t i = 0; i < std::size(kCalls); ++i) {
    SCOPED_TRACE(kCalls[i].name);
    ServiceRecord record = full;
    kSlots[i].empty(record);
    EXPECT_DEATH(
        {
          installServices(record);
          kCalls[i].call();
        },
        std::string("service ") + kCalls[i].name + " not installed");
  }
}

}  // namespace
