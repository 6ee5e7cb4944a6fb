// Benchmark, not a test: the time to draw a chart of a year of 1-minute bars
// with many trades, as the chart of such a run has them (2,060 candles; 7,400
// trades, each a line of width 2 and a filled and outlined circle at both
// ends, along a random walk of prices inside the price panel's clip), drawn
// at once and in bands of rows on threads as a canvas chooses them. Prints
// both times and their ratio; the exit status is 1 when the two images differ
// in a pixel.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/chart_canvas.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 2127, kHeight = 484;
constexpr int kCandles = 2060, kTrades = 7400;

void drawChart(platform::ChartCanvas& c) {
  uint32_t seed = 1;
  auto next = [&seed](double range) {
    seed = seed * 1103515245u + 12345u;
    return range * ((seed >> 8) & 0xFFFF) / 65536.0;
  };
  c.clip(40, 10, 2040, 300);
  double price = 160;
  for (int i = 0; i < kCandles; i++) {
    const double x = 40 + i * 2040.0 / kCandles, open = price;
    price = std::min(300.0, std::max(20.0, price + next(6) - 3));
    const double high = std::min(open, price) - next(3), low = std::max(open, price) + next(3);
    c.line(x + 0.5, high, x + 0.5, low, 1, 0x000000);
    const uint32_t colour = price > open ? 0xFF3333 : 0x33FF33;
    c.fillRect(x, std::min(open, price), 1, std::max(1.0, std::abs(price - open)), colour);
  }
  for (int i = 0; i < kTrades; i++) {
    const double x0 = 40 + next(2030), y0 = 150 + next(60) - 30 + 80 * std::sin(x0 / 300);
    const double xs[] = {x0, x0 + next(8)}, ys[] = {y0, y0 + next(10) - 5};
    const bool won = i % 3 != 0;
    c.polyline(xs, ys, 2, 2, won ? 0x33FF33 : 0xFF3333);
    for (int k = 0; k < 2; k++) {
      c.fillCircle(xs[k], ys[k], 3.5, won ? 0x33FF33 : 0xFF3333);
      c.strokeCircle(xs[k], ys[k], 3.5, 1, 0x222222);
    }
  }
  c.unclip();
  c.drawText(4, 4, "Tavro chart bench", 11, true, 0x000000);
}

// Seconds to draw the chart and make its pixels, the best of three; the
// last canvas is kept.
double drawTime(int bands, std::unique_ptr<platform::ChartCanvas>& kept) {
  double best = 1e9;
  for (int round = 0; round < 3; round++) {
    kept = std::make_unique<platform::ChartCanvas>(kWidth, kHeight, 0xFFFFFF);
    kept->paintInBands(bands);
    const Clock::time_point t = Clock::now();
    drawChart(*kept);
    kept->pixel(0, 0);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t).count());
  }
  return best;
}

}  // namespace

int main() {
  std::unique_ptr<platform::ChartCanvas> whole, banded;
  const double once = drawTime(1, whole);
  const double inBands = drawTime(0, banded);
  int differing = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) differing += whole->pixel(x, y) != banded->pixel(x, y);
  std::printf("chart of %d candles and %d trades, %d x %d pixels, %u processors online\n", kCandles, kTrades,
              kWidth, kHeight, std::thread::hardware_concurrency());
  std::printf("  drawn at once   %.3f s\n", once);
  std::printf("  drawn in bands  %.3f s  (%.2fx)\n", inBands, once / inBands);
  std::printf("  pixels differing: %d\n", differing);
  return differing == 0 ? 0 : 1;
}
