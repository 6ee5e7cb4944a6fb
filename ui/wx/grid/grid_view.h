// The grid control's window on wxWidgets: shows a CGridCtrl model, paints it
// through an off-screen bitmap, keeps its own two scroll bars, tells its owner
// what happened (the notification codes of the model), runs the mouse and
// keyboard machine, opens the in-place editor and the title tip, serves the
// clipboard commands and the drop target, and prints. It is the model's
// GridWindow and GridTextMeasurer. The model must outlive the window.
// GUI thread only.
#pragma once
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/grid/grid_ctrl.h"

namespace ui::wxview {

class InPlaceEdit;
class TitleTip;

// The desktop settings for a grid shown on this screen: colours, scroll-bar
// sizes, the message font.
GridSystemInfo screenGridSystemInfo();

// What the owner of a grid window hears. Unset members answer 0 / do nothing.
struct GridOwner {
  // A notification (code, row, column); the answer goes back to the grid
  // (a negative answer to begin-edit or end-edit refuses it).
  std::function<long(int code, int row, int col)> notify;
  // The command that every left click on a cell ends with (the control id).
  std::function<void(int id)> command;
  // Virtual mode: fill a display record.
  std::function<void(GridDisplayInfo* info)> displayInfo;
  // The script's click entry for a clickable cell and after an in-place
  // edit; by default the loaded script's `click` (see scriptClick).
  std::function<void(int row, int col)> click;
};

class GridView : public wxWindow, public GridWindow, public GridTextMeasurer {
 public:
  GridView(wxWindow* parent, wxWindowID id, CGridCtrl& grid, const wxPoint& pos = wxDefaultPosition,
           const wxSize& size = wxDefaultSize);
  ~GridView() override;

  CGridCtrl& grid() { return grid_; }
  GridOwner& owner() { return owner_; }
  InPlaceEdit* editor() const { return editor_; }
  TitleTip* titleTip() const { return titleTip_.get(); }
  wxScrollBar* scrollBar(GridScrollBar bar) const { return bar == kVerticalBar ? vbar_ : hbar_; }

  // The window's font becomes the default cells' font.
  bool SetFont(const wxFont& font) override;

  // Prints the grid with the print dialog; false when nothing was printed.
  bool Print();

  // The clipboard commands (Cut, Copy, Paste, Select All) and whether each
  // is available now.
  enum class Command { kCut, kCopy, kPaste, kSelectAll };
  bool CanRun(Command command) const;
  void Run(Command command);

  // GridWindow.
  void InvalidateRect(const GridRect& rect, bool erase) override;
  void InvalidateAll() override;
  void UpdateNow() override;
  void ScrollBarsChanged() override;
  long Notify(int code, int row, int col) override;
  void CacheHint(const CCellRange& range) override;
  void RequestDisplayInfo(GridDisplayInfo* info) override;
  GridCellEditor* CreateCellEditor(const GridEditorRequest& request) override;
  void HideTitleTip() override;
  void ShowMessage(const std::string& text) override;

  // GridTextMeasurer.
  GridSize TextExtent(const std::string& text, const GridLogFont* font) override;
  GridSize WrappedTextExtent(const std::string& text, const GridLogFont* font, int maxWidth) override;

  // The end of an in-place edit (from the editor): stores the text, calls the
  // script's click for the edited cell, and moves on for Tab and the
  // navigation keys.
  void OnEndInPlaceEdit(int row, int col, const std::string& text, int lastKey);
  void OnEditorGone(InPlaceEdit* editor);
  // Drops a running edit: its cell stops editing, nothing is stored and the
  // script hears nothing (the window is going away).
  void DropEdit();

  // Drag and drop of text onto the grid (the drop target's hooks); effects
  // 0 none, 1 copy, 2 move.
  int OnDragEnter(bool hasText, bool control, GridPoint point);
  int OnDragOver(bool hasText, bool control, GridPoint point);
  void OnDragLeave();
  bool OnDrop(const std::string& text, GridPoint point);

  // The key-down machine (virtual key codes of the grid: 0x25..0x28 arrows,
  // 0x09 Tab, 0x21/0x22 page up/down, 0x23 End, 0x24 Home, 0x2D Insert,
  // 0x2E Delete, 0x71 F2, letters as upper-case ASCII).
  void OnGridKeyDown(int key, bool shift, bool control);

 private:
  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onScroll(wxScrollEvent& event);
  void onMouse(wxMouseEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onTimer(wxTimerEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onSysColourChanged(wxSysColourChangedEvent& event);
  void placeScrollBars();

  // The mouse machine (grid_input.cpp).
  void onLeftDown(GridPoint point, bool shift, bool control);
  void onLeftUp(GridPoint point);
  void onLeftDouble(GridPoint point);
  void onRightUp(GridPoint point);
  void onMouseMove(GridPoint point, bool leftDown, bool rightDown);
  void onMouseLeave();
  void onAutoScroll();
  void callScriptClick(int row, int col);
  void updateCursor();
  void showTitleTip(const CCellID& cell);

  CGridCtrl& grid_;
  GridOwner owner_;
  wxScrollBar* hbar_ = nullptr;
  wxScrollBar* vbar_ = nullptr;
  wxTimer autoScroll_;
  InPlaceEdit* editor_ = nullptr;
  std::unique_ptr<TitleTip> titleTip_;
  bool leftDown_ = false;
  bool tracking_ = false;
  GridPoint leftClickPoint_;
  GridPoint lastMouse_;
  CCellID lastDragOver_;
  int resizeIndex_ = -1;  // the row or column being resized
  int resizeEdge_ = 0;    // its left (top) edge
};

// The grid's key code (the virtual key codes named at OnGridKeyDown) of a wx
// key code; 0 for keys the grid does not handle.
int virtualKeyOf(int wxKeyCode);

// The loaded script's `click` entry with a cell; a crash inside it is
// reported under "click". Nothing without a loaded script.
void scriptClick(int row, int col);

}  // namespace ui::wxview
