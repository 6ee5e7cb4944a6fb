// Compiled scripts in the program that feed the engine themselves: a `bar`
// function that ends bars by their price range (renko-style bars instead of
// bars by time), and quotes with delayed fills (FillMode bit 8 with an
// OrderDelay) that open a pending entry only once a quote arrives after the
// delay, at the price the asset had when that quote came in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace {

class QuoteAndBarScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  QuoteAndBarScriptTest() : ProgramFolder("tavro_quote_bar_test") {
    EXPECT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
    copyAssetList();
  }
  // The integers printed after a label ("\nlabel 1 2 3").
  std::vector<long> numbers(const std::string& label) const {
    std::vector<long> values;
    const size_t at = output_.rfind("\n" + label + " ");
    if (at == std::string::npos) return values;
    const char* p = output_.c_str() + at + label.size() + 2;
    char* end = nullptr;
    for (long v = std::strtol(p, &end, 10); end != p; v = std::strtol(p, &end, 10)) {
      values.push_back(v);
      p = end;
    }
    return values;
  }
};

// Bars of at most one day that the script's `bar` function ends as soon as
// their range reaches 30 pips: far more bars than days, nearly every one of
// them with that range, and the price arrays sized for the extra bars.
TEST_F(QuoteAndBarScriptTest, BarFunctionBuildsItsOwnBars) {
  writeScript("Renko",
              "int Calls = 0;\nint Bars = 0;\nint Short = 0;\n"
              "int bar(vars Open, vars High, vars Low, vars Close, vars Price, var Start, var Time)\n{\n"
              "  Calls++;\n"
              "  if(High[0] - Low[0] >= 0.0030) return 1;\n"
              "  return 4;\n}\n"
              "function run()\n{\n"
              "  BarPeriod = 1440;\n  StartDate = 20230102;\n  EndDate = 20230131;\n  LookBack = 0;\n"
              "  if(RunState & RUN_SETUP) return;\n"
              "  Bars++;\n"
              "  if(priceHigh(0) - priceLow(0) < 0.0030 - 0.00001) Short++;\n}\n"
              "function cleanup()\n{\n  printf(\"\\nRenko %i %i %i\", Calls > 0, Bars, Short);\n}\n");
  ASSERT_EQ(runTavro("-run Renko"), 0) << output_;
  const std::vector<long> v = numbers("Renko");
  ASSERT_EQ(v.size(), 3u) << output_;
  EXPECT_EQ(v[0], 1) << "the bar function was called";
  EXPECT_GT(v[1], 2 * 22) << "more bars than the 22 business days of the month";
  EXPECT_LT(v[2] * 20, v[1]) << "nearly every bar reaches the range: " << output_;
  EXPECT_EQ(output_.find("Error"), std::string::npos) << output_;
}

// FillMode 8 and a 30-second OrderDelay: an entry waits for the first quote
// at least 30 seconds after the last quote before it, and fills at the price
// the asset had before that quote.
TEST_F(QuoteAndBarScriptTest, DelayedEntryFillsAtTheFirstQuoteAfterTheDelay) {
  writeScript("Delayed",
              "int Bars = 0;\n"
              "function run()\n{\n"
              "  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230104;\n  LookBack = 0;\n"
              "  if(RunState & RUN_SETUP) return;\n"
              "  Bars++;\n"
              "  if(Bars != 5) return;\n"
              "  FillMode = 8;\n  OrderDelay = 30;\n"
              "  var T0 = wdate(0);\n  var S = 1./86400;\n"
              "  priceQuote(T0, 1.10000);\n"
              "  TradeRecord* T = enterLong(0);\n"
              "  int a = T->_Flags & TRADE_PENDING;\n"
              "  priceQuote(T0 + 10*S, 1.10010);\n"
              "  int b = T->_Flags & TRADE_PENDING;\n"
              "  priceQuote(T0 + 40*S, 1.10020);\n"
              "  int c = T->_Flags & TRADE_OPEN;\n"
              "  printf(\"\\nDelayed %i %i %i %i %i\", a != 0, b != 0, c != 0,\n"
              "    (int)(T->_EntryPrice * 100000 + 0.5), (int)((T->_EntryTime - T0) * 86400 + 0.5));\n"
              "  FillMode = 0;\n}\n");
  ASSERT_EQ(runTavro("-run Delayed"), 0) << output_;
  const std::vector<long> v = numbers("Delayed");
  ASSERT_EQ(v.size(), 5u) << output_;
  EXPECT_EQ(v[0], 1) << "pending after the entry";
  EXPECT_EQ(v[1], 1) << "still pending 10 seconds later";
  EXPECT_EQ(v[2], 1) << "open at the quote 40 seconds later";
  EXPECT_EQ(v[3], 110010) << "at the price before that quote";
  EXPECT_EQ(v[4], 30) << "with the entry time the delay gave it";
}

}  // namespace
