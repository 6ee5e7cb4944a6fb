// The TA-Lib binding: the function table and its name binding, the set-up
// call, look-back capping, input checks and reports, option defaults, the
// fast paths of the wrappers, buffer growth and the output cells.
#include "scriptlib/indicators/talib_binding.h"

#include <ta_libc.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/core/checks.h"
#include "engine/messages/message_printer.h"
#include "scriptlib/indicators/talib_functions.h"
#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {
namespace {

using namespace scriptlib;

class TaBindingTest : public IndicatorTest {
 protected:
  // A direct TA_EMA of the window of look-back lb ending at bar b.
  double directEma(int b, int period) {
    const int lb = TA_EMA_Lookback(period);
    int begin = 0, count = 0;
    double out = 0;
    EXPECT_EQ(TA_EMA(lb, lb, bars.close.data() + b - lb, period, &begin, &count, &out), TA_SUCCESS);
    EXPECT_EQ(count, 1);
    return out;
  }
  static double* plainNumber(double v) { return reinterpret_cast<double*>(static_cast<uintptr_t>(v)); }
};

TEST_F(TaBindingTest, EachScriptFunctionFindsItsTaLibFunctionByName) {
  std::set<std::string> accepted;
  for (int i = 0; i < taEntryCount(); i++) accepted.insert(taEntryInfo(i)->name);
  for (int f = 0; f < kTaFunctionCount; f++) {
    const int entry = taEntryOf(static_cast<TaFunction>(f));
    ASSERT_GE(entry, 0) << taFunctionName(static_cast<TaFunction>(f));
    EXPECT_STREQ(taEntryInfo(entry)->name, taFunctionName(static_cast<TaFunction>(f)));
  }
  // This TA-Lib adds accepted functions (ACCBANDS, AVGDEV, IMI) that move the
  // alphabetical positions an older table had: WMA was the 136th entry there.
  EXPECT_TRUE(accepted.count("ACCBANDS") && accepted.count("AVGDEV") && accepted.count("IMI"));
  EXPECT_GT(taEntryCount(), 136);
  EXPECT_NE(taEntryOf(taWMA), 135);
  for (const char* name : {"CORREL", "OBV", "SAR", "SAREXT"})
    EXPECT_TRUE(accepted.count(name)) << name << " is accepted, though not wrapped";
  for (const char* name : {"AD", "ADOSC", "MFI", "ADD", "SIN", "CEIL", "LN"})
    EXPECT_FALSE(accepted.count(name)) << name << " is filtered out";
}

TEST_F(TaBindingTest, SessionStartSetsBudgetAndUnstablePeriod) {
  taFreeBuffers();
  engine::errorBudget = 0;
  g->UnstablePeriod = 7;
  taAllocBuffers();
  EXPECT_EQ(engine::errorBudget, 2);
  EXPECT_EQ(TA_GetUnstablePeriod(TA_FUNC_UNST_EMA), 7u);
  EXPECT_EQ(taBufferSize(), g->LookBack + 1);
  g->CurrentBar = 300;
  EXPECT_DOUBLE_EQ(EMA(close(300), 10), directEma(300, 10));
  g->UnstablePeriod = 40;
  taAllocBuffers();  // buffers exist: nothing changes
  EXPECT_EQ(TA_GetUnstablePeriod(TA_FUNC_UNST_EMA), 7u);
}

TEST_F(TaBindingTest, SetupCallRaisesLookBackWithoutReadingInputs) {
  g->RunState |= engine::kRunSetup;
  g->CurrentBar = 0;
  g->LookBack = 1;
  g->TimeFrame = 2;
  EXPECT_EQ(EMA(plainNumber(5.0), 10), 0.0);
  EXPECT_TRUE(texts().empty()) << "no input is checked in the set-up call";
  // (9 + 40) x 2 for the option, then one more for the call.
  EXPECT_EQ(g->LookBack, 99);
  EXPECT_EQ(g->TimePeriod, 10);
  EXPECT_EQ(CDLDoji(), 0);
  EXPECT_EQ(g->LookBack, 99) << "a candle needs no more";
}

TEST_F(TaBindingTest, PlainNumberIsNoSeries) {
  g->CurrentBar = 250;
  EXPECT_EQ(EMA(plainNumber(5.0), 10), 0.0);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: EMA EUR/USD invalid parameters (no series)");
  EXPECT_EQ(engine::recordedMessages()[0].printMode, 0x80005);
}

TEST_F(TaBindingTest, BothSeriesOfATwoSeriesFunctionAreChecked) {
  g->CurrentBar = 250;
  EXPECT_EQ(Beta(close(250), nullptr, 5), 0.0);
  EXPECT_EQ(MovingAverageVariablePeriod(close(250), plainNumber(8), 4, 14, 0), 0.0);
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], "\nError 011: BETA EUR/USD invalid parameters (no series)");
  EXPECT_EQ(texts()[1], "\nError 011: MAVP EUR/USD invalid parameters (no series)");
}

TEST_F(TaBindingTest, LookBackBeyondTheRunIsCappedAndReported) {
  g->CurrentBar = 300;
  EXPECT_EQ(EMA(close(300), 200), 0.0);
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], "\nError 014: EMA needs LookBack 239 > 200!");
  EXPECT_EQ(texts()[1], "\nError 011: EMA EUR/USD invalid parameters (failed)");
  engine::clearRecordedMessages();
  EXPECT_EQ(EMA(close(300), 200), 0.0);
  EXPECT_TRUE(texts().empty()) << "the budget of two reports is spent";
  EXPECT_DOUBLE_EQ(EMA(close(300), 10), directEma(300, 10)) << "other calls go on";
}

TEST_F(TaBindingTest, BuffersGrowWhenLookBackIsNotSet) {
  g->LookBack = 0;
  g->CurrentBar = 399;
  EXPECT_DOUBLE_EQ(EMA(close(399), 250), directEma(399, 250));
  EXPECT_GE(taBufferSize(), 290);
  EXPECT_DOUBLE_EQ(EMA(close(399), 10), directEma(399, 10)) << "inputs rebound after growing";
  EXPECT_TRUE(texts().empty());
}

TEST_F(TaBindingTest, FastPathsMakeNoCall) {
  g->CurrentAsset = nullptr;  // any library call would report "no price"
  double* x = close(250);
  EXPECT_EQ(SMA(x, 1), x[0]);
  EXPECT_EQ(MaxVal(x, 1), x[0]);
  EXPECT_EQ(MinVal(x, 1), x[0]);
  EXPECT_EQ(Sum(x, 1), x[0]);
  EXPECT_EQ(Sum(x, 0), x[0]);
  EXPECT_EQ(MaxIndex(x, 1), 0);
  EXPECT_EQ(MinIndex(x, 1), 0);
  EXPECT_TRUE(texts().empty());
}

TEST_F(TaBindingTest, WithoutAssetPricesNothingIsComputed) {
  g->CurrentBar = 250;
  g->CurrentAsset = nullptr;
  EXPECT_EQ(CCI(14), 0.0);
  EXPECT_EQ(SMA(close(250), 10), 0.0) << "series functions need the asset's prices too";
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], "\nError 011: CCI  invalid parameters (no price)");
  // Script price series without a current asset: no call, no report.
  engine::clearRecordedMessages();
  g->rSlowK = g->rSlowD = 7;
  EXPECT_EQ(Stoch(open(250), high(250), low(250), close(250), 5, 3, 0, 3, 0), 0.0);
  EXPECT_EQ(g->rSlowD, 0.0);
  EXPECT_TRUE(texts().empty());
}

TEST_F(TaBindingTest, MissingScriptPricesAreReported) {
  g->CurrentBar = 250;
  EXPECT_EQ(ATR(open(250), high(250), nullptr, close(250), 14), 0.0);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: ATR EUR/USD invalid parameters (no prices)");
}

TEST_F(TaBindingTest, AFailedCallLeavesNoStaleResults) {
  g->CurrentBar = 250;
  BBands(close(250), 20, 2, 2, 0);
  ASSERT_NE(g->rRealLowerBand, 0.0);
  EXPECT_EQ(BBands(plainNumber(3), 20, 2, 2, 0), 0.0);
  EXPECT_EQ(g->rRealUpperBand, 0.0);
  EXPECT_EQ(g->rRealMiddleBand, 0.0);
  EXPECT_EQ(g->rRealLowerBand, 0.0);
  EXPECT_EQ(MaxIndex(plainNumber(3), 10), 0);
}

TEST_F(TaBindingTest, ZeroOptionsSelectTaLibDefaults) {
  g->CurrentBar = 300;
  const int lb = TA_BBANDS_Lookback(20, 2.0, 2.0, TA_MAType_SMA);
  double up = 0, mid = 0, dn = 0;
  int begin = 0, count = 0;
  TA_BBANDS(lb, lb, bars.close.data() + 300 - lb, 20, 2.0, 2.0, TA_MAType_SMA, &begin, &count, &up,
            &mid, &dn);
  EXPECT_DOUBLE_EQ(BBands(close(300), 20, 0, 0, 0), up);
  EXPECT_DOUBLE_EQ(g->rRealLowerBand, dn);
  // RSI with period 0: TA-Lib's 14.
  EXPECT_DOUBLE_EQ(RSI(close(300), 0), RSI(close(300), 14));
}

TEST_F(TaBindingTest, MacdFastPeriodIsAtLeastTwo) {
  g->CurrentBar = 300;
  const int lb = TA_MACD_Lookback(2, 26, 9);
  double macd = 0, signal = 0, hist = 0;
  int begin = 0, count = 0;
  TA_MACD(lb, lb, bars.close.data() + 300 - lb, 2, 26, 9, &begin, &count, &macd, &signal, &hist);
  EXPECT_DOUBLE_EQ(MACD(close(300), 1, 26, 9), macd);
  EXPECT_DOUBLE_EQ(g->rMACDSignal, signal);
  EXPECT_DOUBLE_EQ(g->rMACDHist, hist);
}

TEST_F(TaBindingTest, PeriodsGoToTimePeriod) {
  g->CurrentBar = 300;
  RSI(close(300), 14);
  EXPECT_EQ(g->TimePeriod, 14);
  APO(close(300), 12, 26, 0);
  EXPECT_EQ(g->TimePeriod, 26) << "the last non-zero integer option";
  HTDcPeriod(close(300));
  EXPECT_EQ(g->TimePeriod, 26) << "no option, no change";
}

TEST_F(TaBindingTest, InvalidNewestValueIsReadAsZero) {
  g->CurrentBar = 300;
  std::vector<double> x(bars.rClose.begin() + (kBars - 1 - 300), bars.rClose.end());
  x[0] = std::numeric_limits<double>::quiet_NaN();
  const double got = SMA(x.data(), 5);
  EXPECT_EQ(x[0], 0.0) << "the caller's series is repaired";
  EXPECT_DOUBLE_EQ(got, (x[0] + x[1] + x[2] + x[3] + x[4]) / 5);
}

TEST_F(TaBindingTest, ValuesGoToTheDiagnosticsFileOnlyWhenDiagnosticsAreOn) {
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tavro_ta_diag_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  const auto diagText = [] {
    engine::resetMessagePrinter();  // closes the file
    std::ifstream in("diag.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const int b = g->CurrentBar;
  EMA(close(b), 15);  // diagnostics off: nothing is written
  EXPECT_FALSE(std::filesystem::exists("diag.txt"));

  g->OptionFlags |= engine::kOptDiagnostics;
  EMA(close(b), 15);
  char want[64];
  std::snprintf(want, sizeof want, " TA EMA %.5f ", directEma(b, 15));
  EXPECT_EQ(diagText(), want);

  g->OptionFlags &= ~engine::kOptDiagnostics;  // off again within the session
  EMA(close(b), 15);
  EXPECT_EQ(diagText(), want);
  std::filesystem::current_path(oldCwd);
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Call sites bound to their function, look-back and series

// A series slot as the engine keeps it, newest first, for the references: the
// first value fills it, a bar shifts it, and the script may write into it.
struct SeriesModel {
  std::vector<double> v;  // length + 1 elements, the last one stays 0
  explicit SeriesModel(int length) : v(length + 1, 0.0) {}
  void bar(double value) {
    if (filled) {
      for (size_t k = v.size() - 2; k >= 1; k--) v[k] = v[k - 1];
    } else if (value != 0) {
      for (size_t k = 0; k + 1 < v.size(); k++) v[k] = value;
    }
    filled = true;
    v[0] = value;
  }
  // The lb + 1 newest values, oldest first.
  std::vector<double> window(int lb) const {
    std::vector<double> w;
    for (int i = 0; i <= lb; i++) w.push_back(v[lb - i]);
    return w;
  }
  bool filled = false;
};

using SeriesTaFunction = TA_RetCode (*)(int, int, const double*, int, int*, int*, double*);
using SeriesLookBack = int (*)(int);

// TA-Lib's function itself over the model's newest values.
double direct(SeriesTaFunction f, SeriesLookBack lookBack, const SeriesModel& m, int period) {
  const int lb = lookBack(period);
  const std::vector<double> w = m.window(lb);
  int begin = 0, count = 0;
  double out = 0;
  EXPECT_EQ(f(lb, lb, w.data(), period, &begin, &count, &out), TA_SUCCESS);
  EXPECT_EQ(count, 1);
  return out;
}

TEST_F(TaBindingTest, CallSitesOnSeriesSlotsMatchTaLib) {
  // Each call below is a call site of its own, bound at its first call and
  // called on every bar with the same slot; EMA 60 reads 100 values of the
  // slot of 120, EMA 11 all 51 values of a slot of 50 (its element 50 is 0).
  // On some bars the script writes its series: element 0 after the calls (the
  // next bar reads it at element 1), element 1, elements between it and the
  // oldest element EMA 60 reads, and that oldest element before them.
  struct Site {
    const char* name;
    double (*call)(double*);
    SeriesTaFunction ta;
    SeriesLookBack lookBack;
    int period;
    bool shortSlot;
  };
  const Site sites[] = {
      {"EMA 10", [](double* x) { return EMA(x, 10); }, TA_EMA, TA_EMA_Lookback, 10, false},
      {"EMA 60", [](double* x) { return EMA(x, 60); }, TA_EMA, TA_EMA_Lookback, 60, false},
      {"SMA 20", [](double* x) { return SMA(x, 20); }, TA_SMA, TA_SMA_Lookback, 20, false},
      {"RSI 14", [](double* x) { return RSI(x, 14); }, TA_RSI, TA_RSI_Lookback, 14, false},
      {"WMA 9", [](double* x) { return WMA(x, 9); }, TA_WMA, TA_WMA_Lookback, 9, false},
      {"Mom 10", [](double* x) { return Mom(x, 10); }, TA_MOM, TA_MOM_Lookback, 10, false},
      {"KAMA 10", [](double* x) { return KAMA(x, 10); }, TA_KAMA, TA_KAMA_Lookback, 10, false},
      {"MaxVal 30", [](double* x) { return MaxVal(x, 30); }, TA_MAX, TA_MAX_Lookback, 30, false},
      {"EMA 11 short", [](double* x) { return EMA(x, 11); }, TA_EMA, TA_EMA_Lookback, 11, true},
  };
  SeriesModel model(120), shortModel(50);
  int compared = 0;
  runBars(150, kBars - 1, [&](int b) {
    double* x = engine::series(bars.close[b], 120);
    double* y = engine::series(bars.close[b], 50);
    const bool setup = (g->RunState & engine::kRunSetup) != 0;
    if (!setup) {
      model.bar(bars.close[b]);
      shortModel.bar(bars.close[b]);
      if (b % 13 == 0) x[1] = model.v[1] += 0.001;
      if (b % 17 == 0) x[99] = model.v[99] -= 0.002;
      if (b % 7 == 0) x[5] = model.v[5] += 0.0015;  // between element 1 and the oldest read
      if (b % 19 == 0) x[40] = model.v[40] -= 0.0025;
    }
    for (const Site& site : sites) {
      const double got = site.call(site.shortSlot ? y : x);
      if (setup) continue;
      const double want = direct(site.ta, site.lookBack, site.shortSlot ? shortModel : model, site.period);
      EXPECT_EQ(got, want) << site.name << " at bar " << b;
      compared++;
    }
    if (!setup && b % 11 == 0) x[0] = model.v[0] += 0.003;
    return 0.0;
  });
  EXPECT_EQ(compared, static_cast<int>(std::size(sites)) * (kBars - 150));
  EXPECT_TRUE(texts().empty()) << texts().front();
}

TEST_F(TaBindingTest, EveryWindowLengthAndPlaceOfASeriesReachesTaLibWhole) {
  // WMA weighs each value by its place, so a value copied to a wrong place,
  // twice or not at all changes the result. Windows of every length the
  // copy handles differently (a single value, the parts of one, two, four
  // and eight pairs, blocks of 16 pairs, alone and together) over a series
  // that starts on 16 bytes, one element in (on 8 bytes only) and one that
  // is not on 8 bytes at all, as a script may hand any pointer.
  const int lookBacks[] = {1,  2,  3,  4,  5,  6,  7,  8,  15, 16, 17, 31, 32, 33, 54, 61, 62,
                           63, 64, 65, 66, 93, 94, 95, 99, 126, 127, 128, 129, 130, 131, 132,
                           160, 161, 162, 163, 194, 195, 196, 258, 259, 260, 298, 299};
  SeriesModel model(300);
  std::vector<unsigned char> odd(8 * 302 + 4);
  int compared = 0;
  runBars(100, 112, [&](int b) {
    double* x = engine::series(bars.close[b], 300);
    if (g->RunState & engine::kRunSetup) return 0.0;
    model.bar(bars.close[b]);
    // the series' values at an address 4 bytes off the 8-byte grid
    std::memcpy(odd.data() + 4, x, 8 * 301);
    double* unaligned = reinterpret_cast<double*>(odd.data() + 4);
    for (int place : {0, 1, 2}) {
      double* series = place == 2 ? unaligned : x + place;
      SeriesModel at(300);
      at.v.assign(model.v.begin() + (place == 1 ? 1 : 0), model.v.end());
      at.v.resize(301, 0.0);
      for (const int lb : lookBacks) {
        if (lb + (place == 1 ? 1 : 0) > 300) continue;
        const double got = WMA(series, lb + 1);
        const double want = direct(TA_WMA, TA_WMA_Lookback, at, lb + 1);
        EXPECT_EQ(got, want) << "look-back " << lb << " place " << place << " bar " << b;
        compared++;
      }
    }
    return 0.0;
  });
  EXPECT_GT(compared, 12 * 100);
  EXPECT_TRUE(texts().empty()) << texts().front();
}

TEST_F(TaBindingTest, OneCallSiteServesEverySeriesItIsHanded) {
  // One call site in a loop over three series, as a function called for each
  // asset: each series gets its own binding and values.
  std::vector<SeriesModel> models(3, SeriesModel(80));
  runBars(150, 260, [&](int b) {
    for (int k = 0; k < 3; k++) {
      const double value = bars.close[b] + k;
      double* x = engine::series(value, 80);
      const double got = EMA(x, 20 + k);
      if (g->RunState & engine::kRunSetup) continue;
      models[k].bar(value);
      EXPECT_EQ(got, direct(TA_EMA, TA_EMA_Lookback, models[k], 20 + k)) << k << " at bar " << b;
    }
    return 0.0;
  });
  EXPECT_TRUE(texts().empty());
}

// One call site of EMA for the tests below: every call of this function calls
// from the same place.
[[gnu::noinline]] double emaSite(double* x, int period) { return EMA(x, period); }

TEST_F(TaBindingTest, ABoundCallSiteFollowsWhatItWasBoundTo) {
  // Bound at one site, then each of the things it was bound to changes in
  // turn: the period, LookBack (now below the look-back: "Error 014" and the
  // capped window), the unstable period in a set-up call, the asset's prices
  // (gone: "no price"), and the run's series (a new cycle).
  SeriesModel model(100);
  double* x = nullptr;
  int period = 20;
  const auto site = [&] { return emaSite(x, period); };
  auto bar = [&](int b) {
    g->CurrentBar = b;
    x = engine::series(bars.close[b], 100);
    model.bar(bars.close[b]);
    engine::checkSeriesConsistency();
  };
  const auto want = [&](int lb) {
    const std::vector<double> w = model.window(lb);
    int begin = 0, count = 0;
    double out = 0;
    TA_EMA(lb, lb, w.data(), period, &begin, &count, &out);
    return out;
  };
  engine::allocSeriesSlots(0);
  g->RunState |= engine::kRunFirstBar;
  int b = 200;
  for (; b < 205; b++) {
    bar(b);
    EXPECT_EQ(site(), want(TA_EMA_Lookback(period))) << b;
    g->RunState &= ~engine::kRunFirstBar;
  }
  period = 30;
  bar(b++);
  EXPECT_EQ(site(), want(TA_EMA_Lookback(30)));
  EXPECT_EQ(g->TimePeriod, 30);
  period = 20;
  bar(b++);
  EXPECT_EQ(site(), want(TA_EMA_Lookback(20)));

  g->LookBack = 50;  // EMA 20 with 40 unstable bars looks back 59: no value
  for (int i = 0; i < 2; i++) {
    bar(b++);
    EXPECT_EQ(site(), 0.0);
  }
  ASSERT_EQ(texts().size(), 2u) << "the budget of two reports";
  EXPECT_EQ(texts()[0], "\nError 014: EMA needs LookBack 59 > 50!");
  EXPECT_EQ(texts()[1], "\nError 011: EMA EUR/USD invalid parameters (failed)");
  g->LookBack = 200;
  bar(b++);
  EXPECT_EQ(site(), want(59));

  g->UnstablePeriod = 60;
  g->RunState |= engine::kRunSetup;
  EXPECT_EQ(EMA(x, 20), 0.0);  // a set-up call sets the unstable period
  g->RunState &= ~engine::kRunSetup;
  bar(b++);
  EXPECT_EQ(site(), want(79));
  EXPECT_NE(site(), 0.0);

  engine::clearRecordedMessages();
  engine::errorBudget = 2;
  g->CurrentAsset = nullptr;
  bar(b++);
  EXPECT_EQ(site(), 0.0);
  ASSERT_EQ(texts().size(), 1u);
  EXPECT_EQ(texts()[0], "\nError 011: EMA  invalid parameters (no price)");
  g->CurrentAsset = &asset;

  engine::freeSeries(0);  // a new cycle: new slots, perhaps at the same places
  model = SeriesModel(100);
  engine::allocSeriesSlots(0);
  g->RunState |= engine::kRunFirstBar;
  for (int i = 0; i < 3; i++) {
    bar(b++);
    EXPECT_EQ(site(), want(79)) << i;
    g->RunState &= ~engine::kRunFirstBar;
  }
}

TEST_F(TaBindingTest, ABoundCallSiteWritesTheDiagnosticsFileOnceTheyAreOn) {
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tavro_ta_bound_diag_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  const int b = g->CurrentBar;
  const auto site = [&] { return emaSite(close(b), 15); };
  for (int i = 0; i < 3; i++) site();  // bound, diagnostics off
  EXPECT_FALSE(std::filesystem::exists("diag.txt"));
  g->OptionFlags |= engine::kOptDiagnostics;
  site();
  engine::resetMessagePrinter();  // closes the file
  std::ifstream in("diag.txt");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char want[64];
  std::snprintf(want, sizeof want, " TA EMA %.5f ", directEma(b, 15));
  EXPECT_EQ(text, want);
  g->OptionFlags &= ~engine::kOptDiagnostics;
  std::filesystem::current_path(oldCwd);
  std::filesystem::remove_all(dir);
}

TEST_F(TaBindingTest, ExitReleasesTheTableAndInitStartsAgain) {
  taExit();
  EXPECT_EQ(taEntryCount(), 0);
  EXPECT_EQ(taBufferSize(), 0);
  taInit();
  taAllocBuffers();
  g->CurrentBar = 300;
  EXPECT_DOUBLE_EQ(EMA(close(300), 10), directEma(300, 10));
}

}  // namespace
}  // namespace indicators_test
