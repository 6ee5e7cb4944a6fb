// The chart window's place beside the main window and the control panel.
#include "ui/window_placement.h"

#include <algorithm>

namespace ui {

namespace {

struct Size {
  int width, height;
};

long area(const ScreenRect& r) { return r.empty() ? 0 : long(r.width) * r.height; }

ScreenRect shifted(ScreenRect r, int dx) {
  r.x += dx;
  return r;
}

// The chart in the columns [left, right) of the work area, leaning on the
// left or (onLeft) on the right of them, as high as the main window's top
// allows without leaving the work area; empty when it would be smaller than
// need.
ScreenRect inColumns(const ScreenRect& work, int left, int right, bool onLeft, int top, Size want, Size need) {
  const int width = std::min(want.width, right - left);
  if (width < need.width) return {};
  const int height = std::min(want.height, work.height);
  const int y = std::max(work.y, std::min(top, work.bottom() - height));
  return {onLeft ? right - width : left, y, width, height};
}

// The chart in the column beside the main window, clear of the panel: at
// the main window's top, else below the panel, else beside it; of two that
// fit, the full size or else the larger one.
ScreenRect inSide(const ScreenRect& work, int left, int right, bool onLeft, int top, const ScreenRect& panel,
                  Size want, Size need) {
  const ScreenRect plain = inColumns(work, left, right, onLeft, top, want, need);
  if (plain.empty() || !plain.intersects(panel)) return plain;
  ScreenRect below = plain;
  below.y = panel.bottom();
  below.height = std::min(want.height, work.bottom() - panel.bottom());
  if (below.height < need.height) below = {};
  const ScreenRect beside = onLeft ? inColumns(work, left, std::min(right, panel.x), true, top, want, need)
                                   : inColumns(work, std::max(left, panel.right()), right, false, top, want, need);
  const auto full = [&](const ScreenRect& r) { return r.width == want.width && r.height == want.height; };
  if (full(below)) return below;
  if (full(beside) && !beside.intersects(panel)) return beside;
  const ScreenRect b = beside.intersects(panel) ? ScreenRect{} : beside;
  return area(below) >= area(b) ? below : b;
}

}  // namespace

ChartPlace placeChartWindow(const ScreenRect& work, const ScreenRect& main, const ScreenRect& panel, int wantedWidth,
                            int wantedHeight, int leastWidth, int leastHeight) {
  const Size want{std::min(wantedWidth, work.width), std::min(wantedHeight, work.height)};
  const Size least{std::min(leastWidth, want.width), std::min(leastHeight, want.height)};
  const auto right = [&](const ScreenRect& m, const ScreenRect& p, Size need) {
    return inSide(work, m.right(), work.right(), false, m.y, p, want, need);
  };
  const auto left = [&](const ScreenRect& m, const ScreenRect& p, Size need) {
    return inSide(work, work.x, m.x, true, m.y, p, want, need);
  };

  // Beside the main window, at the full size.
  for (const ScreenRect& r : {right(main, panel, want), left(main, panel, want)})
    if (!r.empty()) return {r, 0};
  // The main window (with its panel) moved left just as far as makes room.
  int shift = work.right() - want.width - main.width - main.x;
  if (shift < 0 && main.width + want.width <= work.width) {
    const ScreenRect r = right(shifted(main, shift), shifted(panel, shift), want);
    if (!r.empty()) return {r, shift};
  }
  // Beside it, smaller: on the side with more room.
  const ScreenRect onRight = right(main, panel, least), onLeft = left(main, panel, least);
  if (!onRight.empty() || !onLeft.empty()) return {area(onRight) >= area(onLeft) ? onRight : onLeft, 0};
  // The main window at the left edge, the chart smaller on its right.
  shift = work.x - main.x;
  if (shift < 0) {
    const ScreenRect r = right(shifted(main, shift), shifted(panel, shift), least);
    if (!r.empty()) return {r, shift};
  }
  // Below the main window.
  if (work.bottom() - main.bottom() >= least.height) {
    const ScreenRect r{std::max(work.x, std::min(main.x, work.right() - want.width)), main.bottom(), want.width,
                       std::min(want.height, work.bottom() - main.bottom())};
    if (!r.intersects(panel)) return {r, 0};
  }
  // Nowhere clear: over the main window, at the work area's right edge.
  return {inColumns(work, work.x, work.right(), true, main.y, want, {0, 0}), 0};
}

}  // namespace ui
