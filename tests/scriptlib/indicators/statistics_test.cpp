// Series statistics against references computed here or by TA-Lib: each
// window statistic on the fixture's closes at several bars, the rank
// statistics through an independent rank computation, the sorting functions,
// the rise and fall counts on a hand-made series, the in-place transforms,
// and the sorted-value lookup at the top of an even window.
#include "scriptlib/indicators/statistics.h"

#include <ta_libc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "scriptlib/indicators/talib_functions.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;
using Window = std::vector<double>;

// The newest n elements of a series.
Window newest(const double* x, int n) { return Window(x, x + n); }

// The 0.0 makes accumulate add doubles; an int 0 would truncate every partial sum. The window must
// not be empty, or this is 0 / 0.
double mean(const Window& w) { return std::accumulate(w.begin(), w.end(), 0.0) / w.size(); }

// Pearson correlation of two equally long vectors.
double pearson(const Window& a, const Window& b) {
  const double ma = mean(a), mb = mean(b);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); i++) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  // The sums need no division by the count, since it would cancel between numerator and root. A
  // vector without spread gives 0 / 0, so this reference suits varying data only.
  return ab / std::sqrt(aa * bb);
}

// Rank (0 = smallest) of every element; the values are distinct.
Window ranks(const Window& w) {
  Window r(w.size());
  // Counting the smaller values avoids any sort, which keeps the reference independent of the
  // sorting code under test. For 4, 1, 3 the ranks are 2, 0, 1.
  for (size_t i = 0; i < w.size(); i++)
    r[i] = static_cast<double>(std::count_if(w.begin(), w.end(), [&](double v) { return v < w[i]; }));
  return r;
}

// The sample moments, straight from their definitions.
double sampleVariance(const Window& w) {
  const double m = mean(w);
  double s = 0;
  for (double v : w) s += (v - m) * (v - m);
  // Divides by n - 1, so the window needs at least two values.
  return s / (w.size() - 1);
}
// Both the deviation and the final average use n - 1. For k = 4 nothing is subtracted, so the
// result is the plain kurtosis and not the excess over 3.
double standardisedMoment(const Window& w, int k) {
  const double m = mean(w), sd = std::sqrt(sampleVariance(w));
  double s = 0;
  for (double v : w) s += std::pow((v - m) / sd, k);
  return s / (w.size() - 1);
}

// One statistic and its reference, both called with a bar number after check() has made that bar
// current.
struct Case {
  std::string name;
  std::function<double(int)> got;   // at bar b
  std::function<double(int)> want;  // at bar b
  double tolerance;
};

class StatisticsTest : public IndicatorTest {
 protected:
  void SetUp() override {
    IndicatorTest::SetUp();
    g->OptionFlags = 2;
  }

  // One TA-Lib output over the n bars that end at bar b (chronological input).
  template <class Call>
  static double taOne(int n, Call call) {
    double out = 0;
    int begin = 0, count = 0;
    // The callers pass data that starts at the window's oldest bar and ask for index n - 1 alone,
    // which is bar b. A period of n first has a value there, so exactly one output must come back.
    EXPECT_EQ(call(n - 1, &begin, &count, &out), TA_SUCCESS);
    EXPECT_EQ(count, 1);
    return out;
  }

  // Runs every case at four bars and then requires that none of the calls left a message.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
      for (int b : {120, 187, 250, 399}) {
        // Set before both calls, so that the function under test runs with b as the current bar.
        g->CurrentBar = b;
        const double want = c.want(b);
        // The factor 1 + |want| makes the tolerance nearly absolute for small results and relative
        // for large ones. A tolerance of 0 demands the exact value.
        EXPECT_NEAR(c.got(b), want, c.tolerance * (1 + std::fabs(want))) << c.name << " at bar " << b;
      }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(texts().empty()) << texts().front();
  }
};

TEST_F(StatisticsTest, WindowStatistics) {
  const int n = 20;
  check({
      {"Correlation", [&](int b) { return Correlation(close(b), high(b), n); },
       [&](int b) {
         return taOne(n, [&](int i, int* begin, int* count, double* out) {
           // With i = 19 the data begin at bar b - 19 and element i is bar b, in the chronological
           // order TA-Lib expects.
           return TA_CORREL(i, i, bars.close.data() + b - i, bars.high.data() + b - i, n, begin,
                            count, out);
         });
       }, 1e-9},
      {"Covariance", [&](int b) { return Covariance(close(b), open(b), n); },
       [&](int b) {
         const Window x = newest(close(b), n), y = newest(open(b), n);
         double s = 0;
         for (int i = 0; i < n; i++) s += (x[i] - mean(x)) * (y[i] - mean(y));
         return s / (n - 1);
       }, 1e-9},
      {"Moment mean", [&](int b) { return Moment(close(b), n, 1); },
       [&](int b) {
         return taOne(n, [&](int i, int* begin, int* count, double* out) {
           return TA_SMA(i, i, bars.close.data() + b - i, n, begin, count, out);
         });
       }, 1e-12},
      {"Moment variance", [&](int b) { return Moment(close(b), n, 2); },
       [&](int b) {
         // TA_VAR divides by n, so the factor 20 / 19 turns its result into the sample variance.
         return n / (n - 1.0) * taOne(n, [&](int i, int* begin, int* count, double* out) {
                  return TA_VAR(i, i, bars.close.data() + b - i, n, 1.0, begin, count, out);
                });
       }, 1e-6},
      {"Moment skewness", [&](int b) { return Moment(close(b), n, 3); },
       [&](int b) { return standardisedMoment(newest(close(b), n), 3); }, 1e-9},
      {"Moment kurtosis", [&](int b) { return Moment(close(b), n, 4); },
       [&](int b) { return standardisedMoment(newest(close(b), n), 4); }, 1e-9},
      {"PercentRank", [&](int b) { return PercentRank(close(b), n, bars.close[b - 3]); },
       [&](int b) {
         // Element 3 of the newest-first window is the close at b - 3 that was passed in. It
         // counts itself through <=, so the result is at least 100 / 20 = 5.
         const Window w = newest(close(b), n);
         return 100.0 * std::count_if(w.begin(), w.end(), [&](double v) { return v <= w[3]; }) / n;
       }, 1e-12},
      {"Median odd", [&](int b) { return Median(close(b), 21); },
       [&](int b) {
         Window w = newest(close(b), 21);
         // Of 21 values, element 10 has ten on each side; a full sort is not needed.
         std::nth_element(w.begin(), w.begin() + 10, w.end());
         return w[10];
       }, 0},
      {"Median even", [&](int b) { return Median(close(b), n); },
       [&](int b) {
         Window w = newest(close(b), n);
         std::sort(w.begin(), w.end());
         return (w[9] + w[10]) / 2;
       }, 1e-15},
      {"Percentile 90", [&](int b) { return Percentile(close(b), 31, 90); },
       [&](int b) {
         Window w = newest(close(b), 31);
         std::sort(w.begin(), w.end());
         return w[27];  // int(30 x 90) / 100
       }, 0},
      {"Spearman", [&](int b) { return Spearman(close(b), n); },
       [&](int b) {
         Window time(n);
         // Negated so that the newest element gets the highest time rank; a rising series then
         // correlates positively.
         for (int i = 0; i < n; i++) time[i] = -i;  // newer is later
         return pearson(ranks(newest(close(b), n)), ranks(time));
       }, 1e-12},
      {"Mode", [&](int b) { return Mode(close(b), 50, 8); },
       [&](int b) {
         const Window w = newest(close(b), 50);
         const double lo = *std::min_element(w.begin(), w.end());
         // Eight slots are spaced by a seventh of the range, so the last one starts at the
         // maximum. With a range of 10 to 17 the step is 1 and 12.5 falls into slot 2. On a tie
         // the >= below picks the higher slot, and the result is the slot's lower edge.
         const double step = (*std::max_element(w.begin(), w.end()) - lo) / 7;
         std::vector<int> counts(8);
         for (double v : w) counts[std::min(7, static_cast<int>((v - lo) / step))]++;
         int best = 0;
         for (int s = 1; s < 8; s++)
           if (counts[s] >= counts[best]) best = s;
         return lo + best * step;
       }, 1e-12},
      {"ShannonEntropy", [&](int b) { return ShannonEntropy(close(b), 60, 3); },
       [&](int b) {
         const Window w = newest(close(b), 60);
         std::vector<int> counts(8);
         // Pattern j reads w[j] to w[j + 3]. The 56 patterns stop at w[58], so the oldest of the
         // 60 values is not used.
         const int patterns = 60 - 3 - 1;
         for (int j = 0; j < patterns; j++)
           counts[(w[j] > w[j + 1]) + 2 * (w[j + 1] > w[j + 2]) + 4 * (w[j + 2] > w[j + 3])]++;
         // Empty slots are skipped because 0 x log2(0) is not a number. With eight patterns the
         // entropy is at most 3 bits.
         double h = 0;
         for (int c : counts)
           if (c) h -= double(c) / patterns * std::log2(double(c) / patterns);
         return h;
       }, 1e-5},
      {"ShannonGain", [&](int b) { return ShannonGain(close(b), n); },
       [&](int b) {
         // One extra close, because n returns need n + 1 prices.
         const Window w = newest(close(b), n + 1);
         double sum = 0, squares = 0;
         for (int i = 1; i <= n; i++) {
           const double r = std::log(w[i - 1] / w[i]);
           sum += r, squares += r * r;
         }
         // s is the root mean square of the returns and p the chance of a gain derived from their
         // mean: a mean of 0.001 with s = 0.01 gives p = 0.55. The mean cannot exceed s in size,
         // which keeps p within 0..1.
         const double s = std::sqrt(squares / n), p = (sum / n / s + 1) / 2;
         return p * std::log(1 + s) + (1 - p) * std::log(1 - s);
       }, 1e-12},
  });
}

TEST_F(StatisticsTest, RisesAndFalls) {
  // Chronological 1, 3, 2, 5, 5.5, 4; newest first below. Moves from the
  // older to the newer value: +2, -1, +3, +0.5, -1.5.
  double x[] = {4, 5.5, 5, 2, 3, 1};
  // The rises are 2 + 3 + 0.5 = 5.5 and the falls -1 - 1.5 = -2.5; SumDn keeps the sign.
  EXPECT_DOUBLE_EQ(SumUp(x, 6), 5.5);
  EXPECT_DOUBLE_EQ(SumDn(x, 6), -2.5);
  EXPECT_DOUBLE_EQ(ProfitFactor(x, 6), 5.5 / 2.5);
  EXPECT_EQ(NumUp(x, 6, 1.0), 2) << "+2 and +3";
  // The move of -1 does not count: a move must be larger than the threshold, not equal to it.
  EXPECT_EQ(NumDn(x, 6, 1.0), 1) << "-1.5";
  EXPECT_EQ(NumUp(x, 6, 0.0), 3);
  EXPECT_EQ(NumDn(x, 6, 0.0), 2);
  EXPECT_EQ(NumRiseFall(x, 6), -1) << "the newest move is one fall";
  double climb[] = {9, 8, 7, 6, 5, 6};
  // Four rises lead from 5 to 9; the older step from 6 to 5 ends the run.
  EXPECT_EQ(NumRiseFall(climb, 6), 4);
  EXPECT_EQ(NumRiseFall(climb, 3), 2) << "at most n - 1";

  double rising[] = {5, 4, 3, 2, 1}, flat[] = {2, 2, 2, 2, 2};
  // Without any fall there is nothing to divide by: rises alone give 10, and no moves at all give
  // 1.
  EXPECT_EQ(ProfitFactor(rising, 5), 10.0);
  EXPECT_EQ(ProfitFactor(flat, 5), 1.0);
  double steep[] = {100, 1, 1.5};  // +99 after -0.5: limited
  // The plain ratio would be 99 / 0.5 = 198.
  EXPECT_EQ(ProfitFactor(steep, 3), 9.999);
}

TEST_F(StatisticsTest, CountsAndLookups) {
  double lo[] = {1.0, 2.0, 0.5, 1.5}, hi[] = {3.0, 4.5, 2.0, 3.9};
  // Both ends must lie inside and the limits count as inside: bar 0 starts exactly at 1.0. Bar 1
  // fails on its high of 4.5 and bar 2 on its low of 0.5.
  EXPECT_EQ(NumInRange(lo, hi, 1.0, 4.0, 4), 2) << "bars 0 and 3";
  double x[] = {5, 3, 7, 4, 3, 9};
  // The index of the largest value not above the limit: 4 is the closest to 4.5 from below. If
  // every value is larger, the result is -1.
  EXPECT_EQ(findIdx(x, 6, 4.5), 3);
  EXPECT_EQ(findIdx(x, 6, 3.0), 1) << "the first on ties";
  EXPECT_EQ(findIdx(x, 6, 2.0), -1);
  EXPECT_EQ(findIdx(x, 3, 4.5), 1) << "only the newest n";
}

TEST_F(StatisticsTest, EdgeValues) {
  double five[] = {4, 1, 5, 3, 2};
  EXPECT_EQ(Percentile(five, 5, 50), 3.0);
  EXPECT_DOUBLE_EQ(Correlation(close(200), close(200), 30), 1.0);
  double flat[] = {1, 1, 1, 1};
  // A constant series has zero variance, and the quotient must become 0 rather than NaN.
  EXPECT_EQ(Correlation(flat, close(200), 4), 0.0) << "no spread";
  EXPECT_EQ(Moment(flat, 4, 3), 0.0);
  g->CurrentBar = 399;
  g->LookBack = 300;
  // The period is cut to 256, although LookBack and the bars available would allow more;
  // TimePeriod holds the cut value.
  EXPECT_DOUBLE_EQ(Spearman(close(399), 1000), Spearman(close(399), 256));
  EXPECT_EQ(g->TimePeriod, 256);
  double steady[] = {10, 9, 8, 7, 6, 5};
  EXPECT_DOUBLE_EQ(Spearman(steady, 6), 1.0);
  double falling[] = {1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(Spearman(falling, 4), -1.0);
  EXPECT_EQ(Moment(close(200), 1, 0), (bars.close[200] + bars.close[199]) / 2) << "n raised to 2";
  EXPECT_EQ(g->rMean, Moment(close(200), 1, 0));
}

// The lookup at the top of an even window uses the top element alone, never
// a value behind the window that the work array still holds.
TEST_F(StatisticsTest, SortedLookupStaysInsideTheWindow) {
  double* work = valueWorkArray(10);
  ASSERT_NE(work, nullptr);
  // The values behind the window are made large so that using one would show: averaging the top
  // with its neighbour would give (4 + 1000) / 2 = 502.
  std::fill(work, work + 10, 1000.0);
  double x[] = {4, 1, 3, 2};
  EXPECT_EQ(Percentile(x, 4, 100), 4.0);
  // Reads the sorted values that the Percentile call just before left in the work array, so the
  // two calls must stay in this order.
  EXPECT_EQ(sortedValueAt(3, 4), 4.0);
  // k is int(3 x 50) / 100 = 1, and the even window averages 2 and 3.
  EXPECT_EQ(Percentile(x, 4, 50), 2.5) << "inside the window the median rule holds";
  EXPECT_EQ(Percentile(x, 4, -20), 1.5) << "k limited to 0, then the median rule";
  EXPECT_EQ(sortedValueAt(4, 4), 0.0) << "outside the window";
}

TEST_F(StatisticsTest, Sorting) {
  double data[] = {3, -1, 7.5, 0.25, 2};
  const std::vector<int> down = {2, 0, 4, 3, 1};
  // A negative length asks sortIdx for the largest value first, while the same sign makes sortData
  // below sort upwards. The data stay in place.
  int* idx = sortIdx(data, -5);
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(std::vector<int>(idx, idx + 5), down);
  double r[5];
  sortRank(r, data, 5);
  // Ranks are divided by n - 1 to span 0..1: the value 3 has rank 3 of 0..4, hence 0.75. They
  // follow the original order, so this must run before sortData rearranges the data.
  EXPECT_EQ(std::vector<double>(r, r + 5), (std::vector<double>{0.75, 0, 1, 0.25, 0.5}));
  sortData(data, -5);
  EXPECT_EQ(std::vector<double>(data, data + 5), (std::vector<double>{-1, 0.25, 2, 3, 7.5}));
  // A single element is refused, as n - 1 would be 0.
  sortRank(r, data, 1);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: sortRank invalid parameters");
}

TEST_F(StatisticsTest, InPlaceTransforms) {
  // filter: 5 taps over elements i-2..i+2, the ends repeated, plus an offset.
  double k[6] = {0.1, 0.2, 0.4, 0.2, 0.1, 0.5};
  double x[] = {1, 2, 4, 8, 16};
  // Kept because filter overwrites x, and the reference needs the original neighbours.
  const Window src(x, x + 5);
  const auto at = [&](int j) { return src[std::clamp(j, 0, 4)]; };
  Window want;
  for (int i = 0; i < 5; i++) {
    double y = k[5];
    // For i = 0 the indices -2 and -1 both read element 0, so the result is 0.5 + 0.1 + 0.2 + 0.4
    // + 0.4 + 0.4 = 2.
    for (int j = -2; j <= 2; j++) y += k[j + 2] * at(i + j);
    want.push_back(y);
  }
  EXPECT_EQ(filter(x, 5, k), x);
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(x[i], want[i]) << i;

  double w[] = {1, 3, 4};
  EXPECT_EQ(renorm(w, 3, 2.0), w);
  EXPECT_DOUBLE_EQ(w[0] + w[1] + w[2], 2.0);
  // The sum of 8 is scaled to 2, so 3 becomes 3 x 2 / 8.
  EXPECT_DOUBLE_EQ(w[1], 0.75);
  double zero[] = {1, -1};
  renorm(zero, 2, 5.0);
  EXPECT_EQ(zero[0], 1.0) << "a sum of 0 leaves the values alone";

  double values[] = {10, 20, 40}, weights[] = {1, 1, 2};
  EXPECT_DOUBLE_EQ(VWAV(values, weights, 3), (10 + 20 + 2 * 40) / 4.0);
  EXPECT_EQ(weights[2], 2.0) << "the caller's weights stay";
}

TEST_F(StatisticsTest, BadInputIsReported) {
  // Not null, but no usable address either. The functions have to refuse it before reading through
  // it.
  double* plain = reinterpret_cast<double*>(uintptr_t{3});
  g->CurrentBar = 0;
  EXPECT_EQ(Correlation(plain, close(10), 5), 0.0);
  // The five taps are valid; the NaN offset alone makes filter return null.
  double k[6] = {0, 0, 1, 0, 0, NAN};
  EXPECT_EQ(filter(close(0), 3, k), nullptr);
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], "\nError 011: Correlation invalid parameters");
  EXPECT_EQ(texts()[1], "\nError 011: filter invalid parameters");
  // Cleared so that the last check sees only what the calls at bar 5 record.
  engine::clearRecordedMessages();
  g->CurrentBar = 5;
  EXPECT_EQ(Percentile(plain, 5, 50), 0.0) << "refused without a message between the checked bars";
  EXPECT_EQ(renorm(plain, 3, 1.0), nullptr);
  EXPECT_TRUE(texts().empty());
}

}  // namespace
}  // namespace indicators_test
