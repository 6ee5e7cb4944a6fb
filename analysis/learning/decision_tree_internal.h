// The tables, node record and steps of the decision-tree learner, shared by
// its files (reading and classifying, growing, pruning, rule code) and by
// their tests. One set of tables (treeData) serves one call of
// trainDecisionTree. Values, weights, sums and estimates are 32-bit floats, as
// the learner's figures are defined in single precision; products and
// quotients are computed in double and stored to float. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace analysis::tree {

constexpr float kEps = 0.001f;        // small-number tolerance
constexpr int kMinCases = 2;          // cases on each side of a split, at least
constexpr float kUnknown = -999.0f;   // an unknown value ("?")
constexpr float kConfidence = 0.2f;   // pruning confidence
constexpr int kClasses = 2;           // index 0 "-1", index 1 "1"
constexpr int kMaxAttributes = 20;
// Tests below this depth become leaves while growing, so that every line of
// the written function stays short and the recursion of growing, pruning,
// classifying and writing stays bounded.
constexpr int kMaxTreeDepth = 2000;

// A node: a leaf, or a threshold test on one signal with branch 1 for values
// not above the cut and branch 2 for values above it (branch[0] is unused).
struct TreeNode {
  bool leaf = true;
  short cls = 0;                    // majority class
  float cases = 0;                  // cases that reached the node (countCases)
  float dist[kClasses] = {0, 0};    // weighted cases per class
  float errors = 0;
  short attribute = 0;              // tested signal
  float cut = 0;
  std::unique_ptr<TreeNode> branch[3];
};

struct TreeData {
  int attributes = 0;
  int cases = 0;                      // N
  std::vector<float> values;          // per case id: `attributes` values
  std::vector<short> classes;         // per case id
  std::vector<int> order;             // case table: position -> case id
  std::vector<float> weight;          // per position, moved with the case
  bool allKnown = true;
  // working arrays
  std::vector<float> gain, info, bar, unknownRate;  // per attribute
  std::vector<float> splitGain, splitInfo;          // per position
  float freq[3][kClasses] = {};       // rows: 0 unknown, 1 not above the cut, 2 above
  float rowTotal[3] = {};
};
TreeData& treeData();

// ---- the case table
float valueAt(int position, int attribute);
short classAt(int position);
void swapCases(int a, int b);
// The plain number of cases first..last while all values are known, else the
// sum of their weights.
float countCases(int first, int last);
// Reads the training text into a fresh case table (weights 1).
void readTrainingCases(const char* text, int attributes);
// Weights that balance the two classes: the rarer class is weighted up by
// r = (1 + cases of "1") / (1 + cases of "-1").
void setClassWeights();

// ---- growing
std::unique_ptr<TreeNode> formTree(int first, int last, int depth);
void evalContinuousAttribute(int attribute, int first, int last);
float greatestValueBelow(int attribute, float limit);
// Moves the cases of a branch (0 unknown, 1 not above, 2 above the cut) to
// the front of first..last; returns the last one moved (first - 1: none).
int groupCases(int branch, int first, int last, const TreeNode& node);
void sortCases(int first, int last, int attribute);
float computeGain(float baseInfo, float unknownFraction, int rows, float total);
float totalInformation(const float* weights, int count);
float splitWorth(float splitInfo, float gain, float averageGain);
std::unique_ptr<TreeNode> copyTree(const TreeNode& node);

// ---- pruning
bool pruneTree(TreeNode& root);
float estimateTreeErrors(TreeNode& node, int first, int last, int depth, bool update);
// Extra errors over E observed among N cases at the pruning confidence.
float addErrors(float n, float e);

// ---- classifying and writing
// Class of one case's values (-999 = unknown: down both branches).
int classifyCase(const TreeNode& root, const float* values);
// The tree as the rule function; tests at depthLimit and below are written
// as leaves. largestShare receives the largest leaf share written.
std::string writeTreeCode(const TreeNode& root, const std::string& functionName, int depthLimit,
                          int* largestShare);

}  // namespace analysis::tree
