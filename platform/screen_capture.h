// Pictures of the screen: a rectangle of the X display's root window written
// as a PNG file, so that tests can keep and look at what a window showed.
// Uses the platform's own X connection. GUI thread only.
#pragma once
#include <string>

namespace platform {

// Writes the rectangle (screen pixels; clipped to the screen) as a PNG file.
// False when there is no display, the rectangle lies outside the screen or the
// file can't be written.
bool captureScreenRect(int x, int y, int width, int height, const std::string& pngPath);

}  // namespace platform
