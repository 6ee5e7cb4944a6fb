// The slider rows of the main window: the period table lookup, the start of
// the sliders, a script's set-up through the window port, and the user's
// moves and typing (period field, script fields above the range, focus).
#include "ui/sliders.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/state/window_port.h"
#include "ui/main_window.h"
#include "ui/main_window_port.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
using ui_test::RecordingLayer;

namespace {

// The index of the largest table entry not above the minutes; the table is
// 0 1 2 3 4 5 10 15 20 30 45 60 90 120 180 240 300 480 720 1440.
TEST(PeriodIndex, LargestEntryNotAboveTheMinutes) {
  const struct {
    int minutes, index;
  } cases[] = {{-5, 0}, {0, 0},    {1, 1},     {4, 4},      {5, 5},     {7, 5},     {9, 5},
               {10, 6}, {59, 10},  {60, 11},   {61, 11},    {89, 11},   {90, 12},   {240, 15},
               {479, 16}, {1439, 18}, {1440, 19}, {10080, 19}};
  for (const auto& c : cases) EXPECT_EQ(periodIndex(c.minutes), c.index) << c.minutes;
  for (int i = 1; i < kBarPeriodCount; ++i) EXPECT_EQ(periodIndex(barPeriodTable[i]), i) << i;
}

class SlidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartupHooks h;
    h.initSliders = [this](MainWindow&) { ++told; };
    window = std::make_unique<MainWindow>(&layer, ui_test::completeHooks(h));
  }
  RecordingLayer layer;
  std::unique_ptr<MainWindow> window;
  int told = 0;
};

TEST_F(SlidersTest, StartPutsThePeriodAt60AndScriptSlidersAtZero) {
  MainWindow& w = *window;
  w.sliderValues[1] = 55;
  w.barPeriod = 7;
  w.initSliders();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(w.sliders[0].minimum, 1);
  EXPECT_EQ(w.sliders[0].maximum, 19);
  EXPECT_EQ(w.sliders[0].position, 11);
  EXPECT_EQ(w.barPeriod, 60);
  EXPECT_EQ(w.sliders[0].fieldText, "60");
  const char* names[] = {"Slider1", "Slider2", "Slider3"};
  for (int n = 1; n <= 3; ++n) {
    const SliderRow& r = w.sliders[n];
    EXPECT_EQ(r.label, names[n - 1]);
    EXPECT_EQ(r.tooltip, "Strategy parameter") << "no tooltip given: the template's stays";
    EXPECT_EQ(r.minimum, 0);
    EXPECT_EQ(r.maximum, 100);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(w.sliderValues[n - 1], 0);
    EXPECT_EQ(r.fieldText, "0");
  }
  EXPECT_GE(layer.pumps, 3) << "each set-up pumps the window";
}

// A script's set-up reaches the window through the port: label, tooltip,
// range, position and value; a negative position or range leaves them.
TEST_F(SlidersTest, ScriptSetUpThroughThePort) {
  MainWindow& w = *window;
  w.initSliders();
  MainWindowPort port(w);
  port.setSliderControl(2, 30, 10, 40, "Stop", "Stop distance");
  EXPECT_EQ(port.sliderLabel(2), "Stop");
  EXPECT_EQ(w.sliders[2].tooltip, "Stop distance");
  EXPECT_EQ(w.sliders[2].minimum, 10);
  EXPECT_EQ(w.sliders[2].maximum, 40);
  EXPECT_EQ(port.sliderValue(2), 30);
  EXPECT_EQ(w.sliders[2].fieldText, "30");
  port.setSliderControl(2, -1, -1, 0, "", "");  // nothing given: all stays
  EXPECT_EQ(w.sliders[2].label, "Stop");
  EXPECT_EQ(w.sliders[2].maximum, 40);
  EXPECT_EQ(port.sliderValue(2), 30);
  port.setSliderControl(2, -1, 0, 20, "", "");  // a narrower range moves the slider into it
  EXPECT_EQ(w.sliders[2].position, 20);
  w.sliderDrawn(2);
  EXPECT_EQ(port.sliderValue(2), 20);
  port.setSliderControl(4, 5, 0, 10, "None", "");  // no such slider
  port.setSliderControl(-1, 5, 0, 10, "None", "");
  for (int n = 1; n <= 3; ++n) EXPECT_NE(w.sliders[n].label, "None");

  // Number 0: the period slider goes to the table mark, the bar period is
  // the number itself; range, label and tooltip are ignored.
  port.setSliderControl(0, 7, 0, 100, "Label", "Tip");
  EXPECT_EQ(w.barPeriod, 7);
  EXPECT_EQ(port.barPeriod(), 7);
  EXPECT_EQ(w.sliders[0].position, 5);
  EXPECT_EQ(w.sliders[0].fieldText, "7");
  EXPECT_EQ(w.sliders[0].maximum, 19);
  // The engine pushes a bar period or a value: the slider follows.
  port.setBarPeriod(240);
  EXPECT_EQ(w.sliders[0].position, 15);
  EXPECT_EQ(w.sliders[0].fieldText, "240");
  port.setSliderValue(1, 42);
  EXPECT_EQ(w.sliders[1].position, 42);
  EXPECT_EQ(w.sliders[1].fieldText, "42");
}

TEST_F(SlidersTest, MovesAndTyping) {
  MainWindow& w = *window;
  w.initSliders();
  // The period slider gives table entries; it never reaches period 0.
  w.sliderMoved(0, 15);
  EXPECT_EQ(w.barPeriod, 240);
  EXPECT_EQ(w.sliders[0].fieldText, "240");
  w.sliderMoved(0, 0);
  EXPECT_EQ(w.sliders[0].position, 1);
  EXPECT_EQ(w.barPeriod, 1);
  // Typing 7 gives 7 minutes with the slider at the 5-minute mark; typing 0
  // is the only way to period 0.
  w.sliderFieldChanged(0, "7");
  EXPECT_EQ(w.barPeriod, 7);
  EXPECT_EQ(barPeriodTable[w.sliders[0].position], 5);
  w.sliderFieldChanged(0, "0");
  EXPECT_EQ(w.barPeriod, 0);
  EXPECT_EQ(w.sliders[0].position, 1);
  w.sliderFieldChanged(0, "abc");
  EXPECT_EQ(w.barPeriod, 0);

  // A script slider follows its position; typed text above the maximum
  // stays while the user types, the value follows the clamped slider at
  // the next redraw.
  w.sliderMoved(1, 37);
  EXPECT_EQ(w.sliderValues[0], 37);
  EXPECT_EQ(w.sliders[1].fieldText, "37");
  w.sliderMoved(1, 500);
  EXPECT_EQ(w.sliderValues[0], 100);
  w.sliders[3].fieldFocused = true;
  w.sliderFieldChanged(3, "150");
  EXPECT_EQ(w.sliderValues[2], 150);
  EXPECT_EQ(w.sliders[3].position, 100);
  w.sliderDrawn(3);
  EXPECT_EQ(w.sliderValues[2], 100);
  EXPECT_EQ(w.sliders[3].fieldText, "150") << "the field keeps what is typed while it has the focus";
  w.sliders[3].fieldFocused = false;
  w.sliderDrawn(3);
  EXPECT_EQ(w.sliders[3].fieldText, "100");
}

}  // namespace
