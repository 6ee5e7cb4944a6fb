// Sorting (checked against std::sort of the same keys), fitting columns and
// rows with a fixed-cell measurer, saving the grid as text with its escapes,
// and the page layout of a printout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/file_size_limit.h"
#include "tests/ui/grid/grid_test_support.h"
#include "ui/grid/grid_ctrl.h"
#include "ui/grid/grid_text.h"

using namespace ui;
using gridtest::CellMeasurer;
using gridtest::RecordingReporter;
using gridtest::RecordingWindow;

namespace {

// A grid of two heading rows and n body rows: column 0 names the row
// ("#i"), column 1 holds a key drawn from a small alphabet (so keys repeat),
// each row has its own height and data word.
void FillRandom(CGridCtrl& grid, int n, unsigned seed) {
  std::mt19937 random(seed);
  grid.SetRowCount(n + 2);
  grid.SetColumnCount(2);
  grid.SetFixedRowCount(2);
  grid.SetCellText(0, 1, "zz-heading");
  grid.SetCellText(1, 1, "");
  for (int r = 2; r < n + 2; ++r) {
    std::string key;
    const int length = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) key += static_cast<char>('a' + random() % 4);
    grid.SetCellText(r, 0, "#" + std::to_string(r));
    grid.SetCellText(r, 1, key);
    grid.SetRowHeight(r, 10 + r);
    grid.SetCellData(r, 1, r * 7);
  }
}

struct RowRecord {
  std::string key;
  int height;
  GridData data;
};

std::map<std::string, RowRecord> Records(const CGridCtrl& grid) {
  std::map<std::string, RowRecord> records;
  for (int r = 2; r < grid.GetRowCount(); ++r)
    records[grid.GetCellText(r, 0)] = {grid.GetCellText(r, 1), grid.GetRowHeight(r),
                                       grid.GetCellData(r, 1)};
  return records;
}

std::vector<std::string> Keys(const CGridCtrl& grid) {
  std::vector<std::string> keys;
  for (int r = 2; r < grid.GetRowCount(); ++r) keys.push_back(grid.GetCellText(r, 1));
  return keys;
}

int CompareNumbers(const CGridCellBase* a, const CGridCellBase* b, GridData) {
  const double x = std::atof(a->GetText().c_str());
  const double y = std::atof(b->GetText().c_str());
  return x < y ? -1 : x > y ? 1 : 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string TempPath(const char* name) { return std::string(TAVRO_TEST_BIN_DIR) + "/" + name; }

}  // namespace

TEST(GridSort, RowsSortLikeTheReferenceAndCarryTheirCellsAndHeights) {
  for (unsigned seed : {1u, 2u, 3u}) {
    for (int n : {2, 3, 17, 200}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " rows " << n);
      CGridCtrl grid;
      FillRandom(grid, n, seed);
      const auto before = Records(grid);
      std::vector<std::string> reference = Keys(grid);
      std::sort(reference.begin(), reference.end(),
                [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });

      ASSERT_TRUE(grid.SortByColumn(1, true));
      EXPECT_EQ(Keys(grid), reference);
      EXPECT_EQ(Records(grid).size(), before.size());
      for (const auto& [name, record] : Records(grid)) {
        EXPECT_EQ(record.key, before.at(name).key);
        EXPECT_EQ(record.height, before.at(name).height);
        EXPECT_EQ(record.data, before.at(name).data);
      }
      // The fixed rows never move.
      EXPECT_EQ(grid.GetCellText(0, 1), "zz-heading");
      EXPECT_EQ(grid.GetCellText(1, 1), "");

      ASSERT_TRUE(grid.SortByColumn(1, false));
      std::reverse(reference.begin(), reference.end());
      EXPECT_EQ(Keys(grid), reference);
      EXPECT_FALSE(grid.GetSortAscending());
    }
  }
}

TEST(GridSort, ComparisonFunctionAndPartialRanges) {
  CGridCtrl grid(6, 1, 1, 0);
  const char* numbers[] = {"head", "10", "9", "-2.5", "100", "9.5"};
  for (int r = 0; r < 6; ++r) grid.SetCellText(r, 0, numbers[r]);
  grid.SetCompareFunction(&CompareNumbers);
  ASSERT_TRUE(grid.SortByColumn(0, true));
  const std::vector<std::string> ascending = {"-2.5", "9", "9.5", "10", "100"};
  for (int r = 1; r < 6; ++r) EXPECT_EQ(grid.GetCellText(r, 0), ascending[static_cast<size_t>(r - 1)]);
  // The text comparison would order them as byte strings.
  ASSERT_TRUE(grid.SortWithFunction(&CompareCellTexts, 0, true));
  const std::vector<std::string> bytes = {"-2.5", "10", "100", "9", "9.5"};
  for (int r = 1; r < 6; ++r) EXPECT_EQ(grid.GetCellText(r, 0), bytes[static_cast<size_t>(r - 1)]);
  // A part of the rows only.
  ASSERT_TRUE(grid.SortRows(&CompareNumbers, 0, false, 0, 3, 5));
  EXPECT_EQ(grid.GetCellText(2, 0), "10");
  EXPECT_EQ(grid.GetCellText(3, 0), "100");
  EXPECT_EQ(grid.GetCellText(4, 0), "9.5");
  EXPECT_EQ(grid.GetCellText(5, 0), "9");
  // Refused: a column outside the table, an empty range.
  EXPECT_FALSE(grid.SortRows(&CompareNumbers, 1, true, 0, 1, -1));
  EXPECT_FALSE(grid.SortRows(&CompareNumbers, 0, true, 0, 4, 4));
  EXPECT_FALSE(grid.SortByColumn(3, true));
  EXPECT_EQ(grid.GetSortColumn(), 0);
}

TEST(GridSort, SortingResetsSelectionAndFocusAndMarksTheHeading) {
  RecordingWindow window;
  CGridCtrl grid(5, 2, 1, 0);
  grid.AttachWindow(&window);
  grid.OnSize(300, 300);
  grid.SetSelectedRange(1, 0, 2, 1);
  grid.SetFocusCell(3, 1);
  grid.SetHeaderSort(true);
  grid.SetSelectionStartCell({0, 1});
  grid.OnFixedRowClick({0, 1});
  EXPECT_EQ(grid.GetSortColumn(), 1);
  EXPECT_TRUE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetFocusCell(), CCellID());
  // The click also selects the column (fixed row selection is on).
  EXPECT_EQ(grid.GetSelectedRange(), CCellRange(1, 1, 4, 1));
  grid.OnFixedRowClick({0, 1});  // the same heading again: descending
  EXPECT_FALSE(grid.GetSortAscending());
  grid.OnFixedRowClick({0, 0});
  EXPECT_TRUE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetSortColumn(), 0);
}

TEST(GridFit, ColumnTakesItsWidestCellByAutoSizeStyle) {
  CellMeasurer measurer;
  CGridCtrl grid(4, 2, 1, 0, GridSystemInfo{}, &measurer);
  // Margin 7 (one blank). Heading: 13 characters = 91 + 14 + 1, + 1 fixed.
  grid.SetCellText(0, 0, "Heading title");
  grid.SetCellText(1, 0, "ab");
  grid.SetCellText(2, 0, "abcdefghij");  // 70 + 14 + 1
  grid.SetCellText(3, 0, "x");
  struct Case {
    int style;
    int width;
  } cases[] = {{gridautosize::kBoth, 107}, {gridautosize::kHeader, 107}, {gridautosize::kData, 85}};
  for (const Case& c : cases) {
    ASSERT_TRUE(grid.FitColumnWidth(0, c.style));
    EXPECT_EQ(grid.GetColumnWidth(0), c.width) << c.style;
  }
  grid.SetAutoSizeStyle(gridautosize::kData);
  ASSERT_TRUE(grid.FitColumnWidth(0));
  EXPECT_EQ(grid.GetColumnWidth(0), 85);
  // An empty cell counts with the default cell's size (98 + 1).
  ASSERT_TRUE(grid.FitColumnWidth(1, gridautosize::kData));
  EXPECT_EQ(grid.GetColumnWidth(1), 99);

  // Hidden columns stay hidden; without a measurer nothing is fitted.
  grid.SetColumnWidth(1, 0);
  EXPECT_FALSE(grid.FitColumnWidth(1));
  grid.FitAllColumns(gridautosize::kBoth);
  EXPECT_EQ(grid.GetColumnWidth(1), 0);
  EXPECT_EQ(grid.GetColumnWidth(0), 107);
  grid.SetTextMeasurer(nullptr);
  grid.SetColumnWidth(0, 5);
  EXPECT_FALSE(grid.FitColumnWidth(0));
  EXPECT_EQ(grid.GetColumnWidth(0), 5);

  // A style whose rows do not exist (headings of a grid without any) leaves
  // the width as it is.
  CGridCtrl plain(3, 1, 0, 0, GridSystemInfo{}, &measurer);
  plain.SetColumnWidth(0, 33);
  EXPECT_FALSE(plain.FitColumnWidth(0, gridautosize::kHeader));
  EXPECT_EQ(plain.GetColumnWidth(0), 33);
}

TEST(GridFit, RowTakesItsTallestCell) {
  CellMeasurer measurer;
  CGridCtrl grid(2, 3, 0, 0, GridSystemInfo{}, &measurer);
  for (int c = 0; c < 3; ++c) grid.SetCellText(0, c, "ab");
  grid.SetCellFormat(0, 1, gridfmt::kWordBreak);
  grid.SetCellText(0, 1, "ab\ncd");  // two lines: 26 + 14 + 1
  ASSERT_TRUE(grid.FitRowHeight(0));
  EXPECT_EQ(grid.GetRowHeight(0), 41);
  grid.SetRowHeight(1, 0);
  EXPECT_FALSE(grid.FitRowHeight(1));
  EXPECT_EQ(grid.GetRowHeight(1), 0);
}

TEST(GridSave, FieldsJoinedBySeparatorAndRowsEndedByLineFeed) {
  CGridCtrl grid(3, 2);
  const char* texts[3][2] = {{"a", "b"}, {"c", ""}, {"", "f"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) grid.SetCellText(r, c, texts[r][c]);
  const std::string path = TempPath("grid_save.txt");
  ASSERT_TRUE(grid.SaveGridText(path, ','));
  EXPECT_EQ(ReadFile(path), "a,b\nc,\n,f\n");
  ASSERT_TRUE(grid.SaveGridText(path, '\t'));
  EXPECT_EQ(ReadFile(path), "a\tb\nc\t\n\tf\n");
  std::remove(path.c_str());
}

TEST(GridSave, TypedSeparatorsAndLineBreaksCannotShiftTheFile) {
  CGridCtrl grid(1, 4);
  grid.SetCellText(0, 0, "1,5");
  grid.SetCellText(0, 1, "x;y");
  grid.SetCellText(0, 2, "two\r\nlines");
  grid.SetCellText(0, 3, "C:\\xdir\\a");
  const std::string path = TempPath("grid_escape.txt");
  ASSERT_TRUE(grid.SaveGridText(path, ','));
  const std::string saved = ReadFile(path);
  EXPECT_EQ(saved, "1\\x2C5,x\\x3By,two\\x0D\\x0Alines,C:\\x5Cxdir\\a\n");
  // The file has one line of four fields, and no ";" (which would make a
  // panel file read as the local form).
  EXPECT_EQ(std::count(saved.begin(), saved.end(), ','), 3);
  EXPECT_EQ(saved.find(';'), std::string::npos);
  // Each field reads back as typed.
  std::vector<std::string> fields;
  std::stringstream line(saved.substr(0, saved.size() - 1));
  for (std::string field; std::getline(line, field, ',');) fields.push_back(UnescapeGridField(field));
  EXPECT_EQ(fields, (std::vector<std::string>{"1,5", "x;y", "two\r\nlines", "C:\\xdir\\a"}));
  std::remove(path.c_str());
}

TEST(GridSave, FailuresAreShownAndReported) {
  RecordingReporter reporter;
  CGridCtrl grid(1, 1);
  grid.SetCellText(0, 0, "x");
  grid.SetReporter(&reporter);
  EXPECT_FALSE(grid.SaveGridText(TempPath("no_such_folder/grid.txt"), ','));
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_NE(reporter.messages[0].find("no_such_folder/grid.txt"), std::string::npos);

  // A device is no file to replace: it is refused and stays what it is.
  RecordingWindow window;
  grid.AttachWindow(&window);
  EXPECT_FALSE(grid.SaveGridText("/dev/full", ','));
  EXPECT_EQ(window.messages, std::vector<std::string>{"/dev/full: a device, not a file"});
  EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character);
}

// A write that fails half way (the disk full after 16 bytes) returns false,
// says so, and leaves the file that was there whole, with no temporary file
// beside it; the next write that fits replaces it.
TEST(GridSave, AFailedWriteLeavesTheOldFileWhole) {
  const std::string folder = TempPath("grid_full");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/panel.txt";
  const std::string old = "the old content of the file, longer than the limit\n";
  std::ofstream(path, std::ios::binary) << old;
  CGridCtrl grid(3, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.SetCellText(r, c, "cell" + std::to_string(r * 3 + c));
  RecordingWindow window;
  grid.AttachWindow(&window);
  {
    tavro_test::FileSizeLimit full(16);
    EXPECT_FALSE(grid.SaveGridText(path, ','));
  }
  EXPECT_EQ(window.messages, std::vector<std::string>{"Unable to save grid list"});
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  ASSERT_TRUE(grid.SaveGridText(path, ','));
  EXPECT_EQ(ReadFile(path), "cell0,cell1,cell2\ncell3,cell4,cell5\ncell6,cell7,cell8\n");
  std::filesystem::remove_all(folder);
}

TEST(GridPrint, PagesFollowThePaperAndTheRows) {
  CGridCtrl grid(11, 6, 1, 1);
  gridtest::Shape(grid, 20, 50);
  GridPrinterInfo printer;
  printer.charSize = {10, 20};
  printer.paperSize = {2300, 3000};
  printer.printerDpi = {600, 600};
  printer.screenDpi = {96, 96};
  // Page as wide as the table and the side margins: 300 + 8 x 10; its height
  // in the paper's proportion; less 6 lines of header, footer and gaps and
  // the heading row: 495 - 120 - 20.
  GridPrintLayout layout = grid.ComputePrintLayout(printer);
  EXPECT_EQ(layout.logicalPage, (GridSize{380, 495}));
  EXPECT_EQ(layout.pageHeight, 355);
  EXPECT_EQ(layout.pageFirstRows, std::vector<int>{1});
  EXPECT_EQ(layout.pageCount, 1);
  grid.SetPrintMarginInfo(10, -1, -1, -1, -1, -1, -1);  // a taller header
  layout = grid.ComputePrintLayout(printer);
  EXPECT_EQ(layout.pageHeight, 195);  // 9 rows of 20 fit, the tenth starts a page
  EXPECT_EQ(layout.pageFirstRows, (std::vector<int>{1, 10}));
  EXPECT_EQ(layout.pageCount, 2);
  EXPECT_EQ(grid.GetPrintMargins().footer, 2);

  // Page-width printing: the paper at screen resolution, three quarters;
  // columns that do not fit the width go on further pages.
  grid.SetPrintMarginInfo(2, 2, 4, 4, 1, 1, 1);
  grid.SetPageWidthPrinting(true);
  layout = grid.ComputePrintLayout(printer);
  EXPECT_EQ(layout.logicalPage, (GridSize{276, 360}));
  EXPECT_EQ(layout.pageWidth, 276 - 50 - 80);
  EXPECT_EQ(layout.pageFirstColumns, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(layout.pageMultiplier, 3);
  EXPECT_EQ(layout.pageCount, 3);
}
