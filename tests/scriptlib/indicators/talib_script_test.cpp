// TA-Lib calls of a compiled script run by the program: the script hands its
// series (and the asset's prices) to EMA, RSI and ATR at fixed call sites on
// every bar, writes its series back on some bars, and writes every value to a
// file; the test recomputes each value with TA-Lib's own functions over the
// values the script's series held, newest first as the script sees them.
#include <gtest/gtest.h>
#include <ta_libc.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace {

// The script's series of 120 closes as the engine keeps it: filled with the
// first close, shifted on every bar, element 0 written by the script.
struct Series {
  std::vector<double> v = std::vector<double>(121, 0.0);
  bool filled = false;
  void bar(double value) {
    if (filled)
      for (int k = 119; k >= 1; k--) v[k] = v[k - 1];
    else
      for (int k = 0; k < 120; k++) v[k] = value;
    filled = true;
    v[0] = value;
  }
  std::vector<double> window(int lb) const {
    std::vector<double> w;
    for (int i = 0; i <= lb; i++) w.push_back(v[lb - i]);
    return w;
  }
};

double seriesCall(TA_RetCode (*f)(int, int, const double*, int, int*, int*, double*),
                  int (*lookBack)(int), const Series& s, int period) {
  const int lb = lookBack(period);
  const std::vector<double> w = s.window(lb);
  int begin = 0, count = 0;
  double out = 0;
  f(lb, lb, w.data(), period, &begin, &count, &out);
  return count == 1 ? out : 0.0;
}

TEST(TaLibScriptTest, ACompiledScriptsCallsMatchTaLib) {
  tavro_test::ProgramFolder folder("tavro_talib_script");
  folder.copyAssetList();
  ASSERT_TRUE(tavro_test::ProgramFolder::generateHistory(folder.app() / "History", "EUR/USD", "2024"));
  folder.writeScript("TaCalls",
                     "function run()\n"
                     "{\n"
                     "  BarPeriod = 60;\n"
                     "  StartDate = 2024;\n"
                     "  EndDate = 2024;\n"
                     "  LookBack = 120;\n"
                     "  vars Price = series(priceClose(0), 120);\n"
                     "  if(CurrentBar % 13 == 5) Price[1] = Price[1] - 0.0005;\n"
                     "  var Fast = EMA(Price, 10);\n"
                     "  var Slow = EMA(Price, 60);\n"
                     "  var Strength = RSI(Price, 14);\n"
                     "  var Range = ATR(20);\n"
                     "  if(CurrentBar % 11 == 3) Price[0] = Price[0] + 0.001;\n"
                     "  if(!is(RUN_SETUP))\n"
                     "    file_append(\"Data\\\\TaCalls.csv\", strf(\"%i %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\\n\",\n"
                     "      CurrentBar, priceHigh(0), priceLow(0), priceClose(0), Fast, Slow, Strength, Range, Price[0]));\n"
                     "}\n");
  ASSERT_EQ(folder.runTavro("-run TaCalls -a EUR/USD"), 0) << folder.output();
  ASSERT_EQ(folder.output().find("Error"), std::string::npos) << folder.output();

  TA_Initialize();
  TA_SetUnstablePeriod(TA_FUNC_UNST_ALL, 40);  // the run's default
  std::istringstream lines(folder.file("Data/TaCalls.csv"));
  std::vector<double> high, low, close;  // by bar number from the first bar on
  Series price;
  int bars = 0, first = -1, atrCompared = 0;
  for (std::string line; std::getline(lines, line);) {
    int bar = -1;
    double h, l, c, fast, slow, strength, range, written;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf %lf %lf", &bar, &h, &l, &c, &fast,
                          &slow, &strength, &range, &written),
              9)
        << line;
    if (first < 0) first = bar;
    ASSERT_EQ(bar, first + bars) << "one line a bar";
    high.push_back(h), low.push_back(l), close.push_back(c);
    price.bar(c);
    if (bar % 13 == 5) price.v[1] -= 0.0005;
    SCOPED_TRACE("bar " + std::to_string(bar));
    EXPECT_EQ(fast, seriesCall(TA_EMA, TA_EMA_Lookback, price, 10));
    EXPECT_EQ(slow, seriesCall(TA_EMA, TA_EMA_Lookback, price, 60));
    EXPECT_EQ(strength, seriesCall(TA_RSI, TA_RSI_Lookback, price, 14));
    const int lb = TA_ATR_Lookback(20);
    if (bars >= lb) {  // earlier bars read prices before the first bar's or after their own
      const int o = bars - lb;
      int begin = 0, count = 0;
      double out = 0;
      TA_ATR(lb, lb, high.data() + o, low.data() + o, close.data() + o, 20, &begin, &count, &out);
      EXPECT_EQ(range, out);
      atrCompared++;
    }
    if (bar % 11 == 3) price.v[0] += 0.001;
    EXPECT_EQ(written, price.v[0]);
    bars++;
    if (HasFailure()) break;
  }
  EXPECT_GT(bars, 6000) << "the hourly bars of a year";
  EXPECT_GT(atrCompared, 6000);
  TA_Shutdown();
}

}  // namespace
