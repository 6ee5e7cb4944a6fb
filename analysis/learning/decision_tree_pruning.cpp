// Pruning the decision tree: every subtree is compared, by pessimistic error
// estimates, with a leaf and with its largest branch in its place.
#include <cmath>
#include <utility>

#include "analysis/learning/decision_tree_internal.h"

namespace analysis::tree {
namespace {

// Sends the training cases through a grown tree once more and simplifies it from the bottom up.
// pruneTree prepares the weights and starts estimateTreeErrors at the root; that call handles the
// branches first, then keeps the test, makes it a leaf or puts its largest branch in its place.
// With update off it only estimates and leaves the nodes alone, though it still reorders the case
// table. This flag records whether a pass replaced anything.
bool changed = false;

// The square of the normal deviate at the pruning confidence, interpolated
// in the table of confidence levels.
float confidenceCoefficient() {
  static const float levels[] = {0, 0.001f, 0.005f, 0.01f, 0.05f, 0.10f, 0.20f, 0.40f, 1.00f};
  static const float deviates[] = {4.0f, 3.09f, 2.58f, 2.33f, 1.65f, 1.28f, 0.84f, 0.25f, 0.00f};
  static float coefficient = -1;
  if (coefficient >= 0) return coefficient;
  int i = 0;
  while (kConfidence > levels[i]) ++i;
  // Linear interpolation between the two levels around kConfidence. At 0.2 the search stops on the
  // level 0.20 itself, so z is 0.84 and the coefficient about 0.706. It is computed once and kept.
  const float z = float(deviates[i - 1] + double(deviates[i] - deviates[i - 1]) *
                                              (kConfidence - levels[i - 1]) /
                                              (levels[i] - levels[i - 1]));
  coefficient = z * z;
  return coefficient;
}

void becomeLeaf(TreeNode& node, float errors) {
  node.leaf = true;
  node.errors = errors;
  node.branch[1].reset();
  node.branch[2].reset();
}

}  // namespace

// Without errors the surcharge is n x (1 - 0.2^(1/n)), about 1.49 for 10 cases; one error among 10
// adds about 1.68. Fractions of an error are interpolated between these two, and the recursion
// ends there because e is then 1.
float addErrors(float n, float e) {
  const double cf = kConfidence;
  if (e < 1e-6f) return float(n * (1 - std::exp(std::log(cf) / n)));
  if (e < 0.9999f) {
    const double base = n * (1 - std::exp(std::log(cf) / n));
    return float(base + e * (addErrors(n, 1.0f) - base));
  }
  if (e + 0.5 >= n) return float(0.67 * (n - e));
  const double c = confidenceCoefficient();
  const double e5 = e + 0.5;
  const double p = (e5 + c / 2 + std::sqrt(c * (e5 * (1 - e5 / n) + c / 4))) / (n + c);
  return float(n * p - e);
}

float estimateTreeErrors(TreeNode& node, int first, int last, int depth, bool update) {
  TreeData& d = treeData();
  const float cases = countCases(first, last);
  float local[kClasses] = {0, 0};
  for (int i = first; i <= last; ++i) local[classAt(i)] += d.weight[i];
  short best = node.cls;
  for (short c = 0; c < kClasses; ++c)
    if (local[c] > local[best]) best = c;
  const float leafErrors = cases - local[best];
  const float extra = addErrors(cases, leafErrors);
  if (update) {
    node.cases = cases;
    node.cls = best;
    node.dist[0] = local[0];
    node.dist[1] = local[1];
  }
  if (node.leaf) {
    const float estimate = leafErrors + extra;
    if (update) node.errors = estimate;
    return estimate;
  }

  const int k = groupCases(0, first, last, node) + 1;
  const float known = countCases(k, last);
  const bool previousAllKnown = d.allKnown;
  if (k > first) d.allKnown = false;

  float treeErrors = 0;
  float largestFactor = 0;
  int largest = 1;
  for (int b = 1; b <= 2; ++b) {
    const int end = groupCases(b, k, last, node);
    if (end < k) continue;
    const float factor = float(double(countCases(k, end)) / known);
    if (factor >= largestFactor) {
      largest = b;
      largestFactor = factor;
    }
    for (int i = first; i < k; ++i) d.weight[i] *= factor;
    treeErrors += estimateTreeErrors(*node.branch[b], first, end, depth + 1, update);
    groupCases(0, first, end, node);
    for (int i = first; i < k; ++i) d.weight[i] /= factor;
  }
  d.allKnown = previousAllKnown;
  if (!update) return treeErrors;

  const float branchErrors = estimateTreeErrors(*node.branch[largest], first, last, -1000, false);
  const float leafEstimate = leafErrors + extra;
  // The margin of 0.1 favours the simpler tree: a leaf estimated at 3.05 replaces a subtree at
  // 3.0, if the largest branch is no better than 2.95.
  if (leafEstimate <= branchErrors + 0.1f && leafEstimate <= treeErrors + 0.1f) {
    becomeLeaf(node, leafEstimate);
    changed = true;
  } else if (branchErrors <= treeErrors + 0.1f) {
    // The branch now receives all cases of the node, so its counts, classes and estimates are
    // renewed, and it may shrink further, before it moves up.
    estimateTreeErrors(*node.branch[largest], first, last, depth, update);
    // The branch is taken out first: assigning from it in place would destroy it halfway through
    // the move.
    std::unique_ptr<TreeNode> taken = std::move(node.branch[largest]);
    node = std::move(*taken);
    changed = true;
  } else {
    node.errors = treeErrors;
  }
  d.allKnown = previousAllKnown;
  return node.errors;
}

bool pruneTree(TreeNode& root) {
  TreeData& d = treeData();
  setClassWeights();
  d.allKnown = true;
  changed = false;
  estimateTreeErrors(root, 0, d.cases - 1, 0, true);
  return changed;
}

}  // namespace analysis::tree
