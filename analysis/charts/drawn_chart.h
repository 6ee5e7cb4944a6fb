// The drawing chart: the FinanceChart that keeps what it is given, lays the
// panels out under one x mapping, scales the axes, and draws everything on
// the platform's chart canvas when makeChart writes the image. A plot area
// narrower or lower than one pixel draws no panel, only the background and
// the titles. GUI thread only.
#pragma once

#include <memory>

#include "analysis/charts/chart_library.h"

namespace analysis::charts {

std::unique_ptr<FinanceChart> createDrawnChart(int width);

}  // namespace analysis::charts

namespace platform {
class ChartCanvas;
}

namespace analysis::charts {

// Paints a chart made by createDrawnChart on a new canvas of the chart's
// size (what makeChart writes as the image); null for any other chart.
std::unique_ptr<platform::ChartCanvas> paintDrawnChart(FinanceChart& chart);

}  // namespace analysis::charts
