// Calendar fields, week numbers, date numbers, Unix seconds, date texts and
// their parsing. Expected dates, weekdays, "%W" week numbers and Unix seconds
// were computed with Python's datetime and calendar.timegm.
#include "engine/core/dates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/bar_time.h"
#include "engine/core/script_time.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {
namespace {

// Checks the conversions between day numbers, calendar fields, date numbers, Unix seconds and
// texts against tables of known values. The script functions take the date from the global NowTime
// when called with kNowArgument, so a test sets NowTime first and then asks. The fixture starts
// each test from a fresh global state and records messages, which lets a test tell a silent
// conversion from a reported one.
class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initGlobalState(0);
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override { recordMessages(false); }
  // Builds a new copy at each call, so the result does not change when messages are cleared or
  // added later.
  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const PrintedMessage& m : recordedMessages()) out.push_back(m.text);
    return out;
  }
};

// The week counts from the first Monday of the year, and the days before it are week 0: Sunday
// 2021-01-03 is in week 0, the Monday after it in week 1. A leap year that begins on a Monday
// reaches week 53, as on 2024-12-30.
struct CalendarCase {
  double date;
  int year, month, day, hour, minute;
  int dow;   // 1 Monday .. 7 Sunday
  int week;  // "%W"
  int ymd;
};

const CalendarCase kCalendar[] = {
    {0.0, 1899, 12, 30, 0, 0, 6, 52, 18991230},
    {1.25, 1899, 12, 31, 6, 0, 7, 52, 18991231},
    {2.0, 1900, 1, 1, 0, 0, 1, 1, 19000101},
    {60.958333333333336, 1900, 2, 28, 23, 0, 3, 9, 19000228},
    {61.5, 1900, 3, 1, 12, 0, 4, 9, 19000301},  // OLE dates have no 1900-02-29
    {25569.0, 1970, 1, 1, 0, 0, 4, 0, 19700101},
    {36585.572916666664, 2000, 2, 29, 13, 45, 2, 9, 20000229},
    {36891.99930555555, 2000, 12, 31, 23, 59, 7, 52, 20001231},
    {42429.270833333336, 2016, 2, 29, 6, 30, 1, 9, 20160229},
    {44199.5, 2021, 1, 3, 12, 0, 7, 0, 20210103},
    {44200.0, 2021, 1, 4, 0, 0, 1, 1, 20210104},
    {44927.385416666664, 2023, 1, 1, 9, 15, 7, 0, 20230101},
    {45656.711805555555, 2024, 12, 30, 17, 5, 1, 53, 20241230},
    {73109.04166666667, 2100, 2, 28, 1, 0, 7, 8, 21000228},
    {73110.08333333333, 2100, 3, 1, 2, 0, 1, 9, 21000301},
};

TEST_F(DatesTest, CalendarFieldsOfDates) {
  for (const CalendarCase& c : kCalendar) {
    SCOPED_TRACE(testing::Message() << "date " << c.ymd);
    struct tm t;
    EXPECT_TRUE(calendarOf(c.date, &t));
    EXPECT_EQ(ymdFromDate(c.date), c.ymd);
    EXPECT_EQ(weekOfYear(t), c.week);
    if (c.date == 0.0) continue;  // NowTime 0 means "not set"
    // The script functions read the current time from NowTime.
    g->NowTime = c.date;
    EXPECT_EQ(year(kNowArgument), c.year);
    EXPECT_EQ(month(kNowArgument), c.month);
    EXPECT_EQ(day(kNowArgument), c.day);
    EXPECT_EQ(hour(kNowArgument), c.hour);
    EXPECT_EQ(minute(kNowArgument), c.minute);
    EXPECT_EQ(dow(kNowArgument), c.dow);
    EXPECT_EQ(week(kNowArgument), c.week);
    EXPECT_EQ(date(kNowArgument), c.ymd);
    EXPECT_EQ(tod(kNowArgument), c.hour * 100 + c.minute);
    // Weekday, hour and minute side by side: Tuesday 2000-02-29 13:45 gives 2 * 10000 + 1300 + 45
    // = 21345.
    EXPECT_EQ(tow(kNowArgument), c.dow * 10000 + c.hour * 100 + c.minute);
    // Counts which occurrence of its weekday in the month the day is: for the 29th, 28 / 7 + 1 =
    // 5, the fifth Tuesday.
    EXPECT_EQ(ndow(kNowArgument), (c.day - 1) / 7 + 1);
    g->NowTime = 0;
    // With NowTime cleared the answer can only come from the argument. Small numbers such as 1.25
    // and 2.0 are dates to this function too, not bar offsets.
    EXPECT_EQ(ymd(c.date), c.ymd);
  }
}

TEST_F(DatesTest, WholeDayArgumentsAreDates) {
  EXPECT_EQ(date(44200), 20210104);
  EXPECT_EQ(dow(44200), 1);
  // The limit itself already counts as a date.
  EXPECT_EQ(year(kFirstDateArgument), 1982);
  EXPECT_DOUBLE_EQ(wdate(44200), 44200.0);
}

TEST_F(DatesTest, DatesWithoutACalendarDateGiveMinusOne) {
  // The two finite values lie outside the years 100 to 9999 that OLE dates cover, one on each
  // side.
  for (double bad : {3.0e6, -7.0e5, double(NAN), double(INFINITY)}) {
    g->NowTime = bad;
    EXPECT_EQ(year(kNowArgument), -1) << bad;
    EXPECT_EQ(month(kNowArgument), -1) << bad;
    EXPECT_EQ(day(kNowArgument), -1) << bad;
    EXPECT_EQ(hour(kNowArgument), -1) << bad;
  }
}

// Half a millisecond is added before the fields are taken: 56.25 seconds read as 56.2505, and
// 59.9996 becomes 60.0001, which carries into the next minute and leaves 0.0001.
TEST_F(DatesTest, MinuteAndSecondRoundAsTheirFormulasSay) {
  const double day0 = 44200.0;
  g->NowTime = day0 + (12 * 3600 + 34 * 60 + 56.25) / 86400.0;
  EXPECT_EQ(minute(kNowArgument), 34);
  EXPECT_NEAR(second(kNowArgument), 56.2505, 1e-5);
  // 0.4 ms before 11:00: the minute and the second already count as 11:00:00.
  g->NowTime = day0 + (10 * 3600 + 59 * 60 + 59.9996) / 86400.0;
  EXPECT_EQ(minute(kNowArgument), 0);
  EXPECT_NEAR(second(kNowArgument), 0.0001, 1e-5);
  EXPECT_NEAR(second(day0 + 59.0 / 86400.0), 59.0005, 1e-5);
}

// The month length follows the plain rule "divisible by 4", so for February 2100 it is one day
// longer than the calendar that the date conversions use.
TEST_F(DatesTest, DaysOfMonthCountFebruary29EveryFourthYear) {
  struct Case {
    double date;
    int days;
  };
  const Case cases[] = {
      {73091.0, 29},  // February 2100: not a Gregorian leap year, but divisible by 4
      {45332.0, 29},  // February 2024
      {44967.0, 28},  // February 2023
      {45026.0, 30},  // April 2023
      {44200.0, 31},  // January 2021
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daysOfMonthOf(c.date), c.days) << c.date;
    g->NowTime = c.date;
    EXPECT_EQ(dom(kNowArgument), c.days) << c.date;
  }
}

TEST_F(DatesTest, DateNumbers) {
  struct Case {
    int ymd;
    double date;
  };
  const Case cases[] = {
      {20240229, 45351.0}, {2021, 44197.0}, {19000301, 61.0}, {18991230, 0.0}, {20210304, 44259.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(dateFromYmd(c.ymd), c.date) << c.ymd;
    // A bare year is completed to January 1 for this function: 2021 * 10000 + 101 = 20210101.
    EXPECT_DOUBLE_EQ(dmy(c.ymd > 9999 ? c.ymd : c.ymd * 10000 + 101), c.date) << c.ymd;
  }
  // None of the numbers above may cause a report, the bare year included.
  EXPECT_TRUE(texts().empty());
  EXPECT_EQ(yearOfDate(2021), 2021);
  EXPECT_EQ(monthOfDate(2021), 1);
  EXPECT_EQ(dayOfYmd(2021), 1);
  EXPECT_EQ(yearOfDate(20210304), 2021);
  EXPECT_EQ(monthOfDate(20210304), 3);
  EXPECT_EQ(dayOfYmd(20210304), 4);
}

TEST_F(DatesTest, ImpossibleDatesAreReportedAndRolledOver) {
  EXPECT_DOUBLE_EQ(dateFromYmd(20210229), 44256.0);  // 2021-03-01
  EXPECT_DOUBLE_EQ(dateFromYmd(20211301), 44562.0);  // 2022-01-01
  ASSERT_EQ(texts().size(), 2u);
  EXPECT_EQ(texts()[0], "\nError 016: Invalid date 20210229");
  EXPECT_EQ(recordedMessages()[0].printMode, 0x20005);
  // A Test run without price history takes such numbers silently.
  clearRecordedMessages();
  // Both settings are made here, the Test run and the negative NumYears; the messages were cleared
  // before, so an empty list proves the silence.
  g->RunState |= kRunTest;
  g->NumYears = -1;
  dateFromYmd(20210229);
  EXPECT_TRUE(texts().empty());
}

TEST_F(DatesTest, UnixSeconds) {
  struct Case {
    double date;
    double seconds;
  };
  const Case cases[] = {
      {25569.5, 43200.0},
      {25568.5, -43200.0},
      {44197.0, 1609459200.0},
      {50425.0, 2147558400.0},  // after 2038: beyond 32-bit seconds
      {54940.0, 2537654400.0},
  };
  // The seconds are the days since 25569 times 86400, negative before 1970: 25568.5 gives -0.5 *
  // 86400 = -43200.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(utm(c.date), c.seconds) << c.date;
  EXPECT_DOUBLE_EQ(parseUnixTime("1609459200"), 44197.0);
  EXPECT_DOUBLE_EQ(wdatef("%t", "1609459200"), 44197.0);
  // 13 digits are milliseconds.
  EXPECT_NEAR(wdatef("%t", "1609459200500"), 44197.0 + 0.5 / 86400.0, 1e-9);
  EXPECT_EQ(millisecondsOf(wdatef("%t", "1609459200500")), 500);
  // Only the part below a full second counts. A double near 44197 cannot hold 1.999 seconds
  // exactly, so a value a hair below 999 ms must not drop to 998.
  EXPECT_EQ(millisecondsOf(44197.0 + 1.999 / 86400.0), 999);
}

TEST_F(DatesTest, ParsingDateTexts) {
  const double march4 = 44259.0;
  struct Case {
    const char* format;
    const char* text;
    double date;
  };
  const Case cases[] = {
      {"%Y-%m-%d %H:%M:%S", "2021-03-04 05:06:07.25", march4 + (5 * 3600 + 6 * 60 + 7.25) / 86400.0},
      {"%Y-%m-%d %H:%M:%S", "2021-03-04 05:06:07", march4 + (5 * 3600 + 6 * 60 + 7) / 86400.0},
      {"%Y-%m-%d %H:%M", "2021-03-04 05:06.5", march4 + (5 * 60 + 6) / 1440.0},  // fraction only after seconds
      {"%d.%m.%Y", "29.02.2024", 45351.0},
      {"%Y%m%d", "20240229", 45351.0},
      {"%H:%M:%S", "13:30:15", (13 * 3600 + 30 * 60 + 15) / 86400.0},  // no year: time of day only
      {"%d.%m. %H:%M", "04.03. 06:00", 0.25},
      {"%Y-%m-%d", "hello", 0.0},
  };
  // The tolerance of 1e-9 days is under 0.1 ms, tight enough to notice a lost quarter second in
  // the first case.
  for (const Case& c : cases)
    EXPECT_NEAR(wdatef(c.format, c.text), c.date, 1e-9) << c.format << " / " << c.text;
  EXPECT_EQ(wdatef(nullptr, "2021"), 0.0);
  EXPECT_EQ(wdatef("%Y", nullptr), 0.0);
}

TEST_F(DatesTest, FormattingDates) {
  char text[64];
  EXPECT_STREQ(formatDate(text, sizeof text, "%Y-%m-%d %H:%M:%S", 44199.5), "2021-01-03 12:00:00");
  EXPECT_STREQ(formatDate(text, sizeof text, "%d.%m.%y", 36526.0), "01.01.00");
  // Day number 999 is too small to be formatted, while the next test formats 1000.5 normally.
  EXPECT_STREQ(formatDate(text, sizeof text, "%Y", 999.0), "NaD");
  EXPECT_STREQ(strdate("%Y%m%d", 44200), "20210104");
  EXPECT_STREQ(strdate("%H:%M", 44199.75), "18:00");
  EXPECT_STREQ(strdate("%Y", 999.0), "NaD");
}

// Formats of digits and plain characters are written by hand: each text is
// the one strftime makes of the same calendar fields, also where it does not
// fit (then empty), and other formats are strftime's own.
TEST_F(DatesTest, DateTextsGiveTheBytesOfStrftime) {
  // Includes times just before midnight, where a rounding that differs from calendarOf would show
  // up as another second or day.
  const double dates[] = {1000.5,  36526.0, 44199.5, 45292.999999, 45658.123456789, 45000 + 86399.0 / 86400,
                          2958465.9, 1e7};
  const char* const formats[] = {"%H:%M:%S", "%Y-%m-%d %H:%M", "%Y%m%d", "%d.%m. %H:%M", "at %H:%M:%S UTC",
                                 "%a %y-%m-%d", "%Y-%m-%d %H:%M:%S %j", "%%Y", "plain"};
  // Chosen around exact fits: "%H:%M:%S" needs 8 characters and the terminator, so 9 is enough and
  // 8 is not; "%Y-%m-%d %H:%M" fits into 17 but not 16 with a four-digit year. Size 1 has room for
  // the terminator alone.
  const size_t sizes[] = {64, 20, 17, 16, 9, 8, 1};
  for (double date : dates)
    for (const char* format : formats)
      for (size_t size : sizes) {
        struct tm fields;
        calendarOf(date, &fields);
        char expected[64], text[64];
        // When the text does not fit, strftime returns 0 and leaves the buffer's contents
        // unspecified, so the expected text is emptied by hand before comparing.
        if (std::strftime(expected, size, format, &fields) == 0) expected[0] = '\0';
        EXPECT_STREQ(formatDate(text, size, format, date), expected) << date << " " << format << " " << size;
      }
}

}  // namespace
}  // namespace engine
