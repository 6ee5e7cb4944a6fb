// ZigZag: the pivot state machine and the legs it draws.
#include "scriptlib/indicators/zigzag.h"

#include "analysis/plot_functions.h"
#include "engine/core/series.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

// The state series: direction, bar numbers of the last pivot and of the
// swing's highest and lowest point, the prices of the three, and length and
// slope of the last leg.
enum ZigZagState {
  kDirection, kPivotBar, kHighBar, kLowBar, kPivot, kHigh, kLow, kLegLength, kLegSlope, kStateSize
};

constexpr int kLegStart = 0x20000;
constexpr int kLegEnd = 0x60000;

// One leg from (bar, price) to (bar, price), as bar offsets from this bar.
void drawLeg(int color, double fromBar, double from, double toBar, double to) {
  if (!color) return;
  const double now = g->CurrentBar;
  analysis::plotGraph("ZigZag", now - fromBar, from, kLegStart, color);
  analysis::plotGraph("ZigZag", now - toBar, to, kLegEnd, color);
}

// Records the finished leg from the last pivot to the new one at `bar`,
// `price`, which becomes the last pivot.
void closeLeg(double* s, int color, double bar, double price) {
  drawLeg(color, s[kPivotBar], s[kPivot], bar, price);
  s[kLegLength] = bar - s[kPivotBar];
  s[kLegSlope] = s[kLegLength] != 0 ? (price - s[kPivot]) / s[kLegLength] : 0.0;
  s[kPivotBar] = s[kHighBar] = s[kLowBar] = bar;
  s[kPivot] = s[kHigh] = s[kLow] = price;
}

// A new extreme of the swing at bar b; `upFirst` tries a new high first.
void trackExtremes(double* s, double v, double b, bool upFirst) {
  if (upFirst ? v > s[kHigh] : v < s[kLow]) {
    s[upFirst ? kHigh : kLow] = v;
    s[upFirst ? kHighBar : kLowBar] = b;
  } else if (upFirst ? v < s[kLow] : v > s[kHigh]) {
    s[upFirst ? kLow : kHigh] = v;
    s[upFirst ? kLowBar : kHighBar] = b;
  }
}

}  // namespace

double ZigZag(double* x, double depth, int length, int color) {
  if (!seriesInput("ZigZag", x)) return 0.0;
  double* s = engine::series(0, -kStateSize);
  if (!s) return 0.0;
  setIndicatorResult(x, 0);
  const double v = x[0], b = g->CurrentBar;

  if (g->RunState & engine::kRunFirstBar) {
    s[kPivot] = s[kHigh] = s[kLow] = v;
    s[kPivotBar] = s[kHighBar] = s[kLowBar] = b;
    s[kDirection] = 0;
    drawLeg(color, b, v, b, s[kPivot]);
    g->rLength = 1;
    g->rSlope = g->rPeak = g->rSign = 0;
    return 0.0;
  }

  bool down = s[kDirection] < 0;
  if (s[kDirection] >= 0) {
    trackExtremes(s, v, b, true);
    if (s[kHigh] - s[kPivot] >= depth && s[kHigh] - v >= depth && b - s[kHighBar] >= length) {
      closeLeg(s, color, s[kHighBar], s[kHigh]);
      s[kDirection] = -1;
      down = true;
    } else {
      down = s[kDirection] == 0;
    }
  }
  if (down) {
    trackExtremes(s, v, b, false);
    if (s[kPivot] - s[kLow] > depth && v - s[kLow] > depth && b - s[kLowBar] >= length) {
      closeLeg(s, color, s[kLowBar], s[kLow]);
      s[kDirection] = 1;
      if (v > s[kLow]) s[kHigh] = v, s[kHighBar] = b;
    }
  }

  g->rLength = s[kLegLength];
  g->rPeak = b - s[kPivotBar];
  g->rSign = s[kDirection];
  return g->rSlope = s[kLegSlope];
}

}  // namespace scriptlib
