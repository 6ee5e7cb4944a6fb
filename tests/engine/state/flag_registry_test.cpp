// The flag registry: within each flag word every named bit is a single bit and
// no two names share one, so a meaning added later can't collide unnoticed.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/state/global_state.h"

namespace engine {
namespace {

using Bits = std::vector<std::pair<const char*, uint32_t>>;
// Stringizes the constant next to its value, so a failure message can name it. The braces make one
// initializer for an entry of Bits, so the macro is of use only inside such a list.
#define BIT(name) {#name, name}

// Walks the list once and collects the bits met so far in `seen`. The checks are EXPECTs, so one
// run reports each offending name in the word. Of two names that collide, the later one in the
// list is reported. Only names passed in are compared, so a new flag has to be added to its word's
// list to be covered.
void expectDistinctSingleBits(const char* word, const Bits& bits) {
  uint32_t seen = 0;
  for (const auto& [name, bit] : bits) {
    // Clearing the lowest set bit must leave nothing: 0x08 & 0x07 is 0, but 0x0C & 0x0B is 0x08
    // and fails. Zero needs its own test, since 0 & 0xFFFFFFFF is 0 as well.
    EXPECT_TRUE(bit != 0 && (bit & (bit - 1)) == 0) << word << ": " << name << " is not one bit";
    // With 0x01 and 0x04 seen, `seen` is 0x05: another 0x04 leaves 0x04 and fails, while 0x08
    // leaves 0.
    EXPECT_EQ(seen & bit, 0u) << word << ": " << name << " reuses a bit";
    seen |= bit;
  }
}

TEST(FlagRegistryTest, RunStateBitsAreDistinct) {
  // Each word gets a call of its own and so starts with an empty `seen`: the same bit value may
  // stand for different things in different words.
  expectDistinctSingleBits(
      "RunState",
      {BIT(kRunNoStatusFile), BIT(kRunRestart), BIT(kRunSetup), BIT(kRunEndOfBars),
       BIT(kRunTest), BIT(kRunTrain), BIT(kRunTrade), BIT(kRunDemo), BIT(kRunLookBack),
       BIT(kRunFirstBar), BIT(kRunCommandLine), BIT(kRunNoCompileMark), BIT(kRunTrainRules),
       BIT(kRunTrainFactors), BIT(kRunTrainParameters), BIT(kRunContracts), BIT(kRunAssetList),
       BIT(kRunScriptAssets), BIT(kRunMainAsset), BIT(kRunShowChart), BIT(kRunAlertOk),
       BIT(kRunBarContinued), BIT(kRunQuit), BIT(kRunNewDay), BIT(kRunNoTrainPage),
       BIT(kRunMarginCall), BIT(kRunActive), BIT(kRunFirstCycle), BIT(kRunShortTrades)});
}

TEST(FlagRegistryTest, StatusFlagsBitsAreDistinct) {
  expectDistinctSingleBits(
      "StatusFlags",
      {BIT(kStatusNeural), BIT(kStatusModelLoaded), BIT(kStatusStep), BIT(kStatusStop),
       BIT(kStatusCleanup), BIT(kStatusCompiled), BIT(kStatusRules), BIT(kStatusInTick),
       BIT(kStatusTrainedWritten), BIT(kStatusMessageMark), BIT(kStatusInTradeExit),
       BIT(kStatusLookBackError), BIT(kStatusInTradeLoop), BIT(kStatusKept),
       BIT(kStatusErrorClass1), BIT(kStatusErrorClass2), BIT(kStatusErrorClass3),
       BIT(kStatusFuzzy), BIT(kStatusPaused), BIT(kStatusModeChanged), BIT(kStatusLastBar),
       BIT(kStatusDiagnosticsOff), BIT(kStatusTickLoop), BIT(kStatusSessionEnded),
       BIT(kStatusMainCalled), BIT(kStatusRunOn), BIT(kStatusRestartRun)});
}

TEST(FlagRegistryTest, ModeFlagsBitsAreDistinct) {
  expectDistinctSingleBits(
      "ModeFlags",
      {BIT(kModeSkip1), BIT(kModeSkip2), BIT(kModeSkip3), BIT(kModeBinary),
       BIT(kModeHistory10), BIT(kModeEquityDrawdown), BIT(kModeShowChart), BIT(kModeLogs),
       BIT(kModeSinglePrice), BIT(kModeBuildExe), BIT(kModeTrainRules),
       BIT(kModeTrainFactors), BIT(kModeTrainParameters), BIT(kModeKeepOpen),
       BIT(kModePeek), BIT(kModeRiskLimit), BIT(kModeMarginLimit),
       BIT(kModeCarryMargin), BIT(kModeTrainThenTest), BIT(kModeReloadTrained),
       BIT(kModeStartAtHistory), BIT(kModeNoLock), BIT(kModeTicksOff), BIT(kModeNfa),
       BIT(kModeStayAwakeOff), BIT(kModeTicks), BIT(kModeCurveFromProfit),
       BIT(kModeSingleStep), BIT(kModeKeepTrades)});
}

TEST(FlagRegistryTest, DataFlagsBitsAreDistinct) {
  expectDistinctSingleBits(
      "DataFlags",
      {BIT(kDataRulesPending), BIT(kDataParametersPending), BIT(kDataFactorsPending),
       BIT(kDataInEvaluate), BIT(kDataLeaveWait), BIT(kDataMinutePeriod),
       BIT(kDataHourPeriod), BIT(kDataActions), BIT(kDataT1), BIT(kDataMarginCapital),
       BIT(kDataT8), BIT(kDataSinglePriceBars), BIT(kDataLogOpened),
       BIT(kDataPlotsFinished), BIT(kDataLogFailed), BIT(kDataLibrary), BIT(kDataInRun),
       BIT(kDataHasRun), BIT(kDataCandles), BIT(kDataStatusPage), BIT(kDataSingleFile),
       BIT(kDataPanelOpen), BIT(kDataFileStarted), BIT(kDataOrderInFlight),
       BIT(kDataStopBars), BIT(kDataNextBarNow)});
}

// The phases are kept in a local list because it is used twice: for the single-bit check and to
// build the union that the group masks are held against.
TEST(FlagRegistryTest, TrainPhaseBitsAreDistinctAndTheGroupsHoldOnlyThem) {
  const Bits phases = {BIT(kPhaseRules),
                       BIT(kPhaseFactors),
                       BIT(kPhaseParameters),
                       BIT(kPhaseParametersThenRules),
                       BIT(kPhaseRulesAfterParameters),
                       BIT(kPhaseParametersStored),
                       BIT(kPhaseWalkForward),
                       BIT(kPhaseCycleFactors),
                       BIT(kPhaseLookBackRerun)};
  expectDistinctSingleBits("TrainPhase", phases);
  uint32_t all = 0;
  for (const auto& phase : phases) all |= phase.second;
  // A group may combine phases freely, but a bit left after removing the union belongs to no
  // listed phase. A phase added to a group must therefore also enter the list above.
  for (uint32_t group : {kPhaseAnyTraining, kPhaseAnyFactors, kPhaseParameterSteps,
                         kPhaseRuleTraining})
    EXPECT_EQ(group & ~all, 0u) << std::hex << group;
}

// Equality checks both directions: a mask fails if it lacks one of its bits and also if it holds
// an extra one. Whoever adds a bit to a mask has to extend the matching line here.
TEST(FlagRegistryTest, MasksCoverTheirBits) {
  EXPECT_EQ(kStatusStopped, kStatusStop | kStatusCleanup);
  EXPECT_EQ(kStatusErrorClasses, kStatusErrorClass1 | kStatusErrorClass2 | kStatusErrorClass3);
  EXPECT_EQ(kRunModes, kRunTest | kRunTrain | kRunTrade);
  EXPECT_EQ(kModeSkipModes, kModeSkip1 | kModeSkip2 | kModeSkip3);
  EXPECT_EQ(kDataKindMask, kDataT1 | kDataT8 | kDataSinglePriceBars | kDataCandles);
}

}  // namespace
}  // namespace engine
