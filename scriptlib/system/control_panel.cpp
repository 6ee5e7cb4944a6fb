// The control panel: opening and closing, the panel file reader's roles and
// merges, and the script functions over the grid model.
#include "scriptlib/system/control_panel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "scriptlib/system/panel_file.h"
#include "scriptlib/system/text_functions.h"

namespace scriptlib {

namespace {

using engine::g;
using ui::CGridCtrl;
namespace gridstate = ui::gridstate;
namespace gridfmt = ui::gridfmt;

constexpr int kRowHeight = 22;       // the row height on which the window size is based
constexpr int kScreenMargin = 40;    // kept free of the screen around the panel
constexpr int kFrameExtra = 4;
constexpr int kActionEntries = 20;
constexpr int kLabelSize = 16;       // the Result button label with its zero
// The most a panel file can hold: far more cells than a panel shows. It is
// read whole.
constexpr int64_t kMaxPanelFileSize = int64_t{64} << 20;
constexpr uintptr_t kLowestText = 99999;  // a smaller "text" is a number passed by mistake

// Roles of panelSet's type and style.
constexpr int kTypeText = 1, kTypeEditable = 2, kTypeButton = 4;
// The two alignment bits are tested together under mask 12, so centre is right and left combined
// (4 + 8). The low two bits of a style pick the text colour, see setStyle.
constexpr int kStyleRight = 4, kStyleLeft = 8, kStyleCentre = 12;

// The panel on the model alone: a fixed screen and a grid window that shows
// nothing, so that sizes and scroll bars follow as they would on a screen.
// Messages of the grid (a failed save) go to the message list.
class ModelOnlyWindow : public PanelWindow, public ui::BlankGridWindow {
 public:
  PanelScreen screen() override { return {23, 1, 3, 1280, 984, 1280}; }
  PanelPlace mainWindowPlace() override { return {}; }
  // The grid gets its window before it is told of the creation and the size, so both calls run
  // with a window attached.
  bool create(CGridCtrl& grid, const PanelPlace&, int clientWidth, int clientHeight) override {
    grid_ = &grid;
    grid.AttachWindow(this);
    grid.OnWindowCreated();
    grid.OnSize(clientWidth, clientHeight);
    return true;
  }
  void destroy() override {
    // Detaches the grid only while it still points here, so a window attached to it since then is
    // left in place.
    if (grid_ && grid_->GetWindow() == this) grid_->AttachWindow(nullptr);
    grid_ = nullptr;
  }
  void setCaption(const std::string&) override {}

  void ShowMessage(const std::string& text) override {
    engine::printMessage(engine::kPrintWindowLog, "\n%s", text.c_str());
  }

 private:
  CGridCtrl* grid_ = nullptr;
};

// One panel exists per process. The grid object outlives each closing; open tells whether its
// content counts.
struct PanelState {
  CGridCtrl grid;
  bool open = false;
  int rows = 0;      // asked-for counts; bound panelSet; never reset
  int columns = 0;
  std::string caption;
  char buttonLabel[kLabelSize] = {};
  ModelOnlyWindow modelOnly;
  // Not owned: the caller keeps the window alive until setPanelWindow replaces it. Null selects
  // modelOnly.
  PanelWindow* window = nullptr;

  PanelWindow& windowSide() { return window ? *window : modelOnly; }
};

PanelState& state() {
  static PanelState s;
  return s;
}

// Null falls below the limit too, so it is no text. A script that passes 5 where a string belongs
// is caught here before the pointer is read.
bool isText(const char* text) { return reinterpret_cast<uintptr_t>(text) >= kLowestText; }

void reportInvalidParameter(const char* function, const char* expression) {
  engine::printMessage(engine::kPrintWindow | engine::kPrintClass2, "\nError 013: Invalid parameter %s (%s)\n",
                       function, expression);
}

std::string scriptName() {
  return engine::windowPort().scriptName();
}

// The file a name stands for: the name, or the script's panel data file.
std::string panelFileName(const char* name) {
  // Null, a small number and an empty name all lead to the script's own data file.
  if (isText(name) && name[0]) return name;
  return engine::scriptDataFileName("pan", 0);
}

// Reads and cuts a panel file; the wrong format is reported, as is a file
// larger than any panel's ("Error 062 ... (File too large)"). Null mode
// prefix '#' opens quietly.
bool readPanelFile(const std::string& name, const char* mode, PanelFileFields* fields) {
  FILE* file = engine::openFile(name.c_str(), mode, kMaxPanelFileSize);
  if (!file) return false;
  std::string content;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) content.append(block, n);
  std::fclose(file);
  // The mark must go before the text is cut: fillField judges a field by its first character, and
  // a leftover mark would hide the one of the first field.
  platform::dropByteOrderMark(content);
  if (readPanelText(content, fields)) return true;
  engine::reportWrongFormat(name.c_str());
  return false;
}

// Row -1: the Result button's label.
void setButtonLabel(const char* text) {
  // The old label is cleared first, so one that is too long leaves an empty label, not the
  // previous one. 15 characters and the zero fill the buffer; 16 are refused.
  PanelState& s = state();
  const char* label = isText(text) ? text : "";
  s.buttonLabel[0] = 0;
  if (std::strlen(label) < kLabelSize)
    std::strcpy(s.buttonLabel, label);
  else
    reportInvalidParameter("panelSet", "label longer than 15 characters");
  // The global keeps a pointer, not a copy. It stays valid because the buffer lives in the static
  // panel state.
  g->ResultButtonLabel = s.buttonLabel;
}

// Row -2: an entry of the main window's Action list.
void setActionEntry(int index, const char* text) {
  // An index outside 0..19 is dropped silently, although panelSet still returns 1. A null or
  // numeric text empties the entry.
  if (index < 0 || index >= kActionEntries) return;
  engine::windowPort().setScriptAction(index, isText(text) ? text : "");
  // panelGet reads Action entries back only once this flag is set.
  g->DataFlags |= engine::kDataActions;
}

// Type is a set of bits. Text (1) gives a read-only cell, editable (2) clears both flags, and
// button (4) gives read-only and clickable. With 6 the button bit wins. panelLoad later reads
// these flags to find the cells it may fill.
void setRole(CGridCtrl& grid, int row, int col, int type) {
  unsigned cellState = grid.GetItemState(row, col);
  if (type & (kTypeText | kTypeButton))
    cellState |= gridstate::kReadOnly;
  else
    cellState &= ~gridstate::kReadOnly;
  grid.SetCellState(row, col, cellState);
  // Read again so that the second change builds on the state the grid now holds.
  cellState = grid.GetItemState(row, col);
  if (type & kTypeButton)
    cellState |= gridstate::kClickable;
  else
    cellState &= ~gridstate::kClickable;
  grid.SetCellState(row, col, cellState);
}

// Bits 0 and 1 choose the text colour, bits 2 and 3 the alignment. Style 6 is 2 + 4: colour
// PanelColors[4], right-aligned. A style with only an alignment resets the text colour to 0, while
// one without alignment bits keeps the alignment.
void setStyle(CGridCtrl& grid, int row, int col, int style) {
  ui::GridColour text = 0;
  if ((style & 3) == 2) text = panelColour(g->PanelColors[4]);
  if ((style & 3) == 3) text = panelColour(g->PanelColors[5]);
  grid.SetCellTextColour(row, col, text);
  switch (style & 12) {
    case kStyleRight: grid.SetCellFormat(row, col, gridfmt::kRight); break;
    case kStyleLeft: grid.SetCellFormat(row, col, gridfmt::kLeft); break;
    case kStyleCentre: grid.SetCellFormat(row, col, gridfmt::kCenter); break;
    default: break;
  }
}

// One field of a panel file into its cell, by its first character.
void fillField(int row, int col, const std::string& field, int colour) {
  // The marks '!' and '#' are cut off before the text is stored. An '@' in column 0 has nothing to
  // its left to join, so it is shown as ordinary text.
  const uint32_t* colours = g->PanelColors;
  const char first = field.empty() ? 0 : field[0];
  if (!first)
    panelSet(row, col, nullptr, colour, 0, 0);
  else if (first == '!')
    panelSet(row, col, field.c_str() + 1, static_cast<int>(colours[3]), 0, kTypeButton);
  else if (first == '#')
    panelSet(row, col, field.c_str() + 1, static_cast<int>(colours[2]), kStyleRight, kTypeEditable);
  else if (field == "@" && col > 0)
    return;  // a merge marker
  else if (first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))
    panelSet(row, col, field.c_str(), static_cast<int>(colours[1]), kStyleRight, kTypeText);
  else
    panelSet(row, col, field.c_str(), static_cast<int>(colours[0]), kStyleLeft, kTypeText);
}

// A merge marker joins the cells of its row from the nearest non-empty field
// to its left up to its own column.
void mergeMarkers(const PanelFileFields& file) {
  for (int r = 0; r < file.rows; ++r) {
    const std::string* row = &file.fields[static_cast<size_t>(r * file.columns)];
    for (int c = 1; c < file.columns; ++c) {
      if (row[c] != "@") continue;
      // For the fields "A", "", "@" the search starts at column 1, skips the empty field and stops
      // at 0, so three columns are merged. With nothing but empty fields to the left, from ends at
      // -1 and no merge is made.
      int from = c - 1;
      while (from >= 0 && row[from].empty()) --from;
      if (from >= 0) panelMerge(r, from, 1, c - from + 1);
    }
  }
}

}  // namespace

ui::GridColour panelColour(unsigned rgb) {
  // Swaps the red and blue bytes and drops the top byte: 0xFF8000 becomes 0x0080FF.
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

void setPanelWindow(PanelWindow* window) {
  // An open panel is closed before the pointer changes, so that destroy() reaches the window that
  // created it. The cell width 0 makes this call close only.
  if (state().open) createPanelWindow(0, 0, 0, 0);
  state().window = window;
}

// The panel goes to the right of the main window if it fits there, else to its left. With a main
// window at 400, 800 wide, and a screen of 1280, a panel of 300 would end at 1500, so it is placed
// at 100.
PanelPlace panelPlaceBeside(const PanelPlace& main, int width, int height, int virtualScreenWidth) {
  PanelPlace place;
  place.width = width;
  place.height = height;
  const int mainRight = main.left + main.width;
  place.left = mainRight + width <= virtualScreenWidth ? mainRight : main.left - width;
  place.top = main.top + 4;
  return place;
}

// Closes an open panel first in every case, then opens the new one. A failure therefore leaves no
// panel open.
int createPanelWindow(int rows, int columns, int colour, int cellWidth) {
  PanelState& s = state();
  CGridCtrl& grid = s.grid;
  if (s.open) {
    grid.DeleteAllRows();
    s.windowSide().destroy();
    s.open = false;
    g->DataFlags &= ~engine::kDataPanelOpen;
  }
  // Ends a call that only closes, and keeps the division by cellWidth below from dividing by zero.
  if (cellWidth < 1) return 0;

  const PanelScreen screen = s.windowSide().screen();
  const int frame = screen.captionHeight + screen.borderHeight + screen.dialogFrameHeight + kFrameExtra;
  const int fitColumns = (screen.fullScreenWidth - kScreenMargin) / cellWidth;
  // With a full screen height of 984 and a frame of 31, (984 - 40 - 31) / 22 gives 41 rows;
  // further rows must be scrolled to.
  const int fitRows = (screen.fullScreenHeight - kScreenMargin - frame) / kRowHeight;
  const int shownColumns = std::max(0, std::min(columns, fitColumns));
  const int shownRows = std::max(0, std::min(rows, fitRows));
  const PanelPlace place = panelPlaceBeside(s.windowSide().mainWindowPlace(), shownColumns * cellWidth + 2,
                                           shownRows * kRowHeight + frame, screen.virtualScreenWidth);
  // Takes the 2 and the frame off again, so the client area is exactly the shown cells.
  if (!s.windowSide().create(grid, place, place.width - 2, place.height - frame)) return 0;

  s.open = true;
  g->DataFlags |= engine::kDataPanelOpen;
  if (rows != 0) {
    // Keeps the full count as the bound for panelSet, while the grid first gets no more rows than
    // fit.
    s.rows = rows;
    grid.SetRowCount(std::min(rows, fitRows));
  }
  if (columns != 0) {
    s.columns = columns;
    grid.SetColumnCount(std::min(columns, fitColumns));
  }
  // Cells are stretched to the window while the grid holds just the fitting counts. The full
  // counts come afterwards; set earlier, all the rows would be squeezed into the window. When one
  // direction alone overflows, the other is fitted again.
  grid.ExpandToFit(true);
  const bool rowsOver = rows > fitRows;
  const bool columnsOver = columns > fitColumns;
  if (rowsOver) grid.SetRowCount(rows);
  if (columnsOver) grid.SetColumnCount(columns);
  if (rowsOver && !columnsOver) grid.ExpandColumnsToFit(true);
  if (columnsOver && !rowsOver) grid.ExpandRowsToFit(true);

  grid.ResetSelection();
  grid.EnableSelection(false);
  grid.ResetSelection();
  grid.EnableTitleTips(false);
  grid.SetFrameFocusCell(false);
  grid.SetGridBkColor(panelColour(static_cast<unsigned>(colour)));
  grid.SetGridLineColor(panelColour(static_cast<unsigned>(colour)));
  s.caption = scriptName() + " Control Panel";
  s.windowSide().setCaption(s.caption);
  return 1;
}

void setPanelTitle(const char* text) {
  PanelState& s = state();
  if (!s.open || !text) return;
  s.caption = text;
  s.windowSide().setCaption(s.caption);
}

CGridCtrl* panelGrid() { return state().open ? &state().grid : nullptr; }
const std::string& panelCaption() { return state().caption; }

int panel(int rows, int columns, int colour, int cellWidth) {
  return createPanelWindow(rows, columns, colour, cellWidth);
}

int panel(const char* file, int colour, int cellWidth) {
  if (!file) {
    createPanelWindow(0, 0, 0, 0);
    return 0;
  }
  PanelFileFields fields;
  // The file is read before the window is touched, so an unreadable one leaves an open panel as it
  // is.
  if (!readPanelFile(file, "rb", &fields)) return 0;
  if (!createPanelWindow(fields.rows, fields.columns, colour, cellWidth)) return 0;
  for (int r = 0; r < fields.rows; ++r)
    for (int c = 0; c < fields.columns; ++c)
      fillField(r, c, fields.fields[static_cast<size_t>(r * fields.columns + c)], colour);
  // Merging needs the whole row, so it waits until the cells are filled.
  mergeMarkers(fields);
  return fields.rows * fields.columns;
}

// Rows -1 and -2 work without an open panel. For a cell, a null text or a zero colour, type or
// style leaves that aspect unchanged.
int panelSet(int row, int column, const char* text, int colour, int style, int type) {
  if (row == -1) {
    setButtonLabel(text);
    return 1;
  }
  if (row == -2) {
    setActionEntry(column, text);
    return 1;
  }
  PanelState& s = state();
  if (!s.open || row < 0 || row >= s.rows || column < 0 || column >= s.columns) return 0;
  CGridCtrl& grid = s.grid;
  if (colour != 0) grid.SetCellBackColour(row, column, panelColour(static_cast<unsigned>(colour)));
  if (text) {
    if (isText(text))
      grid.SetCellText(row, column, text);
    else
      engine::printMessage(engine::kPrintWindowLog, "\nError 015: Invalid panel string at %i,%i", row, column);
  }
  if (type != 0) setRole(grid, row, column, type);
  if (style != 0) setStyle(grid, row, column, style);
  // Packs the position into one number: row 3, column 5 gives 3077. It is unique while columns
  // stay below 1024.
  grid.SetCellData(row, column, row * 1024 + column);
  grid.RepaintCell(row, column);
  return 1;
}

// The answer lies in the shared temporary text, and every refused call returns it empty, not null.
const char* panelGet(int row, int column) {
  char* result = tempText();
  result[0] = 0;
  if (row == -2 && column >= 0 && column < kActionEntries && (g->DataFlags & engine::kDataActions)) {
    copyText(result, engine::windowPort().scriptAction(column).c_str(), kTempTextSize);
    return result;
  }
  PanelState& s = state();
  if (!s.open || row < 0 || column < 0) return result;
  const std::string text = s.grid.GetCellText(row, column);
  // The text and its zero must both fit, so a length equal to the buffer size is already refused.
  if (text.size() >= static_cast<size_t>(kTempTextSize)) {
    reportInvalidParameter("panelGet", "text of 1024 characters or more");
    return result;
  }
  std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

void panelFix(int rows, int columns) {
  PanelState& s = state();
  // One positive count is enough, and then both are applied: panelFix(2, 0) fixes two rows and
  // sets the fixed columns to 0, but panelFix(0, 0) changes nothing.
  if (!s.open || (rows < 1 && columns < 1)) return;
  s.grid.SetFixedRowCount(rows);
  s.grid.SetFixedColumnCount(columns);
}

void panelMerge(int row, int column, int rows, int columns) {
  PanelState& s = state();
  if (!s.open || row < 0 || column < 0 || rows < 1 || columns < 1) return;
  // The range includes its last cell, hence the - 1: one row and three columns from (2, 1) end at
  // (2, 3).
  s.grid.MergeCells(ui::CCellRange(row, column, row + rows - 1, column + columns - 1));
}

int panelSave(const char* file) {
  PanelState& s = state();
  if (!s.open) return 0;
  return s.grid.SaveGridText(platform::convertPath(panelFileName(file)), ',') ? 1 : 0;
}

int panelLoad(const char* file) {
  PanelState& s = state();
  if (!s.open) return 0;
  const std::string name = panelFileName(file);
  PanelFileFields fields;
  if (!readPanelFile(name, "#rb", &fields)) return 0;
  for (int r = 0; r < fields.rows; ++r)
    for (int c = 0; c < fields.columns; ++c) {
      // A file larger than the grid is accepted; its surplus fields are skipped.
      if (r >= s.grid.GetRowCount() || c >= s.grid.GetColumnCount()) continue;
      const unsigned cellState = s.grid.GetItemState(r, c);
      // Fills editable cells and buttons; read-only labels keep their text. The zeros preserve
      // colour, style and role. An empty field arrives as "", not null, so it clears the cell.
      if (!(cellState & gridstate::kReadOnly) || (cellState & gridstate::kClickable))
        panelSet(r, c, fields.fields[static_cast<size_t>(r * fields.columns + c)].c_str(), 0, 0, 0);
    }
  return 1;
}

}  // namespace scriptlib
