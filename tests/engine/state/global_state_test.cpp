// The global reset and the cycle reset: the defaults read back at their byte
// offsets (as scripts and strategy libraries read them), the fields that survive
// a reset with keep, and what the cycle reset leaves alone.
#include "engine/state/global_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/state/state_sources.h"
#include "tests/engine/service_doubles.h"

namespace engine {
namespace {

// Views the record itself, not whatever `g` points to, so the offset checks don't depend on that
// pointer. Reading an object through unsigned char is allowed for any type.
const unsigned char* bytes() { return reinterpret_cast<const unsigned char*>(&globalState); }

// Reads a T at a byte offset, without going through the record's field names; a field that moves
// is thus noticed even if code using its name still works.
template <typename T>
T at(int offset) {
  T value;
  // A copy instead of a cast pointer: it has no alignment needs, and some offsets call for that,
  // such as the double at 1116, which is not a multiple of 8.
  std::memcpy(&value, bytes() + offset, sizeof value);
  return value;
}

enum class Kind { I32, F64, F32 };

// One expected value of the record. A double holds each 32-bit integer and each float exactly, so
// a single `value` field serves the three kinds.
struct DefaultCase {
  const char* name;
  int offset;
  Kind kind;
  double value;
};

// Bytes that a value takes up in the record, used to mark them as checked. Pointers are not a
// Kind; the test marks their bytes itself.
size_t width(Kind kind) { return kind == Kind::F64 ? 8 : 4; }

// Widens the stored value to double for the comparison. An F32 default must be a number that float
// holds exactly, as 1.0 is; 0.1 would read back as a slightly different double and fail.
double read(const DefaultCase& c) {
  switch (c.kind) {
    case Kind::I32: return at<int32_t>(c.offset);
    case Kind::F32: return at<float>(c.offset);
    case Kind::F64: return at<double>(c.offset);
  }
  // The switch returns for each of the three kinds; this satisfies the compiler for other values
  // of the enum's type.
  return 0;
}

// Every value that the global reset (with the cycle reset inside it) sets,
// with the default sources: no diagnostics, no command-line core or cycle.
const std::vector<DefaultCase> kDefaults = {
    {"Lots", 0, Kind::F64, 1.0},
    {"+8", 8, Kind::F64, 1e-8},
    {"+48", 48, Kind::F64, 100.0},
    {"+96", 96, Kind::I32, 0},
    {"+100", 100, Kind::I32, 1},
    {"+104", 104, Kind::I32, 1},
    {"OptionFlags", 108, Kind::I32, 1},
    {"Slippage", 120, Kind::F64, 5.0},
    {"BarPeriod", 128, Kind::F64, 60.0},
    {"RoundStep", 136, Kind::F64, 0.1},
    {"FuzzyLevel", 152, Kind::F64, 0.5},
    {"MonteCarloRuns", 168, Kind::I32, 200},
    {"StopFactor", 184, Kind::F64, 1.5},
    {"+200", 200, Kind::F64, 100.0},
    {"CoreNumber", 228, Kind::I32, 1},
    {"FillMode", 252, Kind::I32, 1},
    {"MarketMinutes", 260, Kind::I32, 360},
    {"+272", 272, Kind::F64, 1.0},
    {"StartMarket", 280, Kind::I32, 930},
    {"EndMarket", 284, Kind::I32, 1600},
    {"+296", 296, Kind::F64, 1.0},
    {"AccountSymbol", 312, Kind::I32, 36},
    {"+320", 320, Kind::F64, 0.25},
    {"+768", 768, Kind::I32, 300},
    {"BarZone", 916, Kind::I32, 24},
    {"BarOffset", 920, Kind::I32, -1},
    {"TimeFrame", 924, Kind::I32, 1},
    {"SampleCycles", 936, Kind::I32, 1},
    {"NumTrainCycles", 940, Kind::I32, 1},
    {"StartWeek", 964, Kind::I32, 72300},
    {"EndWeek", 968, Kind::I32, 52000},
    {"UnstablePeriod", 980, Kind::I32, 40},
    {"LookBack", 984, Kind::I32, 80},
    {"SkipPeriod", 992, Kind::I32, 120},
    {"WeekendMode", 1000, Kind::I32, 2},
    {"SeriesFactor", 1004, Kind::I32, 1},
    {"FitWeightRatio", 1008, Kind::F64, 1.0},
    {"FitWeightScale", 1016, Kind::F64, 1.0},
    {"+1024", 1024, Kind::F64, 0.8},
    {"+1032", 1032, Kind::F64, 0.9},
    {"FitWeight", 1048, Kind::F32, 1.0},
    {"FrameFactor", 1052, Kind::I32, 1},
    {"+1112", 1112, Kind::I32, 2},
    {"OutlierRatio", 1116, Kind::F64, 2.0},
    {"PollPeriod", 1124, Kind::I32, 249},
    {"+1136", 1136, Kind::I32, 60000},
    {"+1140", 1140, Kind::I32, 1200},
    {"TotalCycle", 1212, Kind::I32, 1},
    {"+1612", 1612, Kind::I32, 5},
    {"+1616", 1616, Kind::I32, 2048},
    {"+1620", 1620, Kind::I32, 480},
    {"+1624", 1624, Kind::I32, 160},
    {"+1636", 1636, Kind::I32, 0x1000000},
    {"+1640", 1640, Kind::I32, 0xCCCCCC},
    {"+1644", 1644, Kind::I32, 0x222222},
    {"+1648", 1648, Kind::I32, 0xA0B0D0},
    {"+1652", 1652, Kind::I32, 0xFF3333},
    {"+1656", 1656, Kind::I32, 0x33FF33},
    {"+1660", 1660, Kind::I32, 0xFF3333},
    {"+1672", 1672, Kind::I32, 0xDD0000},
    {"+1676", 1676, Kind::I32, 0x4444FF},
    {"+1680", 1680, Kind::I32, 0x333366},
    {"+1684", 1684, Kind::I32, 0xE0E0E0},
    {"+1688", 1688, Kind::I32, 0xE6B8B7},
    {"+1692", 1692, Kind::I32, 0xFCFDFF},
    {"+1696", 1696, Kind::I32, 0xC8D8E8},
    {"+1700", 1700, Kind::I32, 0xFF1010},
    {"+1704", 1704, Kind::I32, 0x808080},
    {"+1708", 1708, Kind::I32, 60},
    {"StatusSaveMode", 1772, Kind::I32, 263},
    // Cycle reset inside the global reset: run active, set-up call, first cycle.
    {"RunState", 1784, Kind::I32, 0xC000004},
};

// Offsets of the pointers that the global reset sets.
const std::vector<int> kPointerOffsets = {360,  364,  368,  1108, 1408, 1412, 1416, 1420,
                                          1432, 1456, 1460, 1464, 1472, 1484, 1488, 1496, 1500,
                                          1508, 1512, 1532, 1536};

// Gives each test a known set of sources before its body runs. A test that needs window selections
// replaces them with its own FakeSources and must do so before it calls initGlobalState, which
// reads them.
class GlobalStateTest : public ::testing::Test {
 protected:
  // The recording sources: empty texts and selections.
  void SetUp() override { setStateSources(&service_doubles::stateSourcesDouble()); }
  // Tests hand over the address of a local FakeSources, which ends with the test body, so the
  // pointer must not stay installed.
  void TearDown() override { setStateSources(nullptr); }
};

// Checks the whole record, byte by byte: the listed defaults, the listed pointers, and zero
// everywhere else. A new field with a nonzero default makes it fail until the field is entered in
// kDefaults or kPointerOffsets.
TEST_F(GlobalStateTest, GlobalResetSetsExactlyTheDefaultsWhateverTheRecordHeld) {
  // The pattern is neither zero nor a default, so a byte that the reset forgets to write shows up
  // instead of passing by chance.
  std::memset(&globalState, 0xAB, sizeof globalState);
  initGlobalState(0);

  // One mark per byte of the record. Lots, for example, marks bytes 0 to 7 and \"+8\" marks 8 to
  // 15.
  std::vector<bool> covered(sizeof(GlobalState), false);
  for (const DefaultCase& c : kDefaults) {
    EXPECT_EQ(read(c), c.value) << c.name << " at +" << c.offset;
    for (size_t i = 0; i < width(c.kind); ++i) covered[c.offset + i] = true;
  }
  for (int offset : kPointerOffsets) {
    EXPECT_NE(at<void*>(offset), nullptr) << "pointer at +" << offset;
    // A pointer takes four bytes in this layout: 360, 364 and 368 lie side by side in the list.
    for (int i = 0; i < 4; ++i) covered[offset + i] = true;
  }
  for (size_t i = 0; i < covered.size(); ++i) {
    // Padding between fields is included, so the reset has to clear the record as a whole and not
    // just field by field.
    if (!covered[i]) EXPECT_EQ(bytes()[i], 0) << "byte at +" << i;
  }
}

// The text pointers must lead to empty strings and not be null, so that code can read them before
// a run has set anything. The status and trade pointers likewise lead to zeroed memory.
TEST_F(GlobalStateTest, GlobalResetPointsToEmptyEngineBuffersAndZeroedStandIns) {
  std::memset(&globalState, 0xAB, sizeof globalState);
  initGlobalState(0);
  EXPECT_EQ(g, &globalState);
  EXPECT_STREQ(g->AlgoName, "");
  EXPECT_STREQ(g->ParameterText, "");
  EXPECT_STREQ(g->FactorText, "");
  EXPECT_STREQ(g->RuleText, "");
  EXPECT_STREQ(g->OrphanText, "");
  EXPECT_EQ(g->LongStatus, g->ShortStatus);
  const auto* status = reinterpret_cast<const unsigned char*>(g->LongStatus);
  // ASSERT ends the test at the first nonzero byte, where EXPECT could print hundreds of failures
  // for one bad buffer.
  for (int i = 0; i < 616; ++i) ASSERT_EQ(status[i], 0) << "dummy status byte " << i;
  // The Monte Carlo stand-in is read as 20 quantiles, the median at +72.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(g->DrawdownQuantiles[i], 0.0);
  const auto* trade = reinterpret_cast<const unsigned char*>(g->CurrentTrade);
  for (int i = 0; i < 276; ++i) ASSERT_EQ(trade[i], 0) << "dummy trade byte " << i;
}

// A test double of the main window and the asset map; it records the asset
// names looked up and hands out one fixed record.
class FakeSources : public service_doubles::RecordingStateSources {
 public:
  // The fields script, asset, nfa, core and cycle hide the base double's fields of the same names.
  // The overrides below return these, so setting the base's fields would have no effect here, and
  // the overridden calls are not entered in the base's `calls`.
  std::string script = "Alpha";
  std::string asset = "EUR/USD";
  std::string list = "AssetsFix";
  int nfa = 0;
  int core = 0;
  int cycle = 0;
  bool diag = false;
  // Mutable because findAsset is const. The strings are copies, so they stay valid whatever
  // becomes of the caller's buffer.
  mutable std::vector<std::string> lookups;
  // Raw zeroed storage handed out as an AssetRecord; the alignment makes the cast address fit for
  // 8-byte fields. The tests compare its address only.
  alignas(8) unsigned char assetRecord[728] = {};
  const char* names[2] = {"EUR/USD", nullptr};

  const char* scriptName() const override { return script.c_str(); }
  const char* selectedAssetName() const override { return asset.c_str(); }
  const char* selectedAssetList() const override { return list.c_str(); }
  const char* accountText() const override { return "account"; }
  const char* brokerText() const override { return "broker"; }
  int accountNfa() const override { return nfa; }
  int commandLineCore() const override { return core; }
  int commandLineCycle() const override { return cycle; }
  bool diagnostics() const override { return diag; }
  // The method is const, so the array and its texts are const here; the cast drops both to fit the
  // interface's void*.
  void* assetNameArray() const override { return const_cast<char**>(names); }
  AssetRecord* findAsset(const char* name) const override {
    // Builds a std::string, so `name` must not be null.
    lookups.push_back(name);
    return reinterpret_cast<AssetRecord*>(const_cast<unsigned char*>(assetRecord));
  }
};

TEST_F(GlobalStateTest, GlobalResetPublishesTheMainWindowSelections) {
  FakeSources sources;
  sources.core = 3;
  sources.cycle = 5;
  sources.diag = true;
  // Has to come after the settings and before the reset, which takes the selections over at that
  // moment.
  setStateSources(&sources);
  initGlobalState(0);
  EXPECT_STREQ(g->ScriptName, "Alpha");
  EXPECT_STREQ(g->AssetListName, "AssetsFix");
  EXPECT_STREQ(g->SelectedAsset, "EUR/USD");
  EXPECT_STREQ(g->AccountText, "account");
  EXPECT_STREQ(g->BrokerText, "broker");
  EXPECT_EQ(g->CurrentAsset, reinterpret_cast<AssetRecord*>(sources.assetRecord));
  // Exactly one lookup: the cycle reset that runs inside the global reset must not cause a second
  // one.
  EXPECT_EQ(sources.lookups, std::vector<std::string>{"EUR/USD"});
  EXPECT_EQ(g->AssetNames, static_cast<void*>(sources.names));
  // A core and a cycle given by the sources replace the default of 1 that applies when they answer
  // 0.
  EXPECT_EQ(g->CoreNumber, 3);
  EXPECT_EQ(g->TotalCycle, 5);
  // The default option word 1 plus 8 for the diagnostics switch.
  EXPECT_EQ(g->OptionFlags, 9u);
}

TEST_F(GlobalStateTest, SelectedAssetCopyIsBoundedTo63Characters) {
  FakeSources sources;
  sources.asset = std::string(100, 'X');
  setStateSources(&sources);
  initGlobalState(0);
  // Of the 100 characters given, 63 may arrive. Reading them back as a string also needs the
  // terminator right behind them, so a copy that cut the text without ending it would fail here.
  EXPECT_EQ(std::string(g->SelectedAsset), std::string(63, 'X'));
}

// The cases fit a reading by bits: TradeMode is 0 when the value contains 2, and the NFA flag is
// set when it contains 1 or 4. So 6, which is 4 + 2, gives mode 0 with the flag, while 2 alone
// gives mode 0 without it.
TEST_F(GlobalStateTest, AccountNfaValueSetsTradeModeAndNfaFlag) {
  struct Case {
    int nfa;
    int tradeMode;
    bool nfaFlag;
  };
  const Case cases[] = {{0, 1, false}, {1, 1, true},  {2, 0, false},
                        {3, 0, true},  {4, 1, true},  {6, 0, true}};
  for (const Case& c : cases) {
    FakeSources sources;
    sources.nfa = c.nfa;
    setStateSources(&sources);
    // A full reset per case, so neither TradeMode nor the flag can be left over from the case
    // before.
    initGlobalState(0);
    EXPECT_EQ(g->TradeMode, c.tradeMode) << "nfa " << c.nfa;
    EXPECT_EQ((g->ModeFlags & kModeNfa) != 0, c.nfaFlag) << "nfa " << c.nfa;
  }
}

// A reset with keep lets a run go on with its bar arrays and counters while the settings return to
// their defaults. The test sets fields of both sorts to values that differ from the defaults, so
// carrying and resetting can be told apart.
TEST_F(GlobalStateTest, ResetWithKeepCarriesTheBarArraysAndZeroesTheCurves) {
  initGlobalState(0);
  // A made-up address that is only stored and compared. The reset must carry the pointer without
  // reading through it.
  BarTimeRecord* barTimes = reinterpret_cast<BarTimeRecord*>(0x1000);
  float equity[4] = {1, 2, 3, 4};
  double profit[5] = {1, 2, 3, 4, 99};  // the fifth entry lies beyond MaxBars
  double drawdown[5] = {-1, -2, -3, -4, 99};
  g->RunState = kRunTrain | kRunActive;
  g->TotalCycle = 3;
  g->SessionStart = 45000.5;
  // Bounds the clearing of the profit and drawdown curves: entries 0 to 3 are cleared and entry 4
  // must stay as it is.
  g->MaxBars = 4;
  g->FirstBar = 2;
  g->NumBars = 3;
  g->BarTimes = barTimes;
  g->EquityCurve = equity;
  g->ProfitCurve = profit;
  g->DrawdownCurve = drawdown;
  g->RSession = 17;
  g->AssetCount = 2;
  g->HistoryStride = 32;
  g->StatusFlags = kStatusKept | kStatusStop | kStatusMainCalled;
  g->LookBack = 500;
  g->NumWFOCycles = 7;

  initGlobalState(1);

  // The word returns unchanged. In particular kRunSetup is not added, although resetCycleDefaults
  // on its own sets it.
  EXPECT_EQ(g->RunState, kRunTrain | kRunActive);
  EXPECT_EQ(g->TotalCycle, 3);
  EXPECT_EQ(g->SessionStart, 45000.5);
  EXPECT_EQ(g->MaxBars, 4);
  EXPECT_EQ(g->FirstBar, 2);
  EXPECT_EQ(g->NumBars, 3);
  EXPECT_EQ(g->BarTimes, barTimes);
  EXPECT_EQ(g->EquityCurve, equity);
  EXPECT_EQ(g->RSession, 17);
  EXPECT_EQ(g->AssetCount, 2);
  EXPECT_EQ(g->HistoryStride, 32);
  // Of the three flags set above, only kStatusKept passes; the stop and main-called marks are
  // dropped.
  EXPECT_EQ(g->StatusFlags, kStatusKept);
  // A setting falls back to its default even with keep, and so does NumWFOCycles below.
  EXPECT_EQ(g->LookBack, 80);
  EXPECT_EQ(g->NumWFOCycles, 0);
  // The equity curve keeps its contents, unlike the other two curves, which keep their memory but
  // are zeroed.
  EXPECT_EQ(equity[3], 4.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(profit[i], 0.0);
    EXPECT_EQ(drawdown[i], 0.0);
  }
  // These entries guard the end of the arrays: a clearing loop that ran one step too far would
  // turn 99 into 0.
  EXPECT_EQ(profit[4], 99.0);
  EXPECT_EQ(drawdown[4], 99.0);
}

// The counterpart of the test above: kStatusKept alone doesn't save anything, as the argument
// decides what is carried.
TEST_F(GlobalStateTest, ResetWithoutKeepDropsTheCarriedFields) {
  initGlobalState(0);
  double profit[2] = {5, 5};
  g->NumBars = 3;
  g->TotalCycle = 4;
  g->ProfitCurve = profit;
  g->MaxBars = 2;
  g->StatusFlags = kStatusKept;
  initGlobalState(0);
  EXPECT_EQ(g->NumBars, 0);
  // Back to 1 and not 0, the default when the sources name no cycle.
  EXPECT_EQ(g->TotalCycle, 1);
  EXPECT_EQ(g->ProfitCurve, nullptr);
  EXPECT_EQ(g->StatusFlags, 0u);
  // Without keep the curve is only let go. Its memory is not written, though MaxBars and the
  // pointer were both set.
  EXPECT_EQ(profit[0], 5.0);
}

// Three groups are set up: settings that must return to defaults, results of the last cycle that
// must be cleared, and values that must outlive a cycle, such as the dates, the capital and the
// number of WFO cycles.
TEST_F(GlobalStateTest, CycleResetRestoresSettingsAndKeepsTheRest) {
  initGlobalState(0);
  g->LookBack = 300;
  g->BarPeriod = 5;
  g->Slippage = 0;
  g->SampleCycles = 4;
  g->NumWFOCycles = 10;
  g->DataSplit = 70;
  g->StartDate = 2020;
  g->Capital = 10000;
  g->CurrentBar = 1234;
  g->Stats.GrossWin = 500;
  g->Stats.WinCount = 7;
  g->Balance = 10500;
  g->ActiveTradeCount = 3;
  // Outlives the reset, while ActiveTradeCount, set just above, goes to 0.
  g->PendingCount = 2;
  g->WinStreak = 4;
  g->RunState = kRunTest | kRunQuit | kRunEndOfBars;
  g->StatusFlags = kStatusLastBar | kStatusStop;
  g->OptionFlags = 3;

  resetCycleDefaults();

  EXPECT_EQ(g->LookBack, 80);
  EXPECT_EQ(g->BarPeriod, 60.0);
  EXPECT_EQ(g->Slippage, 5.0);
  EXPECT_EQ(g->SampleCycles, 1);
  EXPECT_EQ(g->OptionFlags, 1u);
  EXPECT_EQ(g->CurrentBar, 0);
  EXPECT_EQ(g->Stats.GrossWin, 0.0);
  EXPECT_EQ(g->Stats.WinCount, 0);
  EXPECT_EQ(g->Balance, 0.0);
  EXPECT_EQ(g->ActiveTradeCount, 0);
  EXPECT_EQ(g->WinStreak, 0);
  EXPECT_EQ(g->NumWFOCycles, 10);
  EXPECT_EQ(g->DataSplit, 70);
  EXPECT_EQ(g->StartDate, 2020);
  EXPECT_EQ(g->Capital, 10000.0);
  EXPECT_EQ(g->PendingCount, 2);
  // The marks that ended the last cycle must go, or the next one would start as already finished.
  EXPECT_EQ(g->RunState & (kRunQuit | kRunEndOfBars), 0u);
  // The run mode stays and the active and set-up bits are added. Only these three are compared,
  // since the word may hold others.
  EXPECT_EQ(g->RunState & (kRunTest | kRunActive | kRunSetup), kRunTest | kRunActive | kRunSetup);
  // The last-bar mark belongs to the finished cycle and goes; a requested stop has to survive into
  // the next one.
  EXPECT_EQ(g->StatusFlags, kStatusStop);
}

// In a train run a count of 0 becomes 1, but 3 stays 3, so a training already under way is not
// started over. In test and trade runs 0 stays 0.
TEST_F(GlobalStateTest, CycleResetStartsTrainCyclesOnlyInTrainRuns) {
  struct Case {
    uint32_t runMode;
    int trainCycle;
    int expected;
  };
  const Case cases[] = {{kRunTrain, 0, 1}, {kRunTest, 0, 0}, {kRunTrain, 3, 3}, {kRunTrade, 0, 0}};
  for (const Case& c : cases) {
    initGlobalState(0);
    // Set after the global reset, which writes RunState itself.
    g->RunState = c.runMode;
    g->TrainCycle = c.trainCycle;
    resetCycleDefaults();
    EXPECT_EQ(g->TrainCycle, c.expected) << "run state " << c.runMode;
  }
}

TEST_F(GlobalStateTest, CycleResetMarksTheFirstCycleOnlyWhenEveryCounterIsAtMostOne) {
  struct Case {
    const char* name;
    // A pointer to member lets each row pick the counter it changes; the others keep what the
    // global reset gave them.
    int GlobalState::*counter;
    int value;
    uint32_t phase;
    bool first;
  };
  const Case cases[] = {
      {"all at 1", &GlobalState::WFOCycle, 1, 0, true},
      {"WFOCycle 2", &GlobalState::WFOCycle, 2, 0, false},
      {"ParCycle 2", &GlobalState::ParCycle, 2, 0, false},
      {"StepCycle 2", &GlobalState::StepCycle, 2, 0, false},
      {"TotalCycle 2", &GlobalState::TotalCycle, 2, 0, false},
      {"SampleCycle 2", &GlobalState::SampleCycle, 2, 0, false},
      {"TrainCycle 2", &GlobalState::TrainCycle, 2, 0, false},
      {"training phase", &GlobalState::WFOCycle, 1, kPhaseParameters, false},
  };
  for (const Case& c : cases) {
    initGlobalState(0);
    // The global reset has already marked a first cycle. Without clearing the word, an old bit
    // could pass for one set by the call under test.
    g->RunState = 0;
    g->*(c.counter) = c.value;
    // An active training phase is enough to deny the mark, even with the counters at 1, as the
    // last row shows.
    g->TrainPhase = c.phase;
    resetCycleDefaults();
    EXPECT_EQ((g->RunState & kRunFirstCycle) != 0, c.first) << c.name;
  }
}

// The reset must point CurrentContract at a zeroed record of its own. Clearing through the old
// pointer would wipe an entry of the chain, which the 0x5A pattern would reveal.
TEST_F(GlobalStateTest, CycleResetClearsTheCurrentContractWithoutTouchingTheChain) {
  initGlobalState(0);
  unsigned char chainEntry[40];
  std::memset(chainEntry, 0x5A, sizeof chainEntry);
  g->CurrentContract = reinterpret_cast<ContractEntry*>(chainEntry);
  resetCycleDefaults();
  for (unsigned char b : chainEntry) ASSERT_EQ(b, 0x5A);
  ASSERT_NE(g->CurrentContract, reinterpret_cast<ContractEntry*>(chainEntry));
  const auto* current = reinterpret_cast<const unsigned char*>(g->CurrentContract);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(current[i], 0);
}

TEST_F(GlobalStateTest, CycleResetKeepsTheScriptsNameAndAssetOnceSet) {
  FakeSources sources;
  setStateSources(&sources);
  initGlobalState(0);
  // The global reset has looked the asset up once; forgetting that makes the final check count
  // only lookups by the cycle reset.
  sources.lookups.clear();
  // Only the address matters. The bytes are uninitialized and far too few for a record, so the
  // reset must not read them.
  unsigned char otherAsset[8];
  g->ScriptName = "Beta";
  g->CurrentAsset = reinterpret_cast<AssetRecord*>(otherAsset);
  resetCycleDefaults();
  // The sources still answer \"Alpha\", so a reset that asked them again would overwrite the
  // script's choice.
  EXPECT_STREQ(g->ScriptName, "Beta");
  EXPECT_EQ(g->CurrentAsset, reinterpret_cast<AssetRecord*>(otherAsset));
  EXPECT_TRUE(sources.lookups.empty());
}

}  // namespace
}  // namespace engine
