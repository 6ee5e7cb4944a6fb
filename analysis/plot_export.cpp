// The plot export "_plot.csv".
#include "analysis/plot_export.h"

#include <cstdio>
#include <string>
#include <vector>

#include "analysis/output_files.h"
#include "analysis/plot_store.h"
#include "analysis/run_links.h"
#include "analysis/run_progress.h"
#include "engine/core/dates.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

// Label of the last bar-plot row written in this process; a slot without a
// label of its own repeats it.
std::string lastRowLabel;

std::string rowLabel(int r, bool barPlot) {
  if (barPlot) {
    const char* label = slotLabel(r);
    if (label && label[0]) lastRowLabel = label;
    return lastRowLabel;
  }
  return engine::calendarText("%Y-%m-%d %H:%M:%S", runLinks().barTickTime(r));
}

// The set to export: the current asset's, or with per-asset sets and an empty
// current set, the first non-empty set in key order.
const PlotSet& exportedSet() {
  const PlotSet& current = currentPlotSet();
  if (!current.empty() || !perAssetPlotSets()) return current;
  for (const auto& [key, set] : plotSets())
    if (!set.empty()) return set;
  return current;
}

}  // namespace

void exportPlotCsv() {
  finalisePlots();
  setPlotRange();
  syncAssetSelector();
  const PlotSet& set = exportedSet();
  if (set.empty()) return;

  const bool barPlot = barPlotMode();
  std::vector<const PlotElement*> columns;
  for (const PlotElement* e : set) {
    if (!e->values || (e->type & kPlotGraph)) continue;
    if (bool(e->type & kPlotFreeIndex) != barPlot) continue;
    columns.push_back(e);
  }

  engine::FileRewrite out(runLinks().logFileName() + "_plot.csv");
  FILE* f = out.file();
  if (!f) return engine::markResultNotWritten();
  std::string line = barPlot ? "Label," : "Time,";
  for (const PlotElement* e : columns) line += std::string(e->name) + ",";
  line.back() = '\n';
  std::fwrite(line.data(), 1, line.size(), f);

  char number[400];
  for (int r = firstPlotBar(); r < lastPlotBar(); r++) {
    line = rowLabel(r, barPlot) + ",";
    for (const PlotElement* e : columns) {
      const double v = r >= 0 && r < plotCapacity(e) ? e->values[r] : kNoValue;
      snprintf(number, sizeof number, "%.5f,", v);
      line += number;
    }
    line.back() = '\n';
    std::fwrite(line.data(), 1, line.size(), f);
  }
  if (!out.commit()) engine::markResultNotWritten();
}

}  // namespace analysis
