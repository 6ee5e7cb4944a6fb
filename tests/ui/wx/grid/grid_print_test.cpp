// Printing of the grid on pages drawn into a bitmap that stands for the
// paper (no printer is needed): the pages that the layout asks for, each
// with the column headings, the rows of its band scaled to the paper width,
// and the cell colours. The first page is kept as Log/grid_page1.png.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <filesystem>
#include <memory>

#include "tests/ui/wx/grid/wx_grid_test_support.h"
#include "ui/wx/grid/grid_paint.h"
#include "ui/wx/grid/grid_printout.h"
#include "ui/wx/grid/grid_view.h"

using namespace ui;
using namespace ui::wxview;

namespace {

constexpr int kPaperWidth = 850;
constexpr int kPaperHeight = 1100;

// The bounding box of the pixels of one colour; empty when there are none.
wxRect boxOf(const wxImage& image, GridColour colour) {
  int left = image.GetWidth(), top = image.GetHeight(), right = -1, bottom = -1;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (MakeColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == colour) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  return right < 0 ? wxRect() : wxRect(left, top, right - left + 1, bottom - top + 1);
}

class GridPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Portfolio panel");
    window_ = new wxWindow(frame_, wxID_ANY);  // stands for the grid's window
    grid_ = std::make_unique<CGridCtrl>(40, 3, 1, 1, screenGridSystemInfo());
    for (int c = 0; c < 3; ++c) grid_->SetColumnWidth(c, 100);
    for (int r = 0; r < 40; ++r) grid_->SetRowHeight(r, 20);
    grid_->SetCellText(0, 1, "Asset");
    grid_->SetCellText(0, 2, "Profit");
    grid_->SetCellBackColour(1, 1, 0x0000FF);   // red, on the first page
    grid_->SetCellBackColour(39, 2, 0xFF0000);  // blue, on the last page
    grid_->SetCellBackColour(0, 2, 0x00FF00);   // green heading, on every page
  }
  void TearDown() override { frame_->Destroy(); }

  // Prints page into a fresh paper bitmap.
  wxImage printPage(GridPrintout& printout, int page) {
    wxBitmap paper(kPaperWidth, kPaperHeight, 24);
    {
      wxMemoryDC dc(paper);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      printout.SetDC(&dc);
      if (page == 0) printout.OnPreparePrinting();
      else EXPECT_TRUE(printout.OnPrintPage(page));
      printout.SetDC(nullptr);
    }
    return paper.ConvertToImage();
  }

  wxFrame* frame_ = nullptr;
  wxWindow* window_ = nullptr;
  std::unique_ptr<CGridCtrl> grid_;
};

TEST_F(GridPrintTest, EveryBandOnItsPageWithHeadingsScaledToThePaper) {
  GridPrintout printout(*grid_, window_);  // the header takes the frame's title
  printout.SetPageSizePixels(kPaperWidth, kPaperHeight);
  printout.SetPPIPrinter(100, 100);
  printout.SetPPIScreen(96, 96);
  printPage(printout, 0);
  const GridPrintLayout& layout = printout.layout();
  ASSERT_GE(layout.pageCount, 2) << "40 rows of 20 pixels do not fit one page";
  int minPage, maxPage, from, to;
  printout.GetPageInfo(&minPage, &maxPage, &from, &to);
  EXPECT_EQ(minPage, 1);
  EXPECT_EQ(maxPage, layout.pageCount);
  EXPECT_FALSE(printout.HasPage(layout.pageCount + 1));

  const double scale = static_cast<double>(kPaperWidth) / layout.logicalPage.cx;
  for (int page = 1; page <= layout.pageCount; ++page) {
    const wxImage image = printPage(printout, page);
    if (page == 1) {
      std::filesystem::create_directories(std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log");
      image.SaveFile((std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log" / "grid_page1.png").string(),
                     wxBITMAP_TYPE_PNG);
    }
    const wxRect heading = boxOf(image, 0x00FF00);
    ASSERT_FALSE(heading.IsEmpty()) << "page " << page << " has the headings";
    EXPECT_NEAR(heading.width, 100 * scale, 3) << "a column's width scaled to the paper";
    EXPECT_NEAR(heading.x, (printout.charSize().cx * grid_->GetPrintMargins().left + 200) * scale, 3);
    EXPECT_EQ(boxOf(image, 0x0000FF).IsEmpty(), page != 1) << "row 1 only on page 1";
    EXPECT_EQ(boxOf(image, 0xFF0000).IsEmpty(), page != layout.pageCount) << "row 39 only on the last page";
    if (page == 1) {
      const wxRect red = boxOf(image, 0x0000FF);
      EXPECT_NEAR(red.y - heading.y, 20 * scale, 3) << "row 1 right below the headings";
    }
  }
}

TEST_F(GridPrintTest, WithoutPrintColoursNoCellIsFilled) {
  grid_->SetShadedPrintOut(false);
  GridPrintout printout(*grid_, window_);
  printout.SetPageSizePixels(kPaperWidth, kPaperHeight);
  printout.SetPPIPrinter(100, 100);
  printout.SetPPIScreen(96, 96);
  printPage(printout, 0);
  const wxImage image = printPage(printout, 1);
  EXPECT_TRUE(boxOf(image, 0x00FF00).IsEmpty());
  EXPECT_TRUE(boxOf(image, 0x0000FF).IsEmpty());
}

}  // namespace
