// A recording window installed for each test of a binary whose tests run
// engine code without caring about the window (the printer's lines, the
// window's settings and selections at their recorded defaults). Its run mode
// is Test, as for the engine code under a run: only the stop bits stop it.
// One is installed at the binary's start (a death test's child sees that
// one) and a fresh one before each test; a test that looks at the window
// installs its own over it. Linked with tavro_use_recording_window.
#include <gtest/gtest.h>

#include <memory>

#include "tests/engine/run/recording_window.h"

namespace engine_test {
namespace {

class WindowForEachTest : public ::testing::EmptyTestEventListener {
 public:
  WindowForEachTest() { renew(); }
  void OnTestStart(const ::testing::TestInfo&) override { renew(); }

 private:
  void renew() {
    engine::setWindowPort(nullptr);  // the last one goes without putting back another
    window_.reset();
    window_ = std::make_unique<RecordingWindow>();
    window_->answers.runMode = engine::kRunModeTest;
    window_->install();
  }

  std::unique_ptr<RecordingWindow> window_;
};

struct AppendAtStart {
  AppendAtStart() { ::testing::UnitTest::GetInstance()->listeners().Append(new WindowForEachTest); }
} appendAtStart;

}  // namespace
}  // namespace engine_test
