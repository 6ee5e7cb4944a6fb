// Growing the decision tree: split selection by gain ratio over threshold
// tests, divide and conquer over the case table, node construction and copy.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "analysis/learning/decision_tree_internal.h"

namespace analysis::tree {
namespace {

// Grows a two-class tree by recursion over ranges of the case table. formTree counts the classes
// of a range, lets bestAttribute score the best threshold of each signal, turns the node into that
// test and recurses on the cases of each branch. The work runs in the shared tables of treeData():
// scoring a signal and growing a branch both reorder the positions of their range and overwrite
// the frequency rows, so cases must be grouped again afterwards. Cases whose tested value is
// unknown go down both branches with divided weights.
void resetFrequencies() {
  TreeData& d = treeData();
  for (auto& row : d.freq) row[0] = row[1] = 0;
  d.rowTotal[0] = d.rowTotal[1] = d.rowTotal[2] = 0;
}

bool inBranch(int branch, float value, float cut) {
  if (branch == 0) return value == kUnknown;
  if (value == kUnknown) return false;
  return branch == 1 ? value <= cut : value > cut;
}

std::unique_ptr<TreeNode> makeLeaf(const float* dist, short cls, float cases, float errors) {
  auto node = std::make_unique<TreeNode>();
  node->dist[0] = dist[0];
  node->dist[1] = dist[1];
  node->cls = cls;
  node->cases = cases;
  node->errors = errors;
  return node;
}

void makeThresholdTest(TreeNode& node, int attribute) {
  TreeData& d = treeData();
  node.leaf = false;
  node.attribute = static_cast<short>(attribute);
  // The cut is a value found in the training data, not the midpoint in bar. Neighbours 2 and 3
  // give a midpoint of 2.5; if a case outside this node holds 2.4, the cut becomes 2.4.
  node.cut = greatestValueBelow(attribute, d.bar[attribute]);
}

// Step 5-7: the attribute to test, or -1.
int bestAttribute(int first, int last) {
  TreeData& d = treeData();
  float total = 0;
  int possible = 0;
  for (int a = 0; a < d.attributes; ++a) {
    d.gain[a] = -kEps;
    evalContinuousAttribute(a, first, last);
    if (d.gain[a] > -kEps) {
      total += d.gain[a];
      ++possible;
    }
  }
  const float average = possible ? float(double(total) / possible) : 1000000.0f;
  int best = -1;
  float bestWorth = -kEps;
  for (int a = 0; a < d.attributes; ++a) {
    if (!(d.gain[a] > -kEps)) continue;
    const float worth = splitWorth(d.info[a], d.gain[a], average);
    if (worth > bestWorth) {
      best = a;
      bestWorth = worth;
    }
  }
  return best;
}

}  // namespace

int groupCases(int branch, int first, int last, const TreeNode& node) {
  for (int i = first; i <= last; ++i)
    if (inBranch(branch, valueAt(i, node.attribute), node.cut)) swapCases(first++, i);
  return first - 1;
}

void sortCases(int first, int last, int attribute) {
  if (first >= last) return;
  TreeData& d = treeData();
  std::vector<std::pair<int, float>> cases;
  cases.reserve(size_t(last - first + 1));
  for (int i = first; i <= last; ++i) cases.emplace_back(d.order[i], d.weight[i]);
  const size_t stride = size_t(d.attributes);
  std::stable_sort(cases.begin(), cases.end(), [&](const auto& a, const auto& b) {
    return d.values[size_t(a.first) * stride + attribute] < d.values[size_t(b.first) * stride + attribute];
  });
  for (int i = first; i <= last; ++i) {
    d.order[i] = cases[size_t(i - first)].first;
    d.weight[i] = cases[size_t(i - first)].second;
  }
}

// Entropy in bits times the total weight: {2, 2} gives 8 - 4 = 4 and {4, 0} gives 0. Zero weights
// are left out of the sum because their logarithm is not finite.
float totalInformation(const float* weights, int count) {
  float total = 0, sum = 0;
  for (int i = 0; i < count; ++i) {
    total += weights[i];
    if (weights[i] > 0) sum += float(double(weights[i]) * std::log2(double(weights[i])));
  }
  const double whole = total > 0 ? double(total) * std::log2(double(total)) : 0;
  return float(whole - sum);
}

// The information gained per known case, scaled down by the share of unknown ones. Four cases
// parted cleanly into 2 and 2 gain 1 bit, or 0.8 at an unknown share of 0.2. A result of -kEps
// marks an unusable split.
float computeGain(float baseInfo, float unknownFraction, int rows, float total) {
  TreeData& d = treeData();
  if (total == 0) return -kEps;
  int reasonable = 0;
  for (int v = 1; v <= rows; ++v)
    if (d.rowTotal[v] >= kMinCases) ++reasonable;
  if (reasonable < 2) return -kEps;
  float sum = 0;
  for (int v = 1; v <= rows; ++v) sum += totalInformation(d.freq[v], kClasses);
  return float((double(baseInfo) - double(sum) / total) * (1.0 - unknownFraction));
}

float splitWorth(float splitInfo, float gain, float averageGain) {
  // Only gains that reach the average compete by ratio; otherwise a tiny splitInfo could lift a
  // nearly useless split to the top.
  if (gain >= averageGain - kEps && splitInfo > kEps) return float(double(gain) / splitInfo);
  return -kEps;
}

float greatestValueBelow(int attribute, float limit) {
  const TreeData& d = treeData();
  float best = -3.4e38f;
  for (int i = 0; i < d.cases; ++i) {
    const float v = valueAt(i, attribute);
    if (v != kUnknown && v <= limit && v > best) best = v;
  }
  return best;
}

void evalContinuousAttribute(int attribute, int first, int last) {
  TreeData& d = treeData();
  resetFrequencies();
  const float items = countCases(first, last);
  int x = first;
  for (int i = first; i <= last; ++i) {
    if (valueAt(i, attribute) != kUnknown) continue;
    d.freq[0][classAt(i)] += d.weight[i];
    swapCases(x++, i);
  }
  const float unknownWeight = d.freq[0][0] + d.freq[0][1];
  d.rowTotal[0] = unknownWeight;
  const float known = items - unknownWeight;
  d.unknownRate[attribute] = float(1.0 - double(known) / items);
  if (known < 2 * kMinCases) {
    d.gain[attribute] = -kEps;
    d.info[attribute] = 0;
    return;
  }

  sortCases(x, last, attribute);
  for (int i = x; i <= last; ++i) {
    d.freq[2][classAt(i)] += d.weight[i];
    d.splitGain[i] = -kEps;
    d.splitInfo[i] = 0;
  }
  const float baseInfo = float(double(totalInformation(d.freq[2], kClasses)) / known);
  // Each side needs 5 percent of the known weight, held between 2 and 25: 30 known cases give 1.5,
  // raised to 2; 100 give 5; 600 give 30, lowered to 25.
  float minSplit = float(0.1 * known / kClasses);
  if (minSplit <= kMinCases)
    minSplit = kMinCases;
  else if (minSplit > 25)
    minSplit = 25;

  float low = 0;
  int tries = 0;
  for (int i = x; i < last; ++i) {
    const short c = classAt(i);
    const float w = d.weight[i];
    low += w;
    d.freq[1][c] += w;
    d.freq[2][c] -= w;
    if (low < minSplit) continue;
    if (low > known - minSplit) break;
    if (double(valueAt(i, attribute)) < double(valueAt(i + 1, attribute)) - 1e-5) {
      d.rowTotal[1] = low;
      d.rowTotal[2] = known - low;
      d.splitGain[i] = computeGain(baseInfo, d.unknownRate[attribute], 2, known);
      d.splitInfo[i] = float(double(totalInformation(d.rowTotal, 3)) / items);
      ++tries;
    }
  }

  // Picking the best of many cuts finds some gain by chance, so each pays log2(tries) / items: 8
  // cuts over 100 cases cost 0.03.
  const float cost = tries ? float(std::log2(double(tries)) / items) : 0.0f;
  int best = -1;
  float bestValue = 0;
  for (int i = x; i < last; ++i) {
    const float value = d.splitGain[i] - cost;
    if (value > bestValue) {
      best = i;
      bestValue = value;
    }
  }
  if (best < 0) {
    d.gain[attribute] = -kEps;
    d.info[attribute] = 0;
    return;
  }
  d.bar[attribute] = float((double(valueAt(best, attribute)) + valueAt(best + 1, attribute)) / 2);
  d.gain[attribute] = bestValue;
  d.info[attribute] = d.splitInfo[best];
}

std::unique_ptr<TreeNode> formTree(int first, int last, int depth) {
  TreeData& d = treeData();
  const float cases = countCases(first, last);
  float dist[kClasses] = {0, 0};
  for (int i = first; i <= last; ++i) dist[classAt(i)] += d.weight[i];
  const short cls = dist[1] > dist[0] ? 1 : 0;
  std::unique_ptr<TreeNode> node = makeLeaf(dist, cls, cases, cases - dist[cls]);
  if (dist[cls] == cases || cases < 2 * kMinCases || depth >= kMaxTreeDepth) return node;

  const int attribute = bestAttribute(first, last);
  if (attribute < 0) return node;
  makeThresholdTest(*node, attribute);
  node->errors = 0;

  const int k = groupCases(0, first, last, *node) + 1;
  const bool previousAllKnown = d.allKnown;
  // From here down countCases must add up weights, since an unknown case counts only in part in
  // each branch.
  if (k > first) d.allKnown = false;
  const float known = cases - countCases(first, k - 1);
  d.unknownRate[attribute] = float((cases - known) / (cases + 0.001));

  for (int b = 1; b <= 2; ++b) {
    const int end = groupCases(b, k, last, *node);
    if (end < k) {
      // An empty branch still gets a leaf, with the parent's majority class, so a test node has
      // both branches set.
      node->branch[b] = makeLeaf(node->dist, cls, 0, 0);
      continue;
    }
    const float factor = float(double(countCases(k, end)) / known);
    // The unknown cases join each branch in proportion to its known cases. With 2 unknown and 8
    // known cases, 6 of them in branch 1, each unknown one weighs 0.75 there and 0.25 in branch 2.
    for (int i = first; i < k; ++i) d.weight[i] *= factor;
    node->branch[b] = formTree(first, end, depth + 1);
    node->errors += node->branch[b]->errors;
    // Growing the branch has reordered first..end. The unknown cases must be back in front before
    // their weights are restored, or the division would hit other cases.
    groupCases(0, first, end, *node);
    for (int i = first; i < k; ++i) d.weight[i] /= factor;
  }
  d.allKnown = previousAllKnown;

  // A test that saves no training errors compared with a leaf is dropped again.
  if (node->errors >= (cases - dist[cls]) - kEps) {
    node->leaf = true;
    node->branch[1].reset();
    node->branch[2].reset();
  }
  return node;
}

std::unique_ptr<TreeNode> copyTree(const TreeNode& node) {
  auto copy = std::make_unique<TreeNode>();
  copy->leaf = node.leaf;
  copy->cls = node.cls;
  copy->cases = node.cases;
  copy->dist[0] = node.dist[0];
  copy->dist[1] = node.dist[1];
  copy->errors = node.errors;
  copy->attribute = node.attribute;
  copy->cut = node.cut;
  for (int b = 1; b <= 2; ++b)
    if (node.branch[b]) copy->branch[b] = copyTree(*node.branch[b]);
  return copy;
}

}  // namespace analysis::tree
