// The parameter selections of the training page and their hand-back from the
// training processes.
#include "analysis/learning/parameter_charts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "engine/run/training_processes.h"
#include "engine/state/global_state.h"

namespace analysis {
namespace {

using engine::g;

std::vector<ComponentCharts> charts;
// The walk-forward cycles this process trained; both belong to the session
// that started at `session`.
std::set<int> trainedWalks;
double session = 0;

// The statistics of an earlier session go before this session adds any.
void enterSession() {
  if (session == g->SessionStart) return;
  session = g->SessionStart;
  charts.clear();
  trainedWalks.clear();
}

ComponentCharts& componentCharts(const std::string& asset, const std::string& algo) {
  auto it = std::find_if(charts.begin(), charts.end(),
                         [&](const ComponentCharts& c) { return c.asset == asset && c.algo == algo; });
  if (it != charts.end()) return *it;
  charts.emplace_back();
  charts.back().asset = asset;
  charts.back().algo = algo;
  return charts.back();
}

// Adds a selection behind those of its cycle and the cycles before it.
void insertSelection(ComponentCharts& c, int parameter, ParameterSelection selection) {
  std::vector<ParameterSelection>& list = c.parameters[parameter - 1].selections;
  const auto at = std::upper_bound(list.begin(), list.end(), selection.walk,
                                   [](int walk, const ParameterSelection& s) { return walk < s.walk; });
  list.insert(at, std::move(selection));
  c.count = std::max(c.count, parameter);
}

// Whether the first process of this training draws the training page, and so
// takes the training processes' selections in.
bool pageDrawn() {
  return g->NumTotalCycles == 0 && !(g->RunState & engine::kRunNoTrainPage) &&
         (g->ModeFlags & engine::kModeTrainParameters) && (g->ModeFlags & engine::kModeLogs);
}

// A selection as one line: asset, algorithm, parameter number and value, then
// the step figures, tab-separated; floats written so that they read back
// exactly.
void writeSelection(std::string& out, const ComponentCharts& c, int parameter, const ParameterSelection& s) {
  char field[160];
  std::snprintf(field, sizeof field, "\t%d\t%.17g", parameter, s.value);
  out += c.asset + "\t" + c.algo + field;
  for (const ParameterStep& step : s.steps) {
    std::snprintf(field, sizeof field, "\t%.9g %.9g %.9g %.9g %.9g", double(step.value), double(step.objective),
                  double(step.wins), double(step.losses), double(step.profitFactor));
    out += field;
  }
  out += "\n";
}

// Reads a line of writeSelection into the statistics as a selection of
// `walk`; a line that isn't one is skipped.
void readSelection(const std::string& line, int walk) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  if (fields.size() < 4 || fields[0].empty() || fields.size() - 4 > static_cast<size_t>(kMaxSteps)) return;
  const int parameter = std::atoi(fields[2].c_str());
  if (parameter < 1 || parameter > kMaxParameters) return;
  ParameterSelection s;
  s.walk = walk;
  s.value = std::strtod(fields[3].c_str(), nullptr);
  for (size_t i = 4; i < fields.size(); ++i) {
    ParameterStep step{};
    std::istringstream figures(fields[i]);
    if (!(figures >> step.value >> step.objective >> step.wins >> step.losses >> step.profitFactor)) return;
    s.steps.push_back(step);
  }
  insertSelection(componentCharts(fields[0], fields[1]), parameter, std::move(s));
}

}  // namespace

std::vector<ParameterStep> ParameterChart::summedSteps() const {
  std::vector<ParameterStep> sum;
  for (const ParameterSelection& s : selections) {
    if (sum.size() < s.steps.size()) sum.resize(s.steps.size(), ParameterStep{0, 0, 0, 0, 0});
    for (size_t k = 0; k < s.steps.size(); ++k) {
      sum[k].value = s.steps[k].value;
      sum[k].objective += s.steps[k].objective;
      sum[k].wins += s.steps[k].wins;
      sum[k].losses += s.steps[k].losses;
      sum[k].profitFactor += s.steps[k].profitFactor;
    }
  }
  return sum;
}

double ParameterChart::valueSum() const {
  double sum = 0;
  for (const ParameterSelection& s : selections) sum += s.value;
  return sum;
}

void addParameterSelection(const std::string& asset, const std::string& algo, int parameter, double value,
                           const std::vector<ParameterStep>& steps) {
  if (parameter < 1 || parameter > kMaxParameters) return;
  enterSession();
  insertSelection(componentCharts(asset, algo), parameter, ParameterSelection{g->WFOCycle, value, steps});
}

void noteTrainedCycle() {
  enterSession();
  trainedWalks.insert(g->WFOCycle);
}

void handBackCycleSelections() {
  const bool trainingProcess = engine::isTrainRun() && g->CoreNumber > 1 && g->CoreHandOff == 0;
  if (!trainingProcess || g->WFOCycle < 1 || !pageDrawn()) return;
  enterSession();
  std::string text;
  for (const ComponentCharts& c : charts)
    for (int p = 1; p <= c.count; ++p)
      for (const ParameterSelection& s : c.parameters[p - 1].selections)
        if (s.walk == g->WFOCycle) writeSelection(text, c, p, s);
  engine::writeHandOverFile(engine::kHandOverSelections, g->WFOCycle, text);
}

void takeHandedBackSelections() {
  const int cycles = std::abs(g->NumWFOCycles);
  if (cycles < 2) return;
  enterSession();
  for (int walk = 1; walk <= cycles; ++walk) {
    if (trainedWalks.count(walk)) continue;
    std::string text;
    if (!engine::takeHandOverFile(engine::kHandOverSelections, walk, &text)) continue;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) readSelection(line, walk);
  }
}

const std::vector<ComponentCharts>& parameterCharts() { return charts; }

void clearParameterCharts() {
  charts.clear();
  trainedWalks.clear();
  session = 0;
}

}  // namespace analysis
