// Installs the engine-backed run and learning links of analysis, as the
// program's start does (analysis::attachToEngine): once when the test binary
// starts (for programs without a test runner) and before each test, so that
// a test that installs its own double or empties a slot leaves the program's
// links to the next.
#include <gtest/gtest.h>

#include "analysis/engine_links.h"
#include "analysis/learning/learning_links.h"

namespace {

void installEngineLinks() {
  analysis::setRunLinks(&analysis::engineLinks());
  analysis::setLearningLinks(&analysis::engineLearningLinks());
}

class InstallBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { installEngineLinks(); }
};

struct InstallAtStart {
  InstallAtStart() {
    installEngineLinks();
    ::testing::UnitTest::GetInstance()->listeners().Append(new InstallBeforeEachTest);
  }
} installAtStart;

}  // namespace
