// What the grid model needs from outside itself: a text measurer (the device
// context that fitting and default cell sizes measure with), an image list,
// the window that shows the grid (repaints, scroll bars, notifications to the
// owner, the in-place editor, the title tip, message boxes), a reporter for
// invalid parameters, and the desktop's settings (colours, message font,
// scroll-bar sizes, rows per wheel notch). The wx view implements the window
// side; tests implement recording doubles. No window system header here.
#pragma once
#include <string>

#include "ui/grid/grid_types.h"

namespace ui {

class CGridCellBase;

// Measures text as the screen would draw it.
class GridTextMeasurer {
 public:
  virtual ~GridTextMeasurer() = default;
  // Width and height of text on one line; font null means the measurer's
  // default font.
  virtual GridSize TextExtent(const std::string& text, const GridLogFont* font) = 0;
  // Width and height that text takes when laid out with word breaks in a
  // rectangle maxWidth pixels wide (line feeds break lines too).
  virtual GridSize WrappedTextExtent(const std::string& text, const GridLogFont* font,
                                     int maxWidth) = 0;
};

// The images that cells can show by index.
class GridImageList {
 public:
  virtual ~GridImageList() = default;
  // The size of image index; false when the list holds no such image.
  virtual bool ImageSize(int index, GridSize* size) const = 0;
};

// The in-place editor open over a cell. The editor belongs to the window: it
// ends itself (telling the grid through CGridCtrl::EndCellEditText and the
// cell through OnEndEdit) and frees itself.
class GridCellEditor {
 public:
  virtual ~GridCellEditor() = default;
  // A character typed while the editor is open.
  virtual void SendChar(int character) = 0;
  // Ends the edit as a loss of focus would.
  virtual void EndEdit() = 0;
  // True when the editor is a plain text editor that takes a paste itself.
  virtual bool IsEditControl() const = 0;
  // Pastes the clipboard into the editor's text.
  virtual void Paste() = 0;
};

// Text alignment of the in-place editor (from the cell's format).
enum GridEditAlignment { kEditLeft = 0, kEditCenter = 1, kEditRight = 2 };

// What the window needs to open an in-place editor.
struct GridEditorRequest {
  int row = -1;
  int col = -1;
  GridRect rect;  // inclusive cell rectangle in client coordinates
  GridEditAlignment alignment = kEditLeft;
  int controlId = 0;
  std::string text;  // the cell's text at the start
  int firstChar = 0;  // 1: started by the left button; else the key or character
};

// The record with which a grid in virtual mode asks for a cell's contents.
// The grid fills it with the defaults of the position; the answer changes what
// it wants to.
struct GridDisplayInfo {
  int row = -1;
  int col = -1;
  unsigned mask = 0xFFFFFFFF;
  unsigned state = 0;
  unsigned format = 0;
  int image = -1;
  GridColour backColour = kClrDefault;
  GridColour textColour = kClrDefault;
  GridData data = 0;
  GridLogFont font;
  unsigned margin = 0;
  std::string text;
};

// The window that shows a grid. A grid without one (none attached) does no
// repainting, sends no notifications (their answer is 0), and opens no editor.
class GridWindow {
 public:
  virtual ~GridWindow() = default;
  // Marks a client rectangle (right and bottom excluded) for repainting.
  virtual void InvalidateRect(const GridRect& rect, bool erase) = 0;
  // Marks the whole client area for repainting.
  virtual void InvalidateAll() = 0;
  // Paints what is marked now instead of at the next paint.
  virtual void UpdateNow() = 0;
  // The grid's scroll-bar state (shown, range, page, position) changed.
  virtual void ScrollBarsChanged() = 0;
  // A notification to the owner; the owner's answer.
  virtual long Notify(int code, int row, int col) = 0;
  // Virtual mode: the range about to be drawn, measured or copied (all -1 at
  // the end).
  virtual void CacheHint(const CCellRange& range) = 0;
  // Virtual mode without a display callback: the owner fills the record.
  virtual void RequestDisplayInfo(GridDisplayInfo* info) = 0;
  // Opens an in-place editor over a cell; null when none could be made.
  virtual GridCellEditor* CreateCellEditor(const GridEditorRequest& request) = 0;
  virtual void HideTitleTip() = 0;
  // A message box with text.
  virtual void ShowMessage(const std::string& text) = 0;
};

// A window that shows nothing: a grid with it lays itself out from its size
// (row and column sizes, scroll bars) as on a screen, but nothing is painted,
// the owner hears nothing (every answer 0) and no editor opens. For grids
// that live without a display; the message box is left to the user.
class BlankGridWindow : public GridWindow {
 public:
  void InvalidateRect(const GridRect&, bool) override {}
  void InvalidateAll() override {}
  void UpdateNow() override {}
  void ScrollBarsChanged() override {}
  long Notify(int, int, int) override { return 0; }
  void CacheHint(const CCellRange&) override {}
  void RequestDisplayInfo(GridDisplayInfo*) override {}
  GridCellEditor* CreateCellEditor(const GridEditorRequest&) override { return nullptr; }
  void HideTitleTip() override {}
};

// Where a grid reports failures that are not shown in a message box.
class GridReporter {
 public:
  virtual ~GridReporter() = default;
  // A parameter out of its domain: operation is the grid operation, value the
  // offending value as text.
  virtual void InvalidParameter(const std::string& operation, const std::string& value) = 0;
  // A message that a message box shows (used when the grid has no window).
  virtual void ShowMessage(const std::string& text) = 0;
};

// The reporter that grids use unless given another: writes to standard error
// ("Error 013: Invalid parameter <operation> (<value>)", and message texts).
GridReporter& StandardGridReporter();

// The desktop's colours.
struct GridSystemColours {
  GridColour windowText = 0x000000;
  GridColour window = 0xFFFFFF;
  GridColour face3D = 0xF0F0F0;
  GridColour shadow3D = 0xA0A0A0;
};

// The desktop settings that a grid reads when it is made.
struct GridSystemInfo {
  GridSystemColours colours;
  // The desktop's message font, which the default cells start with.
  GridLogFont messageFont = DefaultMessageFont();
  // Widths of a vertical and heights of a horizontal scroll bar, in pixels.
  int verticalBarWidth = 16;
  int horizontalBarHeight = 16;
  // Rows scrolled per wheel notch; kWheelPageScroll scrolls a page per notch.
  unsigned wheelScrollLines = 3;

  static GridLogFont DefaultMessageFont() {
    GridLogFont f;
    f.height = -12;
    f.weight = 400;
    f.SetFaceName("DejaVu Sans");
    return f;
  }
};
inline constexpr unsigned kWheelPageScroll = 0xFFFFFFFF;

}  // namespace ui
