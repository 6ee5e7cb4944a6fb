// Parameter optimisation and training control: the script functions
// `optimize`, `loop` and `slider`; the parameter table that the parameter file
// fills; the step results of the parameter being optimised and the choice of
// its best step; the parameter line of the parameter file and its loader; the
// rules loader; the reader of trained files; the default objective; and the
// per-component parameter selections that the training page draws
// (parameter_charts.h).
// Owns the process-wide optimiser state (table, current and best values, step
// results, loop slots). Works on the optimisation counters of GlobalState
// (OptimizeCalls, NumParameters, ParCycle, StepCycle, MoreSteps,
// ParameterValue, TrainCycle, LoopCount, LoopCycle, LoopTraining).
// GUI thread only; not re-entrant; nothing here throws.
#pragma once

#include <cstddef>
#include <string>

namespace engine {
struct PerformanceStats;
}

namespace analysis {

constexpr int kParameterTableSize = 4096;
constexpr double kParameterUnset = 3e38;
constexpr int kMaxParameters = 16;
constexpr int kMaxSteps = 1000;
// Size of the parameters text that the parameter file is read into.
constexpr int kParameterTextSize = 131072;

// ---- script functions
// The value of this parameter for the run: |def| outside parameter training
// (or the value of the parameter file with the parameters mode flag), the
// step value of the parameter being optimised, the best value of parameters
// already optimised, the current value of those still to come.
double optimize(double def, double lo, double hi, double step, double bias);
// The element of a script loop for this cycle (see loopElements); 0 at its end.
void* loop(void* first, ...);
// A slider of the main window (1..3, 0 = the bar period): set up in the
// set-up call of `run`, its value returned.
int slider(int number, int pos, int lo, int hi, const char* label, const char* tooltip);

// The main window's bar period and slider values into the slider block of
// GlobalState (+1144: four doubles, the bar period first); and one of them
// (1..3, 0 = the bar period from BarPeriod) back into the window.
void readDialogSliders();
void writeDialogSlider(int n);

// ---- training control that the run loop calls
// Every cycle start and every bar: call and table index to 0, loop slots freed.
void resetCycleState();
// Before a training run: number of parameters, parameter index, step number
// and training cycle to 0.
void resetOptimizeCounters();
// All table entries unset; the trade total of the steps to 0.
void resetParameterTable();
// The result of the finished step at StepCycle.
void storeStepResult();
// After the last step of parameter ParCycle: the best step, printed.
void selectBestParameter();
// Appends the current component's parameter line to out (a NUL-terminated
// text in a buffer of size bytes) and prints it. 1, or 0 after "Error 011"
// when there is no asset, no buffer or no parameter.
int SimStoreBestParams(char* out, size_t size);
// Reads the cycle's parameter file into ParameterText; resets the table when
// something was read.
void loadParameters();
// Reads the cycle's rules file into RuleText (outside the rules-after-
// parameters phase) and compiles it into the rules image.
void loadRules();
// Reads a trained file into buffer (size bytes) unless it holds text already;
// in Trade a changed file date reads it again. The length read, 0 when the
// buffer already held text, -1 when the file is missing or empty.
int readTrainingFile(char* buffer, int size, long* date, const char* name);
// The objective of a run without its own: 0 without trades, else the profit
// factor corrected for the largest win and loss and the trade counts.
double defaultObjective(const engine::PerformanceStats& s);

// ---- read by the rules text and the training page
// The values `optimize` returned in this run by call index; their number.
int currentParameterValues(const double** values);
// The training profit factor of a component from the parameter file (0 when
// none was read).
double trainingProfitFactor(const std::string& component);

// Test support: the optimiser's state back to the start of the process.
void resetOptimizer();

}  // namespace analysis
