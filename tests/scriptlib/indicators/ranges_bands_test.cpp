// Ranges, bands and stops of the asset's bars against TA-Lib (MAX, MIN and
// their indexes, ATR, SAR) and against window formulas on the fixture's bars;
// the day session prices on a calendar of hourly bars.
#include "scriptlib/indicators/ranges_bands.h"

#include <ta_libc.h>

#include <algorithm>
#include <cmath>

#include "engine/core/bar_time_record.h"
#include "scriptlib/indicators/day_prices.h"
#include "scriptlib/indicators/talib_functions.h"
#include "tests/scriptlib/indicators/bar_history.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

class RangesTest : public IndicatorTest {
 protected:
  static constexpr int kFirst = 100, kLast = 399;

  // TA-Lib's one value over the n bars from `offset` back, with its index as
  // a bar number.
  struct Extreme {
    // The price found and the absolute number of its bar, in the form the tested globals report
    // it.
    double value;
    int bar;
  };
  Extreme taExtreme(const std::vector<double>& a, int b, int n, int offset, bool max) {
    // The window ends at b - offset, and the array pointer is moved so that this bar has index lb.
    const int end = b - offset, lb = n - 1;
    double value = 0;
    int index = 0, begin = 0, count = 0;
    if (max) {
      TA_MAX(lb, lb, a.data() + end - lb, n, &begin, &count, &value);
      TA_MAXINDEX(lb, lb, a.data() + end - lb, n, &begin, &count, &index);
    } else {
      TA_MIN(lb, lb, a.data() + end - lb, n, &begin, &count, &value);
      TA_MININDEX(lb, lb, a.data() + end - lb, n, &begin, &count, &index);
    }
    // TA-Lib's index counts from the moved pointer and has to be shifted back. With b = 120, n =
    // 20 and offset 3 the window is bars 98 to 117, and index 5 means bar 103.
    return {value, end - lb + index};
  }
  double taAtr(int b, int p) {
    const int lb = TA_ATR_Lookback(p);
    double out = 0;
    int begin = 0, count = 0;
    TA_ATR(lb, lb, bars.high.data() + b - lb, bars.low.data() + b - lb, bars.close.data() + b - lb, p,
           &begin, &count, &out);
    return out;
  }
  double mid(int b, int n, int offset) {
    // The middle between the highest high and the lowest low of the window, the building block of
    // the Ichimoku lines.
    return (taExtreme(bars.high, b, n, offset, true).value + taExtreme(bars.low, b, n, offset, false).value) / 2;
  }
  double meanClose(int b, int n, int shift) {
    // A shift moves the whole window into the past: with n = 8 and shift 2 it covers the bars b -
    // 9 to b - 2.
    return meanOf(n, [&](int k) { return bars.close[b - shift - k]; });
  }
  // Mean of high minus low, without the gaps to the previous close that TA-Lib's ATR includes.
  double meanRange(int b, int n) { return meanOf(n, [&](int k) { return bars.high[b - k] - bars.low[b - k]; }); }
};

TEST_F(RangesTest, ExtremesAndChannels) {
  // Rows that check a global call the function first and read the global afterwards. A tolerance
  // of 0 demands the identical double, which holds where a price is only picked and not computed.
  // The zeros passed to ChandelierLong stand for 22 bars and a factor of 3.
  checkAtBars({
      {"HH", [&](int) { return HH(20, 0); }, [&](int b) { return taExtreme(bars.high, b, 20, 0, true).value; }, 0},
      {"HH rIdx", [&](int) { HH(20, 3); return double(g->rIdx); },
       [&](int b) { return double(taExtreme(bars.high, b, 20, 3, true).bar); }, 0},
      {"LL", [&](int) { return LL(15, 4); }, [&](int b) { return taExtreme(bars.low, b, 15, 4, false).value; }, 0},
      {"LL rIdxLow", [&](int) { LL(15, 0); return double(g->rIdxLow); },
       [&](int b) { return double(taExtreme(bars.low, b, 15, 0, false).bar); }, 0},
      {"ATR", [&](int) { return ATR(14); }, [&](int b) { return taAtr(b, 14); }, 1e-12},
      {"ATRS", [&](int) { return ATRS(10); }, [&](int b) { return meanRange(b, 10); }, 1e-12},
      {"Keltner", [&](int b) { return Keltner(close(b), 20, 1.5); }, [&](int b) { return meanClose(b, 20, 0); }, 1e-12},
      {"Keltner upper", [&](int b) { Keltner(close(b), 20, 1.5); return g->rRealUpperBand; },
       [&](int b) { return meanClose(b, 20, 0) + 1.5 * meanRange(b, 20); }, 1e-12},
      {"Keltner lower", [&](int b) { Keltner(close(b), 20, 1.5); return g->rRealLowerBand; },
       [&](int b) { return meanClose(b, 20, 0) - 1.5 * meanRange(b, 20); }, 1e-12},
      {"DChannel", [&](int) { return DChannel(20); }, [&](int b) { return taExtreme(bars.high, b, 20, 0, true).value; }, 0},
      {"DChannel lower", [&](int) { DChannel(20); return g->rRealLowerBand; },
       [&](int b) { return taExtreme(bars.low, b, 20, 0, false).value; }, 0},
      {"ChandelierLong", [&](int) { return ChandelierLong(0, 0); },
       [&](int b) { return taExtreme(bars.high, b, 22, 0, true).value - 3 * taAtr(b, 22); }, 1e-12},
      {"ChandelierShort", [&](int) { return ChandelierShort(10, 2); },
       [&](int b) { return taExtreme(bars.low, b, 10, 0, false).value + 2 * taAtr(b, 10); }, 1e-12},
      {"Alligator teeth", [&](int b) { return Alligator(close(b)); }, [&](int b) { return meanClose(b, 8, 2); }, 1e-12},
      {"Alligator jaw", [&](int b) { Alligator(close(b)); return g->rJaw; }, [&](int b) { return meanClose(b, 13, 5); }, 1e-12},
      {"Alligator lips", [&](int b) { Alligator(close(b)); return g->rLips; }, [&](int b) { return meanClose(b, 5, 0); }, 1e-12},
      {"Chikou", [&](int) { return Chikou(5); }, [&](int b) { return bars.close[b - 5]; }, 0},
  }, {120, 250, 399});
  EXPECT_TRUE(texts().empty());
  Alligator(close(300));
  // The jaw has the longest of the three windows, 13 bars, and its period is the one left behind.
  EXPECT_EQ(g->TimePeriod, 13);
  EXPECT_EQ(g->LastSeries, close(300));
}

// Where every bar is a frame of its own (TimeFrame 0 or 1), ATR is TA-Lib's
// ATR of the asset's bars to the last bit: each call site with its own
// period, called bar after bar (bound at its first call).
TEST_F(RangesTest, AtrCallSitesOnTheBarsAreTaLibsExactly) {
  for (const int timeFrame : {0, 1}) {
    SCOPED_TRACE(timeFrame);
    g->TimeFrame = timeFrame;
    // Bars 120 to 123 follow one another, then the list jumps to 250 and 399. The result must be
    // the same after a gap as after the previous bar, so it can't depend on state carried on from
    // an earlier call.
    checkAtBars({
        {"ATR 1", [&](int) { return ATR(1); }, [&](int b) { return taAtr(b, 1); }, 0},
        {"ATR 14", [&](int) { return ATR(14); }, [&](int b) { return taAtr(b, 14); }, 0},
        {"ATR 30", [&](int) { return ATR(30); }, [&](int b) { return taAtr(b, 30); }, 0},
    }, {120, 121, 122, 123, 250, 251, 399});
  }
  EXPECT_TRUE(texts().empty());
}

TEST_F(RangesTest, LowestLowIgnoresEmptyBars) {
  g->CurrentBar = 250;
  // A marker that is no valid bar number, so the test can tell an untouched index from one that
  // was written.
  g->rIdxLow = -5;
  std::vector<double> keep(bars.low.begin() + 240, bars.low.begin() + 251);
  // Covers 11 bars, one more than LL(10) reads, so no real low is left in the window.
  std::fill(bars.low.begin() + 240, bars.low.begin() + 251, 0.0);
  // Without a positive low there is nothing to find: the result is 0 and the index keeps its old
  // value.
  EXPECT_EQ(LL(10, 0), 0.0);
  EXPECT_EQ(g->rIdxLow, -5) << "unchanged";
  std::fill(bars.low.begin() + 240, bars.low.begin() + 251, -1.0);  // no gap for the reader to fill
  // The only positive low in the window. A plain minimum would return -1 here.
  bars.low[245] = 1.05;
  EXPECT_EQ(LL(10, 0), 1.05);
  EXPECT_EQ(g->rIdxLow, 245);
  std::copy(keep.begin(), keep.end(), bars.low.begin() + 240);
}

TEST_F(RangesTest, HeikinAshiAndIchimoku) {
  // The open is the middle of the previous bar's plain open and close, not of its averaged ones,
  // so these values need no recursion. Zeros passed to Ichimoku stand for 9, 26, 52 and 26. In the
  // last row the window of 40 bars is shifted by the offset 3 plus the second period 20, which
  // makes 23.
  checkAtBars({
      {"HAClose", [&](int) { return HAClose(); },
       [&](int b) { return (bars.open[b] + bars.high[b] + bars.low[b] + bars.close[b]) / 4; }, 1e-15},
      {"HAOpen", [&](int) { return HAOpen(); }, [&](int b) { return (bars.open[b - 1] + bars.close[b - 1]) / 2; }, 1e-15},
      {"HAHigh", [&](int) { return HAHigh(); },
       [&](int b) {
         return std::max({bars.high[b], (bars.open[b - 1] + bars.close[b - 1]) / 2,
                          (bars.open[b] + bars.high[b] + bars.low[b] + bars.close[b]) / 4});
       }, 1e-15},
      {"HALow", [&](int) { return HALow(); },
       [&](int b) {
         return std::min({bars.low[b], (bars.open[b - 1] + bars.close[b - 1]) / 2,
                          (bars.open[b] + bars.high[b] + bars.low[b] + bars.close[b]) / 4});
       }, 1e-15},
      {"Ichimoku defaults", [&](int) { return Ichimoku(0, 0, 0, 0); }, [&](int b) { return mid(b, 9, 0); }, 1e-15},
      {"Kijun", [&](int) { Ichimoku(0, 0, 0, 0); return g->rKijun; }, [&](int b) { return mid(b, 26, 0); }, 1e-15},
      {"SenkouA", [&](int) { Ichimoku(0, 0, 0, 0); return g->rSenkouA; },
       [&](int b) { return (mid(b, 9, 26) + mid(b, 26, 26)) / 2; }, 1e-15},
      {"SenkouB", [&](int) { Ichimoku(0, 0, 0, 0); return g->rSenkouB; }, [&](int b) { return mid(b, 52, 26); }, 1e-15},
      {"Tenkan offset", [&](int) { return Ichimoku(7, 20, 40, 3); }, [&](int b) { return mid(b, 7, 3); }, 1e-15},
      {"SenkouB offset", [&](int) { Ichimoku(7, 20, 40, 3); return g->rSenkouB; }, [&](int b) { return mid(b, 40, 23); }, 1e-15},
  }, {120, 250, 399});
}

TEST_F(RangesTest, FractalsAndCandleRuns) {
  int highs = 0, lows = 0;
  for (int b = 100; b < kBars; b++) {
    g->CurrentBar = b;
    // Points to the oldest of five bars, so h + 2 is the middle one and h + 4 the current one.
    const auto* h = &bars.high[b - 4];
    // max_element returns the first of equal values. A middle bar that ties with an older one is
    // therefore no fractal, while a tie with a newer one still is.
    const double wantHigh = std::max_element(h, h + 5) == h + 2 ? h[2] : 0.0;
    ASSERT_EQ(FractalHigh(high(b), 5), wantHigh) << b;
    const auto* l = &bars.low[b - 4];
    const double wantLow = std::min_element(l, l + 5) == l + 2 ? l[2] : 0.0;
    ASSERT_EQ(FractalLow(low(b), 5), wantLow) << b;
    highs += wantHigh != 0;
    lows += wantLow != 0;
  }
  // Makes sure that the loop met real fractals and did not just compare zeros with zeros.
  EXPECT_GT(highs, 10);
  EXPECT_GT(lows, 10);
  // A period of 2 has no bars on both sides of a middle, and the newest value comes back as it is.
  EXPECT_EQ(FractalHigh(high(200), 2), bars.high[200]);

  // Bars 296..300 from the oldest: white, white, black, white, white (body 0.001).
  g->CurrentBar = 300;
  // The bodies from the oldest are 0.01, 0.01, -0.01, 0.0105 and 0.002, so a limit of 0.005 rules
  // out only the newest bar.
  const double opens[] = {1.0, 1.0, 1.01, 1.0, 1.0}, closes[] = {1.01, 1.01, 1.0, 1.0105, 1.002};
  for (int i = 0; i < 5; i++) bars.open[296 + i] = opens[i], bars.close[296 + i] = closes[i];
  // Bars 300 and 299 are white and the black bar 298 ends the run, which gives 2. Black runs count
  // negative.
  EXPECT_EQ(NumWhiteBlack(0.001, 0, 5), 2);
  EXPECT_EQ(NumWhiteBlack(0.001, 0, 1), 1) << "counted up to n";
  EXPECT_EQ(NumWhiteBlack(0.001, 2, 5), -1) << "from the black bar";
  EXPECT_EQ(NumWhiteBlack(0.005, 0, 5), 0) << "the newest body is too small: no run";
  EXPECT_EQ(NumWhiteBlack(0.005, 1, 5), 1) << "from the bar before it up to the black bar";
}

TEST_F(RangesTest, VolatilityMeasures) {
  g->LookBack = 60;
  const History closes{kFirst, bars.close};
  History returns{kFirst, std::vector<double>(kLast + 1)};
  // Logarithmic returns, kept by bar number so that the windows below can be cut from them.
  for (int b = kFirst; b <= kLast; b++) returns.byBar[b] = std::log(closes(b, 0) / closes(b, 1));
  expectBars("Volatility", runBars(kFirst, kLast, [&](int b) { return Volatility(engine::series(bars.close[b], 0), 20); }),
             kFirst,
             [&](int b) {
               const auto w = returns.window(b, 20);
               const double m = meanOf(20, [&](int k) { return w[k]; });
               double v = 0;
               for (double r : w) v += (r - m) * (r - m);
               // Sample variance with 20 - 1 = 19 as the divisor, scaled by 1440 / BarPeriod and
               // by 252 before the root is taken.
               return std::sqrt(1440 / g->BarPeriod * v / 19 * 252);
             }, 1e-9);

  const auto range = [&](int b) {
    const auto w = closes.window(b, 20);
    return *std::max_element(w.begin(), w.end()) - *std::min_element(w.begin(), w.end());
  };
  History ranges{kFirst, std::vector<double>(kLast + 1)};
  // The ranges are stored for the second check, where their 8-bar exponential average is the
  // expected value. The third argument 0 means no such average.
  for (int b = kFirst; b <= kLast; b++) ranges.byBar[b] = range(b);
  expectBars("VolatilityMM", runBars(kFirst, kLast, [&](int b) { return VolatilityMM(engine::series(bars.close[b], 0), 20, 0); }),
             kFirst, range, 1e-12);
  expectBars("VolatilityMM EMA",
             runBars(kFirst, kLast, [&](int b) { return VolatilityMM(engine::series(bars.close[b], 0), 20, 8); }), kFirst,
             [&](int b) { return taEma(8, [&](int k) { return ranges(b, k); }); }, 1e-9);
  // Still the 20 of the range, even though the last call averaged over 8 bars.
  EXPECT_EQ(g->TimePeriod, 20);
}

TEST_F(RangesTest, ReversedSeries) {
  g->LookBack = 60;
  const History closes{kFirst, bars.close};
  double* last = nullptr;
  runBars(kFirst, kFirst + 30, [&](int b) {
    // Overwritten on each bar, so after the loop it points to the reversed series of the last bar.
    last = rev(engine::series(bars.close[b], 0), 5);
    return 0.0;
  });
  // In the reversed series index 0 is the oldest of the five: last[0] is the close 4 bars back and
  // last[4] the newest.
  for (int i = 0; i < 5; i++) EXPECT_EQ(last[i], closes(kFirst + 30, 4 - i)) << i;
}

// The same stop as TA-Lib's SAR once both run the same trend: they start
// differently (TA-Lib from the directional move of the first two bars).
TEST_F(RangesTest, ParabolicSarFollowsTaLib) {
  g->LookBack = 60;
  const auto got = runBars(kFirst, kLast, [](int) { return SAR(0.02, 0.02, 0.2); });
  std::vector<double> want(kBars);
  int begin = 0, count = 0;
  // One call covers the whole range, and the output pointer is moved by kFirst so that want is
  // indexed by bar number. The results of runBars start at index 0 instead.
  ASSERT_EQ(TA_SAR(kFirst, kLast, bars.high.data(), bars.low.data(), 0.02, 0.2, &begin, &count, want.data() + kFirst),
            TA_SUCCESS);
  ASSERT_EQ(begin, kFirst);
  int agree = kLast + 1;
  // Walks back from the last bar for as long as both stops are equal. If they differ on the last
  // bar already, agree stays at kLast + 1 and the check below fails.
  for (int b = kLast; b >= kFirst && std::fabs(got[b - kFirst] - want[b]) < 1e-12; b--) agree = b;
  EXPECT_LT(agree, kFirst + 60) << "the stops agree from the first common reversal on";
  int reversals = 0;
  // A stop above the high belongs to a short trend. A change of side between two bars is a
  // reversal, and more than 10 of them show that the agreement holds across many trends, not just
  // within one.
  for (int b = agree + 1; b <= kLast; b++) reversals += (got[b - kFirst] > bars.high[b]) != (got[b - 1 - kFirst] > bars.high[b - 1]);
  EXPECT_GT(reversals, 10);
}

TEST_F(RangesTest, SarStartsAtTheFirstBarsRange) {
  g->LookBack = 60;
  // Only the direction of the first bar is changed; its high and low stay as they are, and one of
  // them becomes the first stop.
  bars.close[kFirst] = bars.open[kFirst] - 0.001;  // closed down: short, stop at the high
  auto got = runBars(kFirst, kFirst + 1, [](int) { return SAR(0.02, 0.02, 0.2); });
  EXPECT_EQ(got[0], bars.high[kFirst]);
  bars.close[kFirst] = bars.open[kFirst] + 0.001;  // closed up: long, stop at the low
  // A second run from the same first bar has to start over with the new direction instead of
  // continuing the stop of the first run.
  got = runBars(kFirst, kFirst + 1, [](int) { return SAR(0.02, 0.02, 0.2); });
  EXPECT_EQ(got[0], bars.low[kFirst]);
  // The sign is that of the last bar run, kFirst + 1: 1 for a stop below its low, otherwise -1.
  EXPECT_EQ(g->rSign, got[1] < bars.low[kFirst + 1] ? 1.0 : -1.0);
}

// With a time frame of 2 bars the ATR is TA-Lib's ATR of the frames, and the
// Ichimoku lines come from the frames' highs and lows.
TEST_F(RangesTest, TimeFrameOfTwoBars) {
  g->LookBack = 80;
  g->TimeFrame = 2;
  g->FrameOffset = 0;
  std::vector<double> hi, lo, cl;
  std::vector<int> frameBar;
  // Frames end on the even bars and consist of b - 1 and b, so the first one is made of bars 99
  // and 100. The frame's close is that of its second bar.
  for (int b = kFirst; b <= kLast; b += 2) {
    hi.push_back(std::max(bars.high[b], bars.high[b - 1]));
    lo.push_back(std::min(bars.low[b], bars.low[b - 1]));
    cl.push_back(bars.close[b]);
    frameBar.push_back(b);
  }
  std::vector<double> senkouB;
  const auto got = runBars(kFirst, kLast, [&](int) {
    // Both functions run on each bar in the same order, the second one being checked through its
    // global.
    const double atr = ATR(5);
    Ichimoku(3, 5, 8, 1);
    senkouB.push_back(g->rSenkouB);
    return atr;
  });
  senkouB.erase(senkouB.begin());  // the set-up call
  const int lb = TA_ATR_Lookback(5);
  for (size_t f = lb; f < frameBar.size(); f++) {
    double want = 0;
    int begin = 0, count = 0;
    TA_ATR(lb, lb, hi.data() + f - lb, lo.data() + f - lb, cl.data() + f - lb, 5, &begin, &count, &want);
    // Only bars that complete a frame are compared; those in between are not checked. frameBar
    // leads from the frame number to the bar, and kFirst is subtracted because the results start
    // there.
    EXPECT_NEAR(got[frameBar[f] - kFirst], want, 1e-12) << "frame ending at bar " << frameBar[f];
    // SenkouB: the middle of the 8 frames that end 1 + 5 frames back.
    const auto from = f - 6 - 7, to = f - 6 + 1;
    const double mid = (*std::max_element(hi.begin() + from, hi.begin() + to) +
                        *std::min_element(lo.begin() + from, lo.begin() + to)) / 2;
    EXPECT_NEAR(senkouB[frameBar[f] - kFirst], mid, 1e-12) << "frame ending at bar " << frameBar[f];
  }
}

// Hourly bars from Monday 2024-01-01 00:00 UTC; bar i ends at hour i + 1.
class DayPricesTest : public IndicatorTest {
 protected:
  static constexpr double kMonday = 45292.0;
  void SetUp() override {
    IndicatorTest::SetUp();
    // One record more than there are bars; the additional one keeps the time 0.
    times.assign(kBars + 1, engine::BarTimeRecord{0.0, 0.0});
    for (int i = 0; i < kBars; i++) times[i].time = kMonday + (i + 1) / 24.0;
    // The global points into the vector, which therefore must not be resized during a test.
    g->BarTimes = times.data();
    g->BarOffset = 0;
    g->LookBack = 300;
  }
  void TearDown() override {
    // Cleared before the fixture and its vector go away, so that the global doesn't keep a
    // dangling pointer.
    g->BarTimes = nullptr;
    IndicatorTest::TearDown();
  }
  // The newest bar that ends before hh:mm of the given day.
  int barBefore(double day, int hhmm) const {
    // Times are counted in days: 930 becomes 9 / 24 + 30 / 1440.
    const double t = day + (hhmm / 100) / 24.0 + (hhmm % 100) / 1440.0;
    int bar = 0;
    // A bar that ends exactly at the given time is not before it; the small margin absorbs
    // rounding. For 16:00 the result is the bar that ends at 15:00, for 09:30 the one that ends at
    // 09:00.
    for (int i = 0; i < kBars; i++)
      if (times[i].time < t - 1e-9) bar = i;
    return bar;
  }
  std::vector<engine::BarTimeRecord> times;
};

TEST_F(DayPricesTest, SessionOfAnEarlierDay) {
  struct Row { int bar; int day; double sessionDay; };
  // The 12th and the 15th of January. The session of that Friday runs from bar 272, which ends at
  // hour 11 * 24 + 9 = 273, to bar 278.
  const double friday = kMonday + 11, monday = kMonday + 14;
  for (const Row& r : std::vector<Row>{
           {350, 1, friday},  // Monday 15th 15:00, one day back is Sunday: Friday
           {350, 2, friday},  // Saturday: Friday
           {380, 1, monday},  // Tuesday 16th 21:00: Monday
           {380, 2, friday},  // Sunday: Friday
           {346, 0, monday},  // Monday 11:00: today's session so far
       }) {
    g->CurrentBar = r.bar;
    const int open = barBefore(r.sessionDay, 930);
    // Today's session ends at the current bar: for bar 346 it covers bars 344 to 346, although the
    // full one would reach bar 350.
    const int close = std::min(barBefore(r.sessionDay, 1600), r.bar);
    double hi = 0, lo = 1e9;
    for (int i = open; i <= close; i++) hi = std::max(hi, bars.high[i]), lo = std::min(lo, bars.low[i]);
    EXPECT_EQ(dayHigh(0, r.day), hi) << r.bar << " day " << r.day;
    EXPECT_EQ(dayLow(0, r.day), lo) << r.bar << " day " << r.day;
    EXPECT_EQ(dayOpen(0, r.day), bars.open[open]) << r.bar << " day " << r.day;
    EXPECT_EQ(dayClose(0, r.day), bars.close[close]) << r.bar << " day " << r.day;
    EXPECT_DOUBLE_EQ(dayPivot(0, r.day), (hi + lo + bars.close[close]) / 3);
  }
}

TEST_F(DayPricesTest, NothingInTheSetupCall) {
  // The same bar gives real prices in the test above, so the zeros here come from the set-up flag
  // alone.
  g->CurrentBar = 350;
  g->RunState |= engine::kRunSetup;
  EXPECT_EQ(dayHigh(0, 1), 0.0);
  EXPECT_EQ(dayLow(0, 1), 0.0);
  EXPECT_EQ(dayOpen(0, 1), 0.0);
  EXPECT_EQ(dayClose(0, 1), 0.0);
  EXPECT_EQ(dayPivot(0, 1), 0.0);
}

}  // namespace
}  // namespace indicators_test
