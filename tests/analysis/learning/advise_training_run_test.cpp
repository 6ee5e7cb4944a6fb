// The advise functions in Train and Test runs of the built program over
// generated hourly history, from the command line without a display: which
// bars give training samples (those in the trading range that end a time
// frame, are not skipped and lie in market hours), and whether a rule trained
// from trade results predicts them, shown on a signal that knows the trade's
// outcome (the script looks ahead).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class AdviseTrainingRunTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/tavro_advise_history_XXXXXX";
    history_ = mkdtemp(pattern);
    ASSERT_TRUE(generateHistory(history_, "EUR/USD", "2023-2023"));
  }
  static void TearDownTestSuite() { fs::remove_all(history_); }

  AdviseTrainingRunTest() : ProgramFolder("tavro_advise_test") {
    copyHistory(history_);
    copyAssetList();
  }

  // The exported samples of a script's signal-export component: the bar
  // numbers it handed over as its first signal.
  std::set<int> exportedBars(const std::string& csv) const {
    std::set<int> bars;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) bars.insert(std::atoi(line.c_str()));
    return bars;
  }
  // The Data file with the extension that a run wrote ("" when none).
  std::string onlyDataFile(const std::string& extension) const {
    const auto files = dataFiles(extension);
    return files.size() == 1 ? files.begin()->second : "";
  }
  double number(const std::string& pattern) const {
    std::smatch m;
    return std::regex_search(output_, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
  }

  static fs::path history_;
};

fs::path AdviseTrainingRunTest::history_;

// A script that exports a sample with its bar number on every bar that takes
// signals; `settings` go before the advise call. It writes the end of the
// bars to "Data/End.txt" (training prints nothing): no sample may lie at or
// beyond it.
std::string exportScript(const std::string& settings) {
  return "int Shown = 0;\n"
         "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230228;\n"
         "  LookBack = 10;\n  set(MODE_TRAIN_RULES);\n  " +
         settings +
         "\n  if(!is(RUN_SETUP) && !Shown) {\n    Shown = 1;\n"
         "    file_write(\"Data/End.txt\", strf(\"%i\", StartBar + RunBars), 0);\n  }\n"
         "  adviseLong(0x4000000, 1, (var)CurrentBar, 0.5);\n}\n";
}

// The samples of every bar against those of time frames of 4 bars and of
// skipped periods: the same bars, less those that don't end a frame or lie
// in a skipped period, and none at the end of the bars.
TEST_F(AdviseTrainingRunTest, SamplesComeOnlyFromBarsThatTakeSignals) {
  writeScript("Every", exportScript(""));
  ASSERT_EQ(runTavro("-train Every"), 0) << output_;
  const std::set<int> every = exportedBars(onlyDataFile(".csv"));
  const int end = std::atoi(file("Data/End.txt").c_str());
  ASSERT_GT(end, 0) << output_;
  ASSERT_GT(every.size(), 100u) << output_;
  EXPECT_LT(*every.rbegin(), end) << "the pass that ends the bars takes no sample";

  struct Case {
    const char* settings;
    bool (*kept)(int bar);
  };
  const Case cases[] = {
      {"TimeFrame = 4;", [](int bar) { return bar % 4 == 0; }},
      {"TimeFrame = 4; FrameOffset = 1;", [](int bar) { return bar % 4 == 1; }},
      {"SkipPeriod = 10; set(MODE_SKIP1);", [](int bar) { return (bar / 10) % 3 != 0; }},
      {"SkipPeriod = 10; set(MODE_SKIP2|MODE_SKIP3);", [](int bar) { return (bar / 10) % 3 == 0; }},
  };
  for (const Case& c : cases) {
    removeDataFiles(".csv");
    writeScript("Every", exportScript(c.settings));
    ASSERT_EQ(runTavro("-train Every"), 0) << output_;
    std::set<int> expected;
    for (int bar : every)
      if (c.kept(bar)) expected.insert(bar);
    EXPECT_EQ(exportedBars(onlyDataFile(".csv")), expected) << c.settings;
  }
}

// A signal that knows a trade's outcome: the close 4 bars ahead (the script
// looks ahead) against the close now, with a zero beside it, so that the
// pattern analyser sees the two orders. Longs go in at every 12th bar and
// shorts 6 bars later, each for 4 bars, so no entry closes an opposite trade
// that training recorded. Until a rules file exists every advise call says
// yes; Train records each trade's signals with its result, and the Test that
// follows over the same bars takes only the trades that the rule accepts.
std::string lookAheadScript(const std::string& name, const char* method) {
  return std::string("function run()\n{\n  BarPeriod = 60;\n  StartDate = 20230102;\n  EndDate = 20230630;\n"
                     "  LookBack = 10;\n  ExitBars = 4;\n  set(MODE_PEEK);\n"
                     "  if(is(RUN_TRAIN) || file_next(\"Data/") +
         name + "_*.c\")) set(MODE_TRAIN_RULES);\n"
                "  var Ahead = 0;\n"
                "  if(!is(RUN_SETUP)) Ahead = 10000*(priceClose(-4) - priceClose(0));\n"
                "  var Long = adviseLong(" + method + ", 0, Ahead, 0.);\n"
                "  var Short = adviseShort(" + method + ", 0, Ahead, 0.);\n"
                "  if(CurrentBar % 12 == 0 && Long > 0) enterLong(0);\n"
                "  if(CurrentBar % 12 == 6 && Short > 0) enterShort(0);\n}\n";
}

// Trained on the trades' results, the perceptron and the pattern rule take
// the winners of their own training bars: the Test after training wins far
// more often and earns more per loss than the Test before it, which took
// every trade. A rule trained on signals of another bar than the trade's, or
// with the outcome's sign turned, would not.
TEST_F(AdviseTrainingRunTest, TrainedRulesPredictALearnableSignal) {
  struct Case {
    const char* name;
    const char* method;
    const char* longRule;   // what the long side's rule must contain
    const char* shortRule;
  };
  const Case cases[] = {
      {"Perceptron", "0x400000", "int EURUSD_L(double* sig)\n{\n  if(", "int EURUSD_S(double* sig)\n{\n  if("},
      {"Patterns", "0x800000", "  if(sig[1]<sig[0])\n", "  if(sig[0]<sig[1])\n"},
  };
  for (const Case& c : cases) {
    writeScript(c.name, lookAheadScript(c.name, c.method));
    ASSERT_EQ(runTavro(std::string("-run ") + c.name), 0) << output_;
    const double winBefore = number("\nTrades [0-9]+  Win ([0-9.]+)%");
    const double pfBefore = number("  PF ([0-9.]+)");
    ASSERT_GT(winBefore, 0) << output_;

    ASSERT_EQ(runTavro(std::string("-train ") + c.name), 0) << output_;
    const std::string rules = file(std::string("Data/") + c.name + "_EURUSD.c");
    EXPECT_NE(rules.find(c.longRule), std::string::npos) << c.name << "\n" << rules;
    EXPECT_NE(rules.find(c.shortRule), std::string::npos) << c.name << "\n" << rules;

    ASSERT_EQ(runTavro(std::string("-run ") + c.name), 0) << output_;
    EXPECT_NE(output_.find(std::string("\nRead ") + c.name + "_EURUSD.c"), std::string::npos) << output_;
    const double winAfter = number("\nTrades [0-9]+  Win ([0-9.]+)%");
    const double pfAfter = number("  PF ([0-9.]+)");
    EXPECT_GT(winAfter, winBefore + 20) << c.name << "\n" << output_;
    EXPECT_GT(pfAfter, 2) << c.name << "\n" << output_;
    EXPECT_LT(pfBefore, 1) << c.name << " took every trade before training";
  }
}

// The bundled Advise over one year: the Test after Train takes exactly the
// long breakouts whose training samples the stored rule accepts, and wins
// with exactly those of them that won in training. So prediction reads the
// signals of the bar that training recorded, and the rule's sign is the
// sample's; whether the rule is any good is a matter of the signals. The
// samples come from a copy that exports the long side's samples (their
// signals and the trade's result) instead of training a rule for it; its
// trades in training are the same, since every advise call says yes there.
TEST_F(AdviseTrainingRunTest, TheBundledAdviseTradesWhatItsRuleAcceptsInTraining) {
  std::ifstream in(std::string(TAVRO_RUNTIME_DIR) + "/Strategy/Advise.c");
  std::ostringstream source;
  source << in.rdbuf();
  auto edited = [&](const std::string& name, bool exportLongs) {
    std::string s = source.str();
    auto replace = [&s](const std::string& from, const std::string& to) {
      const size_t at = s.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      s.replace(at, from.size(), to);
    };
    replace("StartDate = 2021;", "StartDate = 2023;");
    replace("EndDate = 2024;", "EndDate = 2023;");
    replace("Data/Advise_*.c", "Data/" + name + "_*.c");
    if (exportLongs) replace("adviseLong(ADVISE_PERCEPTRON", "adviseLong(0x4000000");
    writeScript(name, s);
  };
  edited("Breakout", false);
  edited("BreakoutX", true);
  ASSERT_EQ(runTavro("-train Breakout"), 0) << output_;
  ASSERT_EQ(runTavro("-train BreakoutX"), 0) << output_;

  // The long rule: "if(w0*sig[0]+w1*sig[1]+w2*sig[2] > t)".
  const std::string rules = file("Data/Breakout_EURUSD.c");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      rules, m,
      std::regex("int EURUSD_L\\(double\\* sig\\)\\n\\{\\n  if\\(([-+0-9.]+)\\*sig\\[0\\]([-+0-9.]+)\\*sig\\[1\\]"
                 "([-+0-9.]+)\\*sig\\[2\\] > ([-0-9.]+)\\)")))
      << rules;
  const double w[3] = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
  const double threshold = std::stod(m[4]);
  int accepted = 0, acceptedWins = 0, samples = 0;
  std::istringstream lines(file("Data/BreakoutX_EURUSD.csv"));
  for (std::string line; std::getline(lines, line);) {
    double v[4];
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]) != 4) continue;
    ++samples;
    if (w[0] * v[0] + w[1] * v[1] + w[2] * v[2] <= threshold) continue;
    ++accepted;
    acceptedWins += v[3] > 0;
  }
  ASSERT_GT(samples, 100);
  ASSERT_GT(accepted, 0) << rules;
  ASSERT_LT(accepted, samples) << rules;

  fs::remove(app_ / "Log" / "testtrades.csv");
  ASSERT_EQ(runTavro("-run Breakout"), 0) << output_;
  EXPECT_NE(output_.find("\nRead Breakout_EURUSD.c"), std::string::npos) << output_;
  int longs = 0, longWins = 0;
  std::istringstream trades(file("Log/testtrades.csv"));
  for (std::string line; std::getline(trades, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    if (f.size() < 12 || f[1] != "Long") continue;
    ++longs;
    longWins += f[9][0] == '+';
  }
  EXPECT_EQ(longs, accepted);
  EXPECT_EQ(longWins, acceptedWins);
}

}  // namespace
