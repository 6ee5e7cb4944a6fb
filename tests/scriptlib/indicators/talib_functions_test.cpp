// Every TA-Lib script function against a direct call of its TA-Lib function
// (TA_xxx from ta_func.h, called here with its own arguments) on
// the same window of the fixture: for a bar b and the look-back lb that TA-Lib
// states for the same options, the window is bars b - lb .. b, and the direct
// call computes the one element at index lb. The wrappers get the bars as
// newest-first series or read them from the asset, as scripts do.
#include <ta_libc.h>

#include <functional>
#include <string>
#include <vector>

#include "scriptlib/indicators/talib_functions.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;
using Values = std::vector<double>;

// One direct TA-Lib call for bar b over the window of look-back lb.
struct Ref {
  // ref() fills the first four members by position, so their order here has to match its braces;
  // the members after them keep the defaults given below.
  const Bars& bars;
  // Needs 0 <= lb <= b: the window starts at bar b - lb, and a larger lb would put the pointers
  // below in front of the first bar.
  int b, lb;
  // Held by value, so each Ref carries its own copy and what p() returns is valid only as long as
  // that Ref lives.
  std::vector<double> periods;  // the MAVP periods, chronological
  // Neither start value can pass the checks in real(): lb is not negative and the expected count
  // is 1. A direct call that returns without computing anything is therefore noticed.
  int begin = -1, count = 0;
  // One element per output is enough, because start and end index are the same in the direct
  // calls. A function with several outputs gets r.out, r.out + 1 and r.out + 2 as separate arrays
  // of length one.
  double out[3] = {};
  // The same for functions with integer outputs: candle patterns, trend mode and index functions.
  int outInt[3] = {};

  // Each accessor points at the oldest bar of the window, so index i is bar b - lb + i and index
  // lb is bar b. With b = 300 and lb = 13, index 0 is bar 287 and index 13 is bar 300.
  const double* o() const { return bars.open.data() + b - lb; }
  const double* h() const { return bars.high.data() + b - lb; }
  const double* l() const { return bars.low.data() + b - lb; }
  const double* c() const { return bars.close.data() + b - lb; }
  // Shifted exactly like the prices, so the period at index i belongs to the close at index i.
  const double* p() const { return periods.data() + b - lb; }
  // The outputs, after checking that exactly the element at lb was computed.
  Values real(int n) const {
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. The outputs are returned even after a failed check, and the comparison goes on with
    // them.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(begin, lb);
    return Values(out, out + n);
  }
  // Widens the integers to double, so that integer results go through the same rows and the same
  // comparison as real ones.
  Values integer(int n) const {
    EXPECT_EQ(count, 1);
    return Values(outInt, outInt + n);
  }
};

// One function under test. Both callbacks take the bar and have to return the same number of
// values in the same order: the wrapper's return value first, then any output cells of g it fills.
struct Row {
  std::string name;
  std::function<Values(int)> wrapper;
  std::function<Values(int)> reference;
};

// Adds to the indicator fixture a series of varying periods, kept in both time directions, and the
// loop that runs a table of rows over the bars. Tests only build their rows and hand them to
// compare().
class TaFunctionsTest : public IndicatorTest {
 protected:
  void SetUp() override {
    IndicatorTest::SetUp();
    // Yields 4, 11, 7, 14, 10 and so on. As 7 and 11 have no common factor, any 11 bars in a row
    // contain each whole number from 4 to 14 once, which is just the range the variable period row
    // passes as its limits.
    for (int i = 0; i < kBars; i++) periods.push_back(4 + (i * 7) % 11);
    // The direct call reads the periods oldest first, the wrapper newest first, so the same values
    // are kept a second time in reverse.
    rPeriods.assign(periods.rbegin(), periods.rend());
  }
  // The look-back is asked for inside each reference, at the time of the call, because TA-Lib's
  // answer for functions such as EMA includes the library-wide unstable period. With 40 unstable
  // bars, EMA 10 looks back 9 + 40 = 49 bars, not 9.
  Ref ref(int b, int lb) { return Ref{bars, b, lb, periods}; }
  // Element 0 has to be the period of bar b, to line up with close(b).
  double* periodSeries(int b) { return Bars::at(rPeriods, b); }

  // Compares a table of rows on every bar from LookBack to the last.
  void compare(const std::vector<Row>& rows) {
    // A failed ASSERT leaves compare() at once, so the rows after the first mismatch are not run,
    // while the calling test continues behind its compare() call.
    for (const Row& row : rows) {
      // Starting at LookBack leaves that many bars before the first one compared. A new row must
      // have a look-back no larger than this, or its direct call would read in front of the data
      // and its wrapper would report the look-back as too large.
      for (int b = g->LookBack; b < kBars; b++) {
        // Must come before the wrapper: functions on the asset's prices get no bar argument, and
        // their rows ignore b, so this is what tells them where to compute.
        g->CurrentBar = b;
        const Values got = row.wrapper(b);
        const Values want = row.reference(b);
        // Fatal because the loop below indexes want with the size of got.
        ASSERT_EQ(got.size(), want.size()) << row.name;
        // ASSERT_DOUBLE_EQ allows a difference of 4 units in the last place and treats NaN as
        // unequal even to NaN, so two invalid results do not count as a match.
        for (size_t k = 0; k < got.size(); k++)
          ASSERT_DOUBLE_EQ(got[k], want[k]) << row.name << " output " << k << " at bar " << b;
      }
    }
    // A rejected call returns 0 and records a message, which would otherwise go unnoticed where
    // the expected value is 0 too. The streamed text is evaluated only when the check fails, so
    // front() is not called on an empty list.
    EXPECT_TRUE(texts().empty()) << "first message: " << texts().front();
  }

  std::vector<double> periods, rPeriods;
};

// These wrappers take options only and read high, low, close and, where needed, open from the
// current asset.
TEST_F(TaFunctionsTest, PriceFunctionsMatchTaLib) {
  std::vector<Row> rows = {
      {"ADX", [&](int) { return Values{ADX(14)}; },
       [&](int b) { Ref r = ref(b, TA_ADX_Lookback(14));
         // The return code is not looked at. If TA-Lib refuses the parameters, begin and count
         // keep their start values and real() fails.
         TA_ADX(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"ADXR", [&](int) { return Values{ADXR(10)}; },
       [&](int b) { Ref r = ref(b, TA_ADXR_Lookback(10));
         TA_ADXR(r.lb, r.lb, r.h(), r.l(), r.c(), 10, &r.begin, &r.count, r.out); return r.real(1); }},
      {"AroonOsc", [&](int) { return Values{AroonOsc(14)}; },
       [&](int b) { Ref r = ref(b, TA_AROONOSC_Lookback(14));
         TA_AROONOSC(r.lb, r.lb, r.h(), r.l(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"CCI", [&](int) { return Values{CCI(20)}; },
       [&](int b) { Ref r = ref(b, TA_CCI_Lookback(20));
         TA_CCI(r.lb, r.lb, r.h(), r.l(), r.c(), 20, &r.begin, &r.count, r.out); return r.real(1); }},
      {"DX", [&](int) { return Values{DX(14)}; },
       [&](int b) { Ref r = ref(b, TA_DX_Lookback(14));
         TA_DX(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"MidPrice", [&](int) { return Values{MidPrice(9)}; },
       [&](int b) { Ref r = ref(b, TA_MIDPRICE_Lookback(9));
         TA_MIDPRICE(r.lb, r.lb, r.h(), r.l(), 9, &r.begin, &r.count, r.out); return r.real(1); }},
      {"MinusDI", [&](int) { return Values{MinusDI(14)}; },
       [&](int b) { Ref r = ref(b, TA_MINUS_DI_Lookback(14));
         TA_MINUS_DI(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"MinusDM", [&](int) { return Values{MinusDM(14)}; },
       [&](int b) { Ref r = ref(b, TA_MINUS_DM_Lookback(14));
         TA_MINUS_DM(r.lb, r.lb, r.h(), r.l(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"NATR", [&](int) { return Values{NATR(14)}; },
       [&](int b) { Ref r = ref(b, TA_NATR_Lookback(14));
         TA_NATR(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"PlusDI", [&](int) { return Values{PlusDI(14)}; },
       [&](int b) { Ref r = ref(b, TA_PLUS_DI_Lookback(14));
         TA_PLUS_DI(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"PlusDM", [&](int) { return Values{PlusDM(14)}; },
       [&](int b) { Ref r = ref(b, TA_PLUS_DM_Lookback(14));
         TA_PLUS_DM(r.lb, r.lb, r.h(), r.l(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"WillR", [&](int) { return Values{WillR(14)}; },
       [&](int b) { Ref r = ref(b, TA_WILLR_Lookback(14));
         TA_WILLR(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"atrOnPrices", [&](int) { return Values{atrOnPrices(14)}; },
       [&](int b) { Ref r = ref(b, TA_ATR_Lookback(14));
         TA_ATR(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"Aroon", [&](int) { double d = Aroon(14); return Values{d, g->rAroonDown, g->rAroonUp}; },
       [&](int b) { Ref r = ref(b, TA_AROON_Lookback(14));
         // TA-Lib writes down before up. The wrapper returns its first output and also stores it
         // in a cell, so this row expects the down value twice, followed by the up value.
         TA_AROON(r.lb, r.lb, r.h(), r.l(), 14, &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"UltOsc", [&](int) { return Values{UltOsc(5, 10, 20)}; },
       [&](int b) { Ref r = ref(b, TA_ULTOSC_Lookback(5, 10, 20));
         // The longest of the three periods sets the look-back: 20 bars, plus one because the true
         // range needs the previous close.
         TA_ULTOSC(r.lb, r.lb, r.h(), r.l(), r.c(), 5, 10, 20, &r.begin, &r.count, r.out);
         return r.real(1); }},
      {"Stoch", [&](int) { double k = Stoch(9, 3, 1, 4, 0); return Values{k, g->rSlowK, g->rSlowD}; },
       [&](int b) { Ref r = ref(b, TA_STOCH_Lookback(9, 3, TA_MAType_EMA, 4, TA_MAType_SMA));
         // Scripts pass the average types as plain numbers: the 1 in the wrapper call is
         // TA_MAType_EMA and the 0 is TA_MAType_SMA. Different types and periods for the two slow
         // lines make swapped arguments show up.
         TA_STOCH(r.lb, r.lb, r.h(), r.l(), r.c(), 9, 3, TA_MAType_EMA, 4, TA_MAType_SMA,
                  &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"StochF", [&](int) { double k = StochF(7, 3, 2); return Values{k, g->rFastK, g->rFastD}; },
       [&](int b) { Ref r = ref(b, TA_STOCHF_Lookback(7, 3, TA_MAType_WMA));
         // The last argument of the script call, 2, is TA_MAType_WMA.
         TA_STOCHF(r.lb, r.lb, r.h(), r.l(), r.c(), 7, 3, TA_MAType_WMA, &r.begin, &r.count,
                   r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"AvgPrice", [&](int) { return Values{AvgPrice()}; },
       [&](int b) { Ref r = ref(b, TA_AVGPRICE_Lookback());
         // The look-back is 0 here, so the window is bar b alone and the accessors point straight
         // at it.
         TA_AVGPRICE(r.lb, r.lb, r.o(), r.h(), r.l(), r.c(), &r.begin, &r.count, r.out); return r.real(1); }},
      {"BOP", [&](int) { return Values{BOP()}; },
       [&](int b) { Ref r = ref(b, TA_BOP_Lookback());
         TA_BOP(r.lb, r.lb, r.o(), r.h(), r.l(), r.c(), &r.begin, &r.count, r.out); return r.real(1); }},
      {"MedPrice", [&](int) { return Values{MedPrice()}; },
       [&](int b) { Ref r = ref(b, TA_MEDPRICE_Lookback());
         TA_MEDPRICE(r.lb, r.lb, r.h(), r.l(), &r.begin, &r.count, r.out); return r.real(1); }},
      {"TrueRange", [&](int) { return Values{TrueRange()}; },
       [&](int b) { Ref r = ref(b, TA_TRANGE_Lookback());
         // Looks back one bar, as the true range compares high and low with the previous close.
         // The window is bars b - 1 and b.
         TA_TRANGE(r.lb, r.lb, r.h(), r.l(), r.c(), &r.begin, &r.count, r.out); return r.real(1); }},
      {"TypPrice", [&](int) { return Values{TypPrice()}; },
       [&](int b) { Ref r = ref(b, TA_TYPPRICE_Lookback());
         TA_TYPPRICE(r.lb, r.lb, r.h(), r.l(), r.c(), &r.begin, &r.count, r.out); return r.real(1); }},
      {"WCLPrice", [&](int) { return Values{WCLPrice()}; },
       [&](int b) { Ref r = ref(b, TA_WCLPRICE_Lookback());
         TA_WCLPRICE(r.lb, r.lb, r.h(), r.l(), r.c(), &r.begin, &r.count, r.out); return r.real(1); }},
  };
  compare(rows);
}

// The script passes all four price series in a fixed order, also where TA-Lib needs fewer. The
// references take only what the TA-Lib function reads, so a wrapper that mixed up the series would
// differ.
TEST_F(TaFunctionsTest, ScriptPriceSeriesFunctionsMatchTaLib) {
  std::vector<Row> rows = {
      {"ATR(o,h,l,c)", [&](int b) { return Values{ATR(open(b), high(b), low(b), close(b), 14)}; },
       [&](int b) { Ref r = ref(b, TA_ATR_Lookback(14));
         TA_ATR(r.lb, r.lb, r.h(), r.l(), r.c(), 14, &r.begin, &r.count, r.out); return r.real(1); }},
      {"MinusDI(o,h,l,c)", [&](int b) { return Values{MinusDI(open(b), high(b), low(b), close(b), 10)}; },
       [&](int b) { Ref r = ref(b, TA_MINUS_DI_Lookback(10));
         TA_MINUS_DI(r.lb, r.lb, r.h(), r.l(), r.c(), 10, &r.begin, &r.count, r.out); return r.real(1); }},
      {"PlusDI(o,h,l,c)", [&](int b) { return Values{PlusDI(open(b), high(b), low(b), close(b), 10)}; },
       [&](int b) { Ref r = ref(b, TA_PLUS_DI_Lookback(10));
         TA_PLUS_DI(r.lb, r.lb, r.h(), r.l(), r.c(), 10, &r.begin, &r.count, r.out); return r.real(1); }},
      {"MinusDM(o,h,l,c)", [&](int b) { return Values{MinusDM(open(b), high(b), low(b), close(b), 10)}; },
       [&](int b) { Ref r = ref(b, TA_MINUS_DM_Lookback(10));
         // Only high and low matter here; neither the open nor the close passed by the script has
         // a counterpart.
         TA_MINUS_DM(r.lb, r.lb, r.h(), r.l(), 10, &r.begin, &r.count, r.out); return r.real(1); }},
      {"PlusDM(o,h,l,c)", [&](int b) { return Values{PlusDM(open(b), high(b), low(b), close(b), 10)}; },
       [&](int b) { Ref r = ref(b, TA_PLUS_DM_Lookback(10));
         TA_PLUS_DM(r.lb, r.lb, r.h(), r.l(), 10, &r.begin, &r.count, r.out); return r.real(1); }},
      {"Stoch(o,h,l,c)",
       [&](int b) { double k = Stoch(open(b), high(b), low(b), close(b), 5, 3, 0, 3, 0);
         return Values{k, g->rSlowK, g->rSlowD}; },
       [&](int b) { Ref r = ref(b, TA_STOCH_Lookback(5, 3, TA_MAType_SMA, 3, TA_MAType_SMA));
         TA_STOCH(r.lb, r.lb, r.h(), r.l(), r.c(), 5, 3, TA_MAType_SMA, 3, TA_MAType_SMA,
                  &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"Amplitude", [&](int b) { return Values{Amplitude(close(b), 12)}; },
       [&](int b) { Ref r = ref(b, TA_ATR_Lookback(12));
         // The close stands in for high, low and close. High minus low is then 0 and the true
         // range shrinks to the distance between neighbouring closes: from 1.10 to 1.13 it is
         // 0.03. The result is the smoothed average of these moves.
         TA_ATR(r.lb, r.lb, r.c(), r.c(), r.c(), 12, &r.begin, &r.count, r.out); return r.real(1); }},
  };
  compare(rows);
}

// The series functions with one period share one direct signature.
using SeriesWrapper = double (*)(double*, int);
using SeriesTaFunction = TA_RetCode (*)(int, int, const double*, int, int*, int*, double*);
using SeriesLookBack = int (*)(int);

// Wrapper, TA-Lib function and look-back are plain function pointers. Functions whose arguments
// differ from the shared signature are adapted by lambdas without captures, which convert to such
// pointers.
TEST_F(TaFunctionsTest, SeriesFunctionsMatchTaLib) {
  struct SeriesRow {
    const char* name;
    SeriesWrapper wrapper;
    SeriesTaFunction ta;
    SeriesLookBack lookBack;
    int period;
  };
  const SeriesRow table[] = {
      {"CMO", CMO, TA_CMO, TA_CMO_Lookback, 14},
      {"DEMA", DEMA, TA_DEMA, TA_DEMA_Lookback, 14},
      {"EMA", EMA, TA_EMA, TA_EMA_Lookback, 10},
      {"KAMA", KAMA, TA_KAMA, TA_KAMA_Lookback, 10},
      {"LinearReg", LinearReg, TA_LINEARREG, TA_LINEARREG_Lookback, 14},
      {"LinearRegAngle", LinearRegAngle, TA_LINEARREG_ANGLE, TA_LINEARREG_ANGLE_Lookback, 14},
      {"LinearRegIntercept", LinearRegIntercept, TA_LINEARREG_INTERCEPT,
       TA_LINEARREG_INTERCEPT_Lookback, 14},
      {"LinearRegSlope", LinearRegSlope, TA_LINEARREG_SLOPE, TA_LINEARREG_SLOPE_Lookback, 14},
      {"MidPoint", MidPoint, TA_MIDPOINT, TA_MIDPOINT_Lookback, 14},
      {"Mom", Mom, TA_MOM, TA_MOM_Lookback, 10},
      {"ROC", ROC, TA_ROC, TA_ROC_Lookback, 10},
      {"ROCP", ROCP, TA_ROCP, TA_ROCP_Lookback, 10},
      {"ROCR", ROCR, TA_ROCR, TA_ROCR_Lookback, 10},
      {"ROCR100", ROCR100, TA_ROCR100, TA_ROCR100_Lookback, 10},
      {"RSI", RSI, TA_RSI, TA_RSI_Lookback, 14},
      {"TEMA", TEMA, TA_TEMA, TA_TEMA_Lookback, 10},
      {"Trima", Trima, TA_TRIMA, TA_TRIMA_Lookback, 10},
      {"Trix", Trix, TA_TRIX, TA_TRIX_Lookback, 15},
      {"TSF", TSF, TA_TSF, TA_TSF_Lookback, 14},
      {"WMA", WMA, TA_WMA, TA_WMA_Lookback, 9},
      {"SMA", SMA, TA_SMA, TA_SMA_Lookback, 20},
      {"MaxVal", MaxVal, TA_MAX, TA_MAX_Lookback, 20},
      {"MinVal", MinVal, TA_MIN, TA_MIN_Lookback, 20},
      {"Sum", Sum, TA_SUM, TA_SUM_Lookback, 20},
      {"HTDcPeriod", [](double* x, int) { return HTDcPeriod(x); },
       [](int s, int e, const double* in, int, int* b, int* n, double* out) {
         // The Hilbert transform functions have no period. The adapters drop that argument, and
         // the 0 at the end of the row only fills the field.
         return TA_HT_DCPERIOD(s, e, in, b, n, out); },
       [](int) { return TA_HT_DCPERIOD_Lookback(); }, 0},
      {"HTDcPhase", [](double* x, int) { return HTDcPhase(x); },
       [](int s, int e, const double* in, int, int* b, int* n, double* out) {
         return TA_HT_DCPHASE(s, e, in, b, n, out); },
       [](int) { return TA_HT_DCPHASE_Lookback(); }, 0},
      {"HTTrendline", [](double* x, int) { return HTTrendline(x); },
       [](int s, int e, const double* in, int, int* b, int* n, double* out) {
         return TA_HT_TRENDLINE(s, e, in, b, n, out); },
       [](int) { return TA_HT_TRENDLINE_Lookback(); }, 0},
      {"ROCL", ROCL,
       [](int s, int e, const double* in, int p, int* b, int* n, double* out) {
         TA_RetCode rc = TA_ROCR(s, e, in, p, b, n, out);
         // The expected value is the natural logarithm of the price ratio, so it can only be taken
         // after the call. A close of 1.10 against 1.00 ten bars earlier gives a ratio of 1.1 and
         // a result of about 0.0953.
         out[0] = std::log(out[0]);
         return rc; },
       TA_ROCR_Lookback, 10},
  };
  std::vector<Row> rows;
  // The lambdas capture t by copy, because they run in compare(), after this loop and its
  // reference variable are gone.
  for (const SeriesRow& t : table)
    rows.push_back({t.name, [&, t](int b) { return Values{t.wrapper(close(b), t.period)}; },
                    [&, t](int b) {
                      Ref r = ref(b, t.lookBack(t.period));
                      t.ta(r.lb, r.lb, r.c(), t.period, &r.begin, &r.count, r.out);
                      return r.real(1);
                    }});
  compare(rows);
}

// Rows with several outputs store the return value in a local first, then read the cells of g,
// which hold the results of the latest call only.
TEST_F(TaFunctionsTest, SeriesFunctionsWithOptionsMatchTaLib) {
  std::vector<Row> rows = {
      {"StdDev", [&](int b) { return Values{StdDev(close(b), 20)}; },
       [&](int b) { Ref r = ref(b, TA_STDDEV_Lookback(20, 1.0));
         // The wrapper has no deviation factor. The factor 1.0 makes the reference the plain
         // standard deviation.
         TA_STDDEV(r.lb, r.lb, r.c(), 20, 1.0, &r.begin, &r.count, r.out); return r.real(1); }},
      {"Variance", [&](int b) { return Values{Variance(close(b), 20)}; },
       [&](int b) { Ref r = ref(b, TA_VAR_Lookback(20, 1.0));
         TA_VAR(r.lb, r.lb, r.c(), 20, 1.0, &r.begin, &r.count, r.out); return r.real(1); }},
      {"MovingAverage", [&](int b) { return Values{MovingAverage(close(b), 12, TA_MAType_TEMA)}; },
       [&](int b) { Ref r = ref(b, TA_MA_Lookback(12, TA_MAType_TEMA));
         TA_MA(r.lb, r.lb, r.c(), 12, TA_MAType_TEMA, &r.begin, &r.count, r.out); return r.real(1); }},
      {"T3", [&](int b) { return Values{T3(close(b), 5, 0.6)}; },
       [&](int b) { Ref r = ref(b, TA_T3_Lookback(5, 0.6));
         TA_T3(r.lb, r.lb, r.c(), 5, 0.6, &r.begin, &r.count, r.out); return r.real(1); }},
      {"APO", [&](int b) { return Values{APO(close(b), 12, 26, TA_MAType_EMA)}; },
       [&](int b) { Ref r = ref(b, TA_APO_Lookback(12, 26, TA_MAType_EMA));
         TA_APO(r.lb, r.lb, r.c(), 12, 26, TA_MAType_EMA, &r.begin, &r.count, r.out); return r.real(1); }},
      {"PPO", [&](int b) { return Values{PPO(close(b), 10, 21, TA_MAType_SMA)}; },
       [&](int b) { Ref r = ref(b, TA_PPO_Lookback(10, 21, TA_MAType_SMA));
         TA_PPO(r.lb, r.lb, r.c(), 10, 21, TA_MAType_SMA, &r.begin, &r.count, r.out); return r.real(1); }},
      {"Beta", [&](int b) { return Values{Beta(close(b), open(b), 5)}; },
       [&](int b) { Ref r = ref(b, TA_BETA_Lookback(5));
         // The order of the two series matters, as beta relates the moves of one to the variance
         // of the other: close first, open second, as in the wrapper call.
         TA_BETA(r.lb, r.lb, r.c(), r.o(), 5, &r.begin, &r.count, r.out); return r.real(1); }},
      {"BBands",
       [&](int b) { double u = BBands(close(b), 20, 1.5, 2.5, TA_MAType_EMA);
         return Values{u, g->rRealUpperBand, g->rRealMiddleBand, g->rRealLowerBand}; },
       [&](int b) { Ref r = ref(b, TA_BBANDS_Lookback(20, 1.5, 2.5, TA_MAType_EMA));
         // The upper factor 1.5 and the lower factor 2.5 differ on purpose of the check: with
         // equal factors, exchanging them would change nothing.
         TA_BBANDS(r.lb, r.lb, r.c(), 20, 1.5, 2.5, TA_MAType_EMA, &r.begin, &r.count, r.out,
                   r.out + 1, r.out + 2);
         return Values{r.real(3)[0], r.out[0], r.out[1], r.out[2]}; }},
      {"MACD",
       [&](int b) { double m = MACD(close(b), 12, 26, 9);
         return Values{m, g->rMACD, g->rMACDSignal, g->rMACDHist}; },
       [&](int b) { Ref r = ref(b, TA_MACD_Lookback(12, 26, 9));
         TA_MACD(r.lb, r.lb, r.c(), 12, 26, 9, &r.begin, &r.count, r.out, r.out + 1, r.out + 2);
         return Values{r.real(3)[0], r.out[0], r.out[1], r.out[2]}; }},
      {"MACDExt",
       [&](int b) { double m = MACDExt(close(b), 8, TA_MAType_DEMA, 20, TA_MAType_EMA, 5, TA_MAType_WMA);
         return Values{m, g->rMACD, g->rMACDSignal, g->rMACDHist}; },
       [&](int b) { Ref r = ref(b, TA_MACDEXT_Lookback(8, TA_MAType_DEMA, 20, TA_MAType_EMA, 5, TA_MAType_WMA));
         // Three different periods and three different average types, so each of the six options
         // has to arrive in its own place.
         TA_MACDEXT(r.lb, r.lb, r.c(), 8, TA_MAType_DEMA, 20, TA_MAType_EMA, 5, TA_MAType_WMA,
                    &r.begin, &r.count, r.out, r.out + 1, r.out + 2);
         return Values{r.real(3)[0], r.out[0], r.out[1], r.out[2]}; }},
      {"MACDFix",
       [&](int b) { double m = MACDFix(close(b), 7);
         return Values{m, g->rMACD, g->rMACDSignal, g->rMACDHist}; },
       [&](int b) { Ref r = ref(b, TA_MACDFIX_Lookback(7));
         // Only the signal period is an option; TA-Lib fixes the other two periods of this variant
         // at 12 and 26.
         TA_MACDFIX(r.lb, r.lb, r.c(), 7, &r.begin, &r.count, r.out, r.out + 1, r.out + 2);
         return Values{r.real(3)[0], r.out[0], r.out[1], r.out[2]}; }},
      {"MAMA",
       [&](int b) { double m = MAMA(close(b), 0.4, 0.04); return Values{m, g->rMAMA, g->rFAMA}; },
       [&](int b) { Ref r = ref(b, TA_MAMA_Lookback(0.4, 0.04));
         TA_MAMA(r.lb, r.lb, r.c(), 0.4, 0.04, &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"MovingAverageVariablePeriod",
       [&](int b) { return Values{MovingAverageVariablePeriod(close(b), periodSeries(b), 4, 14, TA_MAType_SMA)}; },
       [&](int b) { Ref r = ref(b, TA_MAVP_Lookback(4, 14, TA_MAType_SMA));
         // Prices and periods are both cut to the same window. The limits 4 and 14 equal the range
         // of the generated periods, so none is clipped, and the look-back follows from the upper
         // limit.
         TA_MAVP(r.lb, r.lb, r.c(), r.p(), 4, 14, TA_MAType_SMA, &r.begin, &r.count, r.out);
         return r.real(1); }},
      {"StochRSI",
       [&](int b) { double k = StochRSI(close(b), 14, 5, 3, TA_MAType_SMA);
         return Values{k, g->rFastK, g->rFastD}; },
       [&](int b) { Ref r = ref(b, TA_STOCHRSI_Lookback(14, 5, 3, TA_MAType_SMA));
         TA_STOCHRSI(r.lb, r.lb, r.c(), 14, 5, 3, TA_MAType_SMA, &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"MinMax",
       [&](int b) { double m = MinMax(close(b), 15); return Values{m, g->rMin, g->rMax}; },
       [&](int b) { Ref r = ref(b, TA_MINMAX_Lookback(15));
         TA_MINMAX(r.lb, r.lb, r.c(), 15, &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"HTPhasor",
       [&](int b) { double p = HTPhasor(close(b)); return Values{p, g->rInPhase, g->rQuadrature}; },
       [&](int b) { Ref r = ref(b, TA_HT_PHASOR_Lookback());
         TA_HT_PHASOR(r.lb, r.lb, r.c(), &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"HTSine",
       [&](int b) { double s = HTSine(close(b)); return Values{s, g->rSine, g->rLeadSine}; },
       [&](int b) { Ref r = ref(b, TA_HT_SINE_Lookback());
         TA_HT_SINE(r.lb, r.lb, r.c(), &r.begin, &r.count, r.out, r.out + 1);
         return Values{r.real(2)[0], r.out[0], r.out[1]}; }},
      {"HTTrendMode", [&](int b) { return Values{static_cast<double>(HTTrendMode(close(b)))}; },
       [&](int b) { Ref r = ref(b, TA_HT_TRENDMODE_Lookback());
         TA_HT_TRENDMODE(r.lb, r.lb, r.c(), &r.begin, &r.count, r.outInt); return r.integer(1); }},
      // Index outputs become bar offsets: lb minus the index into the window.
      {"MaxIndex", [&](int b) { return Values{static_cast<double>(MaxIndex(close(b), 12))}; },
       [&](int b) { Ref r = ref(b, TA_MAXINDEX_Lookback(12));
         TA_MAXINDEX(r.lb, r.lb, r.c(), 12, &r.begin, &r.count, r.outInt);
         // Bar b is at index lb, here 11. An extreme at index 11 gives offset 0, the current bar;
         // one at index 8 gives 11 - 8 = 3 bars ago.
         return Values{static_cast<double>(r.lb - r.outInt[0])}; }},
      {"MinIndex", [&](int b) { return Values{static_cast<double>(MinIndex(close(b), 12))}; },
       [&](int b) { Ref r = ref(b, TA_MININDEX_Lookback(12));
         TA_MININDEX(r.lb, r.lb, r.c(), 12, &r.begin, &r.count, r.outInt);
         return Values{static_cast<double>(r.lb - r.outInt[0])}; }},
      {"MinMaxIndex",
       [&](int b) { int i = MinMaxIndex(close(b), 12);
         return Values{static_cast<double>(i), g->rMinIdx, g->rMaxIdx}; },
       [&](int b) { Ref r = ref(b, TA_MINMAXINDEX_Lookback(12));
         TA_MINMAXINDEX(r.lb, r.lb, r.c(), 12, &r.begin, &r.count, r.outInt, r.outInt + 1);
         // TA-Lib writes the index of the minimum first. The offset of the minimum is expected
         // twice, as return value and as cell, then that of the maximum.
         double lo = r.lb - r.outInt[0], hi = r.lb - r.outInt[1];
         return Values{lo, lo, hi}; }},
  };
  compare(rows);
}

// Checks the offsets by their meaning and without TA-Lib: used as an index into the newest-first
// series, they must hit the largest and the smallest value.
TEST_F(TaFunctionsTest, IndexOffsetsPointAtTheExtremes) {
  for (int b = 200; b < kBars; b += 7) {
    g->CurrentBar = b;
    double* x = close(b);
    const int hi = MaxIndex(x, 12), lo = MinIndex(x, 12);
    // Period 12 covers offsets 0 to 11, the current bar included. The comparisons allow equality,
    // so either of two equal extremes passes.
    for (int k = 0; k < 12; k++) {
      EXPECT_LE(x[k], x[hi]) << "bar " << b;
      EXPECT_GE(x[k], x[lo]) << "bar " << b;
    }
  }
}

TEST_F(TaFunctionsTest, CandlePatternsMatchTaLib) {
  const double penetration = 0.4;
  std::vector<Row> rows;
  // Counted in the references, not in the wrappers, and only while compare() runs. The callbacks
  // hold it by reference, so it has to outlive the rows.
  int fired = 0;
// Builds a row from the script function and the TA-Lib name, which is pasted into both TA_name and
// TA_name_Lookback. A non-zero result counts as a pattern, whichever its sign.
#define CANDLE_ROW(script, name)                                                         \
  rows.push_back({#script, [&](int) { return Values{static_cast<double>(script())}; },   \
                  [&](int b) { Ref r = ref(b, TA_##name##_Lookback());                   \
                    TA_##name(r.lb, r.lb, r.o(), r.h(), r.l(), r.c(), &r.begin, &r.count, \
                              r.outInt);                                                 \
                    fired += r.outInt[0] != 0;                                           \
                    return r.integer(1); }});
// The variant for patterns with a penetration option, which goes to the wrapper, the look-back and
// the direct call alike.
#define CANDLE_ROW_P(script, name)                                                              \
  rows.push_back({#script, [&](int) { return Values{static_cast<double>(script(penetration))}; }, \
                  [&](int b) { Ref r = ref(b, TA_##name##_Lookback(penetration));               \
                    TA_##name(r.lb, r.lb, r.o(), r.h(), r.l(), r.c(), penetration, &r.begin,    \
                              &r.count, r.outInt);                                              \
                    fired += r.outInt[0] != 0;                                                  \
                    return r.integer(1); }});
  // The list macro applies the first argument to patterns without an option and the second to
  // those with a penetration. The row count checked below changes with that list.
  TAVRO_TA_CANDLES(CANDLE_ROW, CANDLE_ROW_P)
#undef CANDLE_ROW
#undef CANDLE_ROW_P
  ASSERT_EQ(rows.size(), 61u);
  compare(rows);
  // Has to follow compare(), which does the counting. Patterns are 0 on bars where they don't
  // occur, so without this check a run of nothing but zeros on both sides would pass.
  EXPECT_GT(fired, 100) << "the fixture should show patterns, or the comparison says little";
}

}  // namespace
}  // namespace indicators_test
