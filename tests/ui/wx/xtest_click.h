// A left click at a screen point through XTEST, on a connection of its own
// (any thread); returns once the X server has handled it. False without a display.
#pragma once

namespace tavro_test {

bool xtestClick(int x, int y);

}  // namespace tavro_test
