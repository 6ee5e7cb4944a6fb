// The seam between the learning code (advise functions, rule training) and
// what it does not own: the main window's run flag, the bar checks of the
// trade engine and the time frames, the argument layout that the script
// run-time records for a variable-argument call, the script's `neural` entry,
// the exports of the compiled rules image and the optimiser's current
// parameter values. The program registers the engine-backed links at start-up
// (engineLearningLinks); until then, and in tests, the defaults below answer:
// no run, every bar takes signals, no argument layout, no `neural` entry, no
// rules, no parameters. GUI thread only.
#pragma once

#include <cstdint>

namespace analysis {

class LearningLinks {
 public:
  virtual ~LearningLinks() = default;

  // The main window's run flag: a run is under way.
  virtual bool runActive() { return false; }
  // Whether an advise call at the current bar may record or predict: the bar
  // lies in the trading range, is not a skipped period, ends a time frame,
  // and the market is open at the time of its last price.
  virtual bool signalBar() { return true; }
  // The argument layout of the variable-argument call being made, as the
  // script run-time recorded it: the number of arguments and three bits of
  // type per argument (1..4 integers, 5 float, 6 double, 7 pointer; the last
  // argument in the lowest bits). False when none was recorded.
  virtual bool callSignature(int* count, uint32_t* signature) {
    (void)count, (void)signature;
    return false;
  }
  // The script's `neural` entry: whether it exists, and a call of it.
  virtual bool hasNeural() { return false; }
  virtual double callNeural(int mode, int model, int signalCount, void* data) {
    (void)mode, (void)model, (void)signalCount, (void)data;
    return 0;
  }
  // The address of the function of that name in the compiled rules image of
  // the cycle, or null (no image, or no such function).
  virtual void* findRule(const char* name) {
    (void)name;
    return nullptr;
  }
  // The values that the optimiser's `optimize` calls returned in this run, in
  // call order; returns their number (0 = none, *values then null).
  virtual int parameterValues(const double** values) {
    *values = nullptr;
    return 0;
  }
};

// Registers the implementation (null: back to the defaults). Not owned.
void setLearningLinks(LearningLinks* links);
LearningLinks& learningLinks();

// The links backed by the engine and the main window (one instance).
LearningLinks& engineLearningLinks();

}  // namespace analysis
