// The bar-period slider and the three script sliders: their start, the script's
// set-up through setSliderControl, and the user's moves and typing. The bar
// period and the slider values are the main window's; the rows are what the
// controls show. Screen output only through the view at the next pump.
#include "ui/sliders.h"

#include <algorithm>
#include <cstdlib>

#include "ui/main_window.h"

namespace ui {

namespace {

std::string decimal(double value) { return std::to_string(static_cast<int>(value)); }

bool scriptSlider(int number) { return number >= 1 && number < kSliderRows; }

}  // namespace

int periodIndex(int minutes) {
  for (int i = 1; i < kBarPeriodCount; ++i)
    if (barPeriodTable[i] > minutes) return i - 1;
  return kBarPeriodCount - 1;
}

void SliderRow::moveTo(int to) { position = std::clamp(to, minimum, std::max(minimum, maximum)); }

// The value of a row becomes what its slider shows (the table entry for the
// period slider); the field shows it unless the user is typing in it.
void MainWindow::sliderDrawn(int number) {
  if (number < 0 || number >= kSliderRows) return;
  SliderRow& row = sliders[number];
  double value = number == 0 ? barPeriodTable[row.position] : row.position;
  if (number == 0)
    barPeriod = value;
  else
    sliderValues[number - 1] = value;
  if (!row.fieldFocused) row.fieldText = decimal(value);
}

void MainWindow::initSliders() {
  SliderRow& period = sliders[0];
  period.minimum = 1;
  period.maximum = periodIndex(barPeriodTable[kBarPeriodCount - 1]);
  period.moveTo(periodIndex(60));
  sliderDrawn(0);
  initScriptSliders();
}

void MainWindow::initScriptSliders() {
  for (int n = 1; n < kSliderRows; ++n) sliders[n].moveTo(0);
  const char* names[kSliderRows] = {"", "Slider1", "Slider2", "Slider3"};
  for (int n = 1; n < kSliderRows; ++n) setSliderControl(n, 0, 0, 100, names[n], "");
  installed(hooks_.initSliders, "initSliders")(*this);
}

void MainWindow::setSliderControl(int number, int position, int minimum, int maximum, const std::string& label,
                                  const std::string& tooltip) {
  if (number == 0) {
    if (position >= 0) {
      sliders[0].moveTo(periodIndex(position));
      // The period field's new text stores the bar period, as typing it would.
      sliders[0].fieldText = decimal(position);
      sliderFieldChanged(0, sliders[0].fieldText);
      pumpMessages(true);
    }
    return;
  }
  if (!scriptSlider(number)) return;
  SliderRow& row = sliders[number];
  if (!label.empty()) row.label = label;
  if (!tooltip.empty()) row.tooltip = tooltip;
  if (minimum >= 0 && maximum > 0) {
    row.minimum = minimum;
    row.maximum = maximum;
    row.moveTo(row.position);
  }
  if (position >= 0) {
    row.moveTo(position);
    sliderValues[number - 1] = position;
    if (!row.fieldFocused) row.fieldText = decimal(position);
  }
  pumpMessages(true);
}

void MainWindow::sliderMoved(int number, int position) {
  if (number < 0 || number >= kSliderRows) return;
  sliders[number].moveTo(position);
  sliderDrawn(number);
}

// Typing: the value becomes the typed integer and the slider follows it (the
// period slider to the table mark at or below it). A script slider's value
// follows its clamped position again at its next redraw.
void MainWindow::sliderFieldChanged(int number, const std::string& text) {
  if (number < 0 || number >= kSliderRows) return;
  SliderRow& row = sliders[number];
  row.fieldText = text;
  const int typed = std::atoi(text.c_str());
  if (number == 0) {
    barPeriod = typed;
    row.moveTo(periodIndex(typed));
  } else {
    sliderValues[number - 1] = typed;
    row.moveTo(typed);
  }
}

void MainWindow::showBarPeriod(double minutes) {
  barPeriod = minutes;
  sliders[0].moveTo(periodIndex(static_cast<int>(minutes)));
  if (!sliders[0].fieldFocused) sliders[0].fieldText = decimal(minutes);
}

void MainWindow::showSliderValue(int number, double value) {
  if (!scriptSlider(number)) return;
  SliderRow& row = sliders[number];
  sliderValues[number - 1] = value;
  row.moveTo(static_cast<int>(value));
  if (!row.fieldFocused) row.fieldText = decimal(value);
}

}  // namespace ui
