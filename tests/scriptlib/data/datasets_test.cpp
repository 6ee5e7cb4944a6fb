// Data sets in memory: creation and block reuse, appending rows and sets,
// sorting, dataFind against a linear scan, merging, clipping, the field range
// of the access functions, the name index and the session release.
#include "scriptlib/data/datasets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/checks.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace {

using namespace scriptlib;
using engine::g;

class DatasetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freeDatasets();
    g->OptionFlags = 2;  // verbosity 2: parameter reports are printed
    engine::errorBudget = 1000;
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }
  void TearDown() override {
    engine::recordMessages(false);
    freeDatasets();
  }

  static int reports(const std::string& function) {
    int n = 0;
    for (const auto& m : engine::recordedMessages())
      if (m.text == "\nError 011: " + function + " invalid parameters") ++n;
    return n;
  }

  // A set of the given times, fields 3 (time and two values); value 1 of each
  // row is its index, value 2 the tag.
  static void fill(int handle, const std::vector<double>& times, float tag = 0) {
    dataNew(handle, static_cast<int>(times.size()), 3);
    for (size_t i = 0; i < times.size(); ++i) {
      dataSet(handle, static_cast<int>(i), 0, times[i]);
      dataSet(handle, static_cast<int>(i), 1, static_cast<double>(i));
      dataSet(handle, static_cast<int>(i), 2, static_cast<double>(tag));
    }
  }

  static std::vector<double> times(int handle) {
    std::vector<double> t;
    for (int i = 0; i < datasetEntry(handle)->rows; ++i) t.push_back(dataVar(handle, i, 0));
    return t;
  }
};

TEST_F(DatasetsTest, NewCreatesZeroRowsAndReleases) {
  auto* block = static_cast<uint8_t*>(dataNew(5, 10, 7));
  ASSERT_NE(block, nullptr);
  DatasetDescriptor* set = datasetEntry(5);
  EXPECT_EQ(set->rows, 10);
  EXPECT_EQ(set->words, 8);
  EXPECT_TRUE(std::all_of(block, block + 10 * 8 * 4, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(dataNew(5, 0, 0), nullptr);
  EXPECT_EQ(set->data, nullptr);
  EXPECT_EQ(set->rows, 0);
  EXPECT_EQ(set->words, 0);
  EXPECT_EQ(dataNew(0, 10, 7), nullptr);
  EXPECT_EQ(dataNew(1501, 10, 7), nullptr);
  EXPECT_EQ(datasetEntry(0), nullptr);
  EXPECT_EQ(datasetEntry(1501), nullptr);
  EXPECT_NE(datasetEntry(1500), nullptr);
}

// The block is kept (and zeroed) for the same layout at 80% of the old size,
// and replaced at 70%: a replacement shows as a new allocation.
TEST_F(DatasetsTest, NewKeepsTheBlockBetweenThreeQuartersAndTheOldSize) {
  dataNew(7, 100, 3);
  dataSet(7, 5, 1, 42.0);
  int before = engine::memory(1);
  void* block = datasetEntry(7)->data;
  EXPECT_EQ(dataNew(7, 80, 3), block);
  EXPECT_EQ(engine::memory(1), before);
  EXPECT_EQ(datasetEntry(7)->rows, 80);
  EXPECT_EQ(dataVar(7, 5, 1), 0.0);
  dataNew(7, 100, 3);
  before = engine::memory(1);
  dataNew(7, 70, 3);
  EXPECT_GT(engine::memory(1), before);
  before = engine::memory(1);
  dataNew(7, 70, 4);  // another layout: always a new block
  EXPECT_GT(engine::memory(1), before);
}

TEST_F(DatasetsTest, AppendRowOnAFreshSetGrowsByAtLeast256Rows) {
  auto* row = static_cast<uint8_t*>(dataAppendRow(3, 3));
  ASSERT_NE(row, nullptr);
  DatasetDescriptor* set = datasetEntry(3);
  EXPECT_EQ(set->rows, 1);
  EXPECT_EQ(set->words, 4);  // 16-byte rows
  EXPECT_EQ(set->capacity, 257);
  EXPECT_EQ(row, set->data);
  auto* second = static_cast<uint8_t*>(dataAppendRow(3, 3));
  EXPECT_EQ(second, set->data + 16);
  EXPECT_EQ(dataAppendRow(3, 4), nullptr);
  EXPECT_EQ(reports("dataAppendRow"), 1);
  EXPECT_EQ(set->rows, 2);
}

// A set loaded or created with exactly its rows has no spare capacity: growing
// it must keep every row.
TEST_F(DatasetsTest, AppendRowKeepsEveryRowWhenItGrowsAnExactBlock) {
  fill(4, {50, 40, 30});
  ASSERT_EQ(datasetEntry(4)->capacity, 0);
  auto* row = static_cast<uint8_t*>(dataAppendRow(4, 3));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(times(4), (std::vector<double>{50, 40, 30, 0}));
  EXPECT_EQ(dataVar(4, 2, 1), 2.0);
  EXPECT_EQ(datasetEntry(4)->capacity, 4 + 256);
  // 300 more rows: the second growth keeps them too.
  for (int i = 0; i < 300; ++i) dataSet(4, -1, 0, 1000.0 + i), dataAppendRow(4, 3);
  EXPECT_EQ(datasetEntry(4)->rows, 304);
  EXPECT_EQ(dataVar(4, 0, 0), 50.0);
  EXPECT_EQ(dataVar(4, 299, 0), 1296.0);
}

TEST_F(DatasetsTest, AppendCopiesARangeOfTheSource) {
  fill(1, {10, 9, 8, 7, 6});
  EXPECT_EQ(dataAppend(2, 1, 1, 2), 2);  // into an empty set: its layout is taken
  EXPECT_EQ(times(2), (std::vector<double>{9, 8}));
  EXPECT_EQ(datasetEntry(2)->capacity, 2 + 256);  // fewer than 3 rows: spare room
  EXPECT_EQ(dataAppend(2, 1, 3, 0), 4);            // count 0: all rows from start
  EXPECT_EQ(times(2), (std::vector<double>{9, 8, 7, 6}));
  void* block = datasetEntry(2)->data;
  EXPECT_EQ(dataAppend(2, 1, 0, 1), 5);  // fits into the spare room
  EXPECT_EQ(datasetEntry(2)->data, block);
  EXPECT_EQ(dataVar(2, 4, 0), 10.0);
  EXPECT_EQ(dataAppend(2, 2, 0, 0), 10);  // a set appended to itself
  EXPECT_EQ(dataVar(2, 9, 0), 10.0);
  EXPECT_EQ(dataVar(2, 5, 0), 9.0);
}

TEST_F(DatasetsTest, AppendRefusesBadRangesAndLayouts) {
  fill(1, {10, 9, 8});
  dataNew(2, 2, 4);
  struct Case {
    int dest, source, start, count;
  } cases[] = {{2, 1, 0, 0}, {3, 1, 2, 2}, {3, 1, 3, 0}, {3, 1, -1, 1}, {3, 1, 0, -1},
               {3, 9, 0, 0}, {0, 1, 0, 0}, {3, 1501, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(dataAppend(c.dest, c.source, c.start, c.count), 0)
        << c.dest << " " << c.source << " " << c.start << " " << c.count;
  }
  EXPECT_EQ(reports("dataAppend"), 8);
  EXPECT_EQ(datasetEntry(2)->rows, 2);
  EXPECT_EQ(datasetEntry(3)->rows, 0);
}

TEST_F(DatasetsTest, SortPutsTheNewestRowFirst) {
  fill(1, {3, 9, 1, 7, 7, 5});
  dataSort(1);
  EXPECT_EQ(times(1), (std::vector<double>{9, 7, 7, 5, 3, 1}));
  // The rows moved whole: value 1 still holds the original index.
  EXPECT_EQ(dataVar(1, 0, 1), 1.0);
  EXPECT_EQ(dataVar(1, 5, 1), 2.0);
}

TEST_F(DatasetsTest, FindEdgeCases) {
  const double ms = 1.0 / 86400000.0;
  fill(1, {100, 90, 80, 70});
  EXPECT_EQ(dataFind(1, 0), 0);
  EXPECT_EQ(dataFind(1, 100), 0);
  EXPECT_EQ(dataFind(1, 150), 0);
  EXPECT_EQ(dataFind(1, 70), -1);  // exactly the last row's time
  EXPECT_EQ(dataFind(1, 60), -1);
  EXPECT_EQ(dataFind(1, 85), 2);
  EXPECT_EQ(dataFind(1, 90), 1);
  EXPECT_EQ(dataFind(1, 80 - 0.3 * ms), 2);   // 0.3 ms before a row's time finds it
  EXPECT_EQ(dataFind(1, 80 - 0.7 * ms), 3);
  EXPECT_EQ(dataFind(1, 100 - 0.3 * ms), 0);  // also for the newest row
  EXPECT_EQ(dataFind(2, 85), -1);             // no data
  EXPECT_EQ(dataFind(0, 85), -1);
}

// dataFind over sorted sets with repeated times, against the plain reading of
// its contract: the lowest row whose time is at or before the time plus half a
// millisecond.
TEST_F(DatasetsTest, FindAgreesWithALinearScan) {
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    int n = 1 + static_cast<int>(random() % 60);
    std::vector<double> t;
    for (int i = 0; i < n; ++i) t.push_back(40000 + static_cast<int>(random() % 40) * 0.25);
    std::sort(t.rbegin(), t.rend());
    fill(1, t);
    for (int q = 0; q < 200; ++q) {
      double time = 39999 + (random() % 44000) / 4000.0;
      if (q % 5 == 0) time = t[random() % n] + ((random() % 3) - 1.0) * 2e-9;
      int expected;
      if (time >= t[0]) {
        expected = 0;
      } else if (time <= t[n - 1]) {
        expected = -1;
      } else {
        expected = 0;
        while (t[expected] > time + kHalfMillisecond) ++expected;
      }
      ASSERT_EQ(dataFind(1, time), expected) << "round " << round << " time " << time;
    }
  }
}

TEST_F(DatasetsTest, MergeInterleavesByTimeWithTheDestinationFirstOnTies) {
  fill(1, {10, 8, 6, 4}, 1);
  fill(2, {9, 8, 5, 1}, 2);
  EXPECT_EQ(dataMerge(1, 2), 8);
  EXPECT_EQ(times(1), (std::vector<double>{10, 9, 8, 8, 6, 5, 4, 1}));
  EXPECT_EQ(dataVar(1, 2, 2), 1.0);  // the destination's row of time 8
  EXPECT_EQ(dataVar(1, 3, 2), 2.0);
  EXPECT_EQ(datasetEntry(1)->capacity, 0);
  // Into a set without data: a copy.
  EXPECT_EQ(dataMerge(3, 2), 4);
  EXPECT_EQ(times(3), (std::vector<double>{9, 8, 5, 1}));
  dataNew(4, 2, 4);
  EXPECT_EQ(dataMerge(4, 2), 0);
  EXPECT_EQ(dataMerge(2, 5), 0);
  EXPECT_EQ(reports("dataMerge"), 2);
}

TEST_F(DatasetsTest, ClipCutsTheRowCountOnly) {
  fill(1, {5, 4, 3});
  EXPECT_EQ(dataClip(1, 2), 2);
  EXPECT_EQ(datasetEntry(1)->rows, 2);
  EXPECT_EQ(dataClip(1, 3), 0);
  EXPECT_EQ(dataClip(1, -1), 0);
  EXPECT_EQ(dataClip(1600, 0), 0);
  EXPECT_EQ(reports("dataClip"), 3);
}

TEST_F(DatasetsTest, FieldAccessRange) {
  fill(1, {30, 20, 10});  // 3 rows, 4 words: fields 0..2
  struct Case {
    int row, field;
    bool inRange;
  } cases[] = {{0, 0, true},   {2, 2, true},  {3, 0, false},  {-1, 0, true}, {-3, 1, true},
               {-4, 0, false}, {0, 3, false}, {0, -1, false}, {1, 1, true}};
  for (const Case& c : cases) {
    dataSet(1, c.row, c.field, 7.0);
    EXPECT_EQ(dataVar(1, c.row, c.field), c.inRange ? 7.0 : 0.0) << c.row << " " << c.field;
    EXPECT_EQ(dataStr(1, c.row, c.field) != nullptr, c.inRange) << c.row << " " << c.field;
  }
  EXPECT_EQ(dataVar(1, -3, 1), dataVar(1, 0, 1));  // -rows is row 0
  EXPECT_EQ(dataVar(9, 0, 0), 0.0);
}

TEST_F(DatasetsTest, FieldsHoldFloatsIntegersAndTexts) {
  dataNew(1, 2, 4);
  dataSet(1, 0, 1, 0.1);
  EXPECT_EQ(dataVar(1, 0, 1), static_cast<double>(0.1f));
  dataSet(1, 0, 2, 123456789);
  EXPECT_EQ(dataInt(1, 0, 2), 123456789);
  dataSet(1, 0, 0, 44000.25);
  dataSet(1, 0, 0, 7);  // an integer into the time is refused
  EXPECT_EQ(dataVar(1, 0, 0), 44000.25);
  int32_t low;
  double t = 44000.25;
  std::memcpy(&low, &t, 4);
  EXPECT_EQ(dataInt(1, 0, 0), low);
  std::memcpy(const_cast<char*>(dataStr(1, 1, 1)), "abcdefg", 8);  // over fields 1 and 2
  EXPECT_STREQ(dataStr(1, 1, 1), "abcdefg");
  EXPECT_STREQ(dataStr(1, 1, 2), "efg");
}

TEST_F(DatasetsTest, NameIndex) {
  EXPECT_EQ(stridx(nullptr), 0);
  EXPECT_EQ(stridx(""), 0);
  EXPECT_STREQ(strxid(0), "");
  EXPECT_EQ(stridx("EUR/USD"), 0);
  EXPECT_EQ(stridx("GBP/USD"), 1);
  EXPECT_EQ(stridx("EUR/USD"), 0);
  EXPECT_EQ(stridx("ABCDEFGHIJKLMNOPQRST"), 2);
  EXPECT_EQ(stridx("ABCDEFGHIJKLMNOxyz"), 2);  // the same first 15 characters
  EXPECT_STREQ(strxid(2), "ABCDEFGHIJKLMNO");
  EXPECT_STREQ(strxid(3), "");
  EXPECT_STREQ(strxid(-1), "");
  EXPECT_STREQ(strxid(1500), "");
  for (int i = 3; i < kDatasetCount; ++i) ASSERT_EQ(stridx(("n" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(stridx("one too many"), 0);
  EXPECT_EQ(stridx("n1499"), 1499);
}

int releases = 0;
void countRelease() { ++releases; }

TEST_F(DatasetsTest, FreeDatasetsReleasesEveryBlockAndResetsTheTable) {
  int live = engine::memory(2);
  fill(1, {3, 2, 1});
  dataAppendRow(1500, 2);
  stridx("name");
  nextChainDataset = 1020;
  parseEchoFlag = 0;
  releaseDistributionBuffers = countRelease;
  releases = 0;
  freeDatasets();
  releaseDistributionBuffers = nullptr;
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(engine::memory(2), live);
  EXPECT_EQ(datasetEntry(1)->rows, 0);
  EXPECT_EQ(datasetEntry(1500)->data, nullptr);
  EXPECT_STREQ(strxid(0), "");
  EXPECT_EQ(nextChainDataset, kFirstChainDataset);
  EXPECT_EQ(parseEchoFlag, 1);
}

}  // namespace
