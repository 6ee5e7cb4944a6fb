// The control panel: a small table that a script opens beside the main window,
// fills, reads, saves and loads, with labels, numbers, cells the user edits and
// buttons the user clicks (the script's `click` hears both). It is the one
// grid model of ui/grid kept here for the whole process; only its window and
// its cells come and go. This module owns the panel state (open or not, the
// asked-for rows and columns, the Result button label) and the script
// functions `panel` (two forms), `panelSet`, `panelGet`, `panelFix`,
// `panelMerge`, `panelSave` and `panelLoad`. The window that shows the grid is
// reached only through PanelWindow: the wx view installs one; without it the
// panel lives on the model alone (console runs, tests). The main window's
// Action list is reached through the engine's window port.
// GUI thread only; never re-entrant except that a click runs nested in the
// run loop's message pumping.
#pragma once
#include <string>

#include "ui/grid/grid_ctrl.h"

namespace scriptlib {

// The screen measures that size and place the panel window (pixels).
struct PanelScreen {
  int captionHeight = 0;       // a window caption's height
  int borderHeight = 0;        // a thin border's height
  int dialogFrameHeight = 0;   // a dialog frame's height
  int fullScreenWidth = 0;     // the work area a full-screen window gets
  int fullScreenHeight = 0;
  int virtualScreenWidth = 0;  // all monitors side by side
};

// A window's outer rectangle on the screen: left, top, width, height.
struct PanelPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The window side of the panel. create() makes the captioned popup (no close
// box) beside the main window that shows the grid, with the grid's window
// inside it of clientWidth x clientHeight, and tells the grid its size; false
// when no window could be made. destroy() removes it (the grid stays).
class PanelWindow {
 public:
  virtual ~PanelWindow() = default;
  virtual PanelScreen screen() = 0;
  // The main window's outer rectangle; zeros when there is none.
  virtual PanelPlace mainWindowPlace() = 0;
  virtual bool create(ui::CGridCtrl& grid, const PanelPlace& place, int clientWidth, int clientHeight) = 0;
  virtual void destroy() = 0;
  virtual void setCaption(const std::string& text) = 0;
};

// The panel's place beside the main window: its left edge at the main
// window's right edge when the panel fits on the screens there, else its
// right edge at the main window's left edge; its top 4 pixels below the
// main window's. The panel keeps this place when the main window moves or
// changes its size.
PanelPlace panelPlaceBeside(const PanelPlace& main, int width, int height, int virtualScreenWidth);

// Installs the window side (null: the model alone, on a screen of fixed
// measures). Not owned. An open panel is closed first.
void setPanelWindow(PanelWindow* window);

// Opens the panel with rows x columns cells of cellWidth pixels on the panel
// colour (0xRRGGBB), closing an open one first; a cellWidth below 1 only
// closes. A count of 0 keeps the previously asked-for count. 1 opened, else 0.
int createPanelWindow(int rows, int columns, int colour, int cellWidth);
// The open panel's caption becomes text; nothing when closed or text is null.
void setPanelTitle(const char* text);

// The grid while the panel is open, else null.
ui::CGridCtrl* panelGrid();
// The panel window's caption as last set (empty before any panel).
const std::string& panelCaption();

// The script functions.
int panel(int rows, int columns, int colour, int cellWidth);
int panel(const char* file, int colour, int cellWidth);
int panelSet(int row, int column, const char* text, int colour, int style, int type);
const char* panelGet(int row, int column);
void panelFix(int rows, int columns);
void panelMerge(int row, int column, int rows, int columns);
// Writes the grid to the file (null or empty: the script's ".pan" file),
// replacing an older one whole. 1 when written; 0 without a panel or when the
// file could not be written (the grid shows why, and an older file stays).
int panelSave(const char* file);
int panelLoad(const char* file);

// Script colour 0xRRGGBB to the grid's 0x00BBGGRR (top byte dropped).
ui::GridColour panelColour(unsigned rgb);

}  // namespace scriptlib
