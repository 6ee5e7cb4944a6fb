// The coloured bars' state: where a fill ends on a bar of a given width, an
// empty range that ignores fills, and what a later fill hides.
#include "ui/color_bar.h"

#include <gtest/gtest.h>

using ui::ColorBar;

namespace {

TEST(ColorBarTest, RightEdgeOfAFill) {
  struct Case {
    int minimum, maximum, position, width, right;
  } cases[] = {
      {0, 100, 50, 200, 100},   // half the range, half the bar
      {0, 100, 150, 200, 200},  // beyond the range: the whole bar
      {0, 100, 0, 200, 0},
      {10, 20, 15, 101, 50},    // integer arithmetic: 5 * 101 / 10
      {0, 3, 1, 100, 33},
      {0, 100, -20, 200, 0},    // below the range: nothing
      {0, 2000000, 1999999, 30000, 29999},  // no overflow of the product
  };
  for (const Case& c : cases) {
    ColorBar bar;
    bar.setRange(c.minimum, c.maximum);
    EXPECT_EQ(bar.rightEdge(c.position, c.width), c.right) << c.minimum << ".." << c.maximum << " at " << c.position;
  }
}

TEST(ColorBarTest, AnEmptyRangeIgnoresFills) {
  ColorBar bar;  // range 0..0 as made
  bar.draw(5, 0x00FF00);
  EXPECT_TRUE(bar.fills().empty());
  bar.setRange(7, 7);
  bar.draw(7, 0x00FF00);
  EXPECT_TRUE(bar.fills().empty());
  EXPECT_EQ(bar.rightEdge(7, 100), 0);
}

TEST(ColorBarTest, FillsPaintOverWhatTheyReachAndRangesRefill) {
  ColorBar bar;
  bar.fill(0xFAFAFA);
  bar.setRange(0, 100);
  bar.draw(80, 0x00FF00);  // green to 80
  bar.draw(30, 0x0000FF);  // red to 30, the green beyond it stays
  ASSERT_EQ(bar.fills().size(), 2u);
  EXPECT_EQ(bar.fills()[0].position, 80);
  EXPECT_EQ(bar.fills()[1].position, 30);
  bar.draw(90, 0xFFC8C8);  // reaches past both: they are hidden for good
  ASSERT_EQ(bar.fills().size(), 1u);
  EXPECT_EQ(bar.fills()[0].colour, 0xFFC8C8u);

  const unsigned before = bar.changes();
  bar.setRange(0, 10);  // refills with the bar's colour
  EXPECT_TRUE(bar.fills().empty());
  EXPECT_EQ(bar.colour(), 0xFAFAFAu);
  EXPECT_GT(bar.changes(), before);
  bar.fill(0x123456);
  EXPECT_EQ(bar.colour(), 0x123456u);
}

}  // namespace
