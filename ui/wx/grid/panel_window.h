// The control panel's window on wxWidgets: a captioned popup frame without a
// close box beside the main window, holding a grid window over the panel's
// grid model. installPanelWindow hands it to the control panel once the
// window system runs; the panel then opens and closes it. GUI thread only.
#pragma once

class wxFrame;

namespace ui::wxview {

class GridView;

// Makes the panel use this window side (call after the view has started).
void installPanelWindow();

// The open panel's frame and grid window; null while the panel is closed.
wxFrame* panelFrame();
GridView* panelView();

}  // namespace ui::wxview
