// Series, the LookBack gate, the matrix slots and a strategy's `run` that
// keeps series over a fixture of bars.
//
// The run loop is not part of this module, so the tests drive the series code
// the way the bar loop does (BarLoop below): one set-up call of `run` with
// RunState kRunSetup, after which the run allocates the series slots
// (allocSeriesSlots(0)); then per bar kRunFirstBar takes the previous
// kRunSetup and kRunSetup is cleared, CurrentBar advances, `run` is called and
// checkSeriesConsistency follows; freeSeries(0) ends the cycle.
#include "engine/core/series.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/asset_facts.h"
#include "engine/core/lookback.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/crash_guard.h"
#include "tests/engine/service_doubles.h"

namespace engine {
namespace {

constexpr int kErrorStop = 0x405;

class SeriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freeSeries(0);
    initGlobalState(0);  // run active, set-up call, LookBack 80
    g->DataFlags |= kDataHasRun;
    requireLookBack(kLookBackResetRequest, "");
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override {
    freeSeries(0);
    recordMessages(false);
    setAssetFacts(nullptr);
  }
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const PrintedMessage& m : recordedMessages()) out.push_back(m.text);
    return out;
  }
  // Leaves the set-up call and enters bar `bar`, as the bar loop does.
  static void enterBar(int bar) {
    if (g->RunState & kRunSetup)
      g->RunState |= kRunFirstBar;
    else
      g->RunState &= ~kRunFirstBar;
    g->RunState &= ~kRunSetup;
    g->CurrentBar = bar;
  }
};

// ---------------------------------------------------------------------------
// LookBack

TEST_F(SeriesTest, LookBackGrowsInTheSetUpCall) {
  EXPECT_EQ(requireLookBack(kLookBackResetRequest, ""), 0);
  EXPECT_EQ(requireLookBack(50, "Series"), 0);  // within LookBack: the record stays 0
  EXPECT_EQ(requireLookBack(100, "Series"), 100);
  EXPECT_EQ(g->LookBack, 100);
  EXPECT_EQ(requireLookBack(90, "price"), 100);
  EXPECT_EQ(requireLookBack(kLookBackReadRequest, ""), 100);
  EXPECT_EQ(g->LookBack, 100);  // 888888 never raises LookBack
  EXPECT_EQ(requireLookBack(kLookBackResetRequest, ""), 0);
  EXPECT_EQ(requireLookBack(kLookBackReadRequest, ""), 0);
  EXPECT_TRUE(texts().empty());
}

TEST_F(SeriesTest, RequestsThatAreIgnored) {
  requireLookBack(100, "");
  struct Case {
    const char* name;
    int lookBack;
    uint32_t runState;
    int n;
  };
  const Case cases[] = {
      {"n below 1", 100, kRunSetup, 0},
      {"negative n", 100, kRunSetup, -5},
      {"no LookBack", 0, kRunSetup, 200},
      {"no LookBack, reset code", 0, kRunSetup, kLookBackResetRequest},
      {"end of bars", 100, kRunEndOfBars, 200},
      {"end of bars, reset code", 100, kRunEndOfBars, kLookBackResetRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->LookBack = c.lookBack;
    g->RunState = kRunActive | c.runState;
    EXPECT_EQ(requireLookBack(c.n, "Series"), 0);
    EXPECT_EQ(g->LookBack, c.lookBack);
  }
  g->LookBack = 100;
  g->RunState = kRunActive;
  EXPECT_EQ(requireLookBack(kLookBackReadRequest, ""), 100);  // the record survived
  EXPECT_TRUE(texts().empty());
}

TEST_F(SeriesTest, AfterTheSetUpCallTheFirstExcessIsReportedOnce) {
  g->RunState &= ~kRunSetup;
  EXPECT_EQ(requireLookBack(100, "Series"), 0);
  EXPECT_EQ(g->LookBack, 80);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 046: Series LookBack exceeded by 20 bars (100)");
  EXPECT_EQ(recordedMessages()[0].printMode, kErrorStop);
  EXPECT_TRUE(g->StatusFlags & kStatusLookBackError);
  // Later requests raise LookBack without a message.
  EXPECT_EQ(requireLookBack(120, "Series"), 120);
  EXPECT_EQ(g->LookBack, 120);
  EXPECT_EQ(texts().size(), 1u);
}

TEST_F(SeriesTest, LookBackCannotGrowOnceTheScriptLoadedPrices) {
  g->RunState |= kRunScriptAssets;
  requireLookBack(100, "price");
  EXPECT_EQ(g->LookBack, 80);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 046: price LookBack exceeded by 20 bars (100)");
}

TEST_F(SeriesTest, CheckLookBackCountsTimeFrames) {
  g->TimeFrame = 4;
  checkLookBack(30);
  EXPECT_EQ(g->TimePeriod, 30);
  EXPECT_EQ(g->LookBack, 120);
  g->TimeFrame = -3;  // frame synchronisation counts single bars
  checkLookBack(200);
  EXPECT_EQ(g->LookBack, 200);
}

TEST_F(SeriesTest, ContextNames) {
  class Facts : public service_doubles::RecordingAssetFacts {
   public:
    const char* assetName(const AssetRecord*) const override { return "EUR/USD"; }
    const char* componentName() const override { return "EUR/USD:TREND"; }
  } facts;
  setAssetFacts(&facts);
  struct Case {
    int assets;
    const char* algo;
    const char* function;
    const char* context;
  };
  const Case cases[] = {
      {1, "", "Series", "Series"},
      {1, "", nullptr, ""},
      {1, "TREND", "Series", "TREND Series"},
      {1, "TREND", "", "TREND"},
      {2, "", "Series", "EUR/USD Series"},
      {2, "TREND", "Series", "EUR/USD:TREND Series"},
      {2, "", nullptr, "EUR/USD"},
  };
  for (const Case& c : cases) {
    g->AssetCount = c.assets;
    g->AlgoName = c.algo;
    EXPECT_STREQ(contextName(c.function), c.context) << c.assets << " " << c.algo;
  }
}

// ---------------------------------------------------------------------------
// Series in the set-up call

TEST_F(SeriesTest, SetUpCallsShareOneDummy) {
  double* a = series(1.5, 10);
  double* b = series(2.5, 20);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(g->LastSeries, b);
  for (int i = 0; i < 20; i++) EXPECT_EQ(b[i], 2.5);
  EXPECT_EQ(seriesCount(), 2);
  // An invalid value fills zeros.
  series(NAN, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(b[i], 0.0);
  // Length 0 is LookBack.
  g->LookBack = 0;
  series(3.0, 0);
  EXPECT_EQ(b[0], 3.0);
  EXPECT_EQ(b[1], 0.0);
}

TEST_F(SeriesTest, ALongSetUpSeriesGrowsTheDummy) {
  double* shortOne = series(1.0, 100);
  double* longOne = series(7.0, 5000);
  ASSERT_NE(longOne, nullptr);
  EXPECT_EQ(g->LookBack, 5000);
  for (int i = 0; i < 5000; i++) ASSERT_EQ(longOne[i], 7.0) << i;
  EXPECT_EQ(longOne[5000], 0.0);
  EXPECT_EQ(series(2.0, 3000), longOne);
  // The outgrown dummy stays readable for the rest of the set-up call.
  EXPECT_EQ(shortOne[99], 1.0);
  EXPECT_TRUE(texts().empty());
}

// ---------------------------------------------------------------------------
// Series on bars

TEST_F(SeriesTest, SeriesShiftOncePerBar) {
  enterBar(0);
  double* s = series(1.0, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(g->LastSeries, s);
  checkSeriesConsistency();
  const double expected[][5] = {
      {1, 1, 1, 1, 0},  // created filled with the first value
      {2, 1, 1, 1, 0},
      {3, 2, 1, 1, 0},
      {4, 3, 2, 1, 0},
      {5, 4, 3, 2, 0},  // element n stays 0
  };
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    if (i > 0) {
      enterBar(i);
      EXPECT_EQ(series(i + 1.0, 4), s);
      checkSeriesConsistency();
    }
    for (int k = 0; k < 5; k++) EXPECT_EQ(s[k], expected[i][k]) << k;
  }
  EXPECT_TRUE(texts().empty());
}

// A script writes series through bare pointers. A write just before or
// behind a series (its last element n included, which it may use) lands in
// guard elements that the bar loop checks after `run`; one far outside
// faults in the writer. Either way no other series and no memory of the
// allocator changes.
TEST_F(SeriesTest, WritesOutsideASeriesChangeItsGuardsOnly) {
  struct Case {
    const char* what;
    int series;  // 0: the set-up dummy, 1 or 2: the first or second series of the bar
    int index;
    bool noticed;
  } cases[] = {
      {"element n, the series' own spare", 1, 10, false},
      {"just before", 1, -1, true},
      {"just behind element n", 1, 11, true},
      {"two behind, where the next series once began", 1, 12, true},
      {"the fourth guard behind", 2, 14, true},
      {"the element that keeps the frame even", 1, 19, true},
      {"the last guard before the next series", 1, 27, true},
      {"just before the set-up dummy", 0, -1, true},
      {"behind the set-up dummy", 0, kSetupSeriesLength + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freeSeries(0);
    initGlobalState(0);
    g->DataFlags |= kDataHasRun;
    double* dummy = series(1.0, 10);
    enterBar(0);
    double* first = series(1.0, 10);
    double* second = series(2.0, 10);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(seriesGuardsIntact());
    double* target = c.series == 0 ? dummy : c.series == 1 ? first : second;
    target[c.index] = 777;
    EXPECT_EQ(seriesGuardsIntact(), !c.noticed);
    for (int i = 0; i < 10; i++) {
      EXPECT_EQ(first[i], 1.0) << i;
      EXPECT_EQ(second[i], 2.0) << i;
    }
  }
  freeSeries(0);
  EXPECT_TRUE(seriesGuardsIntact()) << "a new cycle starts with whole guards";
}

TEST_F(SeriesTest, AWriteFarOutsideASeriesFaultsInTheWriter) {
  enterBar(0);
  double* s = series(1.0, 10);
  ASSERT_NE(s, nullptr);
  struct Write {
    double* at;
  } before{s - 9}, behind{s + (1 << 16) / sizeof(double)};
  auto write = [](void* w) { *static_cast<Write*>(w)->at = 777; };
  EXPECT_EQ(platform::guardedCall(write, &before), SIGSEGV);
  EXPECT_EQ(platform::guardedCall(write, &behind), SIGSEGV);
  EXPECT_EQ(s[0], 1.0);
}

// The set-up call's dummy lies in a fenced block of its own, at its start:
// a write past its guard elements faults, as next to the series of a bar.
TEST_F(SeriesTest, AWriteFarBeforeTheSetUpDummyFaultsInTheWriter) {
  double* dummy = series(1.0, 10);
  ASSERT_NE(dummy, nullptr);
  struct Write {
    double* at;
  } guard{dummy - 8}, before{dummy - 9};
  auto write = [](void* w) { *static_cast<Write*>(w)->at = 777; };
  EXPECT_EQ(platform::guardedCall(write, &guard), 0);
  EXPECT_FALSE(seriesGuardsIntact());
  EXPECT_EQ(platform::guardedCall(write, &before), SIGSEGV);
}

TEST_F(SeriesTest, LengthZeroWithoutLookBackGivesOneElement) {
  g->LookBack = 0;
  enterBar(0);
  double* s = series(5.0, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s[0], 5.0);
  EXPECT_EQ(s[1], 0.0);
}

TEST_F(SeriesTest, NegativeLengthsAreNeverShiftedOrWritten) {
  double* fixed = nullptr;
  for (int bar = 0; bar < 3; bar++) {
    enterBar(bar);
    double* s = series(9.0, -5);
    ASSERT_NE(s, nullptr);
    if (bar == 0) {
      fixed = s;
      for (int i = 0; i < 5; i++) EXPECT_EQ(s[i], 9.0);
      s[0] = 1.0;  // the script keeps its own values in it
      s[4] = 4.0;
    }
    EXPECT_EQ(s, fixed);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[4], 4.0);
    checkSeriesConsistency();
  }
}

TEST_F(SeriesTest, ASeriesCreatedWithAnInvalidValueStartsAsZeros) {
  enterBar(0);
  double* s = series(NAN, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::isnan(s[0]));  // the bar's value itself
  for (int i = 1; i <= 4; i++) EXPECT_EQ(s[i], 0.0) << i;
}

TEST_F(SeriesTest, TimeFramesShiftOnlyWhereAFrameBegins) {
  g->TimeFrame = 4;
  double* s = nullptr;
  // The first bar pass is bar 1, inside a frame: its value is stored unshifted.
  const double expected[][3] = {
      {10, 10, 10},  // bar 1
      {10, 10, 10},  // bar 2
      {10, 10, 10},  // bar 3
      {40, 10, 10},  // bar 4: a frame begins
      {40, 10, 10},  // bar 5
      {40, 10, 10},  // bar 6
      {40, 10, 10},  // bar 7
      {80, 40, 10},  // bar 8
  };
  for (int bar = 1; bar <= 8; bar++) {
    SCOPED_TRACE(bar);
    enterBar(bar);
    s = series(bar * 10.0, 3);
    ASSERT_NE(s, nullptr);
    checkSeriesConsistency();
    for (int k = 0; k < 3; k++) EXPECT_EQ(s[k], expected[bar - 1][k]) << k;
  }
}

TEST_F(SeriesTest, ASlotKeepsTheLengthItWasCreatedWith) {
  // A script whose series calls change order asks an existing slot for more
  // elements than it holds; only the slot's own elements move.
  enterBar(0);
  double* s = series(1.0, 3);
  checkSeriesConsistency();
  enterBar(1);
  EXPECT_EQ(series(2.0, 50), s);
  EXPECT_EQ(s[0], 2.0);
  EXPECT_EQ(s[2], 1.0);
  EXPECT_EQ(s[3], 0.0);
}

TEST_F(SeriesTest, ADifferentNumberOfSeriesStopsTheRun) {
  enterBar(1);
  series(1.0, 5);
  series(1.0, 5);
  checkSeriesConsistency();
  EXPECT_EQ(seriesCount(), 0);
  EXPECT_EQ(seriesPrevCount(), 2);
  enterBar(2);
  series(1.0, 5);
  series(1.0, 5);
  series(1.0, 5);
  checkSeriesConsistency();
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 041: Inconsistent series!\nBar 1: 2 - bar 2: 3");
  EXPECT_EQ(recordedMessages()[0].printMode, 5);
  EXPECT_TRUE(g->StatusFlags & kStatusStop);
  // While stopped the check does nothing, not even reset the counter.
  series(1.0, 5);
  checkSeriesConsistency();
  EXPECT_EQ(texts().size(), 1u);
  EXPECT_EQ(seriesCount(), 1);
}

TEST_F(SeriesTest, TradingGoesOnAfterInconsistentSeries) {
  // While trading the printer also reports on the trade log; count only ours.
  auto inconsistent = [] {
    std::vector<std::string> out;
    for (const std::string& t : texts())
      if (t.rfind("\nError 041: Inconsistent series!", 0) == 0) out.push_back(t);
    return out;
  };
  g->RunState |= kRunTrade;
  enterBar(1);
  series(1.0, 5);
  checkSeriesConsistency();
  enterBar(2);
  checkSeriesConsistency();
  EXPECT_EQ(inconsistent().size(), 1u);
  EXPECT_FALSE(g->StatusFlags & kStatusStop);
  enterBar(3);
  checkSeriesConsistency();
  ASSERT_EQ(inconsistent().size(), 2u);  // once per bar
  EXPECT_EQ(inconsistent()[1], "\nError 041: Inconsistent series!\nBar 2: 1 - bar 3: 0");
}

TEST_F(SeriesTest, SlotBudget) {
  struct Case {
    int factor, assets;
    const char* algo;
    int budget;
  };
  const Case cases[] = {
      {1, 0, "", 2048}, {1, 8, "", 2048}, {1, 20, "", 5120}, {2, 1, "", 4096}, {1, 1, "TREND", 16384},
  };
  for (const Case& c : cases) {
    g->SeriesFactor = c.factor;
    g->AssetCount = c.assets;
    g->AlgoName = c.algo;
    ASSERT_NE(allocSeriesSlots(0), nullptr);
    EXPECT_EQ(seriesBudget(), c.budget) << c.factor << " " << c.assets << " " << c.algo;
  }
}

TEST_F(SeriesTest, TooManySeries) {
  enterBar(0);
  for (int i = 0; i < 2047; i++) ASSERT_NE(series(1.0, 1), nullptr) << i;
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(series(1.0, 1), nullptr);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 041: Too many series!");
  EXPECT_EQ(recordedMessages()[0].printMode, kErrorStop);
}

TEST_F(SeriesTest, NoSeriesOrMatricesInsideTickFunctions) {
  enterBar(0);
  for (uint32_t flag : {kStatusInTick, kStatusTickLoop}) {
    g->StatusFlags |= flag;
    EXPECT_EQ(series(1.0, 5), nullptr);
    EXPECT_EQ(matrix(2, 2), nullptr);
    EXPECT_EQ(checkTickCall(), 1);
    g->StatusFlags &= ~flag;
  }
  ASSERT_EQ(texts().size(), 6u);
  EXPECT_EQ(texts()[0], "\nError 041: Invalid call in tick/TMF!");
  EXPECT_EQ(recordedMessages()[0].printMode, kErrorStop);
  EXPECT_EQ(seriesCount(), 0);
  EXPECT_EQ(checkTickCall(), 0);
}

TEST_F(SeriesTest, ShiftMovesTheFirstElements) {
  double data[5] = {1, 2, 3, 4, 5};
  shift(data, 9, 4);
  const double expected[5] = {9, 1, 2, 3, 5};
  for (int i = 0; i < 5; i++) EXPECT_EQ(data[i], expected[i]);
  shift(data, 7, 1);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[1], 1);
}

TEST_F(SeriesTest, ShiftMovesEveryLengthAndPlaceWhole) {
  // Every length up to 40 (eight, two and one value a step), at an even and
  // an odd place of a buffer, twice in a row: element k takes what k - 1 held,
  // the bits whole (-0, a NaN payload, a subnormal), nothing beyond the
  // length changes.
  const uint64_t awkward[] = {0x8000000000000000ull, 0x7FF80000DEADBEEFull, 0x0000000000000001ull};
  for (int length = 1; length <= 40; length++)
    for (int place : {0, 1}) {
      SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(place));
      uint64_t bits[48];
      for (int k = 0; k < 48; k++) bits[k] = k < 3 ? awkward[k] : 0x3FF0000000000000ull + k;
      uint64_t expected[48];
      std::memcpy(expected, bits, sizeof bits);
      double buffer[48];
      std::memcpy(buffer, bits, sizeof bits);
      double* data = buffer + place;
      for (const double value : {2.5, -0.0}) {
        for (int k = length - 1; k >= 1; k--) expected[place + k] = expected[place + k - 1];
        std::memcpy(&expected[place], &value, 8);
        shift(data, value, length);
        EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
      }
    }
}

TEST_F(SeriesTest, LongShiftsMoveEveryValueOnce) {
  // Lengths around each way the move is made: the top pairs of one, two,
  // four and eight, and blocks of 16 pairs below them, each alone and
  // together (length 64 and 65: 31 pairs, every part of fewer than 16; 66:
  // one block alone; 96 to 99: the blocks with and without the parts), an
  // odd top value, at an even and an odd place; element k takes what k - 1
  // held and nothing beyond the length changes.
  const int lengths[] = {41, 63, 64, 65, 66, 67, 96, 97, 98, 99, 100, 101, 127, 128, 129, 255, 256,
                         257, 258, 259, 260, 289, 290, 291, 300, 513, 1000, 1001};
  for (const int length : lengths)
    for (int place : {0, 1}) {
      SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(place));
      std::vector<double> buffer(1010), expected(1010);
      for (size_t k = 0; k < buffer.size(); k++) buffer[k] = expected[k] = 1000.0 + k;
      double* data = buffer.data() + place;
      for (const double value : {2.5, 3.5}) {
        for (int k = length - 1; k >= 1; k--) expected[place + k] = expected[place + k - 1];
        expected[place] = value;
        shift(data, value, length);
        EXPECT_EQ(buffer, expected);
      }
    }
}

// ---------------------------------------------------------------------------
// The oldest-first record of a slot

TEST_F(SeriesTest, MatricesKeepTheirSlotFromBarToBar) {
  enterBar(0);
  MatrixRecord* identity = matrix(3, 0);
  MatrixRecord* plain = matrix(2, 3);
  ASSERT_NE(identity, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(identity->rows, 3);
  EXPECT_EQ(identity->cols, 3);
  EXPECT_EQ(identity->count, 9);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(identity->row[r][c], r == c ? 1.0 : 0.0);
  EXPECT_EQ(plain->rows, 2);
  EXPECT_EQ(plain->cols, 3);
  EXPECT_EQ(plain->row[1], plain->data + 3);
  identity->row[0][2] = 5.0;
  checkSeriesConsistency();
  EXPECT_EQ(matrixCount(), 0);

  enterBar(1);
  EXPECT_EQ(matrix(3, 0), identity);
  EXPECT_EQ(identity->row[0][2], 5.0);  // what the script left in it
  EXPECT_EQ(matrix(2, 3), plain);
  checkSeriesConsistency();

  freeSeries(1);  // keeps the matrices
  EXPECT_EQ(matrix(3, 0), identity);
  freeSeries(0);
  MatrixRecord* fresh = matrix(3, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->row[0][2], 0.0);
  EXPECT_TRUE(texts().empty());
}

TEST_F(SeriesTest, TooManyMatrices) {
  enterBar(0);
  for (int i = 0; i < 1023; i++) ASSERT_NE(matrix(1, 1), nullptr) << i;
  EXPECT_EQ(matrix(1, 1), nullptr);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 041: Too many matrices!");
  EXPECT_EQ(recordedMessages()[0].printMode, kErrorStop);
}

TEST_F(SeriesTest, MatrixMismatchReport) {
  reportMatrixMismatch("matMul");
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nMatrix mismatch: matMul");
  EXPECT_EQ(recordedMessages()[0].printMode, 0x40005);
}

// ---------------------------------------------------------------------------
// A strategy's `run` over a fixture of bars

// Runs one cycle of `run`: the set-up call, the slot allocation of the run's
// set-up, then one call per bar, each followed by the series check.
void runCycle(const std::function<void()>& run, int bars) {
  requireLookBack(kLookBackResetRequest, "");
  g->RunState |= kRunSetup;
  run();
  checkSeriesConsistency();
  requireLookBack(kLookBackReadRequest, "");
  allocSeriesSlots(0);
  for (int bar = 0; bar < bars && !(g->StatusFlags & kStatusStopped); bar++) {
    g->RunState = (g->RunState & kRunSetup) ? (g->RunState | kRunFirstBar) : (g->RunState & ~kRunFirstBar);
    g->RunState &= ~kRunSetup;
    g->CurrentBar = bar;
    run();
    checkSeriesConsistency();
  }
}

TEST_F(SeriesTest, AStrategyReadsItsSeriesBackShifted) {
  const double closes[] = {1.10, 1.12, 1.11, 1.15, 1.14, 1.18, 1.20, 1.19};
  const int bars = sizeof closes / sizeof closes[0];
  std::vector<std::vector<double>> seen;  // per bar: closes[0..3] back and the range series
  double* setupSeries = nullptr;

  auto run = [&]() {
    int bar = g->CurrentBar;
    double close = (g->RunState & kRunSetup) ? 0.0 : closes[bar];
    double* c = series(close, 4);
    double* range = series(close - 1.0, 30);  // a longer second series
    double* memo = series(0, -2);              // the script's own store
    if (g->RunState & kRunSetup) {
      setupSeries = c;
      return;
    }
    memo[0] += 1;  // counts the bars
    seen.push_back({c[0], c[1], c[2], c[3], range[0], range[1], memo[0]});
  };
  runCycle(run, bars);

  ASSERT_NE(setupSeries, nullptr);
  EXPECT_EQ(g->LookBack, 80);  // both lengths within the default LookBack
  ASSERT_EQ(seen.size(), static_cast<size_t>(bars));
  for (int bar = 0; bar < bars; bar++) {
    SCOPED_TRACE(bar);
    for (int k = 0; k < 4; k++) {
      // Before the first bar the series holds the first close.
      double expected = closes[bar - k >= 0 ? bar - k : 0];
      EXPECT_DOUBLE_EQ(seen[bar][k], expected) << k;
    }
    EXPECT_DOUBLE_EQ(seen[bar][4], closes[bar] - 1.0);
    EXPECT_DOUBLE_EQ(seen[bar][5], closes[bar > 0 ? bar - 1 : 0] - 1.0);
    EXPECT_EQ(seen[bar][6], bar + 1.0);
  }
  EXPECT_TRUE(texts().empty());
}

TEST_F(SeriesTest, AStrategyThatSkipsASeriesIsStopped) {
  auto run = [&]() {
    series(1.0, 10);
    if (g->CurrentBar != 3 || (g->RunState & kRunSetup)) series(2.0, 10);
  };
  runCycle(run, 10);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 041: Inconsistent series!\nBar 2: 2 - bar 3: 1");
  EXPECT_EQ(g->CurrentBar, 3);  // the loop ended at the faulty bar
}

TEST_F(SeriesTest, ASetUpCallRaisesLookBackForTheLongestSeries) {
  auto run = [&]() {
    series(0, 120);
    series(0, 3000);
  };
  runCycle(run, 2);
  EXPECT_EQ(g->LookBack, 3000);
  EXPECT_EQ(requireLookBack(kLookBackReadRequest, ""), 3000);
  EXPECT_TRUE(texts().empty());
}

}  // namespace
}  // namespace engine
