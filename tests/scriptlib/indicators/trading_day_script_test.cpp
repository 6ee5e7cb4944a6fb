// tdm and tom in a compiled script, run by the program over generated EUR/USD
// hourly bars of 2023, which trade from Sunday evening to Friday evening: the
// trading day of the month against the calendar (weekdays without 25 and 26
// December; a Sunday-evening bar counts as the Monday after it), and
// tdm(0) == tom(0) on the bars of a month's last trading day and on no other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"
#include "tests/scriptlib/indicators/trading_days_reference.h"

namespace {

namespace ch = std::chrono;

class TradingDayScriptTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  TradingDayScriptTest() : ProgramFolder("tavro_trading_day_test") {
    EXPECT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2023"));
    copyAssetList();
  }
};

struct BarLine {
  int date, hour, tdm, tom;
};

ch::sys_days dayOf(int yyyymmdd) {
  return ch::sys_days{ch::year{yyyymmdd / 10000} / ch::month{static_cast<unsigned>(yyyymmdd / 100 % 100)} /
                      ch::day{static_cast<unsigned>(yyyymmdd % 100)}};
}

using trading_days_reference::tradingDays;

TEST_F(TradingDayScriptTest, TradingDayOfTheMonthCountsTheDaysThatTomCounts) {
  writeScript("Days",
              "function run()\n{\n"
              "  BarPeriod = 60;\n  StartDate = 20230101;\n  EndDate = 20230505;\n  LookBack = 0;\n"
              "  if(is(RUN_SETUP)) return;\n"
              "  printf(\"\\nD %d %d %d %d\", date(0), hour(0), tdm(0), tom(0));\n}\n");
  ASSERT_EQ(runTavro("-run Days"), 0) << output_;
  std::vector<BarLine> bars;
  std::istringstream in(output_);
  for (std::string line; std::getline(in, line);) {
    BarLine b;
    if (std::sscanf(line.c_str(), "D %d %d %d %d", &b.date, &b.hour, &b.tdm, &b.tom) == 4) bars.push_back(b);
  }
  ASSERT_GT(bars.size(), 2000u) << output_.substr(0, 2000);

  // The run starts on Sunday 1 January, so every month's days are counted
  // from its 1st.
  int sundayBars = 0, lastDayBars = 0;
  for (const BarLine& b : bars) {
    SCOPED_TRACE(testing::Message() << b.date << " " << b.hour << ":00");
    const ch::sys_days barDay = dayOf(b.date);
    const bool sunday = ch::weekday{barDay} == ch::Sunday;
    sundayBars += sunday;
    const ch::sys_days target = sunday ? barDay + ch::days{1} : barDay;
    const ch::year_month_day t{target};
    EXPECT_EQ(b.tdm, tradingDays(ch::sys_days{t.year() / t.month() / 1}, target));
    const ch::year_month_day own{barDay};
    const ch::sys_days monthEnd = ch::sys_days{own.year() / own.month() / ch::last};
    const bool lastTradingDay = t.month() == own.month() && tradingDays(target, target) == 1 &&
                                tradingDays(target + ch::days{1}, monthEnd) == 0;
    EXPECT_EQ(b.tdm == b.tom, lastTradingDay) << "tdm " << b.tdm << " tom " << b.tom;
    lastDayBars += lastTradingDay;
  }
  EXPECT_GT(sundayBars, 0) << "the history has Sunday-evening bars";
  EXPECT_GT(lastDayBars, 0);

  // Named days: Monday 9 January is its 6th trading day, Tuesday 31 January
  // 23:00 the 22nd of 22, Monday 6 February the 4th, and the bars of Sunday
  // 30 April count as Monday 1 May.
  const struct {
    int date, hour, tdm, tom;
  } named[] = {{20230109, 12, 6, 22}, {20230131, 23, 22, 22}, {20230206, 12, 4, 20}, {20230430, 23, 1, 20}};
  for (const auto& n : named) {
    bool found = false;
    for (const BarLine& b : bars) {
      if (b.date != n.date || b.hour != n.hour) continue;
      found = true;
      EXPECT_EQ(b.tdm, n.tdm) << n.date;
      EXPECT_EQ(b.tom, n.tom) << n.date;
    }
    EXPECT_TRUE(found) << n.date << " " << n.hour;
  }
}

}  // namespace
