// The seam between the learning code (advise functions, rule training) and
// what it does not own: the main window's run flag, the bar checks of the
// trade engine and the time frames, the argument count that the script
// run-time records for a variable-argument call, the script's `neural` entry,
// the exports of the compiled rules image and the optimiser's current
// parameter values. The program registers the engine-backed links at start-up
// (engineLearningLinks); until then, and in tests, the defaults below answer:
// no run, every bar takes signals, no argument count, no `neural` entry, no
// rules, no parameters. GUI thread only.
#pragma once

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
  // The argument count of the variable-argument call being made, as the
  // script run-time recorded it; -1 when it is not known.
  virtual int argumentCount() { return -1; }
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
