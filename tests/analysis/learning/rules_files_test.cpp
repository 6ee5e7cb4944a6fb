// Rule training per component, the training files' cycle numbers and names,
// and the round trip of a rules file: trained components, written as one
// rules file, compiled by the script compiler, found by name through the
// compiler library's export lookup, and called by the advise functions in a
// test run.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "analysis/learning/perceptron.h"
#include "analysis/learning/rules_files.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/linkage/script_linkage.h"
#include "engine/state/compiler_services.h"
#include "platform/folders.h"
#include "learning_fixture.h"

namespace analysis {
namespace {

using engine::ComponentStatus;
using RulesFileTest = LearningTest;

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records samples for the current long component: n signals per line.
void record(int method, const std::vector<std::vector<double>>& signals, const std::vector<double>& objectives) {
  for (size_t k = 0; k < signals.size(); ++k) {
    std::vector<double> x = signals[k];
    adviseLong(method, objectives[k], x.data(), int(x.size()));
  }
}

TEST_F(RulesFileTest, CycleNumbers) {
  struct Case {
    int wfoCycle, wfoCycles, select, runState, wfoPeriod, cycle;
  };
  const Case cases[] = {
      {3, 5, 0, 0, 0, 3},                       // inside walk-forward
      {5, 5, 0, 0, 0, 0},                       // the last cycle is not below the count
      {0, 0, 2, 0, 0, 2},                       // chosen cycle
      {0, 5, -1, 0, 0, 0},
      {0, 5, -2, 0, 0, 4},                      // two from the end of five
      {0, -5, -9, 0, 0, 1},                     // clamped to the first
      {0, 0, -3, 0, 0, 0},                      // no cycles to count from
      {0, 4, 0, engine::kRunSetup, 0, 1},       // set-up call with walk-forward
      {0, 0, 0, engine::kRunSetup, 200, 1},     // or a walk-forward period
      {0, 4, 0, engine::kRunSetup | engine::kRunTrade, 0, 0},
      {0, 4, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wfoCycle << " " << c.wfoCycles << " " << c.select);
    g->WFOCycle = c.wfoCycle;
    g->NumWFOCycles = c.wfoCycles;
    g->WFOSelect = c.select;
    g->RunState = c.runState;
    g->WFOPeriod = c.wfoPeriod;
    EXPECT_EQ(trainingFileCycle(), c.cycle);
  }
  g->RunState = 0;
  g->WFOSelect = -2;
  g->NumWFOCycles = 5;
  g->WFOCycle = 0;
  EXPECT_STREQ(cycleDataFileName("c"), "Data\\Learn_4.c");
  g->WFOSelect = 0;
  g->NumWFOCycles = 0;
  EXPECT_STREQ(cycleDataFileName("par"), "Data\\Learn.par");
  const std::string ml = mlDataFileName();
  EXPECT_EQ(ml.substr(ml.size() - 14), "/Data/Learn.ml");
  EXPECT_EQ(ml.find('\\'), std::string::npos);
}

TEST_F(RulesFileTest, MethodPrecedenceAndTrainingLines) {
  ruleTraining();
  links.neural = true;
  links.neuralResults = {0.8};
  // A: neural; B: perceptron and pattern (trained as perceptron); C: signal export.
  component("AAA", "N");
  record(kAdviseNeural, {{1, 2}}, {0.5});
  component("BBB", "P");
  record(kAdvisePerceptron | kAdvisePattern, {{1, 0}, {-1, 0}}, {1, -1});
  component("CCC", "E");
  record(kAdviseSignals, {{3, 4}}, {2});
  engine::clearRecordedMessages();

  std::string rules;
  g->CurrentAsset = nullptr;  // file names without an asset
  writeTrainedRules(rules);
  EXPECT_EQ(printed(), "\nTrain AAA_N_L \nTrain BBB_P_L 100.0%\nTrain CCC_E_L Learn.csv");
  ASSERT_EQ(links.neuralCalls.size(), 1u);
  EXPECT_EQ(links.neuralCalls[0].mode, engine::kNeuralTrain);
  EXPECT_EQ(links.neuralCalls[0].text, "1.00000,2.00000,0.50000\n");
  EXPECT_EQ(rules.find("\nint BBB_P_L(double* sig)\n{\n  if("), 0u) << rules;
  EXPECT_EQ(rules.find("Pattern"), std::string::npos);
  EXPECT_EQ(fileText("Data/Learn.csv"), "3.00000,4.00000,2.00000\n");
  // Neural and export samples stay, the perceptron's are emptied.
  EXPECT_EQ(sampleText(&engine::componentMap()["AAA:N:L"]), "1.00000,2.00000,0.50000\n");
  EXPECT_EQ(sampleText(&engine::componentMap()["BBB:P:L"]), "");
  EXPECT_EQ(sampleText(&engine::componentMap()["CCC:E:L"]), "3.00000,4.00000,2.00000\n");
}

TEST_F(RulesFileTest, FailedNeuralTrainingStopsTheCycle) {
  ruleTraining();
  links.neural = true;
  links.neuralResults = {55.25, 0};
  for (const char* asset : {"AAA", "BBB", "CCC"}) {
    component(asset, "N");
    record(kAdviseNeural, {{1}}, {1});
  }
  engine::clearRecordedMessages();
  std::string rules;
  writeTrainedRules(rules);
  EXPECT_EQ(printed(), "\nTrain AAA_N_L 55.2%\nTrain BBB_N_L failed");
  EXPECT_EQ(links.neuralCalls.size(), 2u);
  EXPECT_EQ(sampleText(&engine::componentMap()["CCC:N:L"]), "1.00000,1.00000\n");
}

TEST_F(RulesFileTest, TreeListsItsPrunedSignals) {
  ruleTraining();
  component("EUR/USD", "T");
  // Signals 0 and 2 decide, signal 1 is constant.
  std::vector<std::vector<double>> x;
  std::vector<double> objectives;
  for (int i = 0; i < 60; ++i) {
    const double a = (i % 10) / 10.0, c = (i / 10) / 10.0;
    x.push_back({a, 0.5, c});
    objectives.push_back(a > 0.45 && c < 0.25 ? 1 : -1);
  }
  record(kAdviseTree, x, objectives);
  engine::clearRecordedMessages();
  std::string rules;
  writeTrainedRules(rules);
  const std::string text = printed();
  EXPECT_EQ(text.find("\nTrain EURUSD_T_L \nPruned signals: [1] "), 0u) << text;
  EXPECT_NE(rules.find("sig[0]"), std::string::npos);
  EXPECT_NE(rules.find("sig[2]"), std::string::npos);
  EXPECT_EQ(rules.find("sig[1]"), std::string::npos);
}

TEST_F(RulesFileTest, ParameterCommentInTheFinalRulePhase) {
  ruleTraining();
  g->TrainPhase = engine::kPhaseParametersStored;
  links.parameters = {1.5, 20};
  component("EUR/USD", "P");
  record(kAdvisePerceptron, {{1}, {-1}}, {1, -1});
  std::string rules;
  writeTrainedRules(rules);
  EXPECT_EQ(rules.find("// Parameters: 1.500 20.000\n\nint EURUSD_P_L(double* sig)"), 0u) << rules;
}

TEST_F(RulesFileTest, NothingIsTrainedWhenStoppedOrWithoutSamples) {
  ruleTraining();
  component("EUR/USD", "P");
  record(kAdvisePerceptron, {{1}}, {1});
  component("GBP/USD", "P");
  adviseLong(kAdvisePerceptron, 0, nullptr, 1);  // a trade objective: no sample yet
  std::string rules;
  g->StatusFlags |= engine::kStatusStop;
  writeTrainedRules(rules);
  links.running = false;
  g->StatusFlags = 0;
  writeTrainedRules(rules);
  EXPECT_EQ(rules, "");
  links.running = true;
  engine::clearRecordedMessages();
  writeTrainedRules(rules);
  EXPECT_EQ(printed(), "\nTrain EURUSD_P_L 100.0%");
}

TEST_F(RulesFileTest, RulesThatDoNotFitAreLeftOut) {
  ruleTraining();
  component("EUR/USD", "P");
  record(kAdvisePerceptron, {{1}, {-1}}, {1, -1});
  char out[40] = "// kept";
  writeTrainedRules(out, sizeof out);
  EXPECT_STREQ(out, "// kept");
  EXPECT_NE(printed().find("EURUSD_P_L not stored"), std::string::npos);
}

// The engine-backed rule lookup, with a run under way and every bar open;
// counts the lookups.
class RunningLinks : public TestLearningLinks {
 public:
  void* findRule(const char* name) override {
    ++lookups;
    return engineLearningLinks().findRule(name);
  }
  int lookups = 0;
};

// Trained components written as the cycle's rules file, compiled by the
// script compiler through the linkage (compileScriptFile) with the rule
// functions of the registration table, found through the compiler library's
// export lookup and called by the advise functions of a test run.
TEST_F(RulesFileTest, RulesFileRoundTrip) {
  engine::attachScriptFunctions();
  engine::attachCompilerLibrary();
  engine::fillRuntimeFunctionTable(1);
  struct Detach {
    ~Detach() {
      engine::releaseCompiledScript(0);
      engine::setCompilerServices(nullptr);
      g->RuleText = nullptr;
    }
  } detach;
  RunningLinks running;
  setLearningLinks(&running);
  ruleTraining();
  g->FuzzyRange = 0.001;
  // Three components: a perceptron, a decision tree and compiled patterns,
  // each on fixture samples that it can separate.
  std::vector<std::vector<double>> x;
  std::vector<double> objective;
  for (int i = 0; i < 40; ++i) {
    const double a = (i % 8) / 8.0, b = (i / 8) / 5.0;
    x.push_back({a, b, 1 - a});
    objective.push_back(a > 0.4 ? 1 : -1);
  }
  component("EUR/USD", "PER");
  record(kAdvisePerceptron, x, objective);
  component("EUR/USD", "TREE");
  record(kAdviseTree, x, objective);
  component("GBP/USD", "PAT");
  record(kAdvisePattern, x, objective);
  ASSERT_TRUE(g->StatusFlags & engine::kStatusFuzzy);

  std::vector<char> ruleText(0x100000, 0);
  writeTrainedRules(ruleText.data(), ruleText.size());
  const std::string file = rulesFileText(ruleText.data());
  EXPECT_EQ(file.find("// Prediction rules generated by Tavro\n"
                      "\nint eqF(double);\ndouble eq0(double);\ndouble belowF(double,double);\n"),
            0u);
  g->CurrentAsset = nullptr;
  const std::string fileName = platform::convertPath(cycleDataFileName("c"));
  EXPECT_EQ(fileName, "Data/Learn.c");
  std::ofstream(fileName, std::ios::binary) << file;

  ASSERT_NE(engine::compileScriptFile(cycleDataFileName("c")), nullptr) << printed() << file;
  ASSERT_NE(engine::compiledRules(), nullptr);
  g->RuleText = ruleText.data();

  // A test run predicts with the compiled rules.
  g->RunState = engine::kRunTest;
  g->TrainPhase = 0;
  struct Component {
    const char* algo;
    int method;
  };
  for (const Component& c : {Component{"PER", kAdvisePerceptron}, Component{"TREE", kAdviseTree}}) {
    SCOPED_TRACE(c.algo);
    component("EUR/USD", c.algo);
    for (size_t k = 0; k < x.size(); ++k) {
      std::vector<double> signals = x[k];
      const double result = adviseLong(c.method, 0, signals.data(), 3);
      EXPECT_EQ(result > 0, objective[k] > 0) << k;
    }
  }
  // Patterns: the kept codes are those of winning samples; eqF is the
  // registered host.
  component("GBP/USD", "PAT");
  int winners = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    std::vector<double> signals = x[k];
    const double result = adviseLong(kAdvisePattern, 0, signals.data(), 3);
    if (result > 0) {
      ++winners;
      EXPECT_GT(objective[k], 0) << k;
    }
  }
  EXPECT_GT(winners, 0);
  // One lookup per rule: the rules are bound once.
  EXPECT_EQ(running.lookups, 3);
  EXPECT_EQ(printed().find("Error"), std::string::npos);
}

TEST_F(RulesFileTest, FastPatternListsAreFoundInTheRulesText) {
  ruleTraining();
  component("EUR/USD", "F");
  std::vector<std::vector<double>> rising(5, {1, 2, 3}), falling(5, {3, 2, 1});
  record(kAdvisePattern | kAdviseFast, rising, {1, 1, 1, 1, 1});
  record(kAdvisePattern | kAdviseFast, falling, {-1, -1, -1, -1, -1});
  EXPECT_FALSE(g->StatusFlags & engine::kStatusFuzzy);
  std::string rules;
  writeTrainedRules(rules);
  const int value = static_cast<int>(50 * std::sqrt(5.0) * 1.0 / 0.0001);  // sd 0 counts as 0.0001
  EXPECT_EQ(rules, "/* Pattern list for EURUSD_F_L\nABC " + std::to_string(value) + "\n*/\n");

  g->RuleText = rules.data();
  g->RunState = engine::kRunTest;
  g->TrainPhase = 0;
  double up[3] = {0.1, 0.2, 0.3}, down[3] = {3, 2, 1};
  EXPECT_EQ(adviseLong(kAdvisePattern | kAdviseFast, 0, up, 3), value);
  EXPECT_EQ(adviseLong(kAdvisePattern | kAdviseFast, 0, down, 3), 0);
  EXPECT_TRUE(links.ruleLookups.empty());
  g->RuleText = nullptr;
}

}  // namespace
}  // namespace analysis
