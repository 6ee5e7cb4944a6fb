// The parameter statistics that the training page draws: per component and
// parameter, every selection of the session's training with the walk-forward
// cycle it was made in, the value selected and the figures of every step.
// A training process (one of the processes a training is spread over) hands
// the selections of each cycle it trains back to the first process in the
// cycle's file "Data\<script>_<asset>[_<cycle>].steps", named as the cycle's
// parameter file (a hand-over file of its training, engine/run/training_processes.h);
// the first process takes them in, and removes the files,
// before it draws the page, so that the page shows the average of every
// cycle whatever the number of processes. Owns the statistics of the
// process. GUI thread only; nothing here throws.
#pragma once

#include <string>
#include <vector>

#include "analysis/learning/optimize.h"

namespace analysis {

// The figures of one step of a parameter, as the chart sums them.
struct ParameterStep {
  float value, objective, wins, losses, profitFactor;
};
// One selection of a parameter: its walk-forward cycle (0 without), the
// value selected and the figures of its steps.
struct ParameterSelection {
  int walk = 0;
  double value = 0;
  std::vector<ParameterStep> steps;
};
struct ParameterChart {
  std::vector<ParameterSelection> selections;  // in the order of their cycles
  // The figures of every step summed over the selections in that order; a
  // step's value is that of the last selection that has the step.
  std::vector<ParameterStep> summedSteps() const;
  // The sum of the selected values.
  double valueSum() const;
};
struct ComponentCharts {
  std::string asset, algo;
  ParameterChart parameters[kMaxParameters];
  int count = 0;  // parameters with data
};

// A selection of parameter 1..16 of the component, made in the current
// walk-forward cycle of the session. The statistics of an earlier session
// are dropped first.
void addParameterSelection(const std::string& asset, const std::string& algo, int parameter, double value,
                           const std::vector<ParameterStep>& steps);
// A training step of the current walk-forward cycle ran in this process.
void noteTrainedCycle();
// In a training process whose first process draws the training page: the
// selections of the current cycle, all components, into the cycle's file
// (rewritten whole; empty when the cycle selected nothing). Nothing in any
// other process.
void handBackCycleSelections();
// In the first process: the selections of every walk-forward cycle that
// another process trained, from the cycles' files, which are removed. A
// cycle without its file is left out.
void takeHandedBackSelections();

const std::vector<ComponentCharts>& parameterCharts();
void clearParameterCharts();

}  // namespace analysis
