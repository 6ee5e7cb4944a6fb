// Parameter optimisation, the parameter and rules files, loops and sliders.
#include "analysis/learning/optimize.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "analysis/engine_services.h"
#include "analysis/learning/advise.h"
#include "analysis/learning/learning_links.h"
#include "analysis/learning/parameter_charts.h"
#include "analysis/learning/rules_files.h"
#include "analysis/number_format.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/core/checks.h"
#include "engine/core/flags.h"
#include "engine/core/series.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/run/run_session.h"
#include "engine/run/trained_data.h"
#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "engine/trades/component_status.h"

namespace analysis {
namespace {

using engine::g;

constexpr int kLine = engine::kPrintWindowLog;  // 5
constexpr int kTrainLine = engine::kPrintTrainLines;
constexpr int kErrorLine = engine::kPrintErrorStop;
constexpr int kErrorClass = engine::kPrintWindowLogClass1;
constexpr double kUnsetAbove = 1.5e38;
// The entries of a parameter line that was refused (a value outside 0 ..
// kUnsetAbove, or no number): unset for every reader, and taken by
// storedValue as "use the default" without reading the line again.
constexpr double kParameterRefused = 2e38;
constexpr uint32_t kNoStepPhases = engine::kPhaseRules | engine::kPhaseFactors |
                                   engine::kPhaseParametersStored | engine::kPhaseCycleFactors;
constexpr int kMaxLoopElements = 256;

struct StepResult {
  double value, objective, profitFactor;
  float wins, losses;
};

struct LoopSlot {
  void* first = nullptr;
  int counter = 0;
  void* current = nullptr;
};

struct Optimizer {
  double table[kParameterTableSize];
  int tableIndex = 0;
  double current[kMaxParameters] = {};
  double best[kMaxParameters] = {};
  bool edge[kMaxParameters] = {};
  double selectedProfitFactor = 0;
  StepResult steps[kMaxSteps + 3] = {};
  double totalTrades = 0;
  double bias = 0;
  char asset[16] = "";
  char algo[16] = "";
  LoopSlot loops[2];
  long parameterDate = 0, rulesDate = 0;
  int parameterCycle = 0;  // the walk-forward cycle of the file the parameters text was read from
  double readPrintedSession = -1;  // the session and walk-forward cycle whose "Read" line was printed
  int readPrintedCycle = -1;
  Optimizer() { std::fill(std::begin(table), std::end(table), kParameterUnset); }
};
Optimizer opt;
// The table index and the loop slots are as resetCycleState leaves them (and
// OptimizeCalls was 0 then): while OptimizeCalls is still 0, the next reset
// has nothing to do.
bool cycleStateClean = false;
std::map<std::string, double> profitFactors;
// The table entries that each component's line filled since the table was
// reset: its first entry and the count of its numbers (-1: the line was
// refused, its parameters keep their defaults). An entry behind them
// that the component asks for is a parameter its line holds no number for.
struct LineEntries {
  int first, count;
};
std::map<std::string, LineEntries> readLines;

using engine::isTrainRun;
using engine::isTradeRun;
bool parametersMode() { return engine::testFlag(static_cast<int>(engine::kModeTrainParameters)) != 0; }

std::string componentOfOptimizer() { return engine::componentName(opt.asset, opt.algo); }

// The first `length` characters of text into a field, cut to the field and
// closed with a 0. `optimize` runs on every bar: no formatting here.
template <size_t N>
void copyIntoField(char (&field)[N], const char* text, size_t length) {
  const size_t n = std::min(length, N - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

void rememberComponent() {
  const char* asset = g->CurrentAsset ? g->CurrentAsset->Name : "";
  copyIntoField(opt.asset, asset, std::strlen(asset));
  const char* algo = g->AlgoName ? g->AlgoName : "";
  copyIntoField(opt.algo, algo, std::strcspn(algo, ":"));  // the part before a ':'
}

// The line of the component in the parameters text: the text after its name,
// or null. The name must start a line and be followed by a blank.
const char* findComponentLine(const char* text, const std::string& name) {
  for (const char* p = text; p && *p;) {
    if (std::strncmp(p, name.c_str(), name.size()) == 0 && p[name.size()] == ' ') return p + name.size();
    p = std::strchr(p, '\n');
    if (p) ++p;
  }
  return nullptr;
}

// Parses the component's line into the table from index on; the numbers of
// the line stop at the table's end. Returns the count of numbers read, or -1
// (after "Error 043") when one of them is not a parameter value (below 0,
// above kUnsetAbove or NaN) or the profit factor behind "=>" is NaN or
// negative: then the line's entries are marked refused, so that every
// parameter of it takes its default (which a run that goes on says), and the
// line is not read again.
int parseComponentLine(int index) {
  const std::string name = componentOfOptimizer();
  const char* p = findComponentLine(g->ParameterText, name);
  int count = 0;
  bool sound = true;
  while (p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '=') {
      if (p[1] != '>') break;
      const double factor = std::strtod(p + 2, nullptr);
      if (factor >= 0)
        profitFactors[name] = factor;
      else
        sound = false;  // negative or NaN
      break;
    }
    if (*p == '\0' || *p == '\n' || *p == '\r') break;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    if (index + count >= kParameterTableSize) break;
    if (!(v >= 0 && v <= kUnsetAbove)) sound = false;
    opt.table[index + count] = v;
    ++count;
    p = end;
  }
  if (sound) {
    if (count > 0) readLines[name] = {index, count};
    return count;
  }
  std::fill(opt.table + index, opt.table + index + count, kParameterRefused);
  readLines[name] = {index, -1};
  // Unless the user stops the run there, it goes on with the defaults.
  const std::string goingOn = name + " runs with its default parameters";
  if (engine::reportSystemErrorGoingOn(goingOn, "Error 043: %s wrong parameter!", name.c_str()) != 3)
    engine::printMessage(engine::kPrintWindowLog, "\n%s", goingOn.c_str());
  return -1;
}

void reportMissingParameters() {
  if (isTrainRun()) return;
  const std::string name = componentOfOptimizer();
  if (!isTradeRun() && std::abs(g->NumWFOCycles) > 1)
    engine::printMessage(kErrorClass, "\nError 042: no %s parameters at walk %i", name.c_str(),
                         opt.parameterCycle);
  else
    engine::printMessage(kErrorClass, "\nError 042: %s parameters not found!", name.c_str());
}

// The value of the parameter file for the table index, or |def|.
double storedValue(double value, double def) {
  if (!g->ParameterText || !g->ParameterText[0] || def <= 0) return value;
  const int i = opt.tableIndex;
  if (i < 0 || i >= kParameterTableSize) return value;
  if (opt.table[i] == kParameterRefused) return value;
  if (opt.table[i] > kUnsetAbove) {
    // The component's line was read and ends before this parameter: it is
    // not found, and keeps its default (the line is not read again from its
    // start into this entry).
    const auto line = readLines.find(componentOfOptimizer());
    if (line != readLines.end() && line->second.count < 0) return value;  // refused
    if (line != readLines.end() && i >= line->second.first + line->second.count) {
      opt.table[i] = kParameterRefused;
      reportMissingParameters();
      return value;
    }
    const int read = parseComponentLine(i);
    if (read == 0) reportMissingParameters();
    if (read <= 0) return value;
  }
  return opt.table[i];
}

double tableEntry(int index, double fallback) {
  if (index < 0 || index >= kParameterTableSize || opt.table[index] > kUnsetAbove) return fallback;
  return opt.table[index];
}

double defaultObjectiveEntry(engine::PerformanceStats* s) { return defaultObjective(*s); }

double record(int call, double value) {
  if (call >= 1 && call <= kMaxParameters) opt.current[call - 1] = value;
  return value;
}

// The step value of step k (k >= 1).
double stepValue(int k, double lo, double hi, double step) {
  if (lo == 0 && step <= 0) return std::pow(1.1, k - 1) * hi / 10;
  if (step > 0) return lo + (k - 1) * step;
  if (step < 0) return lo * std::pow(1 + std::fabs(step) / 100, k - 1);
  return lo * std::pow(1.1, k - 1);
}

// ---- step selection

struct Weights {
  int first;      // first step weighted
  int w[5];
  int n;          // weights used
  double scale;   // factor of the weighted sum
  bool edge;
};

Weights weightsOf(int k, int n) {
  const bool noNeighbours = (g->TrainMode & engine::kTrainNoNeighbours) != 0;
  if (noNeighbours) return {k, {1}, 1, 1.0, k == 1 || k == n};
  if (k == 1) return {1, {3, 2, 1}, 3, g->EdgeWeight / 6, true};
  if (k == n) return {n - 2, {1, 2, 3}, 3, g->EdgeWeight / 6, true};
  if (k == 2) return {1, {2, 3, 2, 1}, 4, g->EdgeWeight2 * 0.125, false};
  if (k == n - 1) return {n - 3, {1, 2, 3, 2}, 4, g->EdgeWeight2 * 0.125, false};
  return {k - 2, {1, 2, 3, 2, 1}, 5, 1.0 / 9, false};
}

// The selection of parameter p over its n steps, for the training page.
void addToCharts(int parameter, int n) {
  std::vector<ParameterStep> steps(n);
  for (int k = 1; k <= n; ++k) {
    const StepResult& r = opt.steps[k];
    steps[k - 1] = {static_cast<float>(r.value), static_cast<float>(r.objective), r.wins, r.losses,
                    static_cast<float>(r.profitFactor)};
  }
  addParameterSelection(opt.asset, opt.algo, parameter, opt.best[parameter - 1], steps);
}

void clearSteps() {
  std::memset(opt.steps, 0, sizeof opt.steps);
}

}  // namespace

double optimize(double def, double lo, double hi, double step, double bias) {
  double value = std::fabs(def);
  if (engine::checkTickCall()) return value;
  if (!isTrainRun() && !parametersMode()) return value;
  rememberComponent();
  // The first training cycle optimises from the defaults: a parameter file of
  // an earlier training is not read (in the set-up call, before the asset is
  // bound, it could not be found anyway, so the run would mix both).
  const bool firstTrainingCycle = isTrainRun() && g->TrainCycle < 2;
  if (g->ParameterText && !g->ParameterText[0] && !firstTrainingCycle) loadParameters();
  value = storedValue(value, def);
  cycleStateClean = false;
  opt.tableIndex += 1;
  g->OptimizeCalls += 1;
  const int call = g->OptimizeCalls;

  const bool stepping = isTrainRun() && parametersMode() && !(g->TrainPhase & kNoStepPhases);
  if (!stepping) return record(call, std::clamp(value, std::min(lo, hi), std::max(lo, hi)));
  if (!engine::entryPoints.objective)
    engine::entryPoints.objective = reinterpret_cast<void*>(&defaultObjectiveEntry);
  g->NumParameters = std::max(g->NumParameters, call);
  record(call, value);

  if (g->ParCycle > 0 && call != g->ParCycle) {
    if (call < g->ParCycle) return record(call, call <= kMaxParameters ? opt.best[call - 1] : value);
    if (g->TrainCycle >= 2) return record(call, tableEntry(opt.tableIndex - 1, value));
    return value;
  }
  // Steps are taken in the set-up call only; the bars get the step's value.
  if (!engine::isSetupCall())
    return record(call, g->ParCycle > 0 ? g->ParameterValue : value);

  if (hi < lo || lo < 0 || call >= kMaxParameters || g->StepCycle >= kMaxSteps ||
      opt.tableIndex - 1 >= kParameterTableSize) {
    engine::printMessage(kErrorLine, "\noptimize() wrong number or range!");
    g->MoreSteps = 0;
    return value;
  }
  if (g->ParCycle == 0) {
    g->ParCycle = 1;
    if (call != 1) return value;
  }
  if (def <= 0) {
    g->ParameterValue = value;
    g->StepCycle = 1;
    g->MoreSteps = 0;
    return record(call, value);
  }
  if (g->StepCycle == 0) {
    g->ParameterValue = lo;
    g->StepCycle = 1;
    g->MoreSteps = 1;
    opt.bias = bias;
    return record(call, lo);
  }
  double v = stepValue(g->StepCycle, lo, hi, step);
  if (v >= 0.9999 * hi) {
    v = hi;
    g->MoreSteps = 0;
  }
  g->ParameterValue = v;
  return record(call, v);
}

void storeStepResult() {
  const int k = g->StepCycle;
  if (k < 1 || k >= kMaxSteps) return;
  const engine::PerformanceStats& s = g->Stats;
  StepResult& r = opt.steps[k];
  r.value = g->ParameterValue;
  r.objective = s.ObjectiveResult == 0 ? -1 : s.ObjectiveResult;
  r.profitFactor = s.GrossLoss > 0 ? s.GrossWin / s.GrossLoss : s.GrossWin > 0 ? 99.999 : 0;
  r.wins = static_cast<float>(s.WinCount);
  r.losses = static_cast<float>(s.LossCount);
  opt.totalTrades += s.WinCount + s.LossCount;
  noteTrainedCycle();
}

void selectBestParameter() {
  const int p = g->ParCycle;
  const int n = std::clamp(g->StepCycle, 0, kMaxSteps - 1);
  if (p < 1 || p > kMaxParameters) return;
  if (opt.totalTrades == 0 || n < 1) {
    opt.best[p - 1] = opt.current[p - 1];
    opt.edge[p - 1] = false;
    opt.selectedProfitFactor = 0;
    engine::printMessage(kTrainLine, "\n");
    clearSteps();
    return;
  }
  if (n < 5) opt.steps[n + 1] = opt.steps[n + 2] = opt.steps[n];
  const StepResult* s = opt.steps;
  const double lowest = std::min(s[1].value, s[n].value), highest = std::max(s[1].value, s[n].value);
  double bestScore = -3.4028234663852886e38, bestValue = s[1].value;
  int bestStep = 1;
  bool bestEdge = false;
  const bool down = opt.bias < 0;
  for (int i = 1; i <= n; ++i) {
    const int k = down ? n + 1 - i : i;
    const Weights w = weightsOf(k, n);
    double sum = 0, weighted = 0;
    for (int j = 0; j < w.n; ++j) {
      const int step = w.first + j;
      if (step < 0 || step > kMaxSteps + 2) continue;
      sum += w.w[j] * s[step].objective;
      weighted += w.w[j] * s[step].objective * s[step].value;
    }
    const double score = w.n == 1 ? s[k].objective : sum * w.scale;
    double value = s[k].value;
    if (w.n > 1 && sum != 0) value = std::clamp(weighted / sum, lowest, highest);
    if ((1 - std::fabs(opt.bias) / 100) * bestScore < score) {
      bestScore = score;
      bestValue = value;
      bestStep = k;
      bestEdge = w.edge;
    }
  }
  opt.best[p - 1] = bestValue;
  opt.edge[p - 1] = bestEdge;
  opt.selectedProfitFactor = s[bestStep].profitFactor;
  std::string text = bestEdge ? "+" : "";
  text += formatNumber(bestValue);
  engine::printMessage(kTrainLine, "\nSelected p%i[%i] = %s  => %.2f", p, bestStep, text.c_str(), bestScore);
  engine::printMessage(kTrainLine, "\n");
  addToCharts(p, n);
  clearSteps();
}

int SimStoreBestParams(char* out, size_t size) {
  const int n = std::min(g->NumParameters, kMaxParameters);
  if (!opt.asset[0] || !out || size == 0 || n < 1) {
    engine::reportInvalidParameter("SimStoreBestParams");
    return 0;
  }
  const std::string name = componentOfOptimizer();
  std::string rest;
  for (int i = 0; i < n; ++i) {
    rest += opt.edge[i] ? " +" : " ";
    rest += formatNumber(opt.best[i]);
  }
  char pf[64];
  std::snprintf(pf, sizeof pf, "=> %.3f\n", opt.selectedProfitFactor);
  rest += pf;
  engine::printMessage(kTrainLine, "\n%s:%s", name.c_str(), rest.c_str());
  const std::string line = name + rest;
  const size_t length = strnlen(out, size - 1);
  if (length + line.size() >= size) return 0;
  std::memcpy(out + length, line.c_str(), line.size() + 1);
  handBackCycleSelections();
  return 1;
}

void resetCycleState() {
  // As the last reset left it, with no `optimize` call since: nothing to do
  // (the bar loop asks on every bar).
  if (cycleStateClean && g->OptimizeCalls == 0) return;
  g->OptimizeCalls = 0;
  opt.tableIndex = 0;
  for (LoopSlot& l : opt.loops) l = LoopSlot{nullptr, 1, nullptr};
  cycleStateClean = true;
}

void resetOptimizeCounters() {
  g->NumParameters = 0;
  g->ParCycle = 0;
  g->StepCycle = 0;
  g->TrainCycle = 0;
}

void resetParameterTable() {
  std::fill(std::begin(opt.table), std::end(opt.table), kParameterUnset);
  readLines.clear();
  opt.totalTrades = 0;
}

namespace {

// Before the run's asset is bound (the set-up call of the first cycle) the
// names of the trained files lack their asset part: a file missing then is
// looked for again once the asset is known.
bool assetNotBoundYet() { return !g->CurrentAsset && !(g->RunState & engine::kRunScriptAssets); }

}  // namespace

int readTrainingFile(char* buffer, int size, long* date, const char* name) {
  if (!buffer || size < 2 || !name) return -1;
  if (isTradeRun() && date) {
    const long now = engine::file_date(name);
    if (now != *date) buffer[0] = '\0';
  }
  if (buffer[0]) return 0;
  // A training run meets missing files of cycles not trained yet: quietly.
  const std::string openName =
      isTrainRun() || assetNotBoundYet() ? std::string("#") + name : std::string(name);
  FILE* f = engine::openFile(openName.c_str(), "rb");
  if (!f) return -1;
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(size) - 1, f);
  const bool more = std::fgetc(f) != EOF;
  std::fclose(f);
  buffer[n] = '\0';
  if (n == 0) {
    engine::printMessage(kLine, "\nError 064: %s no content", name);
    return -1;
  }
  if (more) engine::printMessage(kLine, "\nError 064: %s truncated", name);
  if (date) *date = engine::file_date(name);
  if (!isTrainRun() && g->WFOCycle <= 2) {
    // A line of its own per cycle: the second cycle's files are read after
    // the first cycle's bar lines.
    if (opt.readPrintedSession != g->SessionStart || opt.readPrintedCycle != g->WFOCycle) {
      engine::printMessage(kLine, "\nRead");
      opt.readPrintedSession = g->SessionStart;
      opt.readPrintedCycle = g->WFOCycle;
    }
    engine::printMessage(kLine, " %s", engine::stripFolder(name));
  }
  return static_cast<int>(n);
}

// The file's cycle is kept for "Error 042": the set-up call of a walk-forward
// Test reads walk 1's file before walk 1 begins.
void loadParameters() {
  if (!g->ParameterText || (g->DataFlags & engine::kDataParametersPending)) return;
  const int cycle = trainingFileCycle();
  const int n = readTrainingFile(g->ParameterText, kParameterTextSize, &opt.parameterDate,
                                 engine::trainedFileToRead(cycleDataFileName("par")).c_str());
  if (n < 0 && !assetNotBoundYet()) g->DataFlags |= engine::kDataParametersPending;
  if (n > 0) opt.parameterCycle = cycle;
  // A missing file empties the table too: the values of the previous
  // walk-forward cycle's file must not stand in for it.
  if (n != 0) resetParameterTable();
}

void loadRules() {
  if (!g->RuleText) return;
  const std::string name = cycleDataFileName("c");
  if (!(g->TrainPhase & engine::kPhaseRulesAfterParameters)) {
    if (g->DataFlags & engine::kDataRulesPending) return;
    const int n = readTrainingFile(g->RuleText, static_cast<int>(engine::kEngineTextSize),
                                   &opt.rulesDate, engine::trainedFileToRead(name.c_str()).c_str());
    if (n < 0 && !assetNotBoundYet()) g->DataFlags |= engine::kDataRulesPending;
    if (n < 0) return;
    // Rules read before any advise call named its method are compiled once
    // the first component asks for them.
    if (n == 0 && engine::compiledRules()) return;
  } else {
    if (engine::compiledRules()) return;
    // The rules of this step exist only as text: the cycle's file (aside, as
    // a Train run writes it) takes them until the final rules replace them.
    const std::string aside = engine::trainedFileToWrite(name.c_str());
    engine::rewriteFile(aside.c_str(), g->RuleText, std::strlen(g->RuleText), name.c_str());
  }
  const std::string file = engine::trainedFileToRead(name.c_str());
  // Compiled unless every component that named its method so far matches
  // fast pattern lists as text.
  bool compiled = false, named = false;
  for (auto& entry : engine::componentMap()) {
    engine::ComponentStatus& s = entry.second;
    s.RuleFunction = nullptr;
    if (!(s.Flags & kAdviseRuleMethods)) continue;
    named = true;
    if (!(s.Flags & kAdviseFast)) compiled = true;
  }
  if (named && !compiled) return;
  engine::releaseCompiledScript(0);
  engine::fillRuntimeFunctionTable(0);
  if (!engine::compileScriptFile(file.c_str())) engine::printMessage(kErrorLine, "\nCan't compile rules");
}

double defaultObjective(const engine::PerformanceStats& s) {
  const double w = s.WinCount, l = s.LossCount;
  if (w == 0 && l == 0) return 0;
  double gains = s.GrossWin, losses = s.GrossLoss;
  if (w > 2) gains -= (w - 2) * s.LargestWin / w;
  if (l > 2) losses -= (l - 2) * s.LargestLoss / l;
  return (1 - 1 / std::sqrt(w + 1)) / (1 + 1 / std::sqrt(l + 1)) * (gains + 1) / (losses + 1);
}

// ---- loops

namespace {

// The elements of a loop: the asset names for the asset list, else the
// arguments up to the first 0 or the recorded argument count.
std::vector<void*> loopElements(void* first, va_list args) {
  std::vector<void*> elements;
  if (first == g->AssetNames && first) {
    for (const char* const* n = static_cast<const char* const*>(first); *n; ++n)
      elements.push_back(const_cast<char*>(*n));
    return elements;
  }
  int count = 0;
  uint32_t signature = 0;
  int limit = kMaxLoopElements;
  if (learningLinks().callSignature(&count, &signature) && count > 0) limit = count;
  elements.push_back(first);
  while (static_cast<int>(elements.size()) < limit) {
    void* next = va_arg(args, void*);
    if (!next) break;
    elements.push_back(next);
  }
  return elements;
}

}  // namespace

void* loop(void* first, ...) {
  if (!first || (g->StatusFlags & engine::kStatusInTick)) return nullptr;
  cycleStateClean = false;
  g->RunState |= engine::kRunAssetList;
  g->OptimizeCalls = 0;
  int slot = -1;
  for (int i = 0; i < 2; ++i)
    if (opt.loops[i].first == first) slot = i;
  if (slot >= 0) {
    opt.loops[slot].counter += 1;
    for (int i = slot + 1; i < 2; ++i) opt.loops[i] = LoopSlot{nullptr, 1, nullptr};
  } else {
    for (int i = 0; i < 2 && slot < 0; ++i)
      if (!opt.loops[i].first) slot = i;
    if (slot < 0) {
      engine::printMessage(kErrorLine, "\nToo many loops (max 2)!");
      return nullptr;
    }
    opt.loops[slot] = LoopSlot{first, 1, nullptr};
    const bool trainLoop = isTrainRun() && engine::isSetupCall() &&
                           (g->ModeFlags & (engine::kModeTrainRules | engine::kModeTrainParameters)) &&
                           !(g->TrainPhase & engine::kPhaseAnyFactors);
    if (trainLoop) {
      g->LoopTraining |= 1 << slot;
      if (g->LoopCycle[slot] == 0) g->LoopCycle[slot] = 1;
    }
  }
  va_list args;
  va_start(args, first);
  const std::vector<void*> elements = loopElements(first, args);
  va_end(args);
  LoopSlot& l = opt.loops[slot];
  g->LoopCount[slot] = static_cast<int>(elements.size());
  if ((g->LoopTraining & (1 << slot)) && g->LoopCycle[slot] > 0) {
    if (l.counter < g->LoopCycle[slot]) l.counter = g->LoopCycle[slot];
    if (l.counter > g->LoopCycle[slot]) l.counter = static_cast<int>(elements.size()) + 1;
  }
  if (l.counter < 1 || l.counter > static_cast<int>(elements.size())) {
    l.counter = 0;
    l.current = nullptr;
    return nullptr;
  }
  l.current = elements[l.counter - 1];
  return l.current;
}

// ---- sliders

namespace {

// The slider block of GlobalState (+1144): the bar period and the three
// slider values as doubles.
double sliderBlockValue(int n) {
  double v = 0;
  std::memcpy(&v, g->SliderBlock + 8 * n, sizeof v);
  return v;
}
void setSliderBlockValue(int n, double v) { std::memcpy(g->SliderBlock + 8 * n, &v, sizeof v); }

}  // namespace

int slider(int number, int pos, int lo, int hi, const char* label, const char* tooltip) {
  if (label && reinterpret_cast<uintptr_t>(label) < 99999) {
    engine::reportInvalidParameter("slider0");
    return 0;
  }
  engine::WindowPort& w = engine::windowPort();
  if (number == 0) return static_cast<int>(w.barPeriod());
  if (number < 1 || number > 3) return 0;
  // The set-up call sets the slider up while the window's slider doesn't
  // carry the name yet (the first run, and the first after the window reset
  // its sliders for another script); the user moves it afterwards.
  const bool setup = engine::isSetupCall() && label && label[0];
  if (setup && w.sliderLabel(number) != label) {
    const bool range = lo >= 0 && hi > lo;
    const bool tip = tooltip && reinterpret_cast<uintptr_t>(tooltip) >= 99999;
    w.setSliderControl(number, pos >= 0 && range ? std::clamp(pos, lo, hi) : pos, range ? lo : -1,
                       range ? hi : -1, label, tip ? tooltip : "");
  }
  const double v = w.sliderValue(number);
  setSliderBlockValue(number, v);
  return static_cast<int>(v);
}

// setSliderBlockValue of the four at once, from the words where the window
// keeps them.
void readDialogSliders() {
  engine::windowPort();  // installed: its words are read
  static_assert(sizeof g->SliderBlock == 4 * sizeof(double), "the bar period and three sliders");
  std::memcpy(g->SliderBlock, engine::installedBarPeriodWord, sizeof(double));
  std::memcpy(g->SliderBlock + sizeof(double), engine::installedSliderValueWords, 3 * sizeof(double));
}

void EngineServices::resetCycleState() { analysis::resetCycleState(); }
void EngineServices::readDialogSliders() { analysis::readDialogSliders(); }
// The bar loop calls the two bodies themselves on every bar.
engine::AnalysisBarSteps EngineServices::barSteps() {
  return {&analysis::readDialogSliders, &analysis::resetCycleState};
}

void writeDialogSlider(int n) {
  if (n < 0 || n > 3) return;
  engine::WindowPort& w = engine::windowPort();
  if (n == 0)
    w.setBarPeriod(g->BarPeriod);
  else
    w.setSliderValue(n, sliderBlockValue(n));
}

int currentParameterValues(const double** values) {
  const int n = std::min(g->NumParameters, kMaxParameters);
  *values = n > 0 ? opt.current : nullptr;
  return std::max(n, 0);
}

double trainingProfitFactor(const std::string& component) {
  auto it = profitFactors.find(component);
  return it == profitFactors.end() ? 0 : it->second;
}

void resetOptimizer() {
  cycleStateClean = false;
  opt = Optimizer();
  profitFactors.clear();
  readLines.clear();
  clearParameterCharts();
}

}  // namespace analysis
