// Oscillators, normalising transforms and market-state measures against
// references computed here: closed forms and window formulas on the fixture's
// bars, TA-Lib's own functions where a member averages with them, and, for the
// members with internal series, the same computation over the history that
// those series hold, with the filters' difference equations written out.
#include "scriptlib/indicators/oscillators.h"

#include <ta_libc.h>

#include <algorithm>
#include <cmath>

#include "scriptlib/indicators/normalization.h"
#include "tests/scriptlib/indicators/bar_history.h"

namespace indicators_test {
namespace {

using namespace scriptlib;
using Window = std::vector<double>;

constexpr double kPi = 3.14159265358979323846;

// Written with erfc of the negated argument: z = 0 gives 0.5, and large z approaches 1.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double lowest(const Window& w) { return *std::min_element(w.begin(), w.end()); }
double highest(const Window& w) { return *std::max_element(w.begin(), w.end()); }

// Element i of the sorted window, or the mean with the next for an even count.
double sortedLookup(Window w, int i) {
  // The window is passed by value, so sorting leaves the caller's newest-first order intact.
  std::sort(w.begin(), w.end());
  const int n = static_cast<int>(w.size());
  // With 20 values, i = 4 gives the mean of sorted elements 4 and 5; with 21 values it is element
  // 4 alone. The check on i + 1 keeps the last element from reading past the end.
  return n % 2 || i + 1 >= n ? w[i] : (w[i] + w[i + 1]) / 2;
}
// For 50 values the index is 49 * 50 / 100 = 24, so the result is the mean of sorted elements 24
// and 25. For 21 values it is element 10.
double median(const Window& w) { return sortedLookup(w, (static_cast<int>(w.size()) - 1) * 50 / 100); }

// Value 0 of the window between its lowest and highest, mapped to -1..+1; 0
// for a flat window.
double minMaxPosition(const Window& w) {
  const double lo = lowest(w), hi = highest(w);
  return hi == lo ? 0.0 : 2 * (w[0] - lo) / (hi - lo) - 1;
}

// The percentage of values that move away from the median towards the newer
// value, by its definition.
double meanness(const Window& w) {
  const double m = median(w);
  int reverting = 0;
  // Starts at 1 because each value is compared with its newer neighbour i - 1. That makes 49 pairs
  // for 50 values, hence the divisor below. A value equal to the median never counts.
  for (size_t i = 1; i < w.size(); i++)
    reverting += (w[i] > m && w[i] > w[i - 1]) || (w[i] < m && w[i] < w[i - 1]);
  return 100.0 * reverting / (w.size() - 1);
}

double fisher(double v) {
  // Without the clamp, v = 1 would divide by 0 and v = -1 would take the logarithm of 0. The limit
  // gives at most 0.5 * ln(1.998 / 0.002) = 3.4534.
  v = std::clamp(v, -0.998, 0.998);
  return 0.5 * std::log((1 + v) / (1 - v));
}

// The fractal dimension of n elements of x (n even).
double fractalDimension(const std::function<double(int)>& x, int n) {
  // The height of a stretch per element: highest minus lowest, divided by the count of elements
  // and not by the count of steps.
  const auto range = [&](int from, int count) {
    Window w;
    for (int k = from; k < from + count; k++) w.push_back(x(k));
    return (highest(w) - lowest(w)) / count;
  };
  // The two halves share no element, which is why n has to be even. For a line with step d and n =
  // 30, n1 and n2 are 14d / 15 and n3 is 29d / 30, so the dimension is log2(1.931), about 0.95.
  const double n1 = range(0, n / 2), n2 = range(n / 2, n / 2), n3 = range(0, n);
  // A flat stretch would take the logarithm of 0 and is defined as 1 instead.
  return n1 + n2 <= 0 || n3 <= 0 ? 1.0 : (std::log(n1 + n2) - std::log(n3)) / std::log(2.0);
}

// The filters' difference equations.
double butterworth(const History& x, const History& y, int b, double p) {
  const double a = std::exp(-kPi / p), bb = 2 * a * std::cos(1.738 * kPi / p), c = a * a;
  // k1 is what the three feedback factors leave of 1, so a constant input passes unchanged once
  // the output has reached it.
  const double k2 = bb + c, k3 = -(bb * c + c), k4 = c * c, k1 = 1 - k2 - k3 - k4;
  return k1 * x(b, 0) + k2 * y(b, 1) + k3 * y(b, 2) + k4 * y(b, 3);
}
double highPass2(const History& x, const History& y, int b, double p) {
  const double w = 0.707 * 2 * kPi / p, a = (std::sin(w) - 1) / std::cos(w) + 1;
  // The input enters as its second difference, which is 0 for a constant or a straight line, so
  // levels and steady trends die out of the output.
  return (1 - a / 2) * (1 - a / 2) * (x(b, 0) - 2 * x(b, 1) + x(b, 2)) + 2 * (1 - a) * y(b, 1) -
         (1 - a) * (1 - a) * y(b, 2);
}
double smooth(const History& x, const History& y, int b, double p) {
  const double w = 0.707 * 2 * kPi / p, a = std::exp(-w);
  // As with the Butterworth filter, the factors add up to 1. The input is the mean of the two
  // newest values, so a constant level is kept.
  const double c2 = 2 * a * std::cos(w), c3 = -a * a, c1 = 1 - c2 - c3;
  return c1 * (x(b, 0) + x(b, 1)) / 2 + c2 * y(b, 1) + c3 * y(b, 2);
}

class OscillatorsTest : public IndicatorTest {
 protected:
  static constexpr int kFirst = 100, kLast = 399;

  void SetUp() override {
    // The base set-up comes first, since the lines after it write to g and read bars.
    IndicatorTest::SetUp();
    g->LookBack = 60;
    closes = History{kFirst, bars.close};
  }

  // The loop of a script that hands series(priceClose(), 0) to f.
  std::vector<double> loop(const std::function<double(double*)>& f) {
    // Passes a new close to the same series call on each bar, so the tested function sees a series
    // that grows bar by bar and not the asset's finished price array.
    return runBars(kFirst, kLast, [&](int b) { return f(engine::series(bars.close[b], 0)); });
  }
  std::vector<double> loopValue(const std::function<double(int)>& f) { return runBars(kFirst, kLast, f); }

  // A history of per-bar values that a function creates with series(v, ...).
  History valuesOf(const std::function<double(int)>& v) {
    // Indexed by bar number, hence kLast + 1 elements; those before kFirst stay 0. The values are
    // computed in rising bar order.
    History h{kFirst, std::vector<double>(kLast + 1)};
    for (int b = kFirst; b <= kLast; b++) h.byBar[b] = v(b);
    return h;
  }
  // TA-Lib's ATR of the asset's bars at bar b.
  double taAtr(int b, int p) {
    // The arrays are offset so that index lb is bar b. With start and end both lb, TA-Lib returns
    // one value from the shortest history it accepts.
    const int lb = TA_ATR_Lookback(p);
    double out = 0;
    int begin = 0, count = 0;
    TA_ATR(lb, lb, bars.high.data() + b - lb, bars.low.data() + b - lb, bars.close.data() + b - lb, p,
           &begin, &count, &out);
    return out;
  }
  // Element 0 is the newest close, the order that the window helpers above expect.
  Window closesAt(int b, int n) { return Window(close(b), close(b) + n); }

  History closes;
};

TEST_F(OscillatorsTest, WindowOscillators) {
  g->LookBack = 200;
  // Each row has a name, the call under test, its reference and a tolerance, and is checked at
  // three bars.
  checkAtBars({
      {"CGOsc", [&](int b) { return CGOsc(close(b), 10); },
       [&](int b) {
         // The weights run from 1 for the newest bar to 10 for the oldest. Equal prices give 55 /
         // 10 = 5.5, so the result is 0 when the centre of gravity is the middle of the window.
         double num = 0, den = 0;
         for (int i = 0; i < 10; i++) num += (i + 1) * bars.close[b - i], den += bars.close[b - i];
         return 5.5 - num / den;
       }, 1e-12},
      {"FisherInv", [&](int b) { return FisherInv(close(b)); }, [&](int b) { return std::tanh(bars.close[b]); }, 1e-12},
      {"Normalize", [&](int b) { return Normalize(close(b), 20); },
       [&](int b) { return minMaxPosition(closesAt(b, 20)); }, 1e-9},
      {"RSIS", [&](int b) { return RSIS(close(b), 14); },
       [&](int b) {
         // Plain sums of the 14 rises and falls, without the smoothing of TA-Lib's RSI. The 14
         // differences need 15 closes.
         double up = 0, down = 0;
         for (int i = 0; i < 14; i++) {
           const double d = bars.close[b - i] - bars.close[b - i - 1];
           (d > 0 ? up : down) += std::fabs(d);
         }
         return 100 * up / (up + down);
       }, 1e-12},
      {"AO", [&](int b) { return AO(close(b)); },
       [&](int b) {
         return meanOf(5, [&](int k) { return bars.close[b - k]; }) -
                meanOf(34, [&](int k) { return bars.close[b - k]; });
       }, 1e-12},
      {"AC", [&](int b) { return AC(close(b)); },
       [&](int b) {
         // AO as a function of the shift s, so it can be handed to meanOf directly. The oldest
         // close read is 4 + 33 = 37 bars back.
         const auto ao = [&](int s) {
           return meanOf(5, [&](int k) { return bars.close[b - s - k]; }) -
                  meanOf(34, [&](int k) { return bars.close[b - s - k]; });
         };
         return ao(0) - meanOf(5, ao);
       }, 1e-9},
      {"SIROC", [&](int b) { return SIROC(close(b), 10, 0); },
       [&](int b) {
         // The reference averages over 13 bars where the call passes 0, so 0 selects that default.
         // The second average is the same one taken 10 bars earlier.
         const double now = taEma(13, [&](int k) { return bars.close[b - k]; });
         const double then = taEma(13, [&](int k) { return bars.close[b - 10 - k]; });
         return (now - then) * 100 / then;
       }, 1e-12},
      {"DPO", [&](int b) { return DPO(close(b), 20); },
       [&](int b) { return bars.close[b] - meanOf(20, [&](int k) { return bars.close[b - 11 - k]; }); }, 1e-12},
      {"BBOsc", [&](int b) { return BBOsc(close(b), 20, 2.0, 0); },
       [&](int b) {
         double up = 0, mid = 0, lo = 0;
         int begin = 0, count = 0;
         // One value at index 19 of a 20-bar window that ends at bar b. The result is the position
         // of the close between the bands in percent, and can leave 0 to 100.
         TA_BBANDS(19, 19, bars.close.data() + b - 19, 20, 2.0, 2.0, TA_MAType_SMA, &begin, &count, &up, &mid, &lo);
         return (bars.close[b] - lo) * 100 / (up - lo);
       }, 1e-9},
      {"DCOsc", [&](int b) { return DCOsc(close(b), 20); },
       [&](int b) {
         // The end pointer is one past bar b, so the range covers the 20 bars from b - 19 to b.
         const double hi = *std::max_element(&bars.high[b - 19], &bars.high[b] + 1);
         const double lo = *std::min_element(&bars.low[b - 19], &bars.low[b] + 1);
         return (bars.close[b] - lo) * 100 / (hi - lo);
       }, 1e-12},
      {"IBS", [&](int) { return IBS(); },
       [&](int b) { return (bars.close[b] - bars.low[b]) / (bars.high[b] - bars.low[b]); }, 1e-12},
      {"ADO", [&](int) { return ADO(); },
       [&](int b) {
         // The floor keeps a bar with high = low from dividing by 0.
         return (2 * bars.close[b] - bars.high[b] - bars.low[b]) / std::max(bars.high[b] - bars.low[b], 0.0001);
       }, 1e-12},
  }, {120, 250, 399});
  EXPECT_TRUE(texts().empty());
}

TEST_F(OscillatorsTest, MarketStateMeasures) {
  g->LookBack = 200;
  // The fractal dimension is called with 31 but its reference uses 30 elements: an odd period
  // counts as the next lower even one, so that both halves have equal length.
  checkAtBars({
      {"MMI", [&](int b) { return MMI(close(b), 50); },
       [&](int b) { return meanness(closesAt(b, 50)); }, 1e-12},
      {"FractalDimension", [&](int b) { return FractalDimension(close(b), 31); },
       [&](int b) { return fractalDimension([&](int k) { return bars.close[b - k]; }, 30); }, 1e-9},
      {"CI", [&](int) { return CI(14); },
       [&](int b) {
         double sum = 0, hi = 0, lo = 1e9;
         for (int i = 0; i < 14; i++) {
           sum += bars.high[b - i] - bars.low[b - i];
           hi = std::max(hi, bars.high[b - i]);
           lo = std::min(lo, bars.low[b - i]);
         }
         // The bounds come from two cases. If 14 bars each span the whole range, the sum is 14
         // times that range and the result is 100; if the bars stack without overlap, the sum
         // equals the range and the result is 0.
         return std::log10(sum / (hi - lo)) * 100 / std::log10(14.0);
       }, 1e-12},
  }, {120, 250, 399});
}

TEST_F(OscillatorsTest, EdgeValues) {
  for (double v : {-1.5, -0.5, 0.0, 0.3, 0.9, 0.998, 1.0}) {
    double x[] = {v};
    // atanh(v) equals 0.5 * ln((1 + v) / (1 - v)), an independent form of the same transform.
    // Inputs outside the limits, such as -1.5, must give the value at the limit.
    EXPECT_NEAR(Fisher(x), std::atanh(std::clamp(v, -0.998, 0.998)), 1e-12) << v;
  }
  double one[] = {1.0}, edge[] = {0.998};
  EXPECT_EQ(Fisher(one), Fisher(edge));
  EXPECT_NEAR(Fisher(one), 3.4534, 1e-4);
  double flat[40];
  std::fill(flat, flat + 40, 1.25);
  EXPECT_EQ(Normalize(flat, 20), 0.0);
  // No rises and no falls would be 0 / 0; the neutral 50 is expected.
  EXPECT_EQ(RSIS(flat, 14), 50.0);
  double up[16], down[16];
  // Index 0 is the newest element, so up, whose values fall with the index, is a rising price.
  for (int i = 0; i < 16; i++) up[i] = 2.0 - 0.1 * i, down[i] = 1.0 + 0.1 * i;
  EXPECT_EQ(RSIS(up, 14), 100.0);
  EXPECT_EQ(RSIS(down, 14), 0.0);
  EXPECT_EQ(CGOsc(flat, 10), 0.0) << "flat: the centre is the middle";
  EXPECT_EQ(g->TimePeriod, 10);

  // With so few bars behind it the function returns a fixed 75, whatever the prices are.
  for (int bar : {1, 2}) {
    g->CurrentBar = bar;
    EXPECT_EQ(MMI(close(250), 50), 75.0) << "bar " << bar;
  }
  // At most 1000 values: with 1500 values at hand, 5000 counts as 1000.
  std::vector<double> noise(1600);
  Walk w;
  for (double& v : noise) v = 1 + w.symmetric();
  // Bar number and LookBack both allow more than 1000 values, so only the function's own cap can
  // limit the window. The array is longer than the LookBack.
  g->CurrentBar = 3000;
  g->LookBack = 1500;
  EXPECT_DOUBLE_EQ(MMI(noise.data(), 5000), meanness(Window(noise.begin(), noise.begin() + 1000)));

  // A bar with high = low.
  const double keep = bars.high[250];
  bars.high[250] = bars.low[250];
  g->CurrentBar = 250;
  // The range is 0 here, and the function gives 1 instead of dividing by it.
  EXPECT_EQ(IBS(), 1.0);
  bars.high[250] = keep;
}

TEST_F(OscillatorsTest, NormalisedValueStreams) {
  const int n = 20;
  const auto win = [&](int b) { return closes.window(b, n); };
  // The same position as Normalize gives, but as a percentage from -100 to 100.
  expectBars("normalize", loopValue([&](int b) { return normalize(bars.close[b], n); }), kFirst,
             [&](int b) { return minMaxPosition(win(b)) * 100; }, 1e-9);
  expectBars("center", loopValue([&](int b) { return center(bars.close[b], n); }), kFirst,
             [&](int b) { return bars.close[b] - median(win(b)); }, 1e-12);
  expectBars("compress", loopValue([&](int b) { return compress(bars.close[b], n); }), kFirst,
             [&](int b) {
               // Quartiles of 20 values: the means of sorted elements 4 and 5, and of 15 and 16.
               // The value itself is divided by their distance, with no centre subtracted.
               const double q1 = sortedLookup(win(b), 4), q3 = sortedLookup(win(b), 15);
               return q1 == q3 ? 0.0 : normalCdf(0.25 * bars.close[b] / (q3 - q1)) * 200 - 100;
             }, 1e-4);
  expectBars("scale", loopValue([&](int b) { return scale(bars.close[b], n); }), kFirst,
             [&](int b) {
               // Unlike compress, this takes the lower quartile from elements 5 and 6 and
               // subtracts the median first. A value at the median therefore gives 0.5 * 200 - 100
               // = 0.
               const double q1 = sortedLookup(win(b), 5), q3 = sortedLookup(win(b), 15);
               const double c = bars.close[b] - median(win(b));
               return q1 == q3 ? 0.0 : normalCdf(0.5 * c / (q3 - q1)) * 200 - 100;
             }, 1e-4);
  expectBars("zscore", loopValue([&](int b) { return zscore(bars.close[b], n); }), kFirst,
             [&](int b) {
               const Window w = win(b);
               const double m = meanOf(n, [&](int k) { return w[k]; });
               double s = 0;
               for (double v : w) s += (v - m) * (v - m);
               // The sample deviation, with n - 1 as the divisor. A window without spread returns
               // the value unchanged.
               return s <= 0 ? bars.close[b] : (bars.close[b] - m) / std::sqrt(s / (n - 1));
             }, 1e-9);
  expectBars("diff", loopValue([&](int b) { return diff(bars.close[b]); }), kFirst,
             [&](int b) { return bars.close[b] - closes(b, 1); }, 1e-12);
  // Maps the -100 to 100 of normalize to 0 to 100, so the middle of the range is 50.
  expectBars("SentimentG", loopValue([&](int) { return SentimentG(n); }), kFirst,
             [&](int b) { return minMaxPosition(win(b)) * 100 * 0.5 + 50; }, 1e-9);

  for (double v : runBars(kFirst, kFirst + 5, [](int) { return normalize(2.0, 3); }))
    EXPECT_EQ(v, 0.0) << "a flat stream";
}

TEST_F(OscillatorsTest, FisherNormalised) {
  // The first of two chained recursions: the smoothed position must be complete before the next
  // one transforms it. Both start from the first close, not from a position or a transformed
  // value.
  const History smoothed = recursion(kFirst, kLast, bars.close[kFirst], [&](int b, const History& v) {
    return 0.33 * minMaxPosition(closes.window(b, 20)) + 0.67 * v(b, 1);
  });
  const History want = recursion(kFirst, kLast, bars.close[kFirst], [&](int b, const History& f) {
    return fisher(smoothed(b, 0)) + 0.5 * f(b, 1);
  });
  expectBars("FisherN", loop([](double* x) { return FisherN(x, 20); }), kFirst,
             [&](int b) { return want(b, 0); }, 1e-9);
}

TEST_F(OscillatorsTest, ConnorsRsi) {
  // The length of the current run, positive for rising closes and negative for falling ones,
  // limited to 29. Newest-first closes 5, 4, 3, 3 give 2, since equal closes end a run. At most
  // one of the two counters can leave 0.
  const History streak = valuesOf([&](int b) {
    int rises = 0, falls = 0;
    while (rises < 29 && closes(b, rises + 1) < closes(b, rises)) rises++;
    while (falls < 29 && closes(b, falls + 1) > closes(b, falls)) falls++;
    return double(rises - falls);
  });
  // The change is divided by the current close, not by the previous one.
  const History returns = valuesOf([&](int b) { return (closes(b, 0) - closes(b, 1)) / closes(b, 0); });
  expectBars("ConnorsRSI", loop([](double* x) { return ConnorsRSI(x, 3, 2, 20); }), kFirst,
             [&](int b) {
               const double rsi = taRsi(3, [&](int k) { return closes(b, k); });
               const double streakRsi = taRsi(2, [&](int k) { return streak(b, k); });
               int below = 0;
               // Ties count as below. If 12 of the 20 earlier returns are not above the current
               // one, this part is 60.
               for (int k = 1; k <= 20; k++) below += returns(b, k) <= returns(b, 0);
               return (rsi + streakRsi + 100.0 * below / 20) / 3;
             }, 1e-9);
}

TEST_F(OscillatorsTest, TrendStrengthAndVigour) {
  // The net move over 5 bars in units of the ATR. It is averaged over 5 bars, then over 50, and
  // each stage reads the finished history of the one before.
  const History ratio = valuesOf([&](int b) { return std::fabs(closes(b, 0) - closes(b, 5)) / taAtr(b, 5); });
  const History fast = valuesOf([&](int b) { return meanOf(5, [&](int k) { return ratio(b, k); }); });
  expectBars("TSI", loop([](double* x) { return TSI(x, 5); }), kFirst,
             [&](int b) { return meanOf(50, [&](int k) { return fast(b, k); }); }, 1e-9);
  // The caller's period is what remains, not the 50 of the last average.
  EXPECT_EQ(g->TimePeriod, 5);

  const auto fir4 = [](const History& h, int b) {
    // The weights 1, 2, 2, 1 over 6, as in the FIR4 smoother.
    return (h(b, 0) + 2 * h(b, 1) + 2 * h(b, 2) + h(b, 3)) / 6;
  };
  const History body = valuesOf([&](int b) { return bars.close[b] - bars.open[b]; });
  const History range = valuesOf([&](int b) { return bars.high[b] - bars.low[b]; });
  // Bodies and ranges are smoothed separately, and the division comes last, after both 10-bar
  // means. Averaging the per-bar ratios would give another value.
  const History num = valuesOf([&](int b) { return fir4(body, b); });
  const History den = valuesOf([&](int b) { return fir4(range, b); });
  expectBars("RVI", loopValue([](int) { return RVI(10); }), kFirst,
             [&](int b) {
               return meanOf(10, [&](int k) { return num(b, k); }) / meanOf(10, [&](int k) { return den(b, k); });
             }, 1e-9);

  // The range of a bar extended to the previous close, so a gap between bars counts in full.
  const History trueRange = valuesOf([&](int b) {
    return std::max(bars.high[b], bars.close[b - 1]) - std::min(bars.low[b], bars.close[b - 1]);
  });
  const History gain = valuesOf([&](int b) { return bars.close[b] - std::min(bars.low[b], bars.close[b - 1]); });
  // The argument 0 selects 9 bars. The floor of 0.01 on the mean range bounds the divisor and
  // lowers the result whenever the bars are smaller than that.
  expectBars("SentimentLW", loopValue([](int) { return SentimentLW(0); }), kFirst,
             [&](int b) {
               return meanOf(9, [&](int k) { return gain(b, k); }) * 100 /
                      std::max(meanOf(9, [&](int k) { return trueRange(b, k); }), 0.01);
             }, 1e-9);

  const History bar = valuesOf([&](int b) { return bars.high[b] - bars.low[b]; });
  // Both zeros stand for 10: the length of the average and the distance to the earlier one. Where
  // the earlier average is below 1, the change is divided by 1.
  expectBars("VolatilityC", loopValue([](int) { return VolatilityC(0, 0); }), kFirst,
             [&](int b) {
               const double now = taEma(10, [&](int k) { return bar(b, k); });
               const double then = taEma(10, [&](int k) { return bar(b, 10 + k); });
               return (now - then) * 100 / std::max(then, 1.0);
             }, 1e-9);
}

TEST_F(OscillatorsTest, FilteredOscillators) {
  // StochEhlers(x, 20, 10, 0): HighPass2(10) -> Butterworth(10) -> stochastic
  // over 20 bars -> Butterworth(10).
  const History hp = recursion(kFirst, kLast, 0, [&](int b, const History& y) { return highPass2(closes, y, b, 10); });
  History hpSeries = hp;
  hpSeries.hasBefore = false;
  const History f = recursion(kFirst, kLast, hp.byBar[kFirst],
                              [&](int b, const History& y) { return butterworth(hpSeries, y, b, 10); });
  History fSeries = f;
  fSeries.hasBefore = false;
  History stoch = valuesOf([&](int b) {
    const Window w = fSeries.window(b, 20);
    // Position of the newest filtered value in its window, from 0 to 1, with 0 for a flat window.
    return highest(w) > lowest(w) ? (w[0] - lowest(w)) / (highest(w) - lowest(w)) : 0.0;
  });
  stoch.hasBefore = true;  // created with 0
  const History want = recursion(kFirst, kLast, stoch.byBar[kFirst],
                                 [&](int b, const History& y) { return butterworth(stoch, y, b, 10); });
  expectBars("StochEhlers", loop([](double* x) { return StochEhlers(x, 20, 10, 0); }), kFirst,
             [&](int b) { return want(b, 0); }, 1e-9);
  EXPECT_EQ(g->TimePeriod, 20);

  const History momentum = valuesOf([&](int b) { return closes(b, 0) - closes(b, 10); });
  // The momentum is filtered, not the price: the difference over 10 bars comes first and the
  // filter of period 8 second.
  const History smom = recursion(kFirst, kLast, momentum.byBar[kFirst],
                                 [&](int b, const History& y) { return butterworth(momentum, y, b, 8); });
  expectBars("SMom", loop([](double* x) { return SMom(x, 10, 8); }), kFirst,
             [&](int b) { return smom(b, 0); }, 1e-9);

  // A smooth trend has a dimension slightly below 1, about 0.95 for a line over 30 elements, so
  // this value can exceed 1 before the limit is applied.
  const History h = valuesOf([&](int b) { return 2 - fractalDimension([&](int k) { return closes(b, k); }, 30); });
  const History hurst = recursion(kFirst, kLast, h.byBar[kFirst],
                                  [&](int b, const History& y) { return smooth(h, y, b, 3); });
  // Only the result is limited. The recursion goes on with its unlimited outputs, so limiting them
  // inside it would change later bars.
  expectBars("Hurst", loop([](double* x) { return Hurst(x, 30); }), kFirst,
             [&](int b) { return std::clamp(hurst(b, 0), 0.0, 1.0); }, 1e-9);
  EXPECT_EQ(g->TimePeriod, 30);
}

}  // namespace
}  // namespace indicators_test
