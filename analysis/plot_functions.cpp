// Script plot functions and colour functions.
#include "analysis/plot_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/number_format.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

using engine::g;

// Translates script plot calls into an array index and type flags for addPlotValue, and mixes or
// scales packed colours. plotBar switches the process to bar-plot mode, which changes how plot and
// plotGraph behave afterwards. plotData goes the other way and hands out the stored element
// itself, so a script that writes to it changes the plot.
PlotElement emptyElement;  // handed out by plotData when there is no element

using engine::isTrainRun;

// Clamps a script's double position to lo..hi; NaN counts as lo.
int clampPosition(double v, int lo, int hi) {
  // Both range tests come before the conversion, because converting a NaN or an oversized double
  // to int is undefined.
  if (!(v >= lo)) return lo;
  if (v >= hi) return hi;
  return int(v);
}

// Red is the whole colour shifted right by 16 (a top byte stays with it),
// green and blue are bits 8-15 and 0-7.
int channel(int colour, int shift) {
  const uint32_t c = uint32_t(colour) >> shift;
  return int(shift == 16 ? c : c & 0xFF);
}

}  // namespace

void plot(const char* name, double value, int type, int colour) {
  if (isTrainRun() || barPlotMode()) return;
  addPlotValue(name, g->CurrentBar, value, type, colour);
}

void plotBar(const char* name, int slot, double label, double value, int type, int colour) {
  if (!ensureSlotLabels()) return;
  // The flag is set before the value is added, since bar-plot mode decides which plot set
  // addPlotValue uses.
  g->RunState |= engine::kRunShowChart;
  // Slot number -3 becomes index 4093, and 5000 is clamped to 8191.
  const int s = std::clamp(slot + kPlotSlots / 2, 0, kPlotSlots - 1);
  notePlotSlot(s);
  addPlotValue(name, s, value, type | int(kPlotFreeIndex), colour);
  if (label != 0 || slot == 0) snprintf(slotLabel(s), kSlotLabelSize, " %s", formatNumber(label));
}

void plotGraph(const char* name, double x, double y, int type, int colour) {
  uint32_t t = uint32_t(type) & ~1u;
  if (t == 0 || isTrainRun()) return;
  int index;
  if (barPlotMode()) {
    index = clampPosition(x + kPlotSlots / 2, 0, kPlotSlots - 1);
    t |= kPlotFreeIndex;
  } else {
    // At bar 100 an x of 10 gives index 90; a negative x points ahead, up to the last bar of the
    // arrays.
    index = clampPosition(g->CurrentBar - x, 0, std::max(g->MaxBars - 1, 0));
  }
  addPlotValue(name, index, y, int(t | kPlotGraph), colour);
}

PlotElement* plotData(const char* name) {
  // setPlotRange is also called for its side effect: it stores the range that is copied into the
  // element below.
  PlotElement* e = setPlotRange() ? findPlotElement(name) : nullptr;
  if (!e) {
    // The shared element is cleared on each miss, so nothing a script wrote into it earlier shows
    // up again.
    emptyElement = PlotElement{};
    return &emptyElement;
  }
  e->firstBar = firstPlotBar();
  e->lastBar = lastPlotBar();
  return e;
}

int color(double percent, int c1, int c2, int c3, int c4) {
  const int colours[4] = {c1, c2, c3, c4};
  int n = 0, only = 0;
  for (int c : colours)
    if (c != 0) {
      n++;
      only = c;
    }
  if (n == 0) return 0;
  if (n == 1) return only;
  const double v = percent / 100;
  if (!(v > 0)) return c1;
  if (v >= 1) return colours[n - 1];
  // Three colours at 75 percent give p = 1.5, halfway between the second and the third. As v is
  // below 1 here, k + 1 stays a valid index.
  const double p = v * (n - 1);
  const int k = int(std::floor(p));
  const float f = float(p - k);
  const int a = colours[k], b = colours[k + 1];
  int mixed = 0;
  for (int shift : {16, 8, 0}) {
    const int ca = channel(a, shift), cb = channel(b, shift);
    mixed = mixed * 256 + int(float(ca) + f * float(cb - ca));
  }
  return mixed;
}

int colorScale(int colour, double percent) {
  const double s = percent / 100;
  const uint32_t c = uint32_t(colour);
  // Channels wrap instead of saturating: a blue of 144 at 200 percent is 288 and keeps 32.
  const uint32_t red = uint32_t(int64_t(double(c >> 16) * s)) & 0xFF;
  const uint32_t green = uint32_t(int64_t(double((c >> 8) & 0xFF) * s)) & 0xFF;
  const uint32_t blue = uint32_t(int64_t(double(c & 0xFF) * s)) & 0xFF;
  return int((c & 0xFF000000u) | red << 16 | green << 8 | blue);
}

}  // namespace analysis
