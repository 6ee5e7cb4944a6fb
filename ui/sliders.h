// The four slider rows of the main window: the bar-period slider with its
// number field (row 0) and the three script sliders with field and label
// (rows 1 to 3). A row holds what the controls show; the values themselves
// (bar period, slider values) are members of the main window, which the
// engine reads at each cycle start. The view mirrors the rows and reports the
// user's moves and typing back; the model never includes a window system.
// GUI thread only.
#pragma once
#include <string>

namespace ui {

// The bar periods in minutes that the period slider steps through; its
// position is an index into the table (1 to 19: period 0 is only typed).
inline constexpr int kBarPeriodCount = 20;
inline constexpr int barPeriodTable[kBarPeriodCount] = {0,  1,   2,   3,   4,   5,   10,  15,  20,  30,
                                                        45, 60,  90,  120, 180, 240, 300, 480, 720, 1440};
inline constexpr int kSliderRows = 4;  // row 0 the period, rows 1..3 the script sliders

// The index of the largest table entry not above the minutes (0 for less
// than a minute; the slider itself never goes below 1).
int periodIndex(int minutes);

struct SliderRow {
  int minimum = 0;
  int maximum = 100;
  int position = 0;         // always inside minimum..maximum, as the control keeps it
  std::string label;        // rows 1..3
  std::string tooltip;      // of the slider and its field
  std::string fieldText;    // the number field
  bool fieldFocused = false;  // the view sets it while the field has the keyboard focus

  // Moves the slider as its control does: into its range.
  void moveTo(int to);
};

}  // namespace ui
