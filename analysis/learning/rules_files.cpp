// Rule training per component, the training file names and the rules file.
#include "analysis/learning/rules_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/learning/advise.h"
#include "analysis/learning/decision_tree.h"
#include "analysis/learning/learning_links.h"
#include "analysis/learning/pattern_method.h"
#include "analysis/learning/perceptron.h"
#include "engine/assets/file_functions.h"
#include "engine/assets/file_names.h"
#include "engine/core/bar_time.h"
#include "engine/core/memory.h"
#include "engine/core/script_time.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"
#include "platform/folders.h"

namespace analysis {
namespace {

using engine::ComponentStatus;
using engine::g;

// Trains the components one after another and gathers their rules into one text. Both
// writeTrainedRules forms run trainAll, which lets trainComponent build each rule in a separate
// string and hands it to a callback that stores it. The first fitting branch in trainComponent
// decides the method. The file name functions all take their cycle number from trainingFileCycle,
// so names built in the same state agree.
constexpr int kLine = engine::kPrintWindowLog;
constexpr size_t kTreeBlock = 0x100000;

bool diagnosticsOn() {
  return engine::stateSources().diagnostics() || (g->OptionFlags & engine::kOptDiagnostics);
}

void appendParameterComment(std::string& out) {
  const double* values = nullptr;
  const int n = learningLinks().parameterValues(&values);
  if (n <= 0 || !values) return;
  out += "// Parameters:";
  // Room for the largest double: %.3f can print 309 digits before the point.
  char number[400];
  for (int i = 0; i < n; ++i) {
    std::snprintf(number, sizeof number, " %.3f", values[i]);
    out += number;
  }
  out += "\n";
}

// The signals whose label ("[0]" .. "[19]") the tree code does not use.
void printPrunedSignals(const char* code, int signals) {
  bool first = true;
  for (int i = 0; i < std::min(signals, kMaxAdviseSignals); ++i) {
    char label[8];
    // The closing bracket matters: "[1]" is not found inside "[11]", so signal 1 is not taken as
    // used because of signal 11.
    std::snprintf(label, sizeof label, "[%i]", i);
    if (std::strstr(code, label)) continue;
    engine::printMessage(kLine, first ? "\nPruned signals: %s " : "%s ", label);
    first = false;
  }
}

void trainTree(std::string& out, ComponentStatus& s, const std::string& name) {
  char* block = static_cast<char*>(engine::allocMemory(kTreeBlock, "TRE"));
  if (!block) return;
  int share = 0;
  const float e = trainDecisionTree(block, kTreeBlock, &share, s.SignalCount, s.SampleText, name.c_str());
  out += block;
  printPrunedSignals(block, s.SignalCount);
  engine::freeMemory(block);
  // With e = 10 and share = 30 the second term is 2 * 30 * 90 * 0.01 = 54, printed as 54.0%. From
  // share 50 upwards the cap 100 - e applies, here 90.
  const double figure = std::min(100.0 - e, 2.0 * share * (100.0 - e) * 0.01);
  if (figure > 0) engine::printMessage(kLine, "%.1f%%", figure);
}

// Trains one component; false when training of further components ends.
bool trainComponent(std::string& out, ComponentStatus& s) {
  const std::string name = ruleName(&s);
  if ((g->TrainPhase & engine::kPhaseParametersStored)) appendParameterComment(out);
  engine::printMessage(kLine, "\nTrain %s ", name.c_str());
  if (g->WFOCycle > 0)
    engine::printMessage(kLine, "%s", engine::strdate("-%b %Y- ", engine::barTickTime(g->CurrentBar)));

  // The neural flag has priority, but without a neural entry the component falls through to the
  // other methods.
  if ((s.Flags & kAdviseNeural) && learningLinks().hasNeural()) {
    engine::enterComponent(&s);
    const double result = learningLinks().callNeural(engine::kNeuralTrain, s.ModelNumber, s.SignalCount, s.SampleText);
    // Must come before the result is judged, so that both the success and the failure exit leave
    // the component again.
    engine::restoreComponent();
    // Results above 0 and up to 1.1 mean success without a figure to print; 0 or less ends the
    // training of further components.
    if (result > 1.1) engine::printMessage(kLine, "%.1f%%", result);
    if (result > 0) return true;
    engine::printMessage(kLine, "failed");
    return false;
  }
  if (s.Flags & kAdviseSignals) {
    const char* file = cycleDataFileName("csv");
    engine::file_write(file, s.SampleText, s.SampleLength);
    engine::printMessage(kLine, "%s", engine::stripFolder(file));
    return true;
  }
  // An empty sample text gets no rule, and the writers below are not run.
  if (s.SampleLength == 0 || !s.SampleText[0]) return true;
  if (s.Flags & kAdvisePerceptron) {
    const int accuracy = writePerceptronCode(out, s.SampleText, name, s.SignalCount);
    engine::printMessage(kLine, "%.1f%%", double(accuracy));
  } else if (s.Flags & kAdviseTree) {
    trainTree(out, s, name);
  } else if (s.Flags & kAdvisePattern) {
    // The whole flag word is passed on because it also carries the group count and the fuzzy and
    // fast bits.
    const int patterns = writePatternList(out, s.SampleText, name, static_cast<int>(s.Flags));
    engine::printMessage(kLine, "%d patterns", patterns);
  } else {
    return true;
  }
  // Comes after the writers, which still read the text; writePatternList also marks it in place.
  clearSampleText(&s);
  return true;
}

template <typename Sink>
void trainAll(Sink&& store) {
  for (auto& entry : engine::componentMap()) {
    // Checked between components only, so a rule already begun is still finished and stored.
    if (engine::stopRequested() || !learningLinks().runActive()) break;
    ComponentStatus& s = entry.second;
    if (!(s.Flags & kAdviseAnyMethod) || s.SignalCount == 0 || !s.SampleText) continue;
    std::string rule;
    const bool goOn = trainComponent(rule, s);
    // Stores before looking at goOn, so text produced by a component that ends the training is
    // kept as well.
    store(rule, s);
    if (!goOn) break;
  }
}

}  // namespace

void writeTrainedRules(std::string& out) {
  trainAll([&](const std::string& rule, ComponentStatus&) {
    out += rule;
    if (diagnosticsOn()) engine::writeDiagnostics(" %i bytes", static_cast<int>(out.size()));
  });
}

void writeTrainedRules(char* out, size_t size) {
  if (!out || size == 0) return;
  // The bounded search copes with a buffer that has no terminator; the next line then sets one
  // within size.
  size_t length = strnlen(out, size - 1);
  out[length] = '\0';
  trainAll([&](const std::string& rule, ComponentStatus& s) {
    // Equality is refused too, because the terminator needs a byte: with size 100 and length 90, a
    // rule of 9 characters fits and one of 10 does not. A shorter rule of a later component can
    // still be stored.
    if (length + rule.size() >= size) {
      engine::printMessage(kLine, "\nError 039: Rules text full - %s not stored", ruleName(&s).c_str());
      return;
    }
    std::memcpy(out + length, rule.data(), rule.size());
    length += rule.size();
    out[length] = '\0';
    if (diagnosticsOn()) engine::writeDiagnostics(" %i bytes", static_cast<int>(length));
  });
}

int trainingFileCycle() {
  const int cycles = std::abs(g->NumWFOCycles);
  // The last cycle does not match here and goes on to the selection: of 5 cycles, cycle 3 returns
  // 3, while cycle 5 depends on WFOSelect.
  if (g->WFOCycle > 0 && g->WFOCycle < cycles) return g->WFOCycle;
  if (g->WFOSelect >= 1) return g->WFOSelect;
  if (g->WFOSelect == -1) return 0;
  // Negative selections count back from the end: with 5 cycles, -2 gives 4 and -3 gives 3. One
  // reaching too far, such as -9, is clamped to cycle 1.
  if (g->WFOSelect < -1 && cycles != 0) return std::clamp(g->WFOSelect + cycles + 1, 1, cycles);
  if (engine::isSetupCall() && !engine::isTradeRun() &&
      (g->NumWFOCycles != 0 || g->WFOPeriod != 0))
    return 1;
  return 0;
}

const char* cycleDataFileName(const char* extension) {
  return engine::scriptDataFileName(extension, trainingFileCycle());
}

const char* mlDataFileName() {
  static std::string path;
  path = platform::convertPath(platform::programFolder() + "/" + cycleDataFileName("ml"));
  return path.c_str();
}

std::string rulesFileText(const char* rules) {
  std::string text = "// Prediction rules generated by Tavro\n";
  // eq0 and belowF are the functions that buildPatternExpression writes with the fuzzy bit, and
  // they must be declared ahead of the rules that call them.
  if (g->StatusFlags & engine::kStatusFuzzy)
    text += "\nint eqF(double);\ndouble eq0(double);\ndouble belowF(double,double);\n";
  if (rules) text += rules;
  return text;
}

}  // namespace analysis
