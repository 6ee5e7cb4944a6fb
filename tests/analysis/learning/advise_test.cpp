// The advise functions: the early returns by run phase, the remembered count
// and method, signal checks, sample recording with its formats and balancing,
// model numbers, the status bits, rule binding and prediction, the `neural`
// entry, and the fuzzy comparisons.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/flags.h"
#include "learning_fixture.h"

namespace analysis {
namespace {

using engine::ComponentStatus;

// A rule is called through a plain function pointer, so what it saw is kept in globals. Nothing
// resets them between tests: a test that reads ruleCalls sets it to 0 first.
int lastSignals[kMaxAdviseSignals];
int ruleCalls = 0;
// Reads three signals whatever the caller's count, so a test must pass at least three. The sign of
// the result follows the first signal, which shows that a later call gets the new values.
int recordingRule(double* sig) {
  ++ruleCalls;
  for (int i = 0; i < 3; ++i) lastSignals[i] = static_cast<int>(sig[i]);
  return sig[0] > 0 ? 55 : -55;
}

using AdviseTest = LearningTest;

// The return of 100 comes before the signals are looked at: the NaN is neither reported nor
// zeroed, and the signal count of the component stays 0.
TEST_F(AdviseTest, TestRunWithoutRulesFlagReturns100AndChecksNothing) {
  component("EUR/USD", "X");
  g->RunState |= engine::kRunTest;
  double signals[2] = {std::numeric_limits<double>::quiet_NaN(), 1};
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0, signals, 2), 100);
  EXPECT_EQ(printed(), "");
  EXPECT_TRUE(std::isnan(signals[0]));
  EXPECT_EQ(g->LongStatus->SignalCount, 0);
  // The method still asks for rules.
  EXPECT_TRUE(g->StatusFlags & engine::kStatusRules);
}

// The objective is 0.5 because a nonzero one would be recorded at once on a normal bar; the empty
// sample text is therefore due to the lookback alone.
TEST_F(AdviseTest, LookBackBarsReturnZero) {
  component("EUR/USD", "X");
  ruleTraining();
  g->RunState |= engine::kRunLookBack;
  g->LookBack = 80;
  double signals[1] = {1};
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0.5, signals, 1), 0);
  EXPECT_EQ(sampleText(g->LongStatus), "");
}

// The long and the short side have a status each, so one test can leave the long side waiting for
// its trade while the short side records. The perceptron line keeps only the sign of the
// objective: 0.5 is written as 1.
TEST_F(AdviseTest, RecordsWithTheCallObjectiveOrWaitsForTheTrade) {
  component("EUR/USD", "X");
  ruleTraining();
  double signals[3] = {0.25, -1.5, 3};
  // Objective 0: the trade result becomes the objective.
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0, signals, 3), 100);
  EXPECT_TRUE(g->LongStatus->Flags & engine::kComponentSignalsWaiting);
  EXPECT_EQ(sampleText(g->LongStatus), "");
  // Objective 0.5: recorded at once.
  EXPECT_EQ(adviseShort(kAdvisePerceptron, 0.5, signals, 3), 0);
  EXPECT_FALSE(g->ShortStatus->Flags & engine::kComponentSignalsWaiting);
  EXPECT_EQ(sampleText(g->ShortStatus), "0.25000,-1.50000,3.00000,1\n");
  EXPECT_EQ(g->ShortStatus->SignalCount, 3);
  EXPECT_EQ(g->ShortStatus->Flags & kAdviseMethodMask, static_cast<uint32_t>(kAdvisePerceptron));
}

// Perceptron and tree lines end with the objective's sign, 1 or -1, while neural, signal and
// pattern lines end with its value in five decimals. The pattern line has letters in place of the
// signals and a space before the objective.
TEST_F(AdviseTest, SampleLineFormatsByMethod) {
  struct Case {
    int method;
    double objective;
    const char* line;
  };
  const Case cases[] = {
      {kAdvisePerceptron, -0.25, "1.00000,2.50000,-1\n"},
      {kAdviseTree, 2, "1.00000,2.50000,1\n"},
      {kAdviseNeural, -0.25, "1.00000,2.50000,-0.25000\n"},
      {kAdviseSignals, 3, "1.00000,2.50000,3.00000\n"},
      {kAdvisePattern, 1.5, "AB 1.50000\n"},
      // A method that trains first reads signal lines.
      {kAdvisePattern | kAdvisePerceptron, 1.5, "1.00000,2.50000,1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The sample text is compared as a whole, so lines, method and signal count of the case before
    // must not reach this one.
    engine::clearTradeLists(3);
    resetAdviseSignals();
    component("EUR/USD", "X");
    ruleTraining();
    double signals[2] = {1, 2.5};
    adviseLong(c.method, c.objective, signals, 2);
    EXPECT_EQ(sampleText(g->LongStatus), c.line);
  }
}

// The long call leaves its count and method in the state shared by both sides, and the short call
// picks them up from there.
TEST_F(AdviseTest, RememberedCountAndMethod) {
  component("EUR/USD", "X");
  ruleTraining();
  double signals[5] = {1, 2, 3, 4, 5};
  adviseLong(kAdvisePerceptron, 1, signals, 5);
  // Count 0 and method 0: five signals and the remembered method; without a
  // count of its own the call's objective does not count, the trade's does.
  EXPECT_EQ(adviseShort(0, 1, signals, 0), 100);
  EXPECT_EQ(g->ShortStatus->SignalCount, 5);
  EXPECT_EQ(g->ShortStatus->Flags & kAdviseMethodMask, static_cast<uint32_t>(kAdvisePerceptron));
  EXPECT_TRUE(g->ShortStatus->Flags & engine::kComponentSignalsWaiting);
  EXPECT_EQ(adviseSignals().method, kAdvisePerceptron);
}

TEST_F(AdviseTest, CountsAboveTwentyAreCutToTwenty) {
  component("EUR/USD", "X");
  ruleTraining();
  double signals[25] = {};
  adviseLong(kAdviseTree, 1, signals, 25);
  EXPECT_EQ(g->LongStatus->SignalCount, kMaxAdviseSignals);
}

// The arguments are the method, the objective and four signals, six in all. The 2e38 is still
// stored in its place, fixed[2], but it ends the count at 2, so neither it nor the 7.0 behind it
// gets into the sample.
TEST_F(AdviseTest, VariableArgumentsEndAtTheFirstHugeValue) {
  component("EUR/USD", "X");
  ruleTraining();
  links.arguments = 2 + 4;
  links.signature = layout({4, 6, 6, 6, 6, 6});
  adviseLong(kAdvisePerceptron, 1.0, 0.5, 1.5, 2e38, 7.0);
  EXPECT_EQ(g->LongStatus->SignalCount, 2);
  EXPECT_EQ(adviseSignals().fixed[2], 2e38);
  EXPECT_EQ(sampleText(g->LongStatus), "0.50000,1.50000,1\n");
}

TEST_F(AdviseTest, VariableArgumentsAreReadByTheirRecordedTypes) {
  component("EUR/USD", "X");
  ruleTraining();
  // A script passes an int, a float (its own four bytes) and a double.
  links.arguments = 5;
  links.signature = layout({4, 6, 4, 5, 6});
  // A float passed through "..." would be promoted to a double. Its bits go in as a 32-bit integer
  // instead, and the 5 in the signature has them read back as the float 2.5; the 4 marks an int,
  // the 6 a double.
  adviseLong(kAdvisePerceptron, 1.0, 7, std::bit_cast<uint32_t>(2.5f), 0.25);
  EXPECT_EQ(sampleText(g->LongStatus), "7.00000,2.50000,0.25000,1\n");
}

// Five arguments would mean three signals, yet twenty are read once the library flag is set. The
// decimal points in the call matter: a plain 0 would be passed as an int where a double is read.
TEST_F(AdviseTest, StrategyLibrariesPassTwentySignalsOrNone) {
  component("EUR/USD", "X");
  ruleTraining();
  g->DataFlags |= engine::kDataLibrary;
  links.arguments = 5;  // not used for a library
  links.signature = layout({4, 6, 6, 6, 6});
  adviseShort(kAdviseTree, 1.0, 0., 1., 2., 3., 4., 5., 6., 7., 8., 9., 10., 11., 12., 13., 14., 15., 16.,
              17., 18., 19.);
  EXPECT_EQ(g->ShortStatus->SignalCount, 20);
  EXPECT_EQ(adviseSignals().fixed[19], 19);
  adviseShort(0, 0.0);
  EXPECT_EQ(g->ShortStatus->SignalCount, 20);  // none read: the count stays
}

TEST_F(AdviseTest, InvalidSignalsAndObjectivesAreReportedAndZeroed) {
  component("EUR/USD", "X");
  ruleTraining();
  g->CurrentBar = 7;
  double signals[3] = {1, std::numeric_limits<double>::infinity(), 2};
  adviseLong(kAdviseNeural, std::numeric_limits<double>::quiet_NaN(), signals, 3);
  // The zero is written into the caller's own array, so the second call below meets no invalid
  // signal and its objective error stands alone.
  EXPECT_EQ(signals[1], 0);
  const std::string text = printed();
  EXPECT_NE(text.find("\nError 015: invalid advise signal[1] at bar 7"), std::string::npos) << text;
  // A NaN objective does not mark the component for the call's objective.
  EXPECT_TRUE(g->LongStatus->Flags & engine::kComponentSignalsWaiting);

  engine::clearRecordedMessages();
  g->StatusFlags &= ~engine::kStatusErrorClasses;
  // With this flag set by hand the call's objective is used even though it is infinite, and it
  // appears as -inf in the sample.
  g->ShortStatus->Flags |= kComponentCallObjective;
  adviseShort(kAdviseNeural, -std::numeric_limits<double>::infinity(), signals, 3);
  EXPECT_EQ(printed(), "\nError 015: invalid advise objective at bar 7");
  EXPECT_EQ(sampleText(g->ShortStatus), "1.00000,0.00000,2.00000,-inf\n");
}

// Each copy moves the balance by one, up for a positive objective and down for any other, 0
// included. Copying ends when the balance is one away from zero or after four copies: -3 takes two
// copies to reach -1, while 6 stops at 2. A sample that adds to the surplus is written once, so 3
// becomes 4.
TEST_F(AdviseTest, BalancedSamplesAreCopied) {
  struct Case {
    int balance;
    double objective;
    int copies;
    int after;
  };
  const Case cases[] = {
      {-5, 1, 4, -1}, {-3, 1, 2, -1}, {-2, 1, 1, -1}, {6, -1, 4, 2}, {3, 0, 2, 1}, {3, 1, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    engine::clearTradeLists(3);
    component("EUR/USD", "X");
    ComponentStatus* s = g->LongStatus;
    // The export is called directly, without adviseLong, so the test sets the count, method and
    // balancing flag that the call would otherwise find in the component.
    s->SignalCount = 1;
    s->Flags |= kAdviseBalanced | kAdvisePerceptron;
    s->SampleBalance = c.balance;
    double signal = 0.5;
    exportTrainingSamples(&signal, s, c.objective);
    std::string line = c.objective > 0 ? "0.50000,1\n" : "0.50000,-1\n", all;
    for (int i = 0; i < c.copies; ++i) all += line;
    EXPECT_EQ(sampleText(s), all);
    EXPECT_EQ(s->SampleBalance, c.after);
  }
}

// A component takes the counter's value on its first neural or signals call and keeps it. From 3,
// the long side gets 3 and the short side 4, the repeated long call takes none, and the second
// asset gets 5, which leaves the counter at 6.
TEST_F(AdviseTest, NeuralModelsAreNumberedOnFirstUse) {
  ruleTraining();
  g->NeuralModelCounter = 3;
  component("EUR/USD", "A");
  double signals[1] = {1};
  adviseLong(kAdviseNeural, 1, signals, 1);
  adviseShort(kAdviseNeural, 1, signals, 1);
  adviseLong(kAdviseNeural, 1, signals, 1);
  component("GBP/USD", "A");
  adviseLong(kAdviseSignals, 1, signals, 1);
  EXPECT_EQ(engine::componentMap()["EUR/USD:A:L"].ModelNumber, 3);
  EXPECT_EQ(engine::componentMap()["EUR/USD:A:S"].ModelNumber, 4);
  EXPECT_EQ(engine::componentMap()["GBP/USD:A:L"].ModelNumber, 5);
  EXPECT_EQ(g->NeuralModelCounter, 6);
  EXPECT_TRUE(g->StatusFlags & engine::kStatusNeural);
  EXPECT_FALSE(g->StatusFlags & engine::kStatusRules);
}

TEST_F(AdviseTest, FuzzyFunctionsAreNeededByPatternsAndFuzzyRules) {
  struct Case {
    int method;
    bool fuzzy;
  };
  const Case cases[] = {{kAdvisePattern, true},
                        {kAdvisePattern | kAdviseFast, false},
                        {kAdvisePerceptron | kAdviseFuzzy, true},
                        {kAdviseTree, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The fuzzy bit of an earlier case would otherwise still be set and hide a case that does not
    // need it.
    g->StatusFlags = 0;
    component("EUR/USD", "X");
    ruleTraining();
    double signals[2] = {1, 2};
    adviseLong(c.method, 1, signals, 2);
    EXPECT_EQ((g->StatusFlags & engine::kStatusFuzzy) != 0, c.fuzzy);
  }
}

// Three conditions are tried one at a time, the first two being undone before the next. The
// objective of 0.5 would be recorded on a normal bar, so the empty sample text shows that each of
// them held it back.
TEST_F(AdviseTest, NothingHappensOnBarsThatTakeNoSignals) {
  component("EUR/USD", "X");
  ruleTraining();
  double signals[1] = {1};
  links.barOpen = false;
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0.5, signals, 1), 0);
  links.barOpen = true;
  links.running = false;
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0.5, signals, 1), 0);
  links.running = true;
  g->StatusFlags |= engine::kStatusStop;
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0.5, signals, 1), 0);
  EXPECT_EQ(sampleText(g->LongStatus), "");
  EXPECT_EQ(g->LongStatus->SignalCount, 1);  // the fields are set all the same
}

// The '/' and '.' of the asset name are dropped, and an empty algo name leaves no second
// underscore behind.
TEST_F(AdviseTest, RuleNamesDropSeparators) {
  component("EUR/USD", "X");
  EXPECT_EQ(ruleName(g->ShortStatus), "EURUSD_X_S");
  EXPECT_EQ(ruleName(g->LongStatus), "EURUSD_X_L");
  component("SPX.500", "");
  EXPECT_EQ(ruleName(g->LongStatus), "SPX500_L");
}

TEST_F(AdviseTest, PredictionBindsTheRuleOnceAndCallsIt) {
  component("EUR/USD", "X");
  g->RunState |= engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainRules;
  // The text must be a writable array, because the test empties it later by overwriting its first
  // character.
  char rules[] = "int EURUSD_X_L(double* sig) ...";
  g->RuleText = rules;
  links.rules["EURUSD_X_L"] = reinterpret_cast<void*>(&recordingRule);
  ruleCalls = 0;
  double signals[3] = {2, 3, 4};
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0, signals, 3), 55);
  signals[0] = -1;
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0, signals, 3), -55);
  EXPECT_EQ(ruleCalls, 2);
  EXPECT_EQ(lastSignals[1], 3);
  // One lookup for two calls: the function found first is kept in the component.
  EXPECT_EQ(links.ruleLookups, std::vector<std::string>{"EURUSD_X_L"});
  EXPECT_EQ(printed(), "");

  // No rule of the short side.
  EXPECT_EQ(adviseShort(kAdvisePerceptron, 0, signals, 3), 0);
  EXPECT_EQ(printed(), "\nError 044: No rule for EUR/USD:X:S!");

  // An empty rules text predicts 0 silently.
  rules[0] = '\0';
  // Clears what the failed lookup may have left, so that the call has to deal with the empty text
  // itself.
  g->ShortStatus->RuleFunction = nullptr;
  EXPECT_EQ(adviseShort(kAdvisePerceptron, 0, signals, 3), 0);
  EXPECT_EQ(printed(), "");
}

// It reads address 16, in the first page, which is never mapped: the read
// faults as one through a null pointer does, and the sanitizer build (make
// sanitize), which stops a read through a null pointer before it is made,
// lets it fault too.
volatile uintptr_t unmappedAddress = 16;
// Both the address and the read are volatile, so the compiler can neither work out the address in
// advance nor drop the read.
int crashingRule(double* sig) {
  return *reinterpret_cast<volatile int*>(unmappedAddress) + int(sig[0]);
}

// The fault inside the rule is caught: the call returns 0, the message names the rule, and the
// stop flag is set to end the run.
TEST_F(AdviseTest, CrashInARuleEndsTheRunInOrder) {
  component("EUR/USD", "X");
  g->RunState |= engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainRules;
  g->CurrentBar = 12;
  char rules[] = "int EURUSD_X_L(double* sig) ...";
  g->RuleText = rules;
  links.rules["EURUSD_X_L"] = reinterpret_cast<void*>(&crashingRule);
  double signals[1] = {1};
  EXPECT_EQ(adviseLong(kAdvisePerceptron, 0, signals, 1), 0);
  EXPECT_NE(printed().find("\nError 111: Crash in EURUSD_X_L"), std::string::npos);
  EXPECT_TRUE(g->StatusFlags & engine::kStatusStop);
}

// The neural entry alone is not enough. Until the model-loaded flag is set the call returns 0 and
// leaves the entry untouched, so the prepared 0.75 goes to the second call.
TEST_F(AdviseTest, NeuralPredictionWhenTheModelIsLoaded) {
  component("EUR/USD", "X");
  g->RunState |= engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainRules;
  links.neural = true;
  links.neuralResults = {0.75};
  double signals[2] = {4, 5};
  EXPECT_EQ(adviseLong(kAdviseNeural, 0, signals, 2), 0);  // no model loaded yet
  EXPECT_TRUE(links.neuralCalls.empty());
  g->StatusFlags |= engine::kStatusModelLoaded;
  EXPECT_EQ(adviseLong(kAdviseNeural, 0, signals, 2), 0.75);
  ASSERT_EQ(links.neuralCalls.size(), 1u);
  EXPECT_EQ(links.neuralCalls[0].mode, engine::kNeuralPredict);
  EXPECT_EQ(links.neuralCalls[0].model, g->LongStatus->ModelNumber);
  EXPECT_EQ(links.neuralCalls[0].count, 2);
  EXPECT_EQ(links.neuralCalls[0].firstSignal, 4);
}

TEST_F(AdviseTest, NeuralWithoutEntryIsHandledLikeARule) {
  component("EUR/USD", "X");
  g->RunState |= engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainRules;
  // Any text that is not empty will do; with an empty one the call would predict 0 without the
  // message.
  char rules[] = "// rules";
  g->RuleText = rules;
  double signals[1] = {1};
  EXPECT_EQ(adviseLong(kAdviseNeural, 0, signals, 1), 0);
  EXPECT_EQ(printed(), "\nError 044: No rule for EUR/USD:X:L!");
}

// eqF includes its limit, FuzzyRange, on both sides. eq0 does not use that range: its limit is the
// float nearest to 1e-5, which lies slightly below the double 1e-5, so the double already counts
// as different from zero.
TEST_F(AdviseTest, FuzzyComparisons) {
  g->FuzzyRange = 0.5;
  EXPECT_EQ(eqF(0.5), 1);
  EXPECT_EQ(eqF(-0.5), 1);
  EXPECT_EQ(eqF(0.5000001), 0);
  EXPECT_EQ(eqF(-0.51), 0);
  EXPECT_EQ(eq0(9.999999747378752e-6), 1.0);
  EXPECT_EQ(eq0(-9.999999747378752e-6), 1.0);
  EXPECT_EQ(eq0(1e-5), 0.0);
  EXPECT_EQ(eq0(0), 1.0);
}

}  // namespace
}  // namespace analysis
