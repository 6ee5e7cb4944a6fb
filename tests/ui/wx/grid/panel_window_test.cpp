// The control panel's frame on the screen, under Xvfb, without a main window:
// a panel of more rows than the screen holds opens as high as the rows that
// fit, scrolls, and spreads its columns over the width beside the vertical
// scroll bar. A screenshot is kept in Log/ beside the test binary.
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>

#include <filesystem>

#include "engine/state/global_state.h"
#include "platform/screen_capture.h"
#include "scriptlib/system/control_panel.h"
#include "tests/ui/wx/grid/wx_grid_test_support.h"
#include "ui/wx/grid/grid_view.h"
#include "ui/wx/grid/panel_window.h"

using namespace ui;
using namespace ui::wxview;

namespace {

TEST(PanelWindowTest, TallPanelScrollsAndWidensItsColumns) {
  engine::initGlobalState(0);
  installPanelWindow();
  ASSERT_EQ(scriptlib::panel(60, 3, 0xC0C0C0, 100), 1);
  for (int r = 0; r < 60; ++r) scriptlib::panelSet(r, 0, ("Row " + std::to_string(r)).c_str(), 0xE0E0E0, 8, 1);
  scriptlib::panelSet(0, 2, "Go", 0xC8D8E8, 12, 4);
  WxEnvironment::pump(20);
  wxFrame* frame = panelFrame();
  ASSERT_TRUE(frame);
  CGridCtrl& grid = panelView()->grid();

  const wxRect work = wxDisplay(0u).GetClientArea();
  const wxSize client = frame->GetClientSize();
  EXPECT_EQ(client.x, 300);
  EXPECT_EQ(client.y % 22, 0) << "whole rows of 22 pixels";
  EXPECT_LT(client.y, 60 * 22);
  EXPECT_LE(client.y, work.height - 40);
  EXPECT_EQ(grid.GetRowCount(), 60);
  EXPECT_TRUE(grid.IsScrollBarShown(kVerticalBar));
  EXPECT_FALSE(grid.IsScrollBarShown(kHorizontalBar));
  EXPECT_EQ(grid.GetColumnWidth(0) + grid.GetColumnWidth(1) + grid.GetColumnWidth(2), grid.GetClientRect().Width());
  EXPECT_LT(grid.GetClientRect().Width(), 300) << "beside the bar";

  const std::filesystem::path log = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "Log";
  std::filesystem::create_directories(log);
  const wxRect r = frame->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / "tall_panel.png").string()));

  EXPECT_EQ(scriptlib::panel(0, 0, 0, 0), 0);
  WxEnvironment::pump(5);
  EXPECT_FALSE(panelFrame());
  scriptlib::setPanelWindow(nullptr);
}

}  // namespace
