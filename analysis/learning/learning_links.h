// The seam between the learning code (advise functions, rule training) and
// what it does not own: the main window's run flag, the bar checks of the
// trade engine and the time frames, the argument layout that the script
// run-time records for a variable-argument call, the script's `neural` entry,
// the exports of the compiled rules image and the optimiser's current
// parameter values. Analysis's start (attachToEngine, analysis/
// engine_services.h) installs the engine-backed links (engineLearningLinks); a
// test installs them or its own double. There is no default: a call without
// installed links ends the program with "service LearningLinks not
// installed". GUI thread only.
#pragma once

#include <cstdint>

namespace analysis {

class LearningLinks {
 public:
  virtual ~LearningLinks() = default;

  // The main window's run flag: a run is under way.
  virtual bool runActive() = 0;
  // Whether an advise call at the current bar may record or predict: the bar
  // lies in the trading range, is not a skipped period, ends a time frame,
  // and the market is open at the time of its last price.
  virtual bool signalBar() = 0;
  // The argument layout of the variable-argument call being made, as the
  // script run-time recorded it: the number of arguments and three bits of
  // type per argument (1..4 integers, 5 float, 6 double, 7 pointer; the last
  // argument in the lowest bits). False when none was recorded.
  virtual bool callSignature(int* count, uint32_t* signature) = 0;
  // The script's `neural` entry: whether it exists, and a call of it.
  virtual bool hasNeural() = 0;
  virtual double callNeural(int mode, int model, int signalCount, void* data) = 0;
  // The address of the function of that name in the compiled rules image of
  // the cycle, or null (no image, or no such function).
  virtual void* findRule(const char* name) = 0;
  // The values that the optimiser's `optimize` calls returned in this run, in
  // call order; returns their number (0 = none, *values then null).
  virtual int parameterValues(const double** values) = 0;
};

// Installs the links (null: none). Not owned.
void setLearningLinks(LearningLinks* links);
LearningLinks& learningLinks();

// The links backed by the engine and the main window (one instance).
LearningLinks& engineLearningLinks();

}  // namespace analysis
