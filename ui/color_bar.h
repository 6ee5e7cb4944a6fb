// What a coloured bar of the main window shows (the progress bar and profit
// and loss indicator, and the connection indicator): a background colour over
// the whole bar and the fills drawn on it since, each from the left edge to a
// position within the bar's range. A view paints the background, then each
// fill in order. Holds no window; GUI thread only.
#pragma once
#include <vector>

namespace ui {

class ColorBar {
 public:
  struct Fill {
    int position;
    unsigned colour;  // 0x00BBGGRR
  };

  // The colour becomes the bar's colour and fills the whole bar.
  void fill(unsigned colour);
  // Empty again, as at the start: the background colour, no fills.
  void clear() { fill(kEmptyColour); }
  // Stores the range and refills the whole bar with its colour.
  void setRange(int minimum, int maximum);
  // Fills from the left edge up to the position in the colour; the rest keeps
  // what it showed. Nothing happens while the range is empty.
  void draw(int position, unsigned colour);

  // The right edge, in pixels, of a fill up to the position on a bar that is
  // width pixels wide: min(width, (position - minimum) * width / (maximum -
  // minimum)), in integers; 0 while the range is empty.
  int rightEdge(int position, int width) const;

  unsigned colour() const { return colour_; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  // The fills on the background, oldest first; a fill that a later one covers
  // whole is dropped.
  const std::vector<Fill>& fills() const { return fills_; }
  // Counts every change, so that a view repaints only a bar that changed.
  unsigned changes() const { return changes_; }

 private:
  static constexpr unsigned kEmptyColour = 0xFAFAFA;
  unsigned colour_ = kEmptyColour;
  int minimum_ = 0;
  int maximum_ = 0;
  std::vector<Fill> fills_;
  unsigned changes_ = 0;
};

}  // namespace ui
