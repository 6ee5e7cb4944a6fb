// tdm and tom in a compiled script, run by the program over generated EUR/USD
// hourly bars of 2023 and 2024, which trade from Sunday evening to Friday
// evening and not on 25 December and 1 January: the trading day of the month
// against the calendar (weekdays without 25 and 26 December from the day of
// the month's first bar; a Sunday-evening bar counts as the Monday after it,
// unless the Sunday ends its month), and tdm(0) == tom(0) on the bars from a
// month's last trading day on and on no other.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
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
    EXPECT_TRUE(generateHistory(app_ / "History", "EUR/USD", "2023-2024"));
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
  struct Named {
    int date, hour, tdm, tom;
  };
  const struct {
    const char* name;
    int start, end;
    std::vector<Named> named;
  } runs[] = {
      // Monday 9 January is its 6th trading day, Tuesday 31 January 23:00
      // the 22nd of 22, Monday 6 February the 4th, and the bars of Sunday 30
      // April, which ends its month, are April's 20th of 20.
      {"January to May 2023", 20230101, 20230505,
       {{20230109, 12, 6, 22}, {20230131, 23, 22, 22}, {20230206, 12, 4, 20}, {20230430, 23, 20, 20}}},
      // The bars of Sunday 31 December are December's 19th of 19 (1, 4-8,
      // 11-15, 18-22, 27-29); without bars on 1 January, Tuesday 2 January is
      // January's 1st trading day (of 22 from the 2nd) and Wednesday the 2nd.
      {"over New Year", 20231201, 20240110,
       {{20231229, 12, 19, 19}, {20231231, 23, 19, 19}, {20240102, 1, 1, 22}, {20240103, 1, 2, 22}}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    writeScript("Days", "function run()\n{\n  BarPeriod = 60;\n  StartDate = " + std::to_string(run.start) +
                            ";\n  EndDate = " + std::to_string(run.end) +
                            ";\n  LookBack = 0;\n"
                            "  if(is(RUN_SETUP)) return;\n"
                            "  printf(\"\\nD %d %d %d %d\", date(0), hour(0), tdm(0), tom(0));\n}\n");
    ASSERT_EQ(runTavro("-run Days"), 0) << output_;
    std::vector<BarLine> bars;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);) {
      BarLine b;
      if (std::sscanf(line.c_str(), "D %d %d %d %d", &b.date, &b.hour, &b.tdm, &b.tom) == 4) bars.push_back(b);
    }
    ASSERT_GT(bars.size(), 500u) << output_.substr(0, 2000);

    // Every bar of the run is printed, so a month's first bar is its first
    // printed one.
    std::map<int, ch::sys_days> firstBarDay;  // by YYYYMM
    int sundayBars = 0, lastDayBars = 0;
    for (const BarLine& b : bars) {
      SCOPED_TRACE(testing::Message() << b.date << " " << b.hour << ":00");
      const ch::sys_days barDay = dayOf(b.date);
      firstBarDay.emplace(b.date / 100, barDay);
      const ch::year_month_day own{barDay};
      const ch::sys_days monthEnd = ch::sys_days{own.year() / own.month() / ch::last};
      const bool sunday = ch::weekday{barDay} == ch::Sunday;
      sundayBars += sunday;
      const ch::sys_days target = sunday && barDay < monthEnd ? barDay + ch::days{1} : barDay;
      EXPECT_EQ(b.tdm, tradingDays(firstBarDay.at(b.date / 100), target));
      const bool lastTradingDay = tradingDays(target + ch::days{1}, monthEnd) == 0;
      EXPECT_EQ(b.tdm == b.tom, lastTradingDay) << "tdm " << b.tdm << " tom " << b.tom;
      lastDayBars += lastTradingDay;
    }
    EXPECT_GT(sundayBars, 0) << "the history has Sunday-evening bars";
    EXPECT_GT(lastDayBars, 0);

    for (const Named& n : run.named) {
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
}

}  // namespace
