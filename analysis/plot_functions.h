// The script plot functions, under the names that scripts call: `plot` (a value
// per bar), `plotBar` (a value per bar-plot slot), `plotGraph` (free points),
// `plotData` (read back an element), and the colour functions `color` and
// `colorScale`. All values go through the plot store's addPlotValue; slot and
// x arguments out of range are clamped, never refused.
// GUI thread only; nothing here throws into the script.
#pragma once

#include "analysis/plot_store.h"

namespace analysis {

// A value of the named curve at the current bar. Nothing while training or in
// bar-plot mode.
void plot(const char* name, double value, int type, int colour);

// A value of the named series at a bar-plot slot (slot numbers -4096..4095);
// switches bar-plot mode on. A label not 0 (or 0 at slot number 0) becomes the
// slot's label text.
void plotBar(const char* name, int slot, double label, double value, int type, int colour);

// A point of the named graph: x bars back from the current bar, or a slot
// number in bar-plot mode. Type 0 or 1 stores nothing.
void plotGraph(const char* name, double x, double y, int type, int colour);

// The named element of the current plot set with the plot range written into
// its first two fields; an empty element (all fields 0) when there is none or
// the range is empty. Never null.
PlotElement* plotData(const char* name);

// A colour on the gradient through up to four colours (0 = not given) at a
// position in percent. No colour gives 0, one colour gives that colour.
int color(double percent, int c1, int c2, int c3, int c4);

// The colour's red, green and blue scaled by a percentage; each channel keeps
// its low 8 bits, the top byte stays.
int colorScale(int colour, double percent);

}  // namespace analysis
