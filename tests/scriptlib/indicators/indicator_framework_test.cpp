// The indicator framework: the series check on the two checked bars, the
// shared error budget, the repair of an invalid newest value, the LookBack
// request of the set-up call under a time frame, and the sort work arrays.
#include "scriptlib/indicators/indicator_framework.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/checks.h"
#include "scriptlib/indicators/filters.h"
#include "scriptlib/indicators/moving_averages.h"
#include "scriptlib/indicators/talib_functions.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

class FrameworkTest : public IndicatorTest {
 protected:
  void SetUp() override {
    IndicatorTest::SetUp();
    g->OptionFlags = 2;  // verbosity 2: parameter reports are printed
    engine::allocSeriesSlots(0);
  }
  static double* plainNumber(double v) { return reinterpret_cast<double*>(static_cast<uintptr_t>(v)); }
};

TEST_F(FrameworkTest, PlainNumberIsReportedOnTheCheckedBarsOnly) {
  g->CurrentBar = 0;
  g->TimePeriod = 77;
  EXPECT_EQ(LowPass(plainNumber(1.0), 10), 0.0);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: LowPass invalid parameters");
  EXPECT_EQ(engine::seriesCount(), 0) << "no internal series was taken";
  EXPECT_EQ(g->TimePeriod, 77) << "no state changed";

  engine::clearRecordedMessages();
  g->CurrentBar = 5;
  EXPECT_EQ(LowPass(plainNumber(1.0), 10), 0.0) << "refused, without a message";
  EXPECT_TRUE(texts().empty());

  g->CurrentBar = g->LookBack;
  EXPECT_EQ(Smooth(plainNumber(1.0), 10), 0.0);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: Smooth invalid parameters");
}

TEST_F(FrameworkTest, ReportsShareOneBudgetOfTwo) {
  g->CurrentBar = 0;
  EXPECT_EQ(LowPass(plainNumber(2.0), 10), 0.0);   // framework report
  g->CurrentBar = 300;
  EXPECT_EQ(EMA(close(300), 200), 0.0);            // "Error 014", then nothing
  g->CurrentBar = g->LookBack;
  EXPECT_EQ(HighPass(plainNumber(2.0), 10), 0.0);  // budget spent
  EXPECT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[1], "\nError 014: EMA needs LookBack 239 > 200!");
}

TEST_F(FrameworkTest, QuietBelowVerbosityTwo) {
  g->OptionFlags = 1;
  g->CurrentBar = 0;
  EXPECT_EQ(FIR3(plainNumber(3.0)), 0.0);
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(engine::errorBudget, 2) << "a report that is not printed costs nothing";
}

// Prices near 1.1 are series: a pointer is never taken for a plain number.
TEST_F(FrameworkTest, PointerToAnOrdinaryPriceIsASeries) {
  std::vector<double> x(10, 1.1);
  ASSERT_EQ(engine::isPlainNumber(reinterpret_cast<uintptr_t>(x.data())), 1)
      << "the general number test alone would call it a plain number";
  g->CurrentBar = 0;
  EXPECT_DOUBLE_EQ(FIR4(x.data()), 1.1);
  EXPECT_TRUE(texts().empty());
}

TEST_F(FrameworkTest, InvalidNewestValueBecomesZeroInTheCallersSeries) {
  double x[] = {std::numeric_limits<double>::quiet_NaN(), 1, 2, 3};
  EXPECT_DOUBLE_EQ(FIR3(x), (0 + 2 * 1 + 2) / 4.0);
  EXPECT_EQ(x[0], 0.0);
  x[0] = -std::numeric_limits<double>::infinity();
  EXPECT_DOUBLE_EQ(FIR4(x), (0 + 2 * 1 + 2 * 2 + 3) / 6.0);
  EXPECT_EQ(x[0], 0.0);
}

TEST_F(FrameworkTest, TheExponentTestOfTheNewestValueAgreesWithTheLibrary) {
  // finiteAt reads the exponent bits where the library compares doubles: the
  // two must agree on every kind of double, the edges of the exponent range
  // and NaNs of either sign and kind included.
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           -0.0,
                           1.0845,
                           -1.0845,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN()};
  for (const double v : values) EXPECT_EQ(finiteAt(&v), static_cast<bool>(std::isfinite(v))) << v;
}

TEST_F(FrameworkTest, SetupRequestFollowsTheTimeFrame) {
  g->RunState |= engine::kRunSetup;
  g->CurrentBar = 0;
  g->LookBack = 1;
  g->TimeFrame = 4;
  double* x = engine::series(1.2, 0);
  LowPass(x, 10);
  EXPECT_EQ(g->LookBack, 12);
  HighPass(x, 10);
  EXPECT_EQ(g->LookBack, 28);
  g->TimeFrame = -3;  // frame synchronisation counts one bar
  g->LookBack = 1;
  LowPass(x, 10);
  EXPECT_EQ(g->LookBack, 3);
}

TEST_F(FrameworkTest, IndexSortBothWays) {
  const double v[] = {3.0, -1.0, 7.5, 0.25, 2.0};
  int* up = sortIndexes(v, 5);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(std::vector<int>(up, up + 5), (std::vector<int>{1, 3, 4, 0, 2}));
  int* down = sortIndexes(v, -5);
  EXPECT_EQ(std::vector<int>(down, down + 5), (std::vector<int>{2, 0, 4, 3, 1}));
  EXPECT_EQ(sortIndexes(v, 0), nullptr);
}

TEST_F(FrameworkTest, SortedValueLookupUsesTheMedianRule) {
  double* values = valueWorkArray(6);
  ASSERT_NE(values, nullptr);
  const double data[] = {5, 1, 4, 2, 6, 3};
  std::copy(data, data + 6, values);
  sortAscending(values, 5);  // 1 2 4 5 6
  EXPECT_EQ(sortedValueAt(2, 5), 4.0) << "odd count: the element";
  sortAscending(values, 6);  // 1 2 3 4 5 6
  EXPECT_EQ(sortedValueAt(2, 6), 3.5) << "even count: the mean with the next";
  // The array never shrinks during a run; freeTaBuffers frees both arrays.
  EXPECT_EQ(valueWorkArray(3), values);
  EXPECT_EQ(valueWorkSize(), 6);
  sortIndexes(data, 6);
  EXPECT_EQ(indexWorkSize(), 6);
  freeTaBuffers();
  EXPECT_EQ(valueWorkSize(), 0);
  EXPECT_EQ(indexWorkSize(), 0);
  EXPECT_EQ(taBufferSize(), 0);
}

TEST_F(FrameworkTest, SortSurvivesNaN) {
  double v[] = {2, std::numeric_limits<double>::quiet_NaN(), 1, 3};
  sortAscending(v, 4);
  int finite = 0;
  for (double d : v) finite += std::isfinite(d);
  EXPECT_EQ(finite, 3);
}

}  // namespace
}  // namespace indicators_test
