// Without a display every desktop query reports nothing, and nothing fails.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/input_state.h"

namespace {

TEST(InputStateWithoutDisplay, ReportsNothing) {
  unsetenv("DISPLAY");
  EXPECT_FALSE(platform::keyDownForChar('a'));
  int x = -1, y = -1, buttons = -1;
  EXPECT_FALSE(platform::pointerState(0, &x, &y, &buttons));
  EXPECT_EQ(x, -1);
  EXPECT_EQ(platform::foregroundWindow(), 0u);
  EXPECT_EQ(platform::windowTitle(1234), "");
  EXPECT_FALSE(platform::isOwnWindow(1234));
  EXPECT_FALSE(platform::keepDisplayAwake(true));
}

}  // namespace
