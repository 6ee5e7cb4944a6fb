// Monte Carlo drawdown analysis of a test run's equity curve.
#include "analysis/monte_carlo.h"

#include <algorithm>
#include <cstdint>

#include "analysis/run_links.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "platform/clock.h"
#include "platform/random15.h"

namespace analysis {
namespace {

using engine::g;

// Largest drop from a running peak of the cumulative sum of the changes, with
// the sum and the peak starting at 0, in single precision.
float maxDrawdown(const float* changes, int n) {
  float sum = 0, peak = 0, deepest = 0;
  for (int i = 0; i < n; i++) {
    sum += changes[i];
    if (sum >= peak) peak = sum;
    deepest = std::max(deepest, peak - sum);
  }
  return deepest;
}

// Index of the `percent` quantile among `runs` sorted results; never below 0,
// so that fewer than 20 runs still give a value for the lowest quantiles.
int quantileIndex(int runs, int percent) { return std::max(runs * percent / 100 - 1, 0); }

bool lastAnalysisStopped = false;

}  // namespace

void monteCarloAnalysis(const double* equity, double* quantiles) {
  const int start = g->StartBar;
  const int n = g->CurrentBar - start;
  const int runs = g->MonteCarloRuns;
  lastAnalysisStopped = false;
  if (!equity || !quantiles || n <= 0 || runs <= 0) return;

  float* changes = static_cast<float*>(engine::allocMemory(uint64_t(n) * sizeof(float), "MCG"));
  float* results = static_cast<float*>(engine::allocMemory(uint64_t(runs) * sizeof(float), "MCC"));
  if (!changes || !results) {
    engine::freeMemory(changes);
    engine::freeMemory(results);
    return;
  }

  // The analysis draws from a fixed seed so that it always gives the same
  // result; the script's sequence goes on from a value drawn before.
  const int scriptSeed = platform::random15();
  platform::seedRandom15(kMonteCarloSeed);

  changes[0] = start > 0 ? float(equity[start] - equity[start - 1]) : 0.0f;
  for (int i = 1; i < n; i++) changes[i] = float(equity[start + i] - equity[start + i - 1]);

  // Each run shuffles the previous run's order further (a swap with a lower or
  // the same position), so every resampled curve ends at the run's result.
  // The stop check comes after the first run and then by the clock; a run
  // stopped before only pumps the window's messages there.
  RunLinks& links = runLinks();
  const bool stoppable = !links.runStopped(false);
  bool stopped = false;
  uint32_t lastCheck = 0;
  for (int k = 0; k < runs; k++) {
    if (k > 0 && (k == 1 || platform::millisecondsSinceStart() - lastCheck >= kStopCheckMs)) {
      lastCheck = platform::millisecondsSinceStart();
      if (links.runStopped(true) && stoppable) {
        stopped = true;
        break;
      }
    }
    for (int i = 1; i < n; i++) {
      int j = int(double(platform::random15()) * i / 32767);
      std::swap(changes[i], changes[j]);
    }
    results[k] = maxDrawdown(changes, n);
  }
  lastAnalysisStopped = stopped;
  if (stopped) {
    std::fill(quantiles, quantiles + kDrawdownQuantileCount, 0.0);
    g->ConfidenceDrawdown = 0;
  } else {
    std::sort(results, results + runs);
    for (int q = 0; q < kDrawdownQuantileCount; q++)
      quantiles[q] = results[quantileIndex(runs, (q + 1) * 5)];
    if (g->Confidence != 0)
      g->ConfidenceDrawdown = results[quantileIndex(runs, std::min(g->Confidence, 100))];
  }

  engine::freeMemory(changes);
  engine::freeMemory(results);
  platform::seedRandom15(unsigned(scriptSeed));
}

bool monteCarloStopped() { return lastAnalysisStopped; }

void forgetMonteCarloStop() { lastAnalysisStopped = false; }

}  // namespace analysis
