// The slider rows on the screen: copies of the model's rows into the
// controls, and the user's input back into the model.
#include "ui/wx/slider_rows.h"

#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <string>
#include <utility>

#include "ui/main_window.h"

namespace ui::wxview {

namespace {

// The model's strings are UTF-8; onField() converts typed text back the same way.
wxString text(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

}  // namespace

SliderRowsView::SliderRowsView(MainWindow& model, wxSlider* sliders[4], wxTextCtrl* fields[4],
                               wxStaticText* labels[3], std::function<void()> changed)
    : model_(model), changed_(std::move(changed)) {
  // The handlers capture this, so the view must stay at its address while the controls can send
  // events.
  for (int i = 0; i < kSliderRows; ++i) {
    sliders_[i] = sliders[i];
    fields_[i] = fields[i];
    sliders_[i]->Bind(wxEVT_SLIDER, [this, i](wxCommandEvent&) { onSlider(i); });
    fields_[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { onField(i); });
  }
  for (int i = 0; i < 3; ++i) labels_[i] = labels[i];
}

// Exactly one row or none ends up focused: without a focused window FindFocus() gives null, which
// matches no field.
void SliderRowsView::noteFocus() {
  const wxWindow* focus = wxWindow::FindFocus();
  for (int i = 0; i < kSliderRows; ++i) model_.sliders[i].fieldFocused = focus == fields_[i];
}

void SliderRowsView::onSlider(int row) {
  // Drops events that show() itself causes, which would otherwise return to the model as user
  // input.
  if (showing_) return;
  noteFocus();
  model_.sliderMoved(row, sliders_[row]->GetValue());
  changed_();
}

void SliderRowsView::onField(int row) {
  if (showing_) return;
  noteFocus();
  model_.sliderFieldChanged(row, std::string(fields_[row]->GetValue().utf8_str()));
  changed_();
}

void SliderRowsView::show() {
  showing_ = true;
  noteFocus();
  // Runs before the copy below, so that the controls get the rows as sliderDrawn() leaves them.
  // Row 0, the period, is left out.
  for (int i = 1; i < kSliderRows; ++i) model_.sliderDrawn(i);
  for (int i = 0; i < kSliderRows; ++i) {
    const SliderRow& row = model_.sliders[i];
    wxSlider* slider = sliders_[i];
    // Range before position: a slider can't take a position outside its current range.
    if (slider->GetMin() != row.minimum || slider->GetMax() != row.maximum) slider->SetRange(row.minimum, row.maximum);
    if (slider->GetValue() != row.position) slider->SetValue(row.position);
    const wxString tip = text(row.tooltip);
    if (slider->GetToolTipText() != tip) {
      slider->SetToolTip(tip);
      fields_[i]->SetToolTip(tip);
    }
    // ChangeValue() sends no wxEVT_TEXT, unlike SetValue(). Writing only on a difference leaves
    // the cursor alone while the user types.
    if (fields_[i]->GetValue() != text(row.fieldText)) fields_[i]->ChangeValue(text(row.fieldText));
    // Row 0 has no label, so row 1 uses labels_[0] and row 3 labels_[2].
    if (i > 0 && labels_[i - 1]->GetLabel() != text(row.label)) labels_[i - 1]->SetLabel(text(row.label));
  }
  showing_ = false;
}

}  // namespace ui::wxview
