// The advise functions: the script functions `adviseLong` and `adviseShort`
// that record training samples in a rule-training phase and predict with the
// trained rule (a compiled rule function, a fast-mode pattern list) or the
// script's `neural` entry otherwise; the recording of one sample into a
// component's sample text (`exportTrainingSamples`); the rule names; and the
// fuzzy comparisons `eqF` and `eq0` that generated rule code calls.
// Owns `AdviseSignals`, the process-wide state of the advise calls. Works on
// the advise fields of ComponentStatus (engine/trades/component_status.h).
// GUI thread only; not re-entrant; nothing here throws.
#pragma once

#include <cstdint>
#include <string>

namespace engine {
struct ComponentStatus;
}

namespace analysis {

// ---- the method word (first argument of the advise functions); its bits
// in kAdviseMethodMask are also kept in the component's flag word
constexpr int kAdviseGroups = 0x7;              // signal groups of the pattern method (0 = 1, > 6 = 6)
constexpr int kAdviseNeural = 0x100000;         // the script's `neural` entry trains and predicts
constexpr int kAdviseTree = 0x200000;           // decision tree
constexpr int kAdvisePerceptron = 0x400000;
constexpr int kAdvisePattern = 0x800000;
constexpr int kAdviseFast = 0x1000000;          // pattern list matched as text
constexpr int kAdviseFuzzy = 0x2000000;
constexpr int kAdviseSignals = 0x4000000;       // samples only exported to a CSV file
constexpr int kAdviseBalanced = 0x10000000;     // samples balanced by duplication
constexpr int kAdviseTradeObjective = 0x20000000;  // objective always from trade results
constexpr uint32_t kAdviseMethodMask = 0x37F00007;
constexpr int kAdviseRuleMethods = kAdviseTree | kAdvisePerceptron | kAdvisePattern;
constexpr int kAdviseAnyMethod =
    kAdviseNeural | kAdviseTree | kAdvisePerceptron | kAdvisePattern | kAdviseSignals;
// Component flag: this component records samples with the objective of the
// call (the trade-objective flag is kComponentSignalsWaiting, 0x1000).
constexpr uint32_t kComponentCallObjective = 0x800;

// Signals of one advise call, and the end mark of the variable-argument list.
constexpr int kMaxAdviseSignals = 20;
constexpr double kSignalEnd = 1.5e38;

// The process-wide state of the advise calls.
struct AdviseSignals {
  double* signals;                      // the signals of the current call
  double fixed[kMaxAdviseSignals];      // filled by the variable-argument form
  int count;                            // remembered signal count
  bool countSet;                        // the first call has set the count
  int method;                           // remembered method word
};
AdviseSignals& adviseSignals();
// Forgets the remembered count and method (test support; the process keeps them).
void resetAdviseSignals();

// ---- script functions
// Variable-argument form: up to 20 signals after the objective, as many as
// the script run-time recorded for the call (each read by its recorded type);
// the first value above 1.5e38 ends the list.
double adviseLong(int method, double objective, ...);
double adviseShort(int method, double objective, ...);
// Array form: the caller's signal array and count (passed on unchanged; a
// count below -1 takes the remembered method word, 0 or less the remembered
// count).
double adviseLong(int method, double objective, double* signals, int count);
double adviseShort(int method, double objective, double* signals, int count);

// The advise core over adviseSignals().signals: side 0 long, 1 short.
double advise(int side, int method, double objective, int count);

// 1 when -FuzzyRange <= x <= FuzzyRange, else 0.
int eqF(double x);
// 1.0 when |x| <= 1e-5 (single precision), else 0.0.
double eq0(double x);

// Appends one sample (or, balanced, up to four copies) of the signals to the
// record's sample text: the pattern code and the objective when the pattern
// method trains the component (no neural, export, perceptron or tree bit);
// else the signals and the objective (neural, signal export) or its class
// 1 / -1. Nothing without a signal count. A signals block that came
// from allocSignalBuffer is released afterwards: the closing trade's copy
// ends here.
void exportTrainingSamples(double* signals, engine::ComponentStatus* status, double objective);

// Appends text to the record's sample text (created on first use from the
// engine allocator). False when memory is refused.
bool appendSampleText(engine::ComponentStatus* status, const char* text, int length);
// Empties the record's sample text (the block stays).
void clearSampleText(engine::ComponentStatus* status);

// The rule name of a record: its key with ':' turned into '_' and '/', '.'
// removed ("EUR/USD:TREND:L" -> "EURUSD_TREND_L").
std::string ruleName(const engine::ComponentStatus* status);

}  // namespace analysis
