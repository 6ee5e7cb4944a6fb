// Whether a window can be opened: a DISPLAY is set and an X connection
// succeeds; and a round trip on a toolkit's connection.
#pragma once

namespace platform {

bool displayAvailable();

// Waits until the X server has handled every request of the connection (an
// Xlib Display, as a toolkit hands it out; null does nothing): the events
// it made until then are in the connection's queue afterwards.
void syncDisplay(void* xDisplay);

}  // namespace platform
