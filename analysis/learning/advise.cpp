// The advise functions, the sample recording and the fuzzy comparisons of
// rule code. Owns AdviseSignals; writes the advise fields of the component
// records. GUI thread only.
#include "analysis/learning/advise.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "analysis/learning/learning_links.h"
#include "analysis/learning/pattern_method.h"
#include "analysis/learning/signal_buffers.h"
#include "engine/assets/asset_record.h"
#include "engine/core/checks.h"
#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "engine/core/timer.h"
#include "engine/linkage/script_callbacks.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/state/state_sources.h"
#include "engine/trades/component_status.h"

namespace analysis {
namespace {

using engine::ComponentStatus;
using engine::g;

AdviseSignals state = {state.fixed, {}, 0, false, 0};

// Error class with repeat suppression.
constexpr int kAdviseErrorMode = engine::kPrintClass1 | engine::kPrintWindowLog;
// The profiling slot of the time spent in the script's `neural` entry.
constexpr int kNeuralProfileSlot = 10;
// The first sample text block, and the least it grows by.
constexpr int kSampleBlock = 4096;

bool diagnosticsOn() {
  return engine::stateSources().diagnostics() || (g->OptionFlags & engine::kOptDiagnostics);
}

// The signal count used for arrays: the remembered count within 0 .. 20.
int usableCount(int count) { return std::clamp(count, 0, kMaxAdviseSignals); }

// Steps 14 of the core: whether the current bar may record or predict.
bool barTakesSignals() {
  return !engine::stopRequested() && learningLinks().runActive() &&
         learningLinks().signalBar();
}

// Samples are recorded as pattern codes only for a component that the
// pattern analyser trains: a method that takes precedence in training (see
// writeTrainedRules) reads signal lines.
bool recordsPatterns(uint32_t flags) {
  return (flags & kAdvisePattern) &&
         !(flags & (kAdviseNeural | kAdviseSignals | kAdvisePerceptron | kAdviseTree));
}

// The rule name of a record in the caller's buffer: its key with ':' turned
// into '_' and '/' and '.' left out.
const char* ruleNameInto(char* out, size_t size, const ComponentStatus* s) {
  size_t n = 0;
  for (const char* p = engine::statusKey(s); *p && n + 1 < size; ++p) {
    if (*p == ':')
      out[n++] = '_';
    else if (*p != '/' && *p != '.')
      out[n++] = *p;
  }
  out[n] = '\0';
  return out;
}

// The whole name as a word of the rules text: not inside a longer name.
const char* findRuleName(const char* text, const std::string& name) {
  auto isNameChar = [](char c) { return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
  for (const char* p = std::strstr(text, name.c_str()); p; p = std::strstr(p + 1, name.c_str())) {
    if (p > text && isNameChar(p[-1])) continue;
    if (isNameChar(p[name.size()])) continue;
    return p;
  }
  return nullptr;
}

// Binds the record's rule on first use: the pattern list's place in the
// rules text in fast mode, else the compiled function.
void bindRule(ComponentStatus* s) {
  if (s->RuleFunction) return;
  const std::string name = ruleName(s);
  if ((s->Flags & kAdvisePattern) && (s->Flags & kAdviseFast))
    s->RuleFunction = const_cast<char*>(findRuleName(g->RuleText, name));
  else
    s->RuleFunction = learningLinks().findRule(name.c_str());
}

double predictWithRule(ComponentStatus* s) {
  bindRule(s);
  if (!s->RuleFunction) {
    engine::printMessage(kAdviseErrorMode, "\nError 044: No rule for %s!", engine::statusKey(s));
    return 0;
  }
  if ((s->Flags & kAdvisePattern) && (s->Flags & kAdviseFast))
    return matchPattern(static_cast<const char*>(s->RuleFunction), state.signals,
                        usableCount(s->SignalCount), s->Flags);
  const bool diag = diagnosticsOn();
  if (diag) engine::writeDiagnostics("\nRule for %s", g->CurrentAsset ? g->CurrentAsset->Name : "");
  // Rule code is compiled script code: a crash inside it ends the run in
  // order ("Error 111") and predicts 0.
  int result = 0;
  char name[2 * engine::kComponentNameLength + 8];
  engine::callScriptEntry(s->RuleFunction, state.signals, &result, ruleNameInto(name, sizeof name, s));
  if (diag) engine::writeDiagnostics(": %i", result);
  return result;
}

// The signals of a variable-argument call into the fixed array, read by the
// argument layout the script run-time recorded; returns the signal count. A
// strategy library (or a caller without a recorded layout) passes 20 doubles
// when the method word is not 0, else none.
int readSignals(int method, va_list* args) {
  int count = 0;
  uint32_t signature = 0;
  const bool known =
      !(g->DataFlags & engine::kDataLibrary) && learningLinks().callSignature(&count, &signature);
  const int n = known ? std::min(count - 2, kMaxAdviseSignals) : (method ? kMaxAdviseSignals : 0);
  for (int i = 0; i < n; ++i) {
    const int type = known ? engine::argumentTypeCode(signature, i + 2, 6) : 6;
    const double value = engine::variadicNumber(type, args);
    state.fixed[i] = value;
    if (value > kSignalEnd) return i;
  }
  return std::max(n, 0);
}

double variadicAdvise(int side, int method, double objective, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int count = readSignals(method, &copy);
  va_end(copy);
  state.signals = state.fixed;
  return advise(side, method, objective, count);
}

}  // namespace

AdviseSignals& adviseSignals() { return state; }

void resetAdviseSignals() {
  state.signals = state.fixed;
  std::memset(state.fixed, 0, sizeof state.fixed);
  state.count = 0;
  state.countSet = false;
  state.method = 0;
}

double adviseLong(int method, double objective, ...) {
  va_list args;
  va_start(args, objective);
  const double result = variadicAdvise(0, method, objective, args);
  va_end(args);
  return result;
}

double adviseShort(int method, double objective, ...) {
  va_list args;
  va_start(args, objective);
  const double result = variadicAdvise(1, method, objective, args);
  va_end(args);
  return result;
}

double adviseLong(int method, double objective, double* signals, int count) {
  state.signals = signals ? signals : state.fixed;
  return advise(0, method, objective, count);
}

double adviseShort(int method, double objective, double* signals, int count) {
  state.signals = signals ? signals : state.fixed;
  return advise(1, method, objective, count);
}

double advise(int side, int method, double objective, int count) {
  int effective = count < -1 ? state.method : method;
  if (effective & kAdviseRuleMethods)
    g->StatusFlags |= engine::kStatusRules;
  else if (effective & kAdviseNeural)
    g->StatusFlags |= engine::kStatusNeural;
  if (engine::isLookBack() && g->LookBack) return 0;
  if (!engine::isTrainRun() && !engine::testFlag(engine::kModeTrainRules)) return 100;

  // Counts above 20 would run past the fixed array and the learners' tables.
  if (!state.countSet || count > 0) state.count = std::min(count, kMaxAdviseSignals);
  state.countSet = true;
  for (int i = 0; i < usableCount(state.count); ++i) {
    if (!engine::isInvalidNumber(state.signals[i])) continue;
    engine::printMessage(kAdviseErrorMode, "\nError 015: invalid advise signal[%d] at bar %d", i,
                         g->CurrentBar);
    state.signals[i] = 0;
  }
  if (effective)
    state.method = effective;
  else
    effective = state.method;

  ComponentStatus* s = side == 1 ? g->ShortStatus : g->LongStatus;
  if (!s) return 0;
  if ((effective & (kAdviseNeural | kAdviseSignals)) && !(s->Flags & (kAdviseNeural | kAdviseSignals)))
    s->ModelNumber = g->NeuralModelCounter++;
  s->Flags |= static_cast<uint32_t>(effective) & kAdviseMethodMask;
  if ((effective & (kAdvisePattern | kAdviseFuzzy)) && !(effective & kAdviseFast))
    g->StatusFlags |= engine::kStatusFuzzy;
  if ((!(s->Flags & kAdviseTradeObjective) && count > 0 && objective != 0 && objective <= kSignalEnd) ||
      (count < 0 && s->Partner && (s->Partner->Flags & kComponentCallObjective)))
    s->Flags |= kComponentCallObjective;
  s->SignalCount = state.count;

  if (!barTakesSignals()) return 0;

  if (g->TrainPhase & engine::kPhaseRuleTraining) {
    if (!(s->Flags & kComponentCallObjective)) {
      s->Flags |= engine::kComponentSignalsWaiting;
      return 100;
    }
    if (engine::isInvalidNumber(objective))
      engine::printMessage(kAdviseErrorMode, "\nError 015: invalid advise objective at bar %d",
                           g->CurrentBar);
    exportTrainingSamples(state.signals, s, objective);
    return 0;
  }

  if ((s->Flags & kAdviseNeural) && learningLinks().hasNeural()) {
    if (!(g->StatusFlags & engine::kStatusModelLoaded)) return 0;
    engine::profileStart(kNeuralProfileSlot);
    const double result =
        learningLinks().callNeural(engine::kNeuralPredict, s->ModelNumber, s->SignalCount, state.signals);
    engine::profileStop(kNeuralProfileSlot);
    return result;
  }
  if (!g->RuleText || !g->RuleText[0]) return 0;
  return predictWithRule(s);
}

int eqF(double x) { return -g->FuzzyRange <= x && x <= g->FuzzyRange ? 1 : 0; }

double eq0(double x) {
  const double range = 1e-5f;
  return -range <= x && x <= range ? 1.0 : 0.0;
}

bool appendSampleText(ComponentStatus* s, const char* text, int length) {
  const int64_t need = int64_t(s->SampleLength) + length + 1;
  if (need > s->SampleSize || !s->SampleText) {
    const int64_t size = std::max<int64_t>({need, 2 * int64_t(s->SampleSize), kSampleBlock});
    if (size > 0x7FFFFFFF) return false;
    char* block = static_cast<char*>(s->SampleText ? engine::reallocMemory(s->SampleText, size)
                                                   : engine::allocMemory(size, "SMP"));
    if (!block) return false;
    if (!s->SampleText) s->SampleLength = 0;
    s->SampleText = block;
    s->SampleSize = static_cast<int32_t>(size);
  }
  std::memcpy(s->SampleText + s->SampleLength, text, static_cast<size_t>(length));
  s->SampleLength += length;
  s->SampleText[s->SampleLength] = '\0';
  return true;
}

void clearSampleText(ComponentStatus* s) {
  s->SampleLength = 0;
  if (s->SampleText) s->SampleText[0] = '\0';
}

void exportTrainingSamples(double* signals, ComponentStatus* s, double objective) {
  if (!s || !signals) return;
  if (s->SignalCount == 0) {
    releaseSignalBuffer(signals);
    return;
  }
  int copies = 1;
  if (s->Flags & kAdviseBalanced) {
    if (objective > 0 && s->SampleBalance < -2)
      copies = std::min(-s->SampleBalance - 1, 4);
    else if (objective <= 0 && s->SampleBalance > 2)
      copies = std::min(s->SampleBalance - 1, 4);
  }
  s->SampleBalance += objective > 0 ? copies : -copies;

  const int n = usableCount(s->SignalCount);
  std::string line;
  char number[400];  // "%.5f" of any finite double
  if (recordsPatterns(s->Flags)) {
    line = encodePattern(signals, n, static_cast<int>(s->Flags));
    std::snprintf(number, sizeof number, " %.5f\n", objective);
    line += number;
  } else {
    for (int i = 0; i < n; ++i) {
      std::snprintf(number, sizeof number, "%.5f,", signals[i]);
      line += number;
    }
    if (s->Flags & (kAdviseNeural | kAdviseSignals))
      std::snprintf(number, sizeof number, "%.5f\n", objective);
    else
      std::snprintf(number, sizeof number, "%i\n", objective > 0 ? 1 : -1);
    line += number;
  }
  releaseSignalBuffer(signals);
  for (int i = 0; i < copies; ++i)
    if (!appendSampleText(s, line.data(), static_cast<int>(line.size()))) break;
}

std::string ruleName(const ComponentStatus* s) {
  char name[2 * engine::kComponentNameLength + 8];
  return ruleNameInto(name, sizeof name, s);
}

}  // namespace analysis
