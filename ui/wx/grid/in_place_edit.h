// The in-place editor of a grid cell: a one-line text field over the cell
// that starts by the key or click that opened it, grows to the right with its
// text, and ends on Enter, Tab, Escape (which restores the text), the
// navigation keys (unless a click opened it) or the loss of the focus. It
// then tells the grid window the cell, the text and the key that ended it,
// and frees itself. GUI thread only.
#pragma once
#include <wx/textctrl.h>

#include <string>

#include "ui/grid/grid_services.h"

namespace ui::wxview {

class GridView;

class InPlaceEdit : public wxTextCtrl, public GridCellEditor {
 public:
  InPlaceEdit(GridView* view, const GridEditorRequest& request);

  int row() const { return row_; }
  int col() const { return col_; }
  int lastKey() const { return lastKey_; }
  bool exitOnArrows() const { return exitOnArrows_; }
  const std::string& initialText() const { return initialText_; }

  // Ends the edit: the grid window hears it once; the editor closes.
  void EndEditing();
  // The grid window goes away: nothing more is told to it.
  void Abandon() { view_ = nullptr; }

  // GridCellEditor.
  void SendChar(int character) override;
  void EndEdit() override { EndEditing(); }
  bool IsEditControl() const override { return true; }
  void Paste() override { wxTextCtrl::Paste(); }

 private:
  void onKeyDown(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onText(wxCommandEvent& event);
  void onKillFocus(wxFocusEvent& event);
  void endWithKey(int key);

  GridView* view_;
  int row_;
  int col_;
  std::string initialText_;
  int lastKey_ = 0;
  bool exitOnArrows_;
  wxRect rect_;
  bool ended_ = false;
};

}  // namespace ui::wxview
