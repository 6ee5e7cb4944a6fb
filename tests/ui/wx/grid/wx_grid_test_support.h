// The window system for the grid window tests: started once for the test
// program with one active event loop, and a bounded pump of its events.
#pragma once
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>

namespace ui::wxview {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "grid_view_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(std::getenv("DISPLAY")) << "this test runs under xvfb-run";
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxInitAllImageHandlers();
    loop() = std::make_unique<wxGUIEventLoop>();
    wxEventLoopBase::SetActive(loop().get());
  }
  void TearDown() override {
    wxEventLoopBase::SetActive(nullptr);
    loop().reset();
    wxEntryCleanup();
  }
  // Dispatches what is pending, rounds times 10 ms apart.
  static void pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
      while (loop()->Pending()) loop()->Dispatch();
      wxTheApp->ProcessPendingEvents();
      wxTheApp->ProcessIdle();
      wxMilliSleep(10);
    }
  }

 private:
  static std::unique_ptr<wxGUIEventLoop>& loop() {
    static std::unique_ptr<wxGUIEventLoop> instance;
    return instance;
  }
};

}  // namespace ui::wxview
