// The slider rows of the main dialog on the screen: the period slider with its
// number field and the three script sliders with field and label. Shows the
// model's rows (range, position, label, tooltip, field text) and hands the
// user's moves and typing to the model. A script slider's value follows its
// position whenever the rows are shown, as it follows the control's redraw.
// GUI thread only.
#pragma once
#include <functional>

class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace ui {
class MainWindow;
}

namespace ui::wxview {

class SliderRowsView {
 public:
  // The controls belong to the dialog; changed is called after the model took
  // an input (the dialog shows the model again).
  SliderRowsView(MainWindow& model, wxSlider* sliders[4], wxTextCtrl* fields[4], wxStaticText* labels[3],
                 std::function<void()> changed);

  // Copies the rows into the controls; the script sliders' values follow
  // their positions.
  void show();

 private:
  void noteFocus();
  void onSlider(int row);
  void onField(int row);

  MainWindow& model_;
  wxSlider* sliders_[4];
  wxTextCtrl* fields_[4];
  wxStaticText* labels_[3];
  std::function<void()> changed_;
  bool showing_ = false;
};

}  // namespace ui::wxview
