// The pattern method: codes, conditions, the training filter and values, the
// three output forms, the fast-mode match, and trained pattern rules compiled
// by the script compiler with the engine's fuzzy hosts (and by the C compiler
// with reference ones, as a check) classifying the signals they were trained
// on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "analysis/learning/pattern_method.h"
#include "learning_fixture.h"
#include "rule_compiler.h"
#include "script_rules.h"

namespace analysis {
namespace {

using PatternTest = LearningTest;

// The reference of `belowF` for compiled fuzzy rules: with d = y - x and R
// the fuzzy range, 1 above R/2, 0 below -R/2 or with R 0, else (R/2 + d)/R.
double belowFReference(double x, double y) {
  const double d = y - x, r = g->FuzzyRange;
  if (d > r / 2) return 1;
  if (d < -r / 2) return 0;
  if (r == 0) return 0;
  return (r / 2 + d) / r;
}

TEST_F(PatternTest, Codes) {
  struct Case {
    std::vector<double> signals;
    int method;
    const char* code;
  };
  const Case cases[] = {
      {{3, 1, 2}, 0, "BCA"},
      {{1, 1, 2}, 0, "AbC"},
      {{1, 2, 1}, 0, "AcB"},
      {{2, 1, 1}, 1, "BcA"},
      {{5, 4, 3, 2}, 0, "DCBA"},
      // Five signals in two groups: signals 0..3, the second group as C, D.
      {{1, 2, 9, 8, 0}, 2, "ABDC"},
      {{1, 2, 3, 4, 5, 6}, 3, "ABCDEF"},
      {{1, 2, 3, 4, 5, 6, 7}, 7, "ABCDEF"},  // more than 6 groups count as 6
      // Fuzzy: values within the fuzzy range are equal.
      {{1.0, 1.05, 2}, kAdviseFuzzy, "AbC"},
      {{1.0, 1.05, 2}, 0, "ABC"},
  };
  g->FuzzyRange = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(encodePattern(c.signals.data(), int(c.signals.size()), c.method), c.code);
  }
}

TEST_F(PatternTest, Conditions) {
  EXPECT_EQ(buildPatternExpression("BCA", 0), "sig[1]<sig[2] && sig[2]<sig[0]");
  EXPECT_EQ(buildPatternExpression("AbC", 0), "eqF(sig[0]-sig[1]) && sig[1]<sig[2]");
  EXPECT_EQ(buildPatternExpression("AbC", kAdviseFuzzy), "eq0(sig[0]-sig[1]) * belowF(sig[1],sig[2])");
  EXPECT_EQ(buildPatternExpression("BADC", 2), "sig[1]<sig[0] && sig[3]<sig[2]");
}

// Sample lines of one code with these objectives.
std::string lines(const char* code, std::initializer_list<double> objectives) {
  std::string text;
  char line[64];
  for (double v : objectives) {
    std::snprintf(line, sizeof line, "%s %.5f\n", code, v);
    text += line;
  }
  return text;
}

TEST_F(PatternTest, TrainingKeepsFrequentProfitableCodes) {
  // ABC: 3 times (dropped); BAC: 4 times, 2 wins, gains 3 > losses 1 (kept);
  // CBA: 4 times with one value 0.5 (kept, deviation taken as 0.0001);
  // ACB: 4 times, 1 win (dropped); BCA: 4 wins, losses equal gains (dropped).
  std::string samples = lines("BAC", {1, -0.5}) + lines("ABC", {1, 1, 1}) + lines("CBA", {0.5, 0.5}) +
                        lines("BAC", {2, -0.5}) + lines("CBA", {0.5, 0.5}) +
                        lines("ACB", {1, -1, -1, -1}) + lines("BCA", {1, 1, -1, -1});
  std::string out;
  const int kept = writePatternList(out, samples.data(), "EURUSD_P_L", 0);
  EXPECT_EQ(kept, 2);
  // BAC: mean 0.5, deviation sqrt((1 + 0.25 + 4 + 0.25)/4 - 0.25) = 1.0607.
  const int bac = static_cast<int>(50 * 2 * 0.5 / std::sqrt(5.5 / 4 - 0.25));
  const int cba = static_cast<int>(50 * 2 * 0.5 / 0.0001);
  EXPECT_EQ(out, "\nint EURUSD_P_L(double* sig)\n{"
                 "\n  if(sig[1]<sig[0] && sig[0]<sig[2])\n    return " + std::to_string(bac) + ";"
                 "\n  if(sig[2]<sig[1] && sig[1]<sig[0])\n    return " + std::to_string(cba) + ";"
                 "\n  return 0;\n}\n");
  // Every counted code was marked.
  EXPECT_EQ(std::count(samples.begin(), samples.end(), '!'), 19 - 5);
}

TEST_F(PatternTest, ThresholdsFromGlobalState) {
  std::string samples = lines("AB", {1, 1, -0.1});
  std::string out;
  EXPECT_EQ(writePatternList(out, samples.data(), "R", 0), 0);
  g->PatternCount = 3;
  g->PatternRate = 60;
  samples = lines("AB", {1, 1, -0.1});
  EXPECT_EQ(writePatternList(out, samples.data(), "R", 0), 1);
  g->PatternRate = 70;
  samples = lines("AB", {1, 1, -0.1});
  EXPECT_EQ(writePatternList(out, samples.data(), "R", 0), 0);
}

TEST_F(PatternTest, FuzzyAndFastForms) {
  std::string samples = lines("AbC", {1, 1, 1, 1});
  std::string out;
  writePatternList(out, samples.data(), "F", kAdviseFuzzy);
  EXPECT_EQ(out, "\nint F(double* sig)\n{\n  double result = 0.;"
                 "\n  result += eq0(sig[0]-sig[1]) * belowF(sig[1],sig[2]) * 1000000;"
                 "\n  return (int)result;\n}\n");
  samples = lines("AbC", {1, 1, 1, 1}) + lines("CBA", {2, 2, 2, 2});
  out.clear();
  writePatternList(out, samples.data(), "F", kAdviseFast);
  EXPECT_EQ(out, "/* Pattern list for F\nAbC 1000000\nCBA 2000000\n*/\n");
}

TEST_F(PatternTest, TooManyCompiledPatternsAreReported) {
  // 201 distinct codes of six signals, each seen four times with a profit.
  std::vector<int> order(6);
  std::iota(order.begin(), order.end(), 0);
  std::string samples;
  for (int n = 0; n < 201; ++n) {
    double signals[6];
    for (int i = 0; i < 6; ++i) signals[order[i]] = i;
    const std::string code = encodePattern(signals, 6, 0);
    samples += lines(code.c_str(), {1, 1, 1, 1});
    std::next_permutation(order.begin(), order.end());
  }
  std::string out;
  EXPECT_EQ(writePatternList(out, samples.data(), "R", 0), 201);
  // Progress dots beyond 100 patterns (every pattern with few bars), then the error.
  EXPECT_EQ(printed(), std::string(101, '.') + "\nError 039: Expression too long - use FAST mode!");
  samples.clear();
  out.clear();
  for (int n = 0; n < 201; ++n) samples += lines("ABCDEF", {1});
  writePatternList(out, samples.data(), "R", kAdviseFast);
  EXPECT_EQ(printed(), "");
}

TEST_F(PatternTest, FastModeMatchesOnlyItsOwnList) {
  const char rules[] =
      "// Prediction rules generated by Tavro\n"
      "/* Pattern list for A_L\nBCA  12\nAbC -40\n*/\n"
      "/* Pattern list for A_S\nCBA  77\n*/\n";
  const char* own = std::strstr(rules, "A_L");
  const double bca[3] = {3, 1, 2}, abc[3] = {1, 1, 2}, cba[3] = {3, 2, 1};
  EXPECT_EQ(matchPattern(own, bca, 3, kAdvisePattern | kAdviseFast), 12);
  EXPECT_EQ(matchPattern(own, abc, 3, kAdvisePattern | kAdviseFast), -40);
  EXPECT_EQ(matchPattern(own, cba, 3, kAdvisePattern | kAdviseFast), 0);
  EXPECT_EQ(matchPattern(std::strstr(rules, "A_S"), cba, 3, kAdvisePattern | kAdviseFast), 77);
}

// Signals whose rank order gives each of the six codes of three signals.
struct Fixture {
  double signals[3];
  double objective;
};

std::vector<Fixture> separableFixture() {
  // Rising signals win, falling ones lose, the rest are mixed.
  std::vector<Fixture> f;
  for (int i = 0; i < 6; ++i) {
    const double r = i * 0.01;
    f.push_back({{1 + r, 2 + r, 3 + r}, 1.0 + r});   // ABC
    f.push_back({{3 + r, 2 + r, 1 + r}, -1.0 - r});  // CBA
    f.push_back({{2 + r, 1 + r, 3 + r}, i % 2 ? 1.0 : -1.0});  // BAC
  }
  return f;
}

TEST_F(PatternTest, TrainedRulesClassifyTheirSamples) {
  for (int method : {kAdvisePattern, kAdvisePattern | kAdviseFuzzy}) {
    SCOPED_TRACE(method);
    engine::clearTradeLists(3);
    component("EUR/USD", "PAT");
    ruleTraining();
    g->FuzzyRange = 0.001;
    for (const Fixture& f : separableFixture()) {
      double signals[3] = {f.signals[0], f.signals[1], f.signals[2]};
      adviseLong(method, f.objective, signals, 3);
    }
    ASSERT_TRUE(g->StatusFlags & engine::kStatusFuzzy);
    std::string rules;
    ASSERT_EQ(writePatternList(rules, g->LongStatus->SampleText, "EURUSD_PAT_L", method), 1);
    const std::string file = "// Prediction rules generated by Tavro\n"
                             "\nint eqF(double);\ndouble eq0(double);\ndouble belowF(double,double);\n" +
                             rules;
    CompiledRules compiled;
    ASSERT_TRUE(compiled.compile(file, &eqF, &eq0, &belowFReference)) << compiled.errors() << file;
    RuleCall rule = compiled.find("EURUSD_PAT_L");
    ASSERT_NE(rule, nullptr);
    ScriptRules script;
    ASSERT_TRUE(script.compile(rules)) << script.errors() << script.file();
    EXPECT_EQ(script.file(), file);
    ScriptRules::Rule ours = script.find("EURUSD_PAT_L");
    ASSERT_NE(ours, nullptr);
    for (const Fixture& f : separableFixture()) {
      double signals[3] = {f.signals[0], f.signals[1], f.signals[2]};
      const int result = ours(signals);
      if (f.signals[0] < f.signals[1] && f.signals[1] < f.signals[2])
        EXPECT_GT(result, 0);
      else
        EXPECT_EQ(result, 0);
      EXPECT_EQ(result, rule(signals));
    }
  }
}

}  // namespace
}  // namespace analysis
