// The perceptron method: training on separable samples, the rule text and its
// number formats, the fuzzy scale, the sample limit, a rule without samples,
// and trained rules compiled by the script compiler (and by the C compiler as
// a check) classifying their samples.
#include <cmath>
#include <cstdio>

#include "analysis/learning/perceptron.h"
#include "learning_fixture.h"
#include "rule_compiler.h"
#include "script_rules.h"

namespace analysis {
namespace {

using PerceptronTest = LearningTest;

struct Sample {
  double x[3];
  int target;  // 1 or -1
};

// Class 1 when 2 x0 - x1 + 0.5 x2 > 0.3, with a margin around the plane.
std::vector<Sample> separableSamples() {
  std::vector<Sample> samples;
  unsigned state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return double((state >> 8) % 2001) / 1000.0 - 1.0;  // -1 .. 1 in steps of 0.001
  };
  while (samples.size() < 60) {
    Sample s{{next(), next(), next()}, 0};
    const double v = 2 * s.x[0] - s.x[1] + 0.5 * s.x[2] - 0.3;
    if (std::fabs(v) < 0.2) continue;
    s.target = v > 0 ? 1 : -1;
    samples.push_back(s);
  }
  return samples;
}

std::string samplesText(const std::vector<Sample>& samples, int n) {
  std::string text;
  char field[64];
  for (const Sample& s : samples) {
    for (int i = 0; i < n; ++i) {
      std::snprintf(field, sizeof field, "%.5f,", s.x[i]);
      text += field;
    }
    text += s.target > 0 ? "1\n" : "-1\n";
  }
  return text;
}

TEST_F(PerceptronTest, SeparableSamplesAreLearnedAndTheRuleClassifiesThem) {
  const std::vector<Sample> samples = separableSamples();
  std::string out;
  const int accuracy = writePerceptronCode(out, samplesText(samples, 3).c_str(), "EURUSD_P_L", 3);
  EXPECT_EQ(accuracy, 100);
  const PerceptronModel model = perceptronModel();
  EXPECT_EQ(model.samples, 60);
  for (const Sample& s : samples) EXPECT_EQ(perceptronPredict(s.x), s.target > 0 ? 1 : 0);
  EXPECT_NE(out.find("\n    return 100;\n  else\n    return -100;\n}\n"), std::string::npos) << out;

  ScriptRules script;
  ASSERT_TRUE(script.compile(out)) << script.errors() << script.file();
  ScriptRules::Rule ours = script.find("EURUSD_P_L");
  ASSERT_NE(ours, nullptr);
  CompiledRules compiled;
  ASSERT_TRUE(compiled.compile(out)) << compiled.errors() << out;
  RuleCall rule = compiled.find("EURUSD_P_L");
  ASSERT_NE(rule, nullptr);
  for (const Sample& s : samples) {
    double x[3] = {s.x[0], s.x[1], s.x[2]};
    EXPECT_EQ(ours(x), s.target * 100) << x[0] << " " << x[1] << " " << x[2];
    EXPECT_EQ(rule(x), s.target * 100) << x[0] << " " << x[1] << " " << x[2];
  }
}

TEST_F(PerceptronTest, RuleTextOfAKnownTraining) {
  // Pass 1: sample 1 (0,1 -> -1) is predicted 1: w = (0, -1), bias -0.5; sample 2
  // (2,0 -> 1) gives 0 - 0.5 <= 0: w = (2, -1), bias 0.5. Pass 2: all correct.
  std::string out;
  EXPECT_EQ(writePerceptronCode(out, "0.00000,1.00000,-1\n2.00000,0.00000,1\n", "R", 2), 100);
  EXPECT_EQ(out, "\nint R(double* sig)\n{\n  if(2.000*sig[0]-1.000*sig[1] > -0.500)"
                 "\n    return 100;\n  else\n    return -100;\n}\n");
}

// Samples that no rule separates: two of three right after every pass. The
// rule returns the share in whole percent, and so does the training, which
// prints it: 66.7% is 67 for both.
TEST_F(PerceptronTest, TheRuleAndTheTrainingGiveOneShare) {
  std::string out;
  EXPECT_EQ(writePerceptronCode(out, "0.00000,-1\n0.00000,1\n0.00000,1\n", "R", 1), 67);
  EXPECT_NE(out.find("\n    return 67;\n  else\n    return -67;\n}\n"), std::string::npos) << out;
}

TEST_F(PerceptronTest, ZeroWeightsAreWrittenPlainWithAPlus) {
  // Input 1 is always 0, so its weight stays 0.
  std::string out;
  writePerceptronCode(out, "1.00000,0.00000,-1\n-1.00000,0.00000,1\n", "R", 2);
  EXPECT_NE(out.find("*sig[0]+0*sig[1] > "), std::string::npos) << out;
}

TEST_F(PerceptronTest, FuzzyRuleScalesTheRawOutput) {
  // All samples of class 1: no training; every raw output is the bias 0.5,
  // whose mean truncates to 0 and counts as 1, so the scale is 50.
  adviseSignals().method = kAdvisePerceptron | kAdviseFuzzy;
  std::string out;
  EXPECT_EQ(writePerceptronCode(out, "0.00000,1\n0.00000,1\n", "R", 1), 100);
  EXPECT_EQ(out, "\nint R(double* sig)\n{\n  return (0*sig[0]+0.500)*50.000;\n}\n");
  CompiledRules compiled;
  ASSERT_TRUE(compiled.compile(out)) << compiled.errors();
  double x[1] = {3};
  EXPECT_EQ(compiled.find("R")(x), 25);
  ScriptRules script;
  ASSERT_TRUE(script.compile(out)) << script.errors() << script.file();
  ASSERT_NE(script.find("R"), nullptr);
  EXPECT_EQ(script.find("R")(x), 25);
}

TEST_F(PerceptronTest, OnlyTheFirst4096SamplesAreUsed) {
  std::string text;
  for (int i = 0; i < 4100; ++i) text += "1.00000,1\n";
  std::string out;
  writePerceptronCode(out, text.c_str(), "R", 1);
  EXPECT_EQ(perceptronModel().samples, kPerceptronSamples);
}

TEST_F(PerceptronTest, NoSamplesGiveARuleThatReturnsZero) {
  for (const char* text : {"", "1.00000,", "garbage"}) {
    SCOPED_TRACE(text);
    std::string out;
    EXPECT_EQ(writePerceptronCode(out, text, "R", 2), 0);
    EXPECT_EQ(out, "\nint R(double* sig)\n{\n  return 0;\n}\n");
  }
  adviseSignals().method = kAdviseFuzzy;
  std::string out;
  EXPECT_EQ(writePerceptronCode(out, nullptr, "R", 2), 0);
  EXPECT_EQ(out.find("nan"), std::string::npos);
  EXPECT_EQ(out.find("inf"), std::string::npos);
}

}  // namespace
}  // namespace analysis
