// Under a display: showChart opens the image it wrote with the chart viewer
// of the settings (a program whose name ends in ".exe" gets the image as its
// argument), and starts no viewer when the chart went to the chart window.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "analysis/run_progress.h"
#include "platform/display.h"
#include "tests/analysis/chart_fixture.h"

namespace analysis {
namespace {

class ChartViewerTest : public ChartFixture {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    display_ = display ? display : "";
    ChartFixture::SetUp();
    setenv("DISPLAY", display_.c_str(), 1);
  }
  std::string display_;
};

TEST_F(ChartViewerTest, ViewerGetsTheImage) {
  ASSERT_TRUE(platform::displayAvailable()) << "this test runs under xvfb-run";
  const std::filesystem::path viewer = folder.root() / "viewer.exe";
  writeFile(viewer, "#!/bin/sh\necho \"$1\" >> viewer.log\n");
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  links.viewer = viewer.string();

  links.hasChartWindow = true;  // to the chart window: no image, no viewer
  showChart("");
  EXPECT_FALSE(std::filesystem::exists("Log/Demo.png"));
  links.hasChartWindow = false;
  showChart("");
  ASSERT_TRUE(std::filesystem::exists("Log/Demo.png"));
  for (int i = 0; i < 500 && readFile("viewer.log").empty(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(readFile("viewer.log"), "Log/Demo.png\n");
}

}  // namespace
}  // namespace analysis
