// Whether a window can be opened: a DISPLAY is set and an X connection succeeds.
#pragma once

namespace platform {

bool displayAvailable();

}  // namespace platform
