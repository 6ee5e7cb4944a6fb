// The decision-tree learner: reading cases, class weights, split selection on
// fixtures whose best split is known, leaves for unsplittable cases, unknown
// values, pruning and its error estimates, the rule code and its formats, the
// error figure, and the written functions compiled by the script compiler
// (and by the C compiler as a check) and classifying the training cases as
// the learner does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/learning/decision_tree.h"
#include "analysis/learning/decision_tree_internal.h"
#include "learning_fixture.h"
#include "rule_compiler.h"
#include "script_rules.h"

namespace analysis {
namespace {

using tree::TreeNode;
using tree::treeData;
using DecisionTreeTest = LearningTest;

struct Case {
  std::vector<double> x;
  int cls;  // 1 or -1
};

std::string trainingText(const std::vector<Case>& cases) {
  std::string text;
  char field[64];
  for (const Case& c : cases) {
    for (double v : c.x) {
      std::snprintf(field, sizeof field, "%.5f,", v);
      text += field;
    }
    text += c.cls > 0 ? "1\n" : "-1\n";
  }
  return text;
}

// A deterministic series of hundredths, 0 .. 100; as values k / 100, which
// are the doubles that the training text's numbers read back as.
struct Series {
  unsigned state;
  int step() {
    state = state * 1103515245u + 12345u;
    return int((state >> 8) % 101);
  }
  double next() { return step() / 100.0; }
};

// Class 1 exactly when signal 1 is above 0.5; signals 0 and 2 are noise.
// Signal 1 takes values 0.05 .. 0.45 and 0.55 .. 0.95, so the midpoint of the
// best split is 0.5 and the stored cut the largest value below it, 0.45.
std::vector<Case> knownSplitCases() {
  std::vector<Case> cases;
  Series noise{7};
  for (int i = 0; i < 40; ++i) {
    const double s1 = ((i % 2 ? 55 : 5) + 10 * ((i / 2) % 5)) / 100.0;
    cases.push_back({{noise.next(), s1, noise.next()}, s1 > 0.5 ? 1 : -1});
  }
  return cases;
}

// The rule "R" compiled by the script compiler and by the C compiler: both
// return the same value for every case, and its sign is the case's class.
void expectBothClassify(const std::string& code, const std::vector<Case>& cases) {
  ScriptRules script;
  ASSERT_TRUE(script.compile(code)) << script.errors() << script.file();
  ScriptRules::Rule ours = script.find("R");
  ASSERT_NE(ours, nullptr);
  CompiledRules compiled;
  ASSERT_TRUE(compiled.compile(code)) << compiled.errors() << code;
  RuleCall reference = compiled.find("R");
  for (const Case& c : cases) {
    std::vector<double> x = c.x;
    const int result = ours(x.data());
    EXPECT_EQ(result > 0, c.cls > 0) << x[0] << " " << x[1];
    EXPECT_EQ(result, reference(x.data()));
  }
}

float train(const std::vector<Case>& cases, std::string& code, int* share = nullptr,
            size_t size = 0x100000) {
  std::vector<char> out(size, 'x');
  const std::string text = trainingText(cases);
  const float e = trainDecisionTree(out.data(), size, share, int(cases[0].x.size()), text.c_str(), "R");
  code = out.data();
  return e;
}

TEST_F(DecisionTreeTest, ReadsFieldsAsWritten) {
  tree::readTrainingCases(
      "0.50000,-999.00000,1\n"
      "  ?:2.5 |comment, with fields\n-1\n"
      "3abc,4,1.0\n"
      "7,8",
      2);
  const tree::TreeData& d = treeData();
  ASSERT_EQ(d.cases, 4);
  EXPECT_EQ(d.values, (std::vector<float>{0.5f, -999.0f, -999.0f, 2.5f, 3.0f, 4.0f, 7.0f, 8.0f}));
  // "1.0" is not the text "1"; the last case ends with the text: class "-1".
  EXPECT_EQ(d.classes, (std::vector<short>{1, 0, 0, 0}));
  tree::readTrainingCases("", 2);
  EXPECT_EQ(treeData().cases, 0);
}

TEST_F(DecisionTreeTest, ClassWeightsBalanceTheRarerClass) {
  std::vector<Case> cases;
  for (int i = 0; i < 40; ++i) cases.push_back({{double(i)}, i < 30 ? 1 : -1});
  tree::readTrainingCases(trainingText(cases).c_str(), 1);
  tree::setClassWeights();
  EXPECT_FLOAT_EQ(treeData().weight[0], 1);
  EXPECT_FLOAT_EQ(treeData().weight[35], 31.0f / 11.0f);
  for (Case& c : cases) c.cls = -c.cls;
  tree::readTrainingCases(trainingText(cases).c_str(), 1);
  tree::setClassWeights();
  EXPECT_FLOAT_EQ(treeData().weight[0], 1);
  EXPECT_FLOAT_EQ(treeData().weight[35], 31.0f / 11.0f);
}

TEST_F(DecisionTreeTest, KnownBestSplitIsFoundAndTheRuleClassifies) {
  const std::vector<Case> cases = knownSplitCases();
  std::string code;
  int share = 0;
  const float e = train(cases, code, &share);
  EXPECT_EQ(e, 0);
  // Both leaves hold 20 of 40 cases: 20 x 100 / 39 + 0.5 = 51.78.
  EXPECT_EQ(code, "\nint R(double* sig)\n{"
                  "\nif(sig[1] <= 0.45) { return -51; }"
                  "\nelse { return 51; }"
                  "\n}\n");
  EXPECT_EQ(share, 51);

  expectBothClassify(code, cases);
}

TEST_F(DecisionTreeTest, TwoLevelTreeFromAKnownRule) {
  // Class 1 when signal 0 is above 0.5 and signal 2 is at most 0.3.
  std::vector<Case> cases;
  Series s{11};
  for (int i = 0; i < 400; ++i) {
    const int k0 = s.step(), k1 = s.step(), k2 = s.step();
    if (std::abs(k0 - 50) < 2 || std::abs(k2 - 30) < 2) continue;
    cases.push_back({{k0 / 100.0, k1 / 100.0, k2 / 100.0}, k0 > 50 && k2 <= 30 ? 1 : -1});
  }
  std::string code;
  const float e = train(cases, code);
  EXPECT_EQ(e, 0);
  // Two tests, at the largest values below the midpoints 0.5 and 0.3 (cases
  // near the boundaries were left out): 0.48 on signal 0 and 0.28 on signal 2.
  auto count = [&code](const std::string& part) {
    int n = 0;
    for (size_t p = code.find(part); p != std::string::npos; p = code.find(part, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("if("), 2) << code;
  EXPECT_EQ(count("sig[0] <= 0.48) {") + count("sig[0] > 0.48) {"), 1) << code;
  EXPECT_EQ(count("sig[2] <= 0.28) {") + count("sig[2] > 0.28) {"), 1) << code;

  expectBothClassify(code, cases);
}

TEST_F(DecisionTreeTest, ErrorFigureCountsWhatTheRuleGetsWrong) {
  // Signal 0 decides, with every seventh class flipped: the pruned tree
  // cannot follow the noise, and the figure is 100 x wrong / (N + 1).
  std::vector<Case> cases;
  Series s{3};
  for (int i = 0; i < 300; ++i) {
    const double x0 = s.next(), x1 = s.next();
    int cls = x0 > 0.4 ? 1 : -1;
    if (i % 7 == 0) cls = -cls;
    cases.push_back({{x0, x1}, cls});
  }
  std::string code;
  const float e = train(cases, code);
  CompiledRules compiled;
  ASSERT_TRUE(compiled.compile(code)) << compiled.errors() << code;
  RuleCall rule = compiled.find("R");
  ScriptRules script;
  ASSERT_TRUE(script.compile(code)) << script.errors() << code;
  ScriptRules::Rule ours = script.find("R");
  ASSERT_NE(ours, nullptr);
  int wrong = 0;
  for (const Case& c : cases) {
    std::vector<double> x = c.x;
    if ((rule(x.data()) > 0) != (c.cls > 0)) ++wrong;
    EXPECT_EQ(ours(x.data()), rule(x.data())) << x[0] << " " << x[1];
  }
  EXPECT_GT(wrong, 0);
  EXPECT_FLOAT_EQ(e, float(100.0 * wrong / (cases.size() + 1)));
}

TEST_F(DecisionTreeTest, OneClassGivesOneLeaf) {
  std::vector<Case> cases;
  for (int i = 0; i < 50; ++i) cases.push_back({{i * 0.01}, 1});
  std::string code;
  int share = 0;
  EXPECT_EQ(train(cases, code, &share), 100);
  EXPECT_EQ(code, "\nint R(double* sig)\n{ return 102; }\n");
  EXPECT_EQ(share, 102);
  for (Case& c : cases) c.cls = -1;
  EXPECT_EQ(train(cases, code, &share), 100);
  EXPECT_EQ(code, "\nint R(double* sig)\n{ return -102; }\n");
}

TEST_F(DecisionTreeTest, UnsplittableCasesStayALeaf) {
  std::string code;
  // Four equal cases of mixed classes: no candidate cut.
  EXPECT_EQ(train({{{0.5, 1}, 1}, {{0.5, 1}, -1}, {{0.5, 1}, 1}, {{0.5, 1}, -1}}, code), 100);
  EXPECT_EQ(code.find("if("), std::string::npos);
  // Three cases: fewer than four.
  EXPECT_EQ(train({{{0.1}, 1}, {{0.9}, -1}, {{0.2}, 1}}, code), 100);
  EXPECT_EQ(code.find("if("), std::string::npos);
  // No cases: a leaf of class "-1".
  int share = -1;
  EXPECT_EQ(trainDecisionTree(code.data(), 0, &share, 2, "", "R"), 100);
  std::vector<char> out(100);
  trainDecisionTree(out.data(), out.size(), &share, 2, "", "R");
  EXPECT_STREQ(out.data(), "\nint R(double* sig)\n{ return -1; }\n");
}

TEST_F(DecisionTreeTest, EqualWorthGoesToTheLowerSignal) {
  std::vector<Case> cases = knownSplitCases();
  for (Case& c : cases) c.x = {c.x[1], c.x[1]};
  std::string code;
  train(cases, code);
  EXPECT_NE(code.find("if(sig[0] <= 0.45)"), std::string::npos) << code;
  EXPECT_EQ(code.find("sig[1]"), std::string::npos);
}

// Growing stops at the depth cap: cases that split cleanly become a leaf there.
TEST_F(DecisionTreeTest, GrowingStopsAtTheDepthCap) {
  tree::readTrainingCases(trainingText(knownSplitCases()).c_str(), 3);
  tree::TreeData& d = treeData();
  d.gain.assign(3, 0);
  d.info.assign(3, 0);
  d.bar.assign(3, 0);
  d.unknownRate.assign(3, 0);
  d.splitGain.assign(41, 0);
  d.splitInfo.assign(41, 0);
  d.allKnown = true;
  EXPECT_FALSE(tree::formTree(0, 39, tree::kMaxTreeDepth - 1)->leaf);
  EXPECT_TRUE(tree::formTree(0, 39, tree::kMaxTreeDepth)->leaf);
}

TEST_F(DecisionTreeTest, CutIsTheLargestValueOfAllCasesBelowTheMidpoint) {
  tree::readTrainingCases("0.4,1\n0.6,1\n0.45,1\n", 1);
  EXPECT_FLOAT_EQ(tree::greatestValueBelow(0, 0.5f), 0.45f);
  tree::readTrainingCases("0.4,1\n0.6,1\n-999,1\n", 1);
  EXPECT_FLOAT_EQ(tree::greatestValueBelow(0, 0.5f), 0.4f);
}

TEST_F(DecisionTreeTest, MinimumSplitFollowsTheKnownCases) {
  // 40 cases: the minimum split is 2, so a lone pair at the low end can be cut off.
  std::vector<Case> cases;
  for (int i = 0; i < 40; ++i) cases.push_back({{double(i)}, i < 2 ? -1 : 1});
  tree::readTrainingCases(trainingText(cases).c_str(), 1);
  tree::TreeData& d = treeData();
  d.gain.assign(1, 0);
  d.info.assign(1, 0);
  d.bar.assign(1, 0);
  d.unknownRate.assign(1, 0);
  d.splitGain.assign(41, 0);
  d.splitInfo.assign(41, 0);
  d.allKnown = true;
  tree::evalContinuousAttribute(0, 0, 39);
  EXPECT_GT(d.gain[0], 0);
  EXPECT_FLOAT_EQ(d.bar[0], 1.5f);
}

TEST_F(DecisionTreeTest, UnknownValuesFollowBothBranches) {
  TreeNode root;
  root.leaf = false;
  root.attribute = 0;
  root.cut = 0.5f;
  root.cases = 10;
  root.branch[1] = std::make_unique<TreeNode>();
  root.branch[1]->cases = 7;
  root.branch[1]->dist[0] = 7;
  root.branch[1]->cls = 0;
  root.branch[2] = std::make_unique<TreeNode>();
  root.branch[2]->cases = 3;
  root.branch[2]->dist[1] = 3;
  root.branch[2]->cls = 1;
  const float unknown[1] = {-999.0f}, low[1] = {0.5f}, high[1] = {0.51f};
  EXPECT_EQ(tree::classifyCase(root, unknown), 0);  // 0.7 against 0.3
  EXPECT_EQ(tree::classifyCase(root, low), 0);
  EXPECT_EQ(tree::classifyCase(root, high), 1);
  root.branch[2]->cases = 7;
  root.branch[2]->dist[1] = 7;
  root.branch[1]->cases = 3;
  root.branch[1]->dist[0] = 3;
  EXPECT_EQ(tree::classifyCase(root, unknown), 1);
}

TEST_F(DecisionTreeTest, UnknownSignalValuesInTraining) {
  // Signal 0 decides; some cases do not know it and carry signal 1 instead.
  std::vector<Case> cases = knownSplitCases();
  for (Case& c : cases) c.x = {c.x[1], 0.25};
  for (int i = 0; i < 40; i += 8) cases[i].x[0] = -999;
  std::string code;
  EXPECT_LT(train(cases, code), 100);
  EXPECT_NE(code.find("if(sig[0] <= 0.45)"), std::string::npos) << code;
}

TEST_F(DecisionTreeTest, ExtraErrorsAtConfidence02) {
  EXPECT_NEAR(tree::addErrors(10, 0), 10 * (1 - std::pow(0.2, 0.1)), 1e-5);
  EXPECT_NEAR(tree::addErrors(10, 0), 1.487, 0.001);
  EXPECT_NEAR(tree::addErrors(10, 9.6f), 0.67 * (10 - 9.6f), 1e-6);
  EXPECT_NEAR(tree::addErrors(10, 0.5f), (tree::addErrors(10, 0) + tree::addErrors(10, 1)) / 2, 1e-5);
  // E = 2 of 10, with z = 0.84 and z^2 = 0.7056:
  const double c = 0.84 * 0.84, e5 = 2.5;
  const double p = (e5 + c / 2 + std::sqrt(c * (e5 * (1 - e5 / 10) + c / 4))) / (10 + c);
  EXPECT_NEAR(tree::addErrors(10, 2), 10 * p - 2, 1e-5);
}

TEST_F(DecisionTreeTest, SubtreeOfLeavesWithTheMajorityClassIsPruned) {
  // Ten cases of class 1; the test on signal 0 splits them 6 / 4 into two
  // leaves of class 1. Its estimate 1.41 + 1.32 exceeds the leaf's 1.49.
  std::string text;
  for (int i = 0; i < 10; ++i) text += (i < 6 ? "0.2,1\n" : "0.8,1\n");
  tree::readTrainingCases(text.c_str(), 1);
  TreeNode root;
  root.leaf = false;
  root.cls = 1;
  root.attribute = 0;
  root.cut = 0.5f;
  for (int b = 1; b <= 2; ++b) {
    root.branch[b] = std::make_unique<TreeNode>();
    root.branch[b]->cls = 1;
  }
  EXPECT_TRUE(tree::pruneTree(root));
  EXPECT_TRUE(root.leaf);
  EXPECT_EQ(root.cls, 1);
  EXPECT_EQ(root.cases, 10);
  EXPECT_NEAR(root.errors, 10 * (1 - std::pow(0.2, 0.1)), 1e-5);
}

// The example tree: a test of signal 2 at 0.51234 with a leaf of class "1"
// holding 40 % of the cases, and a test of signal 0 at -0.3 with two leaves.
std::unique_ptr<TreeNode> exampleTree() {
  auto leaf = [](short cls, float cases) {
    auto n = std::make_unique<TreeNode>();
    n->cls = cls;
    n->cases = cases;
    return n;
  };
  auto root = std::make_unique<TreeNode>();
  root->leaf = false;
  root->attribute = 2;
  root->cut = 0.51234f;
  root->branch[1] = leaf(1, 20);
  root->branch[2] = std::make_unique<TreeNode>();
  TreeNode& inner = *root->branch[2];
  inner.leaf = false;
  inner.attribute = 0;
  inner.cut = -0.3f;
  inner.cases = 31;
  inner.branch[1] = leaf(0, 25);
  inner.branch[2] = leaf(1, 6);
  return root;
}

TEST_F(DecisionTreeTest, RuleCodeOfTheExampleTree) {
  treeData().cases = 51;
  auto root = exampleTree();
  int share = 0;
  EXPECT_EQ(tree::writeTreeCode(*root, "EURUSD_T_L", tree::kMaxTreeDepth, &share),
            "\nint EURUSD_T_L(double* sig)\n{"
            "\nif(sig[2] <= 0.51234) { return 40; }"
            "\nelse {"
            "\n  if(sig[0] <= -0.3) { return -50; }"
            "\n  else { return 12; }"
            "\n}"
            "\n}\n");
  EXPECT_EQ(share, 50);

  // Leaves come first: with branch 2 a leaf, the ">" test is written first.
  std::swap(root->branch[1], root->branch[2]);
  root->cut = 0.123456789f;
  EXPECT_EQ(tree::writeTreeCode(*root, "R", tree::kMaxTreeDepth, nullptr),
            "\nint R(double* sig)\n{"
            "\nif(sig[2] > 0.123457) { return 40; }"
            "\nelse {"
            "\n  if(sig[0] <= -0.3) { return -50; }"
            "\n  else { return 12; }"
            "\n}"
            "\n}\n");
}

TEST_F(DecisionTreeTest, SmallLeafSharesBecomeOne) {
  treeData().cases = 101;
  TreeNode leaf;
  leaf.cls = 0;
  leaf.cases = 0.3f;  // 0.3 x 100 / 100 + 0.5 = 0.8, raised to 1
  EXPECT_EQ(tree::writeTreeCode(leaf, "R", tree::kMaxTreeDepth, nullptr), "\nint R(double* sig)\n{ return -1; }\n");
  leaf.cases = 0;
  leaf.cls = 1;
  EXPECT_EQ(tree::writeTreeCode(leaf, "R", tree::kMaxTreeDepth, nullptr), "\nint R(double* sig)\n{ return 1; }\n");
}

// A tree over many cases whose text needs more room than it is given is
// written with its deepest tests as leaves: always one complete function.
TEST_F(DecisionTreeTest, TextThatDoesNotFitIsCutToAValidFunction) {
  std::vector<Case> cases;
  Series s{5};
  for (int i = 0; i < 600; ++i) {
    const int k0 = s.step();
    const double x0 = k0 / 100.0, x1 = s.next();
    // Twenty stripes of signal 0 need a deep tree.
    const int cls = (k0 / 5) % 2 ? 1 : -1;
    cases.push_back({{x0, x1}, cls});
  }
  std::string full, cut, tiny;
  train(cases, full);
  ASSERT_GT(full.size(), 600u);
  train(cases, cut, nullptr, full.size() / 2);
  train(cases, tiny, nullptr, 40);
  EXPECT_LT(cut.size(), full.size() / 2);
  EXPECT_LT(tiny.size(), 40u);
  for (const std::string& code : {full, cut, tiny}) {
    CompiledRules compiled;
    EXPECT_TRUE(compiled.compile(code + "int probe(void) { return 1; }\n")) << compiled.errors() << code;
    ScriptRules script;
    ASSERT_TRUE(script.compile(code + "int probe(void) { return 1; }\n")) << script.errors() << code;
    ScriptRules::Rule ours = script.find("R");
    RuleCall reference = compiled.find("R");
    ASSERT_NE(ours, nullptr);
    for (const Case& c : cases) {
      std::vector<double> x = c.x;
      EXPECT_EQ(ours(x.data()), reference(x.data())) << x[0] << " " << x[1];
    }
  }
}

}  // namespace
}  // namespace analysis
