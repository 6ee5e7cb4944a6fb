// The optimiser: the step values of `optimize`, the choice of the best step
// with and without neighbour weighting, the parameter line and its reading in
// a test run (also at the end of the table), and the loop slots.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/engine_services.h"
#include "analysis/learning/optimize.h"
#include "analysis/learning/training_page.h"
#include "engine/run/training_processes.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/recording_chart.h"
#include "learning_fixture.h"
#include "tests/engine/run/recording_window.h"

namespace analysis {
namespace {

class OptimizeTest : public LearningTest {
 protected:
  void SetUp() override {
    LearningTest::SetUp();
    resetOptimizer();
    component("EUR/USD", "TREND");
  }
  void TearDown() override {
    resetOptimizer();
    LearningTest::TearDown();
  }

  // Parameter training: each step is a cycle whose set-up call steps.
  static void parameterTraining() {
    g->RunState = engine::kRunTrain;
    g->TrainPhase = engine::kPhaseParameters;
    g->ModeFlags |= engine::kModeTrainParameters;
  }
  static void setupCall() {
    resetCycleState();
    g->RunState |= engine::kRunSetup;
  }
  // The values one parameter steps through, until the optimiser has no more.
  static std::vector<double> steps(double def, double lo, double hi, double step) {
    std::vector<double> values;
    for (int k = 0; k < 40; ++k) {
      setupCall();
      values.push_back(optimize(def, lo, hi, step, 0));
      if (!g->MoreSteps) break;
      g->StepCycle += 1;
    }
    return values;
  }
  // A finished step with the objective, wins and losses.
  static void finishStep(double objective, int wins, int losses) {
    g->Stats.ObjectiveResult = objective;
    g->Stats.WinCount = wins;
    g->Stats.LossCount = losses;
    g->Stats.GrossWin = wins * 10.0;
    g->Stats.GrossLoss = losses * 5.0;
    storeStepResult();
  }
};

TEST_F(OptimizeTest, StepValues) {
  struct Case {
    double def, lo, hi, step;
    std::vector<double> values;
  };
  const Case cases[] = {
      {5, 1, 10, 2, {1, 3, 5, 7, 9, 10}},                 // 11 passes the end: clamped, last step
      {10, 10, 20, -20, {10, 12, 14.4, 17.28, 20}},       // 20 % each
      {10, 10, 15, 0, {10, 11, 12.1, 13.31, 14.641, 15}},  // 10 % each
      {5, 0, 10, 0, {0, 1.1, 1.21, 1.331}},               // from 0: max/10 growing by 10 %
      {-3, 1, 10, 1, {3}},                                // not optimised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.def << " " << c.lo << " " << c.hi << " " << c.step);
    resetOptimizeCounters();
    parameterTraining();
    std::vector<double> got = steps(c.def, c.lo, c.hi, c.step);
    if (c.lo == 0) got.resize(4);
    ASSERT_EQ(got.size(), c.values.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.values[i], 1e-9) << i;
  }
}

TEST_F(OptimizeTest, OutsideTrainingTheDefaultClampedIsReturned) {
  g->RunState = engine::kRunTest;
  EXPECT_EQ(optimize(-3, 1, 10, 1, 0), 3);
  g->ModeFlags |= engine::kModeTrainParameters;  // no parameter file: |default|, clamped
  EXPECT_EQ(optimize(30, 1, 10, 1, 0), 10);
  EXPECT_NE(printed().find("Error 062"), std::string::npos);
}

TEST_F(OptimizeTest, LaterParametersWaitAtTheirDefaultEarlierOnesTakeTheirBest) {
  parameterTraining();
  // Parameter 1 steps over 1, 2, 3 while parameter 2 keeps its default.
  for (int k = 1; k <= 3; ++k) {
    setupCall();
    EXPECT_EQ(optimize(2, 1, 3, 1, 0), k);
    EXPECT_EQ(optimize(7, 5, 9, 2, 0), 7);
    resetCycleState();
    g->RunState &= ~engine::kRunSetup;
    EXPECT_EQ(optimize(2, 1, 3, 1, 0), k);  // a bar of the step: the same value
    finishStep(k == 2 ? 5 : 1, 3, 1);
    if (g->MoreSteps) g->StepCycle += 1;
  }
  EXPECT_EQ(g->MoreSteps, 0);
  g->TrainMode |= engine::kTrainNoNeighbours;
  selectBestParameter();
  g->StepCycle = 0;
  g->ParCycle = 2;
  setupCall();
  EXPECT_EQ(optimize(2, 1, 3, 1, 0), 2);  // its best value
  EXPECT_EQ(optimize(7, 5, 9, 2, 0), 5);  // now stepping
  EXPECT_EQ(g->NumParameters, 2);
}

// Three steps of values 10, 20, 30 with objectives 1, 4, 2 and the default
// edge weights 0.8 and 0.9. Step 1 weighs steps 1..3 by 3, 2, 1: score
// 13 * 0.8 / 6; step 2 weighs steps 1..4 by 2, 3, 2, 1 with step 4 a copy of
// step 3: score 20 * 0.9 / 8 = 2.25 and value (20 + 240 + 120 + 60) / 20 = 22;
// step 3 weighs steps 1..3 by 1, 2, 3: score 15 * 0.8 / 6 = 2.
TEST_F(OptimizeTest, BestStepWeighsItsNeighbours) {
  struct Case {
    unsigned trainMode;
    double bias;
    const char* selected;
  };
  const Case cases[] = {
      {0, 0, "\nSelected p1[2] = 22  => 2.25"},
      {engine::kTrainNoNeighbours, 0, "\nSelected p1[2] = 20  => 4.00"},
      // Visited from the last step; with 50 % a step wins when its score is
      // above half the best so far: step 2 (2.25 > 1), then step 1 (1.733 >
      // 1.125) at its edge, with the value (30 + 160 + 60) / 13.
      {0, -50, "\nSelected p1[1] = +19.23  => 1.73"},
  };
  const double objectives[] = {1, 4, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    resetOptimizeCounters();
    resetParameterTable();
    parameterTraining();
    g->TrainMode = c.trainMode;
    for (int k = 1; k <= 3; ++k) {
      setupCall();
      optimize(20, 10, 30, 10, c.bias);
      finishStep(objectives[k - 1], 2, 1);
      if (g->MoreSteps) g->StepCycle += 1;
    }
    printed();
    selectBestParameter();
    EXPECT_EQ(printed(), std::string(c.selected) + "\n");
  }
}

// The training page's chart of a parameter stepped over 1, 1.25 .. 2: every
// step is labelled with its value in one format (the first one too), and the
// objective, win and loss bars of a step stand side by side.
TEST_F(OptimizeTest, TrainingPageChartLabelsEveryStepAlike) {
  std::filesystem::create_directories("Log");
  parameterTraining();
  g->ModeFlags |= engine::kModeLogs;
  for (int k = 1; k <= 5; ++k) {
    setupCall();
    optimize(1.5, 1, 2, 0.25, 0);
    finishStep(k, 2, 1);
    if (g->MoreSteps) g->StepCycle += 1;
  }
  selectBestParameter();
  RecordingRunLinks links;  // the run's asset, which the chart selects
  links.assetName = "EUR/USD";
  links.logName = "Log/Opt";
  setRunLinks(&links);
  charts::RecordingCharts recorder;
  writeTrainingPage();
  setRunLinks(nullptr);
  ASSERT_EQ(recorder.charts().size(), 1u) << printed();
  const charts::RecordedChart& c = *recorder.charts()[0];
  const std::vector<std::string>& labels = c.panels.at(0).axes[int(charts::AxisId::X)].labels;
  ASSERT_GE(labels.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 5),
            (std::vector<std::string>{" 1.00", " 1.25", " 1.50", " 1.75", " 2.00"}));
  const std::vector<const charts::RecordedLayer*> bars = c.layersOf("bars");
  ASSERT_EQ(bars.size(), 3u);
  for (size_t i = 1; i < bars.size(); ++i) {
    ASSERT_FALSE(bars[i]->x.empty());
    EXPECT_LT(bars[i - 1]->x[0], bars[i]->x[0]) << "side by side";
    EXPECT_GT(bars[i]->barWidth, 0);
  }
  std::ifstream page("Log/train.htm");
  const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("</body>\n</html>\n"), std::string::npos) << text;
}

// The training page of a two-cycle walk-forward training spread over two
// processes: the training process hands the selection of its cycle back in
// a file of the cycle, and the first process's chart shows the mean of both
// cycles' steps (objectives 2, 2.5, 3.5; wins 3, 2, 1.5), exactly the chart
// of one process training both cycles; the file is removed once read. A
// file of a cycle the first process trained itself (left by an earlier
// training) is not read.
TEST_F(OptimizeTest, TrainingPageAveragesTheCyclesOfEveryProcess) {
  std::filesystem::create_directories("Log");
  RecordingRunLinks links;
  links.assetName = "EUR/USD";
  links.logName = "Log/Opt";
  setRunLinks(&links);
  engine::nameTrainingRun();  // the training that its processes belong to
  struct Walk {
    int walk;
    double objectives[3];
    int wins[3];
  };
  const Walk first = {1, {1, 4, 2}, {2, 3, 1}}, second = {2, {3, 1, 5}, {4, 1, 2}};
  const Walk stale = {1, {9, 9, 9}, {9, 9, 9}};
  g->NumWFOCycles = 2;
  auto train = [&](const Walk& w, int core) {
    g->CoreNumber = core;
    g->WFOCycle = w.walk;
    resetOptimizeCounters();
    resetParameterTable();
    parameterTraining();
    g->ModeFlags |= engine::kModeLogs;
    for (int k = 1; k <= 3; ++k) {
      setupCall();
      optimize(20, 10, 30, 10, 0);
      finishStep(w.objectives[k - 1], w.wins[k - 1], 1);
      if (g->MoreSteps) g->StepCycle += 1;
    }
    selectBestParameter();
    char line[256] = "";
    ASSERT_EQ(SimStoreBestParams(line, sizeof line), 1) << printed();
  };
  // The objective, win and loss bars of the page's one chart.
  auto bars = [&] {
    g->CoreNumber = 1;
    charts::RecordingCharts recorder;
    writeTrainingPage();
    std::vector<std::vector<double>> data;
    if (recorder.charts().size() != 1) return data;
    for (const charts::RecordedLayer* layer : recorder.charts()[0]->layersOf("bars")) data.push_back(layer->data);
    return data;
  };
  auto handBackFiles = [] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("Data"))
      if (e.path().extension() == ".steps") names.push_back(e.path().filename().string());
    return names;
  };

  train(first, 1);
  train(second, 1);
  const std::vector<std::vector<double>> single = bars();
  ASSERT_EQ(single.size(), 3u);
  EXPECT_EQ(single[0], (std::vector<double>{2, 2.5, 3.5}));
  EXPECT_EQ(single[1], (std::vector<double>{3, 2, 1.5}));
  EXPECT_TRUE(handBackFiles().empty());

  resetOptimizer();
  train(second, 2);  // the training process
  EXPECT_EQ(handBackFiles().size(), 1u);
  resetOptimizer();  // the first process knows nothing of it
  train(first, 1);
  EXPECT_EQ(bars(), single);
  EXPECT_TRUE(handBackFiles().empty());

  resetOptimizer();
  train(stale, 2);
  resetOptimizer();
  train(first, 1);
  train(second, 1);
  EXPECT_EQ(bars(), single);
  engine::endTrainingProcesses();
  setRunLinks(nullptr);
  g->CoreNumber = 1;
}

// A second training in the same program draws its own charts: the
// selections of the session before are not added to its bars.
TEST_F(OptimizeTest, ASecondTrainingDrawsOnlyItsOwnCharts) {
  std::filesystem::create_directories("Log");
  RecordingRunLinks links;
  links.assetName = "EUR/USD";
  links.logName = "Log/Opt";
  setRunLinks(&links);
  std::vector<double> objectives;
  for (double session : {1.0, 2.0}) {
    g->SessionStart = session;
    resetOptimizeCounters();
    resetParameterTable();
    parameterTraining();
    g->ModeFlags |= engine::kModeLogs;
    for (int k = 1; k <= 3; ++k) {
      setupCall();
      optimize(20, 10, 30, 10, 0);
      finishStep(session * k, 2, 1);
      if (g->MoreSteps) g->StepCycle += 1;
    }
    selectBestParameter();
    charts::RecordingCharts recorder;
    writeTrainingPage();
    ASSERT_EQ(recorder.charts().size(), 1u);
    objectives = recorder.charts()[0]->layersOf("bars").at(0)->data;
  }
  setRunLinks(nullptr);
  EXPECT_EQ(objectives, (std::vector<double>{2, 4, 6}));
}

TEST_F(OptimizeTest, WithoutTradesTheCurrentValueStays) {
  parameterTraining();
  for (int k = 1; k <= 2; ++k) {
    setupCall();
    optimize(20, 10, 20, 10, 0);
    finishStep(0, 0, 0);
    if (g->MoreSteps) g->StepCycle += 1;
  }
  printed();
  selectBestParameter();
  EXPECT_EQ(printed(), "\n");
  char line[128] = "";
  EXPECT_EQ(SimStoreBestParams(line, sizeof line), 1);
  EXPECT_STREQ(line, "EUR/USD:TREND 20=> 0.000\n");
}

// The stored line of two parameters, an edge value first, read back by a
// Test run with the parameters flag: values and the training profit factor.
TEST_F(OptimizeTest, ParameterLineRoundTrip) {
  parameterTraining();
  const double objectives[] = {3, 1, 1};
  for (int p = 1; p <= 2; ++p) {
    for (int k = 1; k <= 3; ++k) {
      setupCall();
      optimize(2, 1, 3, 1, 0);
      optimize(20, 10, 30, 10, 0);
      finishStep(p == 1 ? objectives[k - 1] : objectives[3 - k], 3, 2);
      if (g->MoreSteps) g->StepCycle += 1;
    }
    selectBestParameter();
    g->StepCycle = 0;
    g->ParCycle = p + 1;
  }
  char line[128] = "";
  printed();
  ASSERT_EQ(SimStoreBestParams(line, sizeof line), 1);
  // Parameter 1 (objectives 3, 1, 1): step 1 scores 12 * 0.8 / 6 = 1.6, step
  // 2 (weights 2, 3, 2, 1 on 3, 1, 1, 1) 12 * 0.9 / 8 = 1.35, step 3 (1, 2, 3
  // on 3, 1, 1) 8 * 0.8 / 6: step 1 wins at its edge with the value
  // (9 + 4 + 3) / 12. Parameter 2 (objectives 1, 1, 3) mirrors it: step 3
  // (1, 2, 3 on 1, 1, 3: 12 * 0.8 / 6) beats step 2 (14 * 0.9 / 8) with the
  // value (10 + 40 + 270) / 12. Every step's profit factor is 30 / 10.
  EXPECT_STREQ(line, "EUR/USD:TREND +1.333 +26.7=> 3.000\n");
  EXPECT_EQ(printed(), "\nEUR/USD:TREND: +1.333 +26.7=> 3.000\n");

  std::snprintf(g->ParameterText, kParameterTextSize, "GBP/USD:TREND 9 9=> 1\n%s", line);
  g->RunState = engine::kRunTest;
  g->TrainPhase = 0;
  resetCycleState();
  EXPECT_DOUBLE_EQ(optimize(2, 1, 3, 1, 0), 1.333);
  EXPECT_DOUBLE_EQ(optimize(20, 10, 30, 10, 0), 26.7);
  EXPECT_DOUBLE_EQ(trainingProfitFactor("EUR/USD:TREND"), 3.0);
  EXPECT_EQ(printed(), "");
}

// The component of a parameter line: the asset, and the algorithm up to a
// ':' (a name too long for the line's field is cut to 15 characters).
TEST_F(OptimizeTest, ParameterLineNamesTheComponent) {
  const struct {
    const char* algo;
    const char* name;
  } cases[] = {
      {"TREND", "EUR/USD:TREND"},
      {"TREND:L", "EUR/USD:TREND"},
      {"", "EUR/USD"},
      {"ABCDEFGHIJKLMNOPQ", "EUR/USD:ABCDEFGHIJKLMNO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.algo);
    resetOptimizer();
    parameterTraining();
    char algo[32];
    std::snprintf(algo, sizeof algo, "%s", c.algo);
    const char* const named = g->AlgoName;
    g->AlgoName = algo;
    setupCall();
    optimize(2, 1, 3, 1, 0);
    finishStep(1, 3, 2);
    selectBestParameter();
    char line[128] = "";
    ASSERT_EQ(SimStoreBestParams(line, sizeof line), 1);
    EXPECT_EQ(std::string(line).substr(0, std::string(line).find(' ')), c.name) << line;
    g->AlgoName = named;
    printed();
  }
}

TEST_F(OptimizeTest, ReadingAParameterLineStopsAtTheEndOfTheTable) {
  g->RunState = engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainParameters;
  // The line has more numbers than the last two entries of the table hold.
  std::string line = "EUR/USD:TREND";
  for (int i = 0; i < kParameterTableSize; ++i) line += " 1";
  line += " 4 5 6 7 8=> 1.5\n";
  std::snprintf(g->ParameterText, kParameterTextSize, "%s", line.c_str());
  resetCycleState();
  for (int i = 0; i < kParameterTableSize - 2; ++i) optimize(9, 0, 10, 1, 0);
  resetParameterTable();  // the last two entries are read from the line's start
  EXPECT_EQ(optimize(9, 0, 10, 1, 0), 1);
  EXPECT_EQ(optimize(9, 0, 10, 1, 0), 1);
  EXPECT_EQ(optimize(9, 0, 10, 1, 0), 9);  // beyond the table: the default
  EXPECT_EQ(printed(), "");
}

// Every value of a parameter line must be a parameter value (0 .. 1.5e38, not
// NaN); one that is not refuses the whole line once: every parameter takes its
// default on every bar, instead of the wrong value from the second bar on or
// for the parameters after the first. The recording window is a console: the
// run goes on, and says that it takes the defaults.
TEST_F(OptimizeTest, AWrongOrMissingParameterIsReported) {
  g->RunState = engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainParameters;
  for (const char* line : {"EUR/USD:TREND -1 5\n", "EUR/USD:TREND 44.9 -5=> 1.0\n", "EUR/USD:TREND 44.9 nan\n",
                           "EUR/USD:TREND 4 -nan=> 1.2\n", "EUR/USD:TREND 1e39 5\n", "EUR/USD:TREND 4 inf\n"}) {
    SCOPED_TRACE(line);
    resetParameterTable();
    std::snprintf(g->ParameterText, kParameterTextSize, "%s", line);
    for (int bar = 0; bar < 3; ++bar) {
      resetCycleState();
      EXPECT_EQ(optimize(2, 0, 10, 1, 0), 2);
      EXPECT_EQ(optimize(-3, -10, 10, 1, 0), 3);
    }
    const std::string shown = printed();
    EXPECT_EQ(shown, "Error 043: EUR/USD:TREND wrong parameter!\nEUR/USD:TREND runs with its default parameters")
        << shown;
    EXPECT_FALSE(g->StatusFlags & engine::kStatusStop) << "the console's answer goes on";
  }
  resetParameterTable();
  std::snprintf(g->ParameterText, kParameterTextSize, "EUR/USD:TREND 44.9 5=> 1.0\n");
  resetCycleState();
  EXPECT_EQ(optimize(2, 0, 50, 1, 0), 44.9);
  EXPECT_EQ(optimize(3, 0, 10, 1, 0), 5);
  EXPECT_EQ(printed(), "");

  resetParameterTable();
  std::snprintf(g->ParameterText, kParameterTextSize, "GBP/USD:TREND 1 5\n");
  resetCycleState();
  EXPECT_EQ(optimize(2, 0, 10, 1, 0), 2);
  EXPECT_NE(printed().find("\nError 042: EUR/USD:TREND parameters not found!"), std::string::npos);
}

TEST_F(OptimizeTest, DefaultObjective) {
  engine::PerformanceStats s = {};
  EXPECT_EQ(defaultObjective(s), 0);
  s.WinCount = 4;
  s.LossCount = 1;
  s.GrossWin = 40;
  s.LargestWin = 16;
  s.GrossLoss = 9;
  // G' = 40 - 2 * 16 / 4 = 32; L stays; (1 - 1/sqrt 5) / (1 + 1/sqrt 2) * 33 / 10.
  const double expected = (1 - 1 / std::sqrt(5.0)) / (1 + 1 / std::sqrt(2.0)) * 33.0 / 10.0;
  EXPECT_DOUBLE_EQ(defaultObjective(s), expected);
}

TEST_F(OptimizeTest, LoopsGiveTheirElementsAndAtMostTwoAreKept) {
  g->RunState = engine::kRunTest;
  char a[] = "a", b[] = "b", c[] = "c", x[] = "x", y[] = "y";
  resetCycleState();
  EXPECT_EQ(loop(a, b, c, nullptr), a);
  EXPECT_EQ(loop(x, y, nullptr), x);
  EXPECT_EQ(loop(x, y, nullptr), y);
  EXPECT_EQ(loop(x, y, nullptr), nullptr);  // the inner loop has ended
  EXPECT_EQ(loop(a, b, c, nullptr), b);     // the outer loop goes on and frees the inner
  EXPECT_EQ(loop(x, y, nullptr), x);
  EXPECT_EQ(g->LoopCount[0], 3);
  EXPECT_EQ(g->LoopCount[1], 2);
  printed();
  char z[] = "z";
  EXPECT_EQ(loop(z, nullptr), nullptr);
  EXPECT_EQ(printed(), "\nToo many loops (max 2)!");
  EXPECT_EQ(loop(nullptr), nullptr);
}

// The bar steps that the library answers the bar loop are the services'
// bodies: the cycle reset after `optimize` and `loop` calls starts both over,
// a reset with nothing to do leaves everything as it is, and the sliders
// come from the window.
TEST_F(OptimizeTest, TheBarStepsDoWhatTheServicesDo) {
  EngineServices services;
  const engine::AnalysisBarSteps steps = services.barSteps();
  g->RunState = engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainParameters;
  std::snprintf(g->ParameterText, kParameterTextSize, "EUR/USD:TREND 4 5=> 1.0\n");
  char a[] = "a", b[] = "b";
  resetCycleState();
  EXPECT_EQ(loop(a, b, nullptr), a);
  EXPECT_EQ(loop(a, b, nullptr), b);
  EXPECT_EQ(optimize(2, 1, 9, 1, 0), 4);
  EXPECT_EQ(optimize(3, 1, 9, 1, 0), 5);
  EXPECT_EQ(g->OptimizeCalls, 2);
  steps.resetCycleState();
  EXPECT_EQ(g->OptimizeCalls, 0);
  EXPECT_EQ(optimize(2, 1, 9, 1, 0), 4) << "the table index starts over";
  steps.resetCycleState();
  EXPECT_EQ(loop(a, b, nullptr), a) << "the loop slots were freed";
  steps.resetCycleState();
  steps.resetCycleState();  // nothing to do
  EXPECT_EQ(g->OptimizeCalls, 0);
  EXPECT_EQ(optimize(2, 1, 9, 1, 0), 4);
  EXPECT_EQ(printed(), "");

  engine_test::RecordingWindow window;
  window.install();
  window.answers.barPeriod = 15;
  window.answers.sliderValues[1] = 7;
  steps.readDialogSliders();
  double sliders[4];
  std::memcpy(sliders, g->SliderBlock, sizeof sliders);
  EXPECT_EQ(sliders[0], 15);
  EXPECT_EQ(sliders[2], 7);
}

// A walk-forward test reads the file of each cycle; a cycle without a file
// gets the defaults, not the values of the cycle before.
TEST_F(OptimizeTest, EachWalkForwardCycleReadsItsOwnFile) {
  std::ofstream("Data/Learn_EURUSD_1.par") << "EUR/USD:TREND 4=> 1\n";
  g->RunState = engine::kRunTest;
  g->ModeFlags |= engine::kModeTrainParameters;
  g->NumWFOCycles = 3;
  g->WFOCycle = 1;
  resetCycleState();
  EXPECT_EQ(optimize(2, 1, 9, 1, 0), 4);
  // The bar loop empties the texts when the next cycle begins.
  g->WFOCycle = 2;
  g->ParameterText[0] = '\0';
  g->DataFlags &= ~engine::kDataParametersPending;
  resetCycleState();
  EXPECT_EQ(optimize(2, 1, 9, 1, 0), 2);
  EXPECT_NE(printed().find("Error 062"), std::string::npos);
}

TEST_F(OptimizeTest, ReadingTrainedFiles) {
  std::ofstream("Data/full.par") << "EUR/USD 1 2=> 3\n";
  std::ofstream("Data/empty.par");
  char buffer[8] = "";
  long date = 0;
  g->RunState = engine::kRunTest;
  EXPECT_EQ(readTrainingFile(buffer, sizeof buffer, &date, "Data\\full.par"), 7);
  EXPECT_STREQ(buffer, "EUR/USD");  // cut to the buffer
  EXPECT_NE(date, 0);
  EXPECT_EQ(printed(), "\nError 064: Data\\full.par truncated\nRead full.par");
  EXPECT_EQ(readTrainingFile(buffer, sizeof buffer, &date, "Data\\full.par"), 0);  // holds text
  buffer[0] = '\0';
  EXPECT_EQ(readTrainingFile(buffer, sizeof buffer, &date, "Data\\empty.par"), -1);
  EXPECT_EQ(printed(), "\nError 064: Data\\empty.par no content");
  EXPECT_EQ(readTrainingFile(buffer, sizeof buffer, &date, "Data\\none.par"), -1);
  EXPECT_NE(printed().find("Error 062"), std::string::npos);
  g->RunState = engine::kRunTrain;  // training meets files of cycles not trained yet
  EXPECT_EQ(readTrainingFile(buffer, sizeof buffer, &date, "Data\\none.par"), -1);
  EXPECT_EQ(printed(), "");
}

// The slider block: the bar period and the three slider values as doubles.
double sliderBlock(int n) {
  double v;
  std::memcpy(&v, g->SliderBlock + 8 * n, sizeof v);
  return v;
}

// The window's sliders answer from the recording window; what the window does
// with a set-up (label, tooltip, range, position) is tested with the window.
TEST_F(OptimizeTest, SlidersAreSetUpOncePerNameAndKeptInTheBlock) {
  engine_test::RecordingWindow window;
  window.install();
  g->RunState = engine::kRunTest | engine::kRunSetup;
  char risk[] = "Risk";
  window.answers.sliderValues[0] = 55;
  EXPECT_EQ(slider(1, 150, 0, 100, risk, nullptr), 55);  // the window's value
  EXPECT_EQ(window.calls, std::vector<std::string>{"setSliderControl 1 100 0 100 Risk "}) << "clamped into its range";
  window.answers.sliderLabels[0] = "Risk";                // the window shows the name now
  window.answers.sliderValues[0] = 40;                    // the user moves it
  EXPECT_EQ(slider(1, 150, 0, 100, risk, nullptr), 40);  // the next set-up keeps it
  EXPECT_EQ(window.calls.size(), 1u) << "set up once";
  g->RunState &= ~engine::kRunSetup;
  EXPECT_EQ(slider(1, 0, 0, 0, nullptr, nullptr), 40);
  EXPECT_EQ(sliderBlock(1), 40);
  window.answers.barPeriod = 15;
  window.answers.sliderValues[2] = 7;
  readDialogSliders();
  EXPECT_EQ(sliderBlock(0), 15);
  EXPECT_EQ(sliderBlock(3), 7);
  g->BarPeriod = 240;
  writeDialogSlider(0);
  EXPECT_EQ(window.lastOf("setBarPeriod"), "240");
  EXPECT_EQ(slider(0, 0, 0, 0, nullptr, nullptr), 240);
}

// The set-up reaches the window's slider (range, name, tooltip) while the
// slider doesn't carry the name: at the first run, and again after the window
// reset its sliders for another script; a user's move in between stays.
TEST_F(OptimizeTest, SliderSetUpFollowsTheWindowsSliderName) {
  engine_test::RecordingWindow window;
  window.install();
  g->RunState = engine::kRunTest | engine::kRunSetup;
  char fast[] = "Fast", tip[] = "Fast period";
  slider(2, 80, 10, 50, fast, tip);
  EXPECT_EQ(window.calls, std::vector<std::string>{"setSliderControl 2 50 10 50 Fast Fast period"});
  window.answers.sliderLabels[1] = "Fast";
  window.answers.sliderValues[1] = 20;  // the user's move
  EXPECT_EQ(slider(2, 80, 10, 50, fast, tip), 20);
  EXPECT_EQ(window.calls.size(), 1u);
  window.answers.sliderLabels[1] = "Slider2";  // the window reset its sliders
  slider(2, 30, 10, 50, fast, tip);
  EXPECT_EQ(window.lastOf("setSliderControl"), "2 30 10 50 Fast Fast period");
  EXPECT_EQ(window.calls.size(), 2u);
  g->RunState &= ~engine::kRunSetup;
  window.answers.sliderValues[1] = 44;
  EXPECT_EQ(slider(2, 0, 0, 0, nullptr, nullptr), 44);
  EXPECT_EQ(window.calls.size(), 2u) << "no set-up outside the set-up call";
}

}  // namespace
}  // namespace analysis
