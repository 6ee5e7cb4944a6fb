// Screen pictures: XGetImage of the root window, each pixel taken through the
// visual's colour masks, written through the chart canvas as PNG.
#include "platform/screen_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/chart_canvas.h"
#include "platform/x_connection.h"

namespace platform {

namespace {

// The 8-bit value of a pixel's channel under its mask.
uint32_t channel(unsigned long pixel, unsigned long mask) {
  // The loop below looks for the mask's lowest set bit and would find none in a zero mask.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  unsigned long value = (pixel & mask) >> shift;
  // The channel's largest value, so that any mask width scales to 0..255: mask 0xF800 gives shift
  // 11 and maximum 31, so 31 becomes 255 and 16 becomes 131 (rounded down).
  unsigned long maximum = mask >> shift;
  return static_cast<uint32_t>(value * 255 / maximum);
}

}  // namespace

bool captureScreenRect(int x, int y, int width, int height, const std::string& pngPath) {
  Display* d = xConnection();
  if (!d) return false;
  // Waits until the server has carried out the drawing requests queued so far; errors of those
  // requests also arrive here, before the trap below is set.
  XSync(d, False);
  const int screen = DefaultScreen(d);
  const int screenWidth = DisplayWidth(d, screen), screenHeight = DisplayHeight(d, screen);
  // Clipping shrinks the picture instead of padding it: x = -10 with width 100 gives columns 0 to
  // 89. A width or height of zero or less ends in the empty check below.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + width, screenWidth), y1 = std::min(y + height, screenHeight);
  if (x1 <= x0 || y1 <= y0) return false;
  XErrorTrap trap(d);
  XImage* image = XGetImage(d, RootWindow(d, screen), x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!image || trap.error()) {
    if (image) XDestroyImage(image);
    return false;
  }
  Visual* visual = DefaultVisual(d, screen);
  std::vector<uint32_t> rgb(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0));
  for (int row = 0; row < y1 - y0; ++row)
    for (int col = 0; col < x1 - x0; ++col) {
      unsigned long p = XGetPixel(image, col, row);
      // Packed as 0xRRGGBB, rows from the top without padding between them.
      rgb[static_cast<size_t>(row) * static_cast<size_t>(x1 - x0) + static_cast<size_t>(col)] =
          channel(p, visual->red_mask) << 16 | channel(p, visual->green_mask) << 8 |
          channel(p, visual->blue_mask);
    }
  XDestroyImage(image);
  std::unique_ptr<ChartCanvas> canvas = ChartCanvas::fromPixels(x1 - x0, y1 - y0, rgb.data());
  return canvas && canvas->writePng(pngPath);
}

}  // namespace platform
