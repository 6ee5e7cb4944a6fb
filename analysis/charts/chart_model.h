// The model of the drawing chart (what a finance chart was given: data,
// panels with their axes, layers with their data sets, titles) and its
// painting: the layout of the panels under one x mapping, the axis scales,
// grid, layers, legends, labels and titles on the platform's chart canvas.
// Used by the drawing chart only. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "analysis/charts/chart_library.h"

namespace platform {
class ChartCanvas;
}

namespace analysis::charts {

enum class LayerKind { Candle, Hloc, CloseLine, Line, Bar, Band };

struct DataSet {
  std::vector<double> values;
  int colour = 0;
  std::string name;
  bool useY2 = false;
  int symbol = 0, symbolSize = 0, symbolFill = 0, symbolEdge = 0;
};

struct Layer {
  LayerKind kind = LayerKind::Line;
  int panel = 0;
  int upColour = 0, downColour = 0;
  DataSet data;
  std::vector<double> x;  // positions of the entries; empty: 0, 1, 2 ...
  int lineWidth = 1;
  int barWidth = 0;       // 0: the spacing of the entries
  double overlap = 0;
  int first = -1, second = -1;  // the two line layers of a band
};

struct Axis {
  std::string font = "normal";
  double size = 8;
  int colour = kTextColour;
  std::vector<std::string> labels;
  int density = 0;
  int tickLength = 3;
  bool log = false;
  int marginTop = 0, marginBottom = 0;  // pixels left free above and below the range
  std::string unit;                     // behind every tick label
};

struct Panel {
  int height = 0;
  bool yOnRight = true;
  Axis axes[3];  // x, y, second y
};

struct Title {
  int alignment;
  std::string text, font;
  double size;
  int colour, background, edge;
};

// Everything a drawing chart holds.
struct ChartModel {
  int width = 1;
  int margins[4] = {50, 50, 30, 30};  // left, right, top, bottom
  bool hasData = false;
  int count = 0;
  std::vector<double> times, high, low, open, close, volume;
  std::vector<Panel> panels;
  std::vector<Layer> layers;
  std::vector<int> order;  // layer numbers, front first
  std::vector<Title> titles;
  bool shapeSmooth = true, textSmooth = true;
};

// Height in pixels of the chart's image: the margins and the panels.
int chartImageHeight(const ChartModel& model);
// Paints the chart on a canvas of the chart's width and image height. A plot
// area narrower than one pixel gets no panel, only the titles.
void paintChart(const ChartModel& model, platform::ChartCanvas& canvas);

}  // namespace analysis::charts
