// Runs under xvfb-run: a reachable display is found, a wrong or missing one not.
#include "platform/display.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(DisplayTest, ReachableDisplay) {
  const char* name = getenv("DISPLAY");
  ASSERT_TRUE(name && *name) << "this test runs under xvfb-run";
  EXPECT_TRUE(platform::displayAvailable());
}

TEST(DisplayTest, MissingOrUnreachableDisplay) {
  const char* old = getenv("DISPLAY");
  std::string saved = old ? old : "";
  unsetenv("DISPLAY");
  EXPECT_FALSE(platform::displayAvailable());
  setenv("DISPLAY", "", 1);
  EXPECT_FALSE(platform::displayAvailable());
  setenv("DISPLAY", ":987", 1);
  EXPECT_FALSE(platform::displayAvailable());
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
}

}  // namespace
