// The coloured bars' state: background, range and the fills drawn since.
#include "ui/color_bar.h"

#include <algorithm>
#include <cstdint>

namespace ui {

void ColorBar::fill(unsigned colour) {
  colour_ = colour;
  fills_.clear();
  ++changes_;
}

void ColorBar::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  fill(colour_);
}

void ColorBar::draw(int position, unsigned colour) {
  if (minimum_ == maximum_) return;
  // A fill hides for good every earlier one that reaches no further right.
  const bool rising = maximum_ > minimum_;
  std::erase_if(fills_, [&](const Fill& f) { return rising ? f.position <= position : f.position >= position; });
  fills_.push_back({position, colour});
  ++changes_;
}

int ColorBar::rightEdge(int position, int width) const {
  if (minimum_ == maximum_) return 0;
  int64_t right = static_cast<int64_t>(position - minimum_) * width / (maximum_ - minimum_);
  return static_cast<int>(std::clamp<int64_t>(right, 0, width));
}

}  // namespace ui
