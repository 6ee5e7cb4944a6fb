// The learner's entry, the case table and its reader, the class weights and
// the classification of cases by a tree.
#include "analysis/learning/decision_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "analysis/learning/decision_tree_internal.h"

namespace analysis {
namespace tree {
namespace {

// The one working set of the learner, so only one training can run at a time. Values and classes
// are indexed by case number, order and weight by position; order maps a position to its case.
TreeData data;

constexpr int kFieldSize = 1024;

bool skippedBeforeField(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|'; }

// The next field of the text into field; false when the text has ended
// before it starts. A field ends at ',', ':' or a line feed, or at '|', after
// which the rest of the line is skipped; trailing blanks are cut off.
bool readField(const char*& p, char* field) {
  // The inner loop stops on the line feed, which the outer loop then skips as a blank.
  while (*p && skippedBeforeField(*p)) {
    if (*p == '|')
      while (*p && *p != '\n') ++p;
    else
      ++p;
  }
  if (!*p) {
    field[0] = '\0';
    return false;
  }
  int n = 0;
  while (*p && *p != ',' && *p != ':' && *p != '\n' && *p != '|') {
    // Characters beyond 1023 are dropped but still consumed, so the reader stays in step with the
    // fields.
    if (n < kFieldSize - 1) field[n++] = *p;
    ++p;
  }
  // After a '|' the pointer rests on the line feed, which the next call skips; other end marks are
  // stepped over here.
  if (*p == '|')
    while (*p && *p != '\n') ++p;
  else if (*p)
    ++p;
  while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\t' || field[n - 1] == '\n' ||
                   field[n - 1] == '\r'))
    --n;
  field[n] = '\0';
  return true;
}

// Text that is not a number, or an empty field as in "1,,2", becomes 0.
float fieldValue(const char* field) {
  if (std::strcmp(field, "?") == 0) return kUnknown;
  return static_cast<float>(std::strtod(field, nullptr));
}

// Only the exact text "1" is class 1; "-1" and an empty field are class 0.
short fieldClass(const char* field) { return std::strcmp(field, "1") == 0 ? 1 : 0; }

// Adds the class sums of a case that reaches node with weight w.
void addClassWeights(const TreeNode& node, const float* values, double w, double* sums) {
  if (node.leaf) {
    // A leaf splits w by its class shares: dist {3, 1} of 4 cases with w 0.5 adds 0.375 and 0.125.
    // A leaf without cases has nothing to divide by and gives all of w to its class.
    if (node.cases > 0) {
      for (int c = 0; c < kClasses; ++c)
        if (node.dist[c] != 0) sums[c] += w * node.dist[c] / node.cases;
    } else {
      sums[node.cls] += w;
    }
    return;
  }
  const float v = values[node.attribute];
  // An unknown value follows both branches: with 10 cases split 7 to 3, they get 0.7 and 0.3 of w.
  if (v == kUnknown) {
    for (int b = 1; b <= 2; ++b) {
      const TreeNode& branch = *node.branch[b];
      const double share = node.cases > 0 ? branch.cases / node.cases : 0.5;
      addClassWeights(branch, values, w * share, sums);
    }
    return;
  }
  addClassWeights(*node.branch[v <= node.cut ? 1 : 2], values, w, sums);
}

}  // namespace

TreeData& treeData() { return data; }

float valueAt(int position, int attribute) {
  return data.values[size_t(data.order[position]) * data.attributes + attribute];
}

short classAt(int position) { return data.classes[data.order[position]]; }

// Order and weight move together, so a weight stays with its case.
void swapCases(int a, int b) {
  std::swap(data.order[a], data.order[b]);
  std::swap(data.weight[a], data.weight[b]);
}

// Both ends are inclusive: 3 to 7 counts 5. With allKnown set, the weights are not read.
float countCases(int first, int last) {
  if (first > last) return 0;
  if (data.allKnown) return float(last - first + 1);
  float sum = 0;
  for (int i = first; i <= last; ++i) sum += data.weight[i];
  return sum;
}

void readTrainingCases(const char* text, int attributes) {
  data = TreeData();
  data.attributes = attributes;
  char field[kFieldSize];
  const char* p = text ? text : "";
  while (readField(p, field)) {
    for (int a = 0; a < attributes; ++a) {
      // The loop condition has already read the row's first field. Rows are formed by field count,
      // not by line feeds.
      if (a > 0) readField(p, field);
      data.values.push_back(fieldValue(field));
    }
    if (attributes > 0) readField(p, field);
    data.classes.push_back(fieldClass(field));
  }
  data.cases = static_cast<int>(data.classes.size());
  data.order.resize(size_t(data.cases));
  std::iota(data.order.begin(), data.order.end(), 0);
  data.weight.assign(size_t(data.cases), 1.0f);
}

void setClassWeights() {
  int counts[kClasses] = {0, 0};
  for (short c : data.classes) ++counts[c];
  // Adding 1 avoids a division by zero. With 9 cases of class 0 and 3 of class 1, r is 0.4 and
  // class 1 weighs 2.5.
  const float r = float(1 + counts[1]) / float(1 + counts[0]);
  for (int i = 0; i < data.cases; ++i) {
    float w = 1;
    if (r > 1 && classAt(i) == 0) w = r;
    if (r < 1 && classAt(i) == 1) w = float(1.0 / r);
    data.weight[i] = w;
  }
}

// A tie goes to class 0.
int classifyCase(const TreeNode& root, const float* values) {
  double sums[kClasses] = {0, 0};
  addClassWeights(root, values, 1.0, sums);
  return sums[1] > sums[0] ? 1 : 0;
}

}  // namespace tree

float trainDecisionTree(char* out, size_t size, int* largestShare, int signals, const char* text,
                        const char* functionName) {
  using namespace tree;
  signals = std::clamp(signals, 1, kMaxAttributes);
  readTrainingCases(text, signals);
  TreeData& d = treeData();
  const int n = d.cases;

  d.gain.assign(size_t(signals), 0);
  d.info.assign(size_t(signals), 0);
  d.bar.assign(size_t(signals), 0);
  d.unknownRate.assign(size_t(signals), 0);
  d.splitGain.assign(size_t(n) + 1, 0);
  d.splitInfo.assign(size_t(n) + 1, 0);
  setClassWeights();
  d.allKnown = true;
  std::unique_ptr<TreeNode> grown = formTree(0, n - 1, 0);
  std::unique_ptr<TreeNode> pruned = copyTree(*grown);
  grown.reset();
  pruneTree(*pruned);

  // The whole tree, or as much of it as fits, with its deepest tests as leaves.
  int share = 0;
  const std::string name = functionName ? functionName : "";
  std::string code = writeTreeCode(*pruned, name, kMaxTreeDepth, &share);
  for (int limit = kMaxTreeDepth / 2; code.size() >= size && limit >= 0; limit /= 2) {
    code = writeTreeCode(*pruned, name, limit, &share);
    // Needed because 0 / 2 stays 0 and the loop would not end.
    if (limit == 0) break;
  }
  if (out && size > 0) {
    // Code that still does not fit is left out whole, giving an empty string instead of a cut-off
    // function.
    const size_t length = code.size() < size ? code.size() : 0;
    std::memcpy(out, code.data(), length);
    out[length] = '\0';
  }

  int wrong = 0;
  for (int id = 0; id < n; ++id) {
    const float* v = &d.values[size_t(id) * signals];
    if (classifyCase(*pruned, v) != d.classes[id]) ++wrong;
  }
  // The n + 1 also covers an empty table: 3 wrong of 99 gives 3 percent. A tree that is a single
  // leaf tests no signal and reports 100.
  float result = float(100.0 * wrong / (n + 1));
  if (pruned->leaf) result = 100;
  if (largestShare) *largestShare = share;
  d = TreeData();
  return result;
}

}  // namespace analysis
