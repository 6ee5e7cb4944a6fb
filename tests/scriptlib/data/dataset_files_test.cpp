// Data set files: dataSave against byte-exact fixtures, dataLoad and its
// refusals, dataCompress of ticks and of general rows, and CSV output.
#include "scriptlib/data/dataset_files.h"

#include <gtest/gtest.h>

#include "data_test_support.h"
#include "scriptlib/data/datasets.h"

namespace {

using namespace scriptlib;
using namespace data_test;

class DatasetFilesTest : public DataFolderTest {
 protected:
  // The three bars of bars3.bin, set field by field.
  static void fillBars(int handle) {
    const double rows[3][7] = {{kJan6, 1.25, 1.0, 1.125, 1.2, 0.5, 1000},
                               {kJan3, 2.5, 2.0, 2.25, 2.375, 0.25, 2000},
                               {kJan2, 3.5, 3.0, 3.25, 3.375, 0.0, 3000}};
    dataNew(handle, 3, 7);
    for (int r = 0; r < 3; ++r)
      for (int f = 0; f < 7; ++f) dataSet(handle, r, f, rows[r][f]);
  }
};

TEST_F(DatasetFilesTest, SaveWritesTheRowsAsTheyLieInMemory) {
  fillBars(1);
  EXPECT_EQ(dataSave(1, "out.bin", 0, 0), 3);
  EXPECT_EQ(readText("History/out.bin"), fixture("bars3.bin"));
  EXPECT_EQ(dataSave(1, "part.bin", 1, 5), 2);  // the count is cut to what is there
  EXPECT_EQ(readText("History/part.bin"), fixture("bars3.bin").substr(32));
  EXPECT_EQ(dataSave(1, "Data\\own.bin", 2, 1), 1);  // a name with a folder stays as it is
  EXPECT_EQ(readText("Data/own.bin"), fixture("bars3.bin").substr(64));
  EXPECT_EQ(dataSave(1, "none.bin", 3, 0), 0);
  EXPECT_EQ(dataSave(2, "none.bin", 0, 0), 0);
  EXPECT_FALSE(std::filesystem::exists("History/none.bin"));
}

TEST_F(DatasetFilesTest, SaveReportsAFileThatCantBeWritten) {
  fillBars(1);
  EXPECT_EQ(dataSave(1, "Missing\\out.bin", 0, 0), 0);
  EXPECT_NE(messages().find("Error 062"), std::string::npos);
}

TEST_F(DatasetFilesTest, LoadReadsTheWholeFile) {
  useFixture("bars3.bin");
  EXPECT_EQ(dataLoad(2, "bars3.bin", 7), 3);
  const DatasetDescriptor* set = datasetEntry(2);
  EXPECT_EQ(set->words, 8);
  EXPECT_EQ(set->capacity, 0);
  EXPECT_EQ(column(2, 0), (std::vector<double>{kJan6, kJan3, kJan2}));
  EXPECT_EQ(column(2, 4), (std::vector<double>{1.2f, 2.375, 3.375}));
  EXPECT_EQ(column(2, 6), (std::vector<double>{1000, 2000, 3000}));
  // Saved again, the file comes back unchanged.
  EXPECT_EQ(dataSave(2, "again.bin", 0, 0), 3);
  EXPECT_EQ(readText("History/again.bin"), fixture("bars3.bin"));
}

TEST_F(DatasetFilesTest, LoadRefusesAFileOfAnotherRowSizeAndKeepsTheSet) {
  useFixture("ticks6.bin");
  useFixture("rows40.bin");
  EXPECT_EQ(dataLoad(3, "ticks6.bin", 2), 6);  // 72 bytes of 12-byte rows
  EXPECT_EQ(dataLoad(3, "rows40.bin", 2), 0);
  EXPECT_EQ(messages(), "\nError 062: No 2 records in rows40.bin");
  EXPECT_EQ(datasetEntry(3)->rows, 6);
  EXPECT_EQ(dataVar(3, 1, 1), -1.0);
  engine::clearRecordedMessages();
  EXPECT_EQ(dataLoad(3, "missing.bin", -2), 0);  // negative fields: silent
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(dataLoad(3, "missing.bin", 2), 0);
  EXPECT_EQ(messages(), "\nError 062: Can't open missing.bin");
  writeText("History/empty.bin", "");
  EXPECT_EQ(dataLoad(3, "empty.bin", -2), 0);
  EXPECT_EQ(datasetEntry(3)->rows, 6);
}

// ask 1.1, bid -1.0, ask 1.1, bid -1.0, ask 1.2, zero: the first row does not
// become the last kept ask, so the repeated ask is kept once more, while the
// repeated bid and the zero are dropped.
TEST_F(DatasetFilesTest, CompressTicksPerSide) {
  useFixture("ticks6.bin");
  EXPECT_EQ(dataCompress(1, "ticks6.bin", 2), 4);
  const double minute = 1.0 / 1440;
  const std::vector<double> times = column(1, 0);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_DOUBLE_EQ(times[0], kJan2);
  EXPECT_DOUBLE_EQ(times[1], kJan2 + minute);
  EXPECT_DOUBLE_EQ(times[2], kJan2 + 2 * minute);
  EXPECT_DOUBLE_EQ(times[3], kJan2 + 4 * minute);
  EXPECT_EQ(column(1, 1), (std::vector<double>{1.1f, -1.0, 1.1f, 1.2f}));
}

TEST_F(DatasetFilesTest, CompressDropsRowsThatRepeatThePreviousKeptRow) {
  useFixture("repeats.bin");
  EXPECT_EQ(dataCompress(1, "repeats.bin", 3), 4);
  EXPECT_EQ(column(1, 0), (std::vector<double>{kJan2, kJan2 + 2, kJan2 + 3, kJan2 + 5}));
  EXPECT_EQ(datasetEntry(1)->capacity, 6);
  useFixture("rows40.bin");
  EXPECT_EQ(dataCompress(1, "rows40.bin", 2), 0);
  EXPECT_EQ(messages(), "\nError 062: No records(2) in rows40.bin");
}

TEST_F(DatasetFilesTest, CsvOutputFollowsTheFieldFormat) {
  fillBars(1);
  dataSaveCSV(1, "+1%Y-%m-%d,f3,f1,f2,f4,f6", "bars.csv", 0, 0);
  EXPECT_EQ(readText("History/bars.csv"),
            "2020-01-06,1.12500,1.25000,1.00000,1.20000,1000.00000\n"
            "2020-01-03,2.25000,2.50000,2.00000,2.37500,2000.00000\n"
            "2020-01-02,3.25000,3.50000,3.00000,3.37500,3000.00000\n");
  EXPECT_EQ(messages(), "\nSave bars.csv.. 3 records");

  dataNew(2, 1, 5);  // time, a float, an integer, a text over two fields
  dataSet(2, 0, 0, kJan2 + 0.5);
  dataSet(2, 0, 1, 1.5);
  dataSet(2, 0, 2, -42);
  std::memcpy(const_cast<char*>(dataStr(2, 0, 3)), "ABCDEFG", 8);
  dataSaveCSV(2, "%Y-%m-%d %H:%M,f,i,ss,f1", "mixed.csv", 0, 0);
  EXPECT_EQ(readText("History/mixed.csv"), "2020-01-02 12:00,1.50000,-42,ABCDEFG,1.50000\n");
  dataSaveCSV(2, "%Y,f9,f1", "short.csv", 0, 0);  // field 9 lies beyond the row: the line ends
  EXPECT_EQ(readText("History/short.csv"), "2020,\n");
  dataSaveCSV(2, "", "none.csv", 0, 0);
  dataSaveCSV(3, "%Y", "none.csv", 0, 0);
  EXPECT_FALSE(std::filesystem::exists("History/none.csv"));
}

}  // namespace
