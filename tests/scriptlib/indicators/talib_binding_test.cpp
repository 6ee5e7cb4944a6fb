// The TA-Lib binding: the function table and its name binding, the set-up
// call, look-back capping, input checks and reports, option defaults, the
// fast paths of the wrappers, buffer growth and the output cells.
#include "scriptlib/indicators/talib_binding.h"

#include <ta_libc.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>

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
