// The training page with its parameter charts.
#include "analysis/learning/training_page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "analysis/learning/parameter_charts.h"
#include "analysis/number_format.h"
#include "analysis/page_templates.h"
#include "analysis/plot_functions.h"
#include "analysis/plot_store.h"
#include "analysis/run_progress.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/run/trained_data.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "platform/chart_canvas.h"
#include "platform/display.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace analysis {
namespace {

using engine::g;

std::string withoutSlash(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != '/' && c != '\\') out += c;
  return out;
}

// The fewest decimals (up to 4) that write every value exactly.
int commonDecimals(const std::vector<ParameterStep>& steps) {
  for (int decimals = 0; decimals < 4; ++decimals) {
    const double unit = std::pow(10.0, decimals);
    bool exact = true;
    for (const ParameterStep& s : steps)
      if (std::fabs(s.value * unit - std::round(s.value * unit)) > 1e-3 * std::max(1.0, std::fabs(s.value * unit)))
        exact = false;
    if (exact) return decimals;
  }
  return 4;
}

// One parameter's chart: three bar series per step, each labelled with the
// step's value, all values with the same decimals; then the image.
void drawChart(const ParameterChart& p, const std::string& file) {
  constexpr int kBars = 0x2, kSecondAxis = 0x20;  // plot type bits of the chart
  constexpr int kStepPixels = 40;
  const std::vector<ParameterStep> steps = p.summedSteps();
  const int n = static_cast<int>(steps.size());
  const float runs = p.selections.empty() ? 1.0f : static_cast<float>(p.selections.size());
  for (int k = 0; k < n; ++k) {
    const ParameterStep& s = steps[k];
    plotBar("Obj", k, s.value, s.objective / runs, kBars, g->ParChartColors[0]);
    plotBar(n < 6 ? "#Win" : "Win", k, s.value, s.wins / runs, kBars | kSecondAxis, g->ParChartColors[1]);
    plotBar(n < 11 ? "#Loss" : "Loss", k, s.value, s.losses / runs, kBars | kSecondAxis, g->ParChartColors[2]);
  }
  const int decimals = commonDecimals(steps);
  for (int k = 0; k < n; ++k) {
    char* label = slotLabel(k + kPlotSlots / 2);  // the slot plotBar used for step k
    if (label) std::snprintf(label, kSlotLabelSize, " %.*f", decimals, double(steps[k].value));
  }
  const int scale = g->PlotScale;
  g->PlotScale = std::max(scale, kStepPixels);
  showChart(file.c_str());
  g->PlotScale = scale;
  resetPlots();
}

// The most a parameter file can hold: a line a component, far more
// components than a script trades. It is read whole.
constexpr int64_t kMaxParameterFileSize = int64_t{64} << 20;

// The value of parameter `index` in the component's line of a parameter
// file ("EUR/USD:ALGO 60.2 +2.5=> 1.027"); false without that line or value,
// or when the file is larger than any parameter file.
bool parameterFromFile(const std::string& file, const std::string& component, int index, double& value) {
  std::string text;
  if (!platform::readRegularFile(platform::convertPath(file), &text, kMaxParameterFileSize)) return false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, component.size() + 1, component + " ") != 0) continue;
    std::istringstream values(line.substr(component.size(), line.find("=>") - component.size()));
    std::string word;
    for (int i = 0; values >> word; ++i) {
      if (i != index) continue;
      if (!word.empty() && word[0] == '+') word.erase(0, 1);
      value = std::atof(word.c_str());
      return true;
    }
  }
  return false;
}

// The mean selected value of a parameter.
double meanValue(const ParameterChart& p) {
  return p.selections.empty() ? 0 : p.valueSum() / p.selections.size();
}

// The mean of a parameter over every walk-forward cycle: of the selections,
// when they cover every cycle (those of training processes included); else
// from the cycles' parameter files when each cycle has one.
double cycleAverage(const ComponentCharts& c, int index, const ParameterChart& p) {
  const int cycles = std::abs(g->NumWFOCycles);
  if (static_cast<int>(p.selections.size()) >= cycles) return meanValue(p);
  const std::string component = c.algo.empty() ? c.asset : c.asset + ":" + c.algo;
  double sum = 0;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    double value = 0;
    const char* name = engine::scriptDataFileName("par", cycle < cycles ? cycle : 0);
    if (!parameterFromFile(engine::trainedFileToRead(name).c_str(), component, index, value))
      return meanValue(p);
    sum += value;
  }
  return sum / cycles;
}

}  // namespace

std::string trainingPageText(const std::string& head, const std::string& script, int run,
                             const std::string& charts) {
  std::string page = head;
  const size_t body = page.find("<body>");
  if (body != std::string::npos) page.resize(body + 6);
  page += "\n<h1>" + script + " Parameter Charts " + std::to_string(run) + "</h1>";
  page += charts;
  page += "\n</body>\n</html>\n";
  return page;
}

void prepareTrainingPage() {
  if (!parameterCharts().empty()) platform::prepareChartText();
}

void writeTrainingPage() {
  takeHandedBackSelections();
  const auto& components = parameterCharts();
  if (components.empty()) return;
  const char* head = copyStyleSheet("Log\\train");  // the template "Source/train.htm"
  const std::string script = g->ScriptName ? g->ScriptName : "";
  std::string paragraphs;
  int drawn = 0;
  for (const ComponentCharts& c : components) {
    for (int i = 0; i < c.count && i < kMaxParameters; ++i) {
      const ParameterChart& p = c.parameters[i];
      if (p.selections.empty()) continue;
      char file[256];
      std::snprintf(file, sizeof file, "%s_%s_%s_p%d.png", script.c_str(), withoutSlash(c.asset).c_str(),
                    c.algo.c_str(), i + 1);
      std::string heading = script + " " + c.asset + " Parameter " + std::to_string(i + 1);
      if (std::abs(g->NumWFOCycles) > 1)
        heading += " (" + std::to_string(std::abs(g->NumWFOCycles)) +
                   " Cycles Average: " + formatNumber(cycleAverage(c, i, p)) + ")";
      else
        heading += std::string(" => ") + formatNumber(meanValue(p));
      drawChart(p, std::string("Log/") + file);
      paragraphs += "\n<p> " + heading + "<br> <br><img src=\"" + file + "\"></p>";
      ++drawn;
    }
  }
  const int run = engine::windowPort().runCounter();
  const std::string page = trainingPageText(
      head ? head : "<html><head><link rel=\"stylesheet\" href=\"tavro.css\"></head><body>", script, run, paragraphs);
  const std::string path = platform::convertPath("Log\\train.htm");
  engine::FileRewrite file("Log\\train.htm");
  if (!file.write(page) || !file.commit()) return;
  if (drawn > 0 && platform::displayAvailable()) platform::openWithAssociatedProgram(path);
}

}  // namespace analysis
