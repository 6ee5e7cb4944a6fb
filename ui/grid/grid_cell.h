// The cells of the grid control. CGridCellBase holds a cell's state word and
// the behaviour shared by all cells (measuring, hover, editing hooks);
// CGridCell stores its own text, image, data, format, colours, font and
// margin, falling back to its grid's default cell where it has none;
// CGridDefaultCell carries the grid-wide defaults and a default cell size.
// Cells never report errors: what needs the grid (default cell, image list,
// measurer, window) gives the neutral answer without one. Drawing a cell is
// the window's (it reads the cell through these getters).
#pragma once
#include <memory>
#include <string>

#include "ui/grid/grid_services.h"
#include "ui/grid/grid_types.h"

namespace ui {

class CGridCtrl;
class CGridCellBase;
class CGridDefaultCell;

// A cell class that the grid can make cells of at run time.
struct GridCellClass {
  const char* name;
  CGridCellBase* (*create)();  // null: not creatable (an abstract class)
};

// The pointer shapes that a cell's cursor hook chooses from.
enum GridCursor { kCursorArrow = 0, kCursorSizeWE = 1, kCursorSizeNS = 2 };

class CGridCellBase {
 public:
  static const GridCellClass kClass;
  CGridCellBase() = default;
  CGridCellBase(const CGridCellBase&) = delete;
  CGridCellBase& operator=(const CGridCellBase&) = delete;
  virtual ~CGridCellBase() = default;
  virtual const GridCellClass& GetCellClass() const { return kClass; }

  // Setters (a default cell ignores SetData and SetState).
  virtual void SetText(const char* text) = 0;  // null gives ""
  virtual void SetImage(int image) = 0;
  virtual void SetData(GridData data) = 0;
  virtual void SetState(unsigned state) { state_ = state; }
  virtual void SetFormat(unsigned format) = 0;
  virtual void SetTextColour(GridColour colour) = 0;
  virtual void SetBackColour(GridColour colour) = 0;
  virtual void SetSavedBackColour(GridColour colour) = 0;
  virtual void SetFont(const GridLogFont* font) = 0;  // null: the default cell's font
  virtual void SetMargin(unsigned margin) = 0;
  virtual void SetGrid(CGridCtrl* grid) = 0;
  virtual void SetCoords(int row, int col) = 0;

  // Getters; format, font and margin fall back to the default cell.
  virtual const std::string& GetText() const = 0;
  virtual const std::string& GetTipText() const { return GetText(); }
  virtual int GetImage() const = 0;
  virtual GridData GetData() const = 0;
  virtual unsigned GetState() const { return state_; }
  virtual unsigned GetFormat() const = 0;
  virtual GridColour GetTextColour() const = 0;  // own value, may be kClrDefault
  virtual GridColour GetBackColour() const = 0;  // own value, may be kClrDefault
  GridColour GetSavedBackColour() const { return savedBackColour_; }
  virtual const GridLogFont* GetFont() const = 0;
  virtual CGridCtrl* GetGrid() const = 0;
  virtual GridCellEditor* GetEditWnd() const = 0;
  virtual unsigned GetMargin() const = 0;
  // The grid's default cell for this cell's kind (fixed row, fixed column,
  // both or neither, by the cell's own state bits); null without a grid.
  virtual CGridDefaultCell* GetDefaultCell() const;
  virtual bool IsDefaultFont() const = 0;
  virtual bool IsEditing() const = 0;

  bool IsFocused() const { return (GetState() & gridstate::kFocused) != 0; }
  bool IsFixed() const { return (GetState() & gridstate::kFixed) != 0; }
  bool IsFixedCol() const { return (GetState() & gridstate::kFixedCol) != 0; }
  bool IsFixedRow() const { return (GetState() & gridstate::kFixedRow) != 0; }
  bool IsSelected() const { return (GetState() & gridstate::kSelected) != 0; }
  bool IsReadOnly() const { return (GetState() & gridstate::kReadOnly) != 0; }
  bool IsModified() const { return (GetState() & gridstate::kModified) != 0; }
  bool IsDropHighlighted() const { return (GetState() & gridstate::kDropHighlighted) != 0; }

  // Copies grid, text, image, data, state, format, colours, font and margin
  // (not the saved background, the editing flag or the editor).
  virtual void CopyFrom(const CGridCellBase& cell);
  // State read-only (0x08), saved background 0.
  virtual void Reset();

  // The rectangle that the text takes inside the cell rectangle rect: past
  // the image when the cell shows one. Always true.
  virtual bool GetTextRect(GridRect* rect) const;
  virtual bool GetTipTextRect(GridRect* rect) const { return GetTextRect(rect); }
  // The size of text in this cell's font and format, margins included.
  // measurer null: the grid's measurer. Without text or without a measurer
  // the default cell's default size.
  virtual GridSize GetTextExtent(const std::string& text, GridTextMeasurer* measurer = nullptr) const;
  // The size the cell needs: its text, its image, a pixel each way (two for a
  // fixed cell).
  virtual GridSize GetCellExtent(GridTextMeasurer* measurer = nullptr) const;

  // Editing hooks. Edit opens (or feeds) the in-place editor; true when one
  // is open.
  virtual bool Edit(int row, int col, const GridRect& rect, GridPoint point, int id, int ch);
  virtual bool ValidateEdit(const std::string& text);
  virtual void EndEdit() {}     // nothing: the base cell has no editor
  virtual void OnEndEdit() {}   // nothing: the base cell has no editor

  // Mouse hooks. Enter marks the cell hot and lights a clickable cell; leave
  // undoes both.
  virtual void OnMouseEnter();
  virtual void OnMouseOver() {}  // nothing
  virtual void OnMouseLeave();
  virtual void OnClick(GridPoint) {}      // nothing
  virtual void OnClickDown(GridPoint) {}  // nothing
  virtual void OnRClick(GridPoint) {}     // nothing
  virtual void OnDblClick(GridPoint) {}   // nothing
  virtual GridCursor OnSetCursor() { return kCursorArrow; }

 protected:
  unsigned state_ = 0;
  GridColour savedBackColour_ = 0;
};

class CGridCell : public CGridCellBase {
 public:
  static const GridCellClass kClass;
  CGridCell();
  ~CGridCell() override;
  const GridCellClass& GetCellClass() const override { return kClass; }

  void SetText(const char* text) override { text_ = text ? text : ""; }
  void SetImage(int image) override { image_ = image; }
  void SetData(GridData data) override { data_ = data; }
  void SetFormat(unsigned format) override { format_ = format; }
  void SetTextColour(GridColour colour) override { textColour_ = colour; }
  void SetBackColour(GridColour colour) override { backColour_ = colour; }
  void SetSavedBackColour(GridColour colour) override { savedBackColour_ = colour; }
  void SetFont(const GridLogFont* font) override;
  void SetMargin(unsigned margin) override { margin_ = margin; }
  void SetGrid(CGridCtrl* grid) override { grid_ = grid; }
  void SetCoords(int, int) override {}  // nothing: cells do not keep their place

  const std::string& GetText() const override { return text_; }
  int GetImage() const override { return image_; }
  GridData GetData() const override { return data_; }
  unsigned GetFormat() const override;
  GridColour GetTextColour() const override { return textColour_; }
  GridColour GetBackColour() const override { return backColour_; }
  const GridLogFont* GetFont() const override;
  CGridCtrl* GetGrid() const override { return grid_; }
  GridCellEditor* GetEditWnd() const override { return editor_; }
  unsigned GetMargin() const override;
  bool IsDefaultFont() const override { return font_ == nullptr; }
  bool IsEditing() const override { return editing_; }

  void Reset() override;
  bool Edit(int row, int col, const GridRect& rect, GridPoint point, int id, int ch) override;
  void EndEdit() override;
  void OnEndEdit() override;

 protected:
  std::string text_;
  GridData data_ = 0;
  int image_ = -1;
  unsigned format_ = 0xFFFFFFFF;
  GridColour textColour_ = kClrDefault;
  GridColour backColour_ = kClrDefault;
  std::unique_ptr<GridLogFont> font_;
  unsigned margin_ = 0xFFFFFFFF;
  bool editing_ = false;
  CGridCtrl* grid_ = nullptr;
  GridCellEditor* editor_ = nullptr;
};

class CGridDefaultCell : public CGridCell {
 public:
  static const GridCellClass kClass;
  // Colours kClrDefault, size 30 x 10, the default format, then the default
  // message font (measured without a grid: margin 3, size 40 x 16).
  CGridDefaultCell();
  const GridCellClass& GetCellClass() const override { return kClass; }

  void SetData(GridData) override {}     // nothing: defaults carry no data
  void SetState(unsigned) override {}    // nothing: defaults have no state
  unsigned GetState() const override { return state_ | gridstate::kReadOnly; }
  const GridLogFont* GetFont() const override { return font_.get(); }
  // Stores the font and, with the grid's measurer, measures the margin (one
  // blank) and the default size (" XXXXXXXXXXXX ", height times 3 / 2);
  // without a measurer margin 3 and 40 x 16. Null does nothing.
  void SetFont(const GridLogFont* font) override;

  virtual unsigned GetStyle() const { return style_; }
  virtual void SetStyle(unsigned style) { style_ = style; }
  virtual int GetWidth() const { return size_.cx; }
  virtual int GetHeight() const { return size_.cy; }
  virtual void SetWidth(int width) { size_.cx = width; }
  virtual void SetHeight(int height) { size_.cy = height; }

 private:
  GridSize size_{30, 10};
  unsigned style_ = 0;
};

}  // namespace ui
