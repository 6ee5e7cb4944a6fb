// Crisp signal tests, fuzzy logic and the scalar functions, each on a table of
// hand-made cases whose truth and strength follow from the definitions.
#include "scriptlib/indicators/signal_tests.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scriptlib/indicators/fuzzy.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

// Adds nothing to the base fixture; it gives these tests a suite name of their own over the same
// global state g.
class SignalTest : public IndicatorTest {};

// One row of the crisp table: test gets a and b, must return want and must leave momentum in
// g->rMomentum. Rows that compare with a fixed value leave b empty, so their callable must not
// read it.
struct Crisp {
  std::string name;
  std::vector<double> a, b;  // newest first
  std::function<int(double*, double*)> test;
  int want;
  double momentum;
};

TEST_F(SignalTest, CrispTestsAndTheirStrength) {
  // These adapters bring the overloads to one signature, so that the series and value forms share
  // a table. The value forms compare with 2.0 and ignore b.
  const auto over = [](double* a, double* b) { return crossOver(a, b); };
  const auto under = [](double* a, double* b) { return crossUnder(a, b); };
  const auto overValue = [](double* a, double*) { return crossOver(a, 2.0); };
  const auto underValue = [](double* a, double*) { return crossUnder(a, 2.0); };
  const auto touches = [](double* a, double* b) { return touch(a, b); };
  const auto touchesValue = [](double* a, double*) { return touch(a, 2.0); };
  // Strength is the older gap as a percentage of the newest a. The two-series rows other than
  // "touch equal" add 0.5, which is also the size of their newest gap: the first row gives 0.3 /
  // 2.5 x 100 + 0.5 = 12.5. Rows that want 0 as the result show that strength is set there too and
  // can be negative, as in (1.5 - 2.5) / 2.5 x 100 = -40.
  for (const Crisp& c : std::vector<Crisp>{
           {"crossOver", {2.5, 1.5}, {2.0, 1.8}, over, 1, (1.8 - 1.5) / 2.5 * 100 + 0.5},
           {"crossOver equal before", {2.5, 1.8}, {2.0, 1.8}, over, 0, 0 / 2.5 * 100 + 0.5},
           {"crossUnder", {1.5, 2.5}, {2.0, 1.8}, under, 1, (2.5 - 1.8) / 1.5 * 100 + 0.5},
           {"crossOver value", {2.5, 1.5}, {}, overValue, 1, (2.5 - 1.5) / 2.5 * 100},
           {"crossUnder value", {1.5, 2.5}, {}, underValue, 1, (2.5 - 1.5) / 1.5 * 100},
           {"crossUnder value not", {2.5, 1.5}, {}, underValue, 0, (1.5 - 2.5) / 2.5 * 100},
           {"touch from below", {2.5, 1.5}, {2.0, 1.8}, touches, 1, (1.8 - 1.5) / 2.5 * 100 + 0.5},
           {"touch equal", {2.0, 9.0}, {2.0, 1.0}, touches, 1, 0},
           {"touch stays above", {2.5, 2.2}, {2.0, 1.8}, touches, 0, (1.8 - 2.2) / 2.5 * 100 + 0.5},
           {"touch value from above", {1.5, 2.5}, {}, touchesValue, 1, (2.5 - 1.5) / 1.5 * 100},
           {"touch value equal", {2.0, 2.0}, {}, touchesValue, 1, 0},
           {"rising", {2.0, 1.6}, {}, [](double* a, double*) { return rising(a); }, 1, 0.4 / 2.0 * 100},
           {"falling", {2.0, 1.6}, {}, [](double* a, double*) { return falling(a); }, 0, -0.4 / 2.0 * 100},
           {"peak", {1.0, 3.0, 2.0}, {}, [](double* a, double*) { return peak(a); }, 1, 1.0 / 1.0 * 100},
           {"peak flat side", {1.0, 3.0, 3.0}, {}, [](double* a, double*) { return peak(a); }, 0, 0},
           {"valley", {2.0, 1.0, 4.0}, {}, [](double* a, double*) { return valley(a); }, 1, 1.0 / 2.0 * 100},
       }) {
    // Copied because the table is const while the tested functions take plain double pointers.
    std::vector<double> a = c.a, b = c.b;
    // No row expects 99, so a function that leaves rMomentum untouched fails, even in the rows
    // that want a strength of 0.
    g->rMomentum = 99;
    EXPECT_EQ(c.test(a.data(), b.data()), c.want) << c.name;
    EXPECT_NEAR(g->rMomentum, c.momentum, 1e-12) << c.name;
  }
  double a[] = {1.0, 2.0, 4.0};
  // The second difference is 1 - 2 x 2 + 4 = 1; times 50 and divided by 2 it gives 25.
  EXPECT_DOUBLE_EQ(concave(a), (1 - 4 + 4) * 50 / 2.0);
}

// One row of the fuzzy table. Some callables capture the test's local arrays by reference, so a
// row must not outlive the test body.
struct Fuzzy {
  std::string name;
  std::function<double()> got;
  double want;
};

TEST_F(SignalTest, FuzzyDegrees) {
  // A range of 0.2 puts the zone 0.1 to either side of equality. Across it belowF(a, b) is (0.1 +
  // b - a) / 0.2, held to 0..1: 0.5 for equal values and 0.75 for 1.0 against 1.05.
  g->FuzzyRange = 0.2;
  double rise[] = {1.05, 1.0}, top[] = {1.0, 1.05, 1.0}, bottom[] = {1.1, 1.0, 1.2};
  // The older a lies 0.02 below b and the newest 0.03 above it, so crossOverF has the degrees 0.6
  // and 0.65 to combine and takes the smaller, 0.6.
  double a[] = {1.03, 1.0}, b[] = {1.0, 1.02};
  // Combined conditions take the minimum and alternatives the maximum, with inputs held to 0..1
  // first, hence orF(0.3, 1.7) is 1. A wrapped betweenF is an alternative: 1.0 is above 1.5 to
  // degree 0 and below 0.95 to degree 0.25, so the result is 0.25.
  for (const Fuzzy& f : std::vector<Fuzzy>{
           {"belowF far below", [] { return belowF(1.0, 1.2); }, 1},
           {"belowF far above", [] { return belowF(1.3, 1.0); }, 0},
           {"belowF in the zone", [] { return belowF(1.0, 1.05); }, (0.1 + 0.05) / 0.2},
           {"belowF equal", [] { return belowF(1.0, 1.0); }, 0.5},
           {"aboveF", [] { return aboveF(1.05, 1.0); }, 0.75},
           {"equalF", [] { return equalF(1.0, 1.05); }, 0.75},
           {"equalF out of range", [] { return equalF(1.0, 1.3); }, 0},
           {"risingF", [&] { return risingF(rise); }, 0.75},
           {"fallingF", [&] { return fallingF(rise); }, 0.25},
           {"peakF", [&] { return peakF(top); }, 0.75},
           {"valleyF", [&] { return valleyF(bottom); }, 1.0},
           {"crossOverF", [&] { return crossOverF(a, b); }, std::min((0.1 + 0.02) / 0.2, (0.1 + 0.03) / 0.2)},
           {"crossUnderF", [&] { return crossUnderF(a, b); }, std::min((0.1 - 0.02) / 0.2, (0.1 - 0.03) / 0.2)},
           {"crossOverF value", [&] { return crossOverF(a, 1.01); }, std::min((0.1 + 0.01) / 0.2, (0.1 + 0.02) / 0.2)},
           {"crossUnderF value", [&] { return crossUnderF(a, 1.01); }, std::min((0.1 - 0.01) / 0.2, (0.1 - 0.02) / 0.2)},
           {"andF", [] { return andF(0.3, 1.7); }, 0.3},
           {"orF", [] { return orF(0.3, 1.7); }, 1},
           {"notF", [] { return notF(-0.5); }, 1},
           {"betweenF", [] { return betweenF(1.0, 0.95, 1.5); }, 0.75},
           {"betweenF wrapped", [] { return betweenF(1.0, 1.5, 0.95); }, 0.25},
           {"betweenF wrapped inside", [] { return betweenF(1.6, 1.5, 0.95); }, 1},
       })
    EXPECT_NEAR(f.got(), f.want, 1e-9) << f.name;

  // A degree must exceed FuzzyLevel to count as true; reaching it exactly is not enough.
  g->FuzzyLevel = 0.5;
  EXPECT_EQ(fuzzy(0.6), 1);
  EXPECT_EQ(fuzzy(0.5), 0);
  // The distances 0.15 and 0.25 lie on either side of FuzzyRange, which is what decides eq here.
  EXPECT_EQ(eq(1.0, 1.15), 1);
  EXPECT_EQ(eq(1.0, 1.25), 0);
}

// With no zone there is no range to divide by, so the degrees must fall back to plain comparisons.
TEST_F(SignalTest, ZeroRangeIsCrisp) {
  g->FuzzyRange = 0;
  EXPECT_EQ(belowF(1.0, 1.1), 1.0);
  EXPECT_EQ(belowF(1.1, 1.0), 0.0);
  // Equal values give 0 here, not the 0.5 they have with a positive range, because the comparison
  // is strict.
  EXPECT_EQ(belowF(1.0, 1.0), 0.0);
  EXPECT_EQ(equalF(1.0, 1.1), 0.0);
  EXPECT_EQ(equalF(1.0, 1.0), 1.0);
  EXPECT_EQ(eq(2.0, 2.0), 1);
}

TEST_F(SignalTest, ScalarFunctions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(max(2.0, 3.0), 3.0);
  EXPECT_EQ(min(2.0, 3.0), 2.0);
  // A comparison with NaN is false, and the second argument is returned whenever the first does
  // not win. The argument order therefore decides whether a NaN gets through.
  EXPECT_TRUE(std::isnan(max(1.0, nan))) << "NaN second wins";
  EXPECT_EQ(max(nan, 1.0), 1.0);
  // The sign bit is tested because 0.0 == -0.0 holds, so comparing the values could not tell which
  // argument was returned.
  EXPECT_EQ(std::signbit(max(0.0, -0.0)), true) << "the second on equality";
  EXPECT_EQ(std::signbit(min(0.0, -0.0)), true);
  EXPECT_EQ(max(2, 7), 7);
  EXPECT_EQ(min(-2, 7), -2);
  EXPECT_EQ(sign(-0.3), -1.0);
  EXPECT_EQ(sign(0.0), 0.0);
  EXPECT_EQ(sign(5), 1);
  EXPECT_EQ(sign(-5), -1);
  EXPECT_EQ(scriptlib::abs(-2.5), 2.5);
  EXPECT_EQ(scriptlib::abs(-4), 4);
  EXPECT_EQ(ifelse(1, 2.5, 3.5), 2.5);
  EXPECT_EQ(ifelse(0, 2.5, 3.5), 3.5);
  // A double mixed with an int yields an int, so the fraction of the chosen value is lost.
  EXPECT_EQ(ifelse(1, 2.9, 7), 2) << "truncated to int";
  EXPECT_EQ(ifelse(0, 2, 7), 7);
  EXPECT_EQ(clamp(5.0, 1.0, 3.0), 3.0);
  EXPECT_EQ(clamp(-5, 1, 3), 1);
  EXPECT_EQ(clamp(2.0, 1.0, 3.0), 2.0);
  // A wrapped range (lo above hi) holds what lies outside hi..lo, as betweenF.
  EXPECT_EQ(between(11.0, 10.0, 3.0), 1);
  EXPECT_EQ(between(2.0, 10.0, 3.0), 1);
  EXPECT_EQ(between(5.0, 10.0, 3.0), 0);
  EXPECT_EQ(between(5.0, 3.0, 10.0), 1);
  EXPECT_EQ(between(11.0, 3.0, 10.0), 0);
  EXPECT_EQ(between(7, 10, 3), 0);
  // The upper bound itself belongs to the range.
  EXPECT_EQ(between(10, 3, 10), 1);
  double whole = 0;
  // Both parts keep the sign of the argument: -3.25 splits into -3 and -0.25.
  EXPECT_DOUBLE_EQ(scriptlib::modf(-3.25, &whole), -0.25);
  EXPECT_EQ(whole, -3.0);
  // The whole part is optional; a null pointer must be accepted.
  EXPECT_DOUBLE_EQ(scriptlib::modf(7.5, nullptr), 0.5);
  EXPECT_EQ(xtest(1.5), 8.5);
}

}  // namespace
}  // namespace indicators_test
