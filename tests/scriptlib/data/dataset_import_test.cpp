// Import of CSV and JSON fixtures into data sets: the field format (order,
// header, dates and times, quotes, delimiters, integers and texts, field
// numbers, filters and duplicates), malformed rows and formats, joining with
// the set's old rows, the progress and echo output, and the JSON readers.
#include "scriptlib/data/dataset_import.h"

#include <gtest/gtest.h>

#include "data_test_support.h"
#include "scriptlib/data/datasets.h"

namespace {

using namespace scriptlib;
using namespace data_test;

// OLE times count in days, so 13:30 is 13.5 * kHour = 0.5625 of a day.
const double kHour = 1.0 / 24;

class DatasetImportTest : public DataFolderTest {};

TEST_F(DatasetImportTest, AscendingDailyFileBecomesNewestFirst) {
  useFixture("daily_asc.csv");
  // The number behind each f is the target field, not the column: the line
  // "2020-01-02,3.25,3.5,3.0,3.375,3000" puts 3.25 into field 3 and 3.5 into field 1. The '+'
  // reverses the ascending file.
  EXPECT_EQ(dataParse(1, "+%Y-%m-%d,f3,f1,f2,f4,f6", "daily_asc.csv"), 3);
  // The time takes two words and field n lies in word n + 1, so field 6 needs eight words.
  EXPECT_EQ(datasetEntry(1)->words, 8);  // field numbers up to 6: a bar-shaped set
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan6, kJan3, kJan2}));
  EXPECT_EQ(column(1, 1), (std::vector<double>{1.25, 2.5, 3.5}));
  EXPECT_EQ(column(1, 3), (std::vector<double>{1.125, 2.25, 3.25}));
  EXPECT_EQ(column(1, 4), (std::vector<double>{1.2f, 2.375, 3.375}));
  // No format item names field 5, so it keeps the zero of a new row.
  EXPECT_EQ(column(1, 5), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(column(1, 6), (std::vector<double>{1000, 2000, 3000}));
}

// A CSV file that begins with a byte order mark: its first row is read as
// written, with or without a header line.
TEST_F(DatasetImportTest, AByteOrderMarkIsNoPartOfTheFirstRow) {
  // The literal is split because a hex escape takes every hex digit that follows; joined, the
  // digits of the year would become part of the last escape.
  writeText("History/marked.csv", "\xEF\xBB\xBF" "2020-01-03,1.5\n2020-01-02,2.5\n");
  // The leading 0 says that there is no header line. Without it the first line would be skipped,
  // as in the "Date,Price" files further down.
  EXPECT_EQ(dataParse(1, "0%Y-%m-%d,f", "marked.csv"), 2);
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan3, kJan2}));
  EXPECT_EQ(column(1, 1), (std::vector<double>{1.5, 2.5}));
}

TEST_F(DatasetImportTest, TimeOfDayColumnAddsToTheDate) {
  useFixture("date_time.csv");
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,%H:%M,f", "date_time.csv"), 2);
  const std::vector<double> t = column(1, 0);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_DOUBLE_EQ(t[0], kJan3 + 13.5 * kHour);
  EXPECT_DOUBLE_EQ(t[1], kJan2 + 9.25 * kHour);
  EXPECT_EQ(column(1, 1), (std::vector<double>{1.5, 1.25}));
}

TEST_F(DatasetImportTest, QuotedFieldKeepsItsDelimiterAsABlank) {
  useFixture("quoted.csv");
  // Each s stands for one field of four bytes. "ss" covers fields 1 and 2, which holds the five
  // characters and the end zero of "1 234", and the next text begins at field 3.
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,ss,s", "quoted.csv"), 1);
  EXPECT_STREQ(dataStr(1, 0, 1), "1 234");
  EXPECT_STREQ(dataStr(1, 0, 3), "XYZ");
}

TEST_F(DatasetImportTest, DelimitersIntegersAndTexts) {
  useFixture("semicolon.csv");
  useFixture("tabbed.txt");
  useFixture("unix.csv");
  EXPECT_EQ(dataParse(1, "0%Y-%m-%d;f;i;sss", "semicolon.csv"), 2);
  // Two words for the time, one each for f and i, and three for the text.
  EXPECT_EQ(datasetEntry(1)->words, 7);
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan2, kJan3}));  // file order without '+'
  EXPECT_EQ(dataInt(1, 0, 2), -42);
  EXPECT_STREQ(dataStr(1, 0, 3), "ABCDEFGHIJ");
  EXPECT_STREQ(dataStr(1, 1, 3), "KL");
  EXPECT_EQ(dataParse(2, "%Y-%m-%d|f", "tabbed.txt"), 1);
  EXPECT_EQ(dataVar(2, 0, 1), 4.5);
  // Unix time 1577923200 is 18263 days after 1970-01-01, which is OLE day 25569, and so gives
  // 43832. The second row has its time in milliseconds and must land on the next day by the same
  // count.
  EXPECT_EQ(dataParse(3, "%t,f", "unix.csv"), 2);  // seconds, then milliseconds
  EXPECT_EQ(column(3, 0), (std::vector<double>{kJan2, kJan3}));
}

TEST_F(DatasetImportTest, FilterDuplicatesAndLineRange) {
  useFixture("filtered.csv");
  // The empty item before the first comma passes over the column with the names. The filter keeps
  // the rows with the values 1, 3 and 4; the row with 4 is the repeated one that the "u" format
  // below drops.
  EXPECT_EQ(dataParse(1, ",%Y-%m-%d,f", "filtered.csv", "AAA"), 3);
  EXPECT_EQ(column(1, 1), (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(dataParse(2, "u14,%Y-%m-%d,f", "filtered.csv"), 4);  // the repeated AAA line is skipped
  EXPECT_EQ(column(2, 1), (std::vector<double>{1, 2, 3, 5}));
  // With numbers in place of a filter text, the first is the count of data lines to pass over and
  // the second the count of rows to read.
  EXPECT_EQ(dataParse(3, ",%Y-%m-%d,f", "filtered.csv", 1, 2), 2);  // from the second data line
  EXPECT_EQ(column(3, 1), (std::vector<double>{2, 3}));
}

struct Malformed {
  const char* fixture;
  const char* format;
  int fields;  // of the set that the failed parse must leave as it was
  const char* message;
};

TEST_F(DatasetImportTest, MalformedRowsAndFormatsFailAndLeaveTheSet) {
  // The last format is valid for its file and fails only because of the set: date and one float
  // make three words, while a set of three fields has four. The first two cases match their set's
  // layout, so there the date alone is the cause.
  const Malformed cases[] = {
      {"time_only.csv", "%w,f", 2, "\nError 058: Bad date 500,1.0 - can't parse time_only.csv"},
      {"bad_date.csv", "%Y-%m-%d,f", 2,
       "\nError 058: Bad date 2020-13-45 - can't parse bad_date.csv"},
      {"one_row.csv", "%Y-%m-%d,x", 1, "\nError 058: Bad code 1.5 - can't parse one_row.csv"},
      {"one_row.csv", "%Y-%m-%d,f", 3, "\nError 058: Bad file format  - can't parse one_row.csv"},
  };
  for (const Malformed& c : cases) {
    useFixture(c.fixture);
    dataNew(4, 1, c.fields);
    // The value has to be a double, as dataSet refuses an integer for the time field. It marks the
    // old row, so a replaced or overwritten set would show.
    dataSet(4, 0, 0, 12345.0);
    engine::clearRecordedMessages();
    EXPECT_EQ(dataParse(4, c.format, c.fixture), 0) << c.fixture;
    EXPECT_EQ(messages(), c.message);
    EXPECT_EQ(datasetEntry(4)->rows, 1);
    EXPECT_EQ(dataVar(4, 0, 0), 12345.0);
  }
  engine::clearRecordedMessages();
  EXPECT_EQ(dataParse(4, "%Y,f", "missing.csv"), 0);
  EXPECT_NE(messages().find("Error 062"), std::string::npos);
  EXPECT_EQ(dataParse(0, "%Y,f", "one_row.csv"), 0);
  EXPECT_EQ(dataParse(4, nullptr, "one_row.csv"), 0);
}

TEST_F(DatasetImportTest, ParsedRowsJoinTheOldRows) {
  useFixture("one_row.csv");
  useFixture("daily_asc.csv");
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,f", "one_row.csv"), 1);
  // The result counts the parsed rows, not the added ones, so it is 1 although the set stays as it
  // was.
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,f", "one_row.csv"), 1);  // equal to row 0: nothing added
  EXPECT_EQ(datasetEntry(1)->rows, 1);
  // Field 4 needs at least six words, while the set has three.
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,f4", "daily_asc.csv"), 0);  // words differ: refused
  EXPECT_EQ(datasetEntry(1)->rows, 1);
  writeText("History/older.csv", "Date,Price\n2020-01-03,2\n2020-01-02,3\n");
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,f", "older.csv"), 2);  // new rows first
  EXPECT_EQ(column(1, 1), (std::vector<double>{2, 3, 1.5}));
  writeText("History/newer.csv", "Date,Price\n2020-01-07,4\n2020-01-08,5\n");
  // The file's rows 4, 5 are reversed to 5, 4 and put behind the old ones. Joining only places the
  // blocks and does not sort: January 8 now stands behind January 2.
  EXPECT_EQ(dataParse(1, "+%Y-%m-%d,f", "newer.csv"), 2);  // '+': behind the old rows
  EXPECT_EQ(column(1, 1), (std::vector<double>{2, 3, 1.5, 5, 4}));
}

TEST_F(DatasetImportTest, ProgressLinesAndTheOneEchoPerSession) {
  useFixture("many.csv");
  EXPECT_EQ(dataParse(1, "%Y-%m-%d,f", "many.csv"), 250);
  EXPECT_EQ(messages(), "\nParse many.csv.. 250 records");
  engine::clearRecordedMessages();
  EXPECT_EQ(dataParse(900, "%Y-%m-%d,f", "many.csv"), 250);  // a quiet handle
  EXPECT_EQ(messages(), "");

  useFixture("daily_asc.csv");
  // With this flag value the parser echoes each line followed by its stored fields. The item i
  // cuts the fraction off, so 3.5 is echoed as 3. The columns behind the last format item are
  // ignored.
  engine::g->OptionFlags = 4;
  EXPECT_EQ(dataParse(2, "%Y-%m-%d,f,i", "daily_asc.csv"), 3);
  EXPECT_EQ(messages(),
            "\n2020-01-02,3.25,3.5,3.0,3.375,3000 43832.00000000 3.25000 3 "
            "\n2020-01-03,2.25,2.5,2.0,2.375,2000 43833.00000000 2.25000 2 "
            "\n2020-01-06,1.125,1.25,1.0,1.2,1000 43836.00000000 1.12500 1 ");
  // The echo clears the flag, so the next parse stays silent until freeDatasets sets it to 1
  // again; the base SetUp calls that before each test.
  EXPECT_EQ(parseEchoFlag, 0);
  engine::clearRecordedMessages();
  EXPECT_EQ(dataParse(3, "%Y-%m-%d,f,i", "daily_asc.csv"), 3);
  EXPECT_EQ(messages(), "");
}

// ---- JSON

const char* kPriceKeys = "\"prices\":[,date,%t,high,low,open,close,adjclose,volume";

TEST_F(DatasetImportTest, JsonArrayOfObjectsUnderAKeyList) {
  useFixture("prices.json");
  // In the key list %t is the time format of the date key before it. The remaining keys fill
  // fields 1 to 6 in their order, so high is field 1 and volume field 6.
  EXPECT_EQ(dataParseJSON(1, kPriceKeys, "prices.json"), 3);  // the dividend entry is skipped
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan6, kJan3, kJan2}));
  EXPECT_EQ(column(1, 1), (std::vector<double>{1.25, 2.5, 3.5}));
  EXPECT_EQ(column(1, 4), (std::vector<double>{1.2f, 2.375, 3.375}));
  // A missing optional key leaves 0 in its field and does not cost the row.
  EXPECT_EQ(column(1, 5), (std::vector<double>{1.1f, 2.3f, 0}));  // optional fields
  EXPECT_EQ(column(1, 6), (std::vector<double>{1000, 0, 0}));
}

TEST_F(DatasetImportTest, JsonKeysAreLookedUpOnlyInTheirOwnObject) {
  useFixture("missing_key.json");
  // If a search ran past the end of its object, a missing key would pick up the value of a
  // neighbour and a mixed row would appear here.
  EXPECT_EQ(dataParseJSON(1, kPriceKeys, "missing_key.json"), 1);
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan3}));
  EXPECT_EQ(column(1, 6), (std::vector<double>{7}));
}

TEST_F(DatasetImportTest, JsonFailuresBeforeTheObjects) {
  useFixture("short.json");
  useFixture("prices.json");
  // Each case fails at another point: the file size, the number of items (nine are needed), the
  // array key, and opening the file.
  const char* cases[][2] = {
      {kPriceKeys, "short.json"},                                     // below 150 bytes
      {"\"prices\":[,date,%t,high,low,open,close,adjclose", "prices.json"},  // eight items
      {"\"quotes\":[,date,%t,high,low,open,close,adjclose,volume", "prices.json"},
      {kPriceKeys, "missing.json"},
  };
  for (auto& c : cases) {
    engine::clearRecordedMessages();
    EXPECT_EQ(dataParseJSON(1, c[0], c[1]), 0) << c[0];
    EXPECT_NE(messages().find(std::string("Error 058: Can't parse ") + c[1]), std::string::npos)
        << messages();
  }
}

TEST_F(DatasetImportTest, FixedBarReaders) {
  useFixture("letter_keys.json");
  useFixture("word_keys.json");
  useFixture("short.json");
  // These readers have the key names built in and take only the time format. They fill the same
  // bar layout as the key list above, with field 5 left at zero.
  EXPECT_EQ(parseJsonBarsLetterKeys(1, "%Y-%m-%dT%H:%M:%S", "letter_keys.json"), 3);
  EXPECT_EQ(datasetEntry(1)->words, 8);
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan6, kJan3, kJan2}));
  EXPECT_EQ(column(1, 2), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(column(1, 3), (std::vector<double>{1.125, 2.25, 3.25}));
  EXPECT_EQ(column(1, 5), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(column(1, 6), (std::vector<double>{1000, 2000, 3000}));
  // Only January 6 and January 2 remain, so a dropped bar leaves no empty row behind and is not
  // counted in the result.
  EXPECT_EQ(parseJsonBarsWordKeys(2, "%t", "word_keys.json"), 2);  // the zero bar is dropped
  EXPECT_EQ(column(2, 0), (std::vector<double>{kJan6, kJan2}));
  EXPECT_EQ(column(2, 4), (std::vector<double>{1.2f, 3.375}));
  EXPECT_EQ(column(2, 6), (std::vector<double>{1000, 3000}));
  EXPECT_EQ(parseJsonBarsWordKeys(3, "%t", "short.json"), 0);
}

}  // namespace
