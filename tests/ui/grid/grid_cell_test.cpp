// Grid cells: their defaults and fallbacks to the default cells, the default
// cell's sizing from its font, text and cell extents (word breaks, vertical
// text, images), hover lighting, copying, and the editor hooks.
#include "ui/grid/grid_cell.h"

#include <gtest/gtest.h>

#include "tests/ui/grid/grid_test_support.h"
#include "ui/grid/grid_ctrl.h"

using namespace ui;
using gridtest::CellMeasurer;
using gridtest::RecordingWindow;
using gridtest::TableImages;

TEST(GridCell, NewCellStartsReadOnlyAndFallsBackToItsDefaultCell) {
  CellMeasurer measurer;
  CGridCtrl grid(2, 2, 1, 0, GridSystemInfo{}, &measurer);
  CGridCellBase* body = grid.CellAt(1, 0);
  CGridCellBase* heading = grid.CellAt(0, 0);
  ASSERT_TRUE(body && heading);
  EXPECT_EQ(body->GetState(), gridstate::kReadOnly);
  EXPECT_EQ(heading->GetState(), gridstate::kReadOnly | gridstate::kFixed | gridstate::kFixedRow);
  EXPECT_EQ(body->GetImage(), -1);
  EXPECT_EQ(body->GetData(), 0);
  EXPECT_EQ(body->GetText(), "");
  EXPECT_TRUE(body->IsDefaultFont());
  EXPECT_EQ(body->GetDefaultCell(), grid.GetDefaultCell(false, false));
  EXPECT_EQ(heading->GetDefaultCell(), grid.GetDefaultCell(true, false));
  EXPECT_EQ(body->GetFormat(), gridfmt::kDefault);
  EXPECT_EQ(body->GetFont(), grid.GetDefaultCell(false, false)->GetFont());
  // The margin is one blank of the message font: 7 pixels with this measurer.
  EXPECT_EQ(body->GetMargin(), 7u);

  // A font of the default cell reaches every cell that has none of its own.
  GridLogFont bold = GridSystemInfo::DefaultMessageFont();
  bold.weight = 700;
  grid.SetFont(bold);
  EXPECT_EQ(body->GetFont()->weight, 700);
  EXPECT_EQ(body->GetMargin(), 8u);
}

TEST(GridCell, CellWithoutGridAnswersNeutrally) {
  CGridCell cell;
  EXPECT_EQ(cell.GetDefaultCell(), nullptr);
  EXPECT_EQ(cell.GetFormat(), 0u);
  EXPECT_EQ(cell.GetMargin(), 0u);
  EXPECT_EQ(cell.GetFont(), nullptr);
  EXPECT_EQ(cell.GetTextExtent("abc"), (GridSize{0, 0}));
  GridRect rect{10, 10, 60, 30};
  cell.SetImage(0);
  EXPECT_TRUE(cell.GetTextRect(&rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_FALSE(cell.Edit(0, 0, rect, {}, 8, 'a'));
  EXPECT_FALSE(cell.IsEditing());
}

TEST(GridCell, DefaultCellKeepsReadOnlyAndIgnoresStateAndData) {
  CGridDefaultCell cell;
  EXPECT_EQ(cell.GetState(), gridstate::kReadOnly);
  cell.SetState(gridstate::kSelected);
  cell.SetData(42);
  EXPECT_EQ(cell.GetState(), gridstate::kReadOnly);
  EXPECT_TRUE(cell.IsReadOnly());
  EXPECT_EQ(cell.GetData(), 0);
  EXPECT_EQ(cell.GetFormat(), gridfmt::kDefault);
  EXPECT_EQ(cell.GetTextColour(), kClrDefault);
  EXPECT_EQ(cell.GetBackColour(), kClrDefault);
}

TEST(GridCell, DefaultCellSizeComesFromItsFont) {
  // Without a measurer: margin 3 and 40 x 16.
  CGridCtrl plain;
  const CGridDefaultCell* def = plain.GetDefaultCell(false, false);
  EXPECT_EQ(def->GetMargin(), 3u);
  EXPECT_EQ(def->GetWidth(), 40);
  EXPECT_EQ(def->GetHeight(), 16);

  // With one: one blank is the margin; " XXXXXXXXXXXX " (14 characters of 7
  // pixels) the width; the line height 13 times 3 / 2 (19) the height.
  CellMeasurer measurer;
  CGridCtrl measured(0, 0, 0, 0, GridSystemInfo{}, &measurer);
  def = measured.GetDefaultCell(true, true);
  EXPECT_EQ(def->GetMargin(), 7u);
  EXPECT_EQ(def->GetWidth(), 98);
  EXPECT_EQ(def->GetHeight(), 19);
  // A null font changes nothing.
  measured.GetDefaultCell(true, true)->SetFont(nullptr);
  EXPECT_EQ(def->GetWidth(), 98);
  EXPECT_NE(def->GetFont(), nullptr);
}

TEST(GridCell, TextExtentAddsMarginsAndTurnsForVerticalText) {
  CellMeasurer measurer;
  CGridCtrl grid(1, 1, 0, 0, GridSystemInfo{}, &measurer);
  CGridCellBase* cell = grid.CellAt(0, 0);
  cell->SetMargin(2);
  // "abcd": 28 x 13, plus two margins each way.
  EXPECT_EQ(cell->GetTextExtent("abcd"), (GridSize{32, 17}));
  // No text: the default cell's size, without margins.
  EXPECT_EQ(cell->GetTextExtent(""), (GridSize{98, 19}));

  GridLogFont vertical = GridSystemInfo::DefaultMessageFont();
  vertical.escapement = 900;
  cell->SetFont(&vertical);
  // Width = measured height + 2 margins, height = measured width + 6 margins.
  EXPECT_EQ(cell->GetTextExtent("abcd"), (GridSize{13 + 4, 28 + 12}));
  vertical.escapement = -900;
  cell->SetFont(&vertical);
  EXPECT_EQ(cell->GetTextExtent("abcd"), (GridSize{17, 40}));
}

TEST(GridCell, WordBreakTextIsLaidOutInItsWidestLine) {
  CellMeasurer measurer;
  CGridCtrl grid(1, 1, 0, 0, GridSystemInfo{}, &measurer);
  CGridCellBase* cell = grid.CellAt(0, 0);
  cell->SetMargin(0);
  cell->SetFormat(gridfmt::kWordBreak);
  // Widest line "cdef" is 28: the layout gets 29 pixels, two lines of 13.
  EXPECT_EQ(cell->GetTextExtent("ab\ncdef"), (GridSize{28, 26}));
  EXPECT_EQ(measurer.wrapWidths, std::vector<int>{29});
  // Single-line format wins over word breaks: one line of 7 characters.
  cell->SetFormat(gridfmt::kWordBreak | gridfmt::kSingleLine);
  EXPECT_EQ(cell->GetTextExtent("ab\ncdef"), (GridSize{49, 13}));
}

TEST(GridCell, CellExtentCountsImageAndFixedBorder) {
  CellMeasurer measurer;
  TableImages images;
  images.sizes[0] = {16, 30};
  CGridCtrl grid(2, 1, 1, 0, GridSystemInfo{}, &measurer);
  grid.SetImageList(&images);
  CGridCellBase* body = grid.CellAt(1, 0);
  body->SetMargin(2);
  body->SetText("abc");  // 21 x 13, with margins 25 x 17
  EXPECT_EQ(body->GetCellExtent(), (GridSize{26, 18}));
  body->SetImage(0);
  // Width 25 + image 16 + one margin (2 * 2 < 25), then + 1; height
  // max(17, 30 + 4) + 1.
  EXPECT_EQ(body->GetCellExtent(), (GridSize{25 + 16 + 2 + 1, 35}));
  body->SetImage(5);  // not in the list: as without an image
  EXPECT_EQ(body->GetCellExtent(), (GridSize{26, 18}));
  CGridCellBase* heading = grid.CellAt(0, 0);
  heading->SetMargin(2);
  heading->SetText("abc");
  EXPECT_EQ(heading->GetCellExtent(), (GridSize{27, 19}));

  GridRect rect{10, 0, 100, 20};
  body->SetImage(0);
  body->GetTextRect(&rect);
  EXPECT_EQ(rect.left, 10 + 16 + 1 + 2);
}

struct HoverCase {
  GridColour back;
  GridColour lit;  // while the mouse is over a clickable cell
};

TEST(GridCell, ClickableCellIsLitWhileTheMouseIsOverIt) {
  const HoverCase cases[] = {
      {MakeColour(200, 100, 0), MakeColour(220, 110, 0)},
      {MakeColour(250, 240, 10), MakeColour(255, 255, 11)},
      {MakeColour(0, 0, 0), MakeColour(0, 0, 0)},  // black is not lit
      {kClrDefault, kClrDefault},                   // nor the default colour
  };
  CGridCtrl grid(1, 1);
  for (const HoverCase& c : cases) {
    SCOPED_TRACE(c.back);
    CGridCellBase* cell = grid.CellAt(0, 0);
    grid.SetCellState(0, 0, gridstate::kClickable | gridstate::kReadOnly);
    grid.SetCellBackColour(0, 0, c.back);
    cell->OnMouseEnter();
    EXPECT_EQ(cell->GetBackColour(), c.lit);
    EXPECT_TRUE(cell->GetState() & gridstate::kHot);
    cell->OnMouseLeave();
    EXPECT_EQ(cell->GetBackColour(), c.back);
    EXPECT_FALSE(cell->GetState() & gridstate::kHot);
  }
  // A cell that is not clickable only becomes hot.
  grid.SetCellState(0, 0, gridstate::kReadOnly);
  grid.SetCellBackColour(0, 0, MakeColour(200, 100, 0));
  grid.CellAt(0, 0)->OnMouseEnter();
  EXPECT_EQ(grid.CellAt(0, 0)->GetBackColour(), MakeColour(200, 100, 0));
  EXPECT_EQ(grid.CellAt(0, 0)->GetState(), gridstate::kReadOnly | gridstate::kHot);
}

TEST(GridCell, CopyTakesPropertiesButNotHoverOrEditing) {
  CGridCtrl grid(1, 2);
  CGridCellBase* from = grid.CellAt(0, 0);
  from->SetText("x");
  from->SetImage(3);
  from->SetData(77);
  from->SetState(gridstate::kModified);
  from->SetFormat(gridfmt::kRight);
  from->SetTextColour(0x0000FF);
  from->SetBackColour(0x00FF00);
  from->SetSavedBackColour(0x123456);
  GridLogFont font = GridSystemInfo::DefaultMessageFont();
  font.weight = 700;
  from->SetFont(&font);
  from->SetMargin(5);

  CGridCell to;
  to.CopyFrom(*from);
  EXPECT_EQ(to.GetGrid(), &grid);
  EXPECT_EQ(to.GetText(), "x");
  EXPECT_EQ(to.GetImage(), 3);
  EXPECT_EQ(to.GetData(), 77);
  EXPECT_EQ(to.GetState(), gridstate::kModified);
  EXPECT_EQ(to.GetFormat(), gridfmt::kRight);
  EXPECT_EQ(to.GetTextColour(), 0x0000FFu);
  EXPECT_EQ(to.GetBackColour(), 0x00FF00u);
  EXPECT_EQ(to.GetSavedBackColour(), 0u);
  ASSERT_FALSE(to.IsDefaultFont());
  EXPECT_EQ(to.GetFont()->weight, 700);
  EXPECT_NE(to.GetFont(), from->GetFont());
  EXPECT_EQ(to.GetMargin(), 5u);

  // A source on the default font leaves the copy on the default font.
  to.CopyFrom(*grid.CellAt(0, 1));
  EXPECT_TRUE(to.IsDefaultFont());
  to.Reset();
  EXPECT_EQ(to.GetState(), gridstate::kReadOnly);
  EXPECT_EQ(to.GetGrid(), nullptr);
  EXPECT_EQ(to.GetImage(), -1);
}

TEST(GridCell, EditOpensOneEditorAndFeedsItAfterwards) {
  RecordingWindow window;
  CGridCtrl grid(1, 1);
  grid.AttachWindow(&window);
  CGridCellBase* cell = grid.CellAt(0, 0);
  cell->SetText("12");
  cell->SetFormat(gridfmt::kRight | gridfmt::kVCenter);
  ASSERT_TRUE(cell->Edit(0, 0, {0, 0, 49, 19}, {}, 8, 'x'));
  ASSERT_EQ(window.editors.size(), 1u);
  const gridtest::FakeEditor& editor = *window.editors[0];
  EXPECT_EQ(editor.request.alignment, kEditRight);
  EXPECT_EQ(editor.request.text, "12");
  EXPECT_EQ(editor.request.firstChar, 'x');
  EXPECT_EQ(editor.request.controlId, 8);
  EXPECT_TRUE(cell->IsEditing());
  EXPECT_TRUE(grid.CellEditingFlag(0, 0));
  cell->Edit(0, 0, {0, 0, 49, 19}, {}, 8, 'y');
  EXPECT_EQ(window.editors.size(), 1u);
  EXPECT_EQ(window.editors[0]->chars, std::vector<int>{'y'});
  cell->EndEdit();
  EXPECT_EQ(window.editors[0]->ends, 1);
  cell->OnEndEdit();
  EXPECT_FALSE(cell->IsEditing());
  EXPECT_EQ(cell->GetEditWnd(), nullptr);
}

TEST(GridCell, CellClassesAreMadeByTheirRecords) {
  CGridCtrl grid(1, 1);
  std::unique_ptr<CGridCellBase> made(grid.CreateCell(0, 0));
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->GetCellClass().name, "CGridCell");
  grid.SetDefaultCellType(&CGridDefaultCell::kClass);
  made.reset(grid.CreateCell(0, 0));
  EXPECT_STREQ(made->GetCellClass().name, "CGridDefaultCell");
  grid.SetDefaultCellType(&CGridCellBase::kClass);
  EXPECT_EQ(grid.CreateCell(0, 0), nullptr);
}
