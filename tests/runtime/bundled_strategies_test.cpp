// The bundled scripts of runtime/Strategy run from the command line without a
// display, in a program folder made for the test with the synthetic history
// of the demo (same generator, same seed). A Test run must end normally and
// print no line beginning with "Error" but the gaps listed below. Its figures
// are recomputed from its trade list: every trade's result from its prices
// and the asset list's costs, and the totals, which the summary lines and the
// performance report must show. The report's summary rows agree with the
// rows they sum, and the Monte Carlo line with the report's median row. A
// script that trains must test differently once it has trained.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/named_lock.h"
#include "tests/program_folder.h"

namespace fs = std::filesystem;

namespace {

class BundledStrategiesTest : public ::testing::TestWithParam<const char*> {
 public:
  // One program folder for the suite, with the bundled scripts, the sample
  // CSV and the demo's synthetic history.
  static void SetUpTestSuite() {
    folder_ = new tavro_test::ProgramFolder("tavro_bundled_test");
    fs::create_directories(app("Source"));
    fs::remove_all(app("Strategy"));
    fs::copy(std::string(TAVRO_RUNTIME_DIR) + "/Strategy", app("Strategy"), fs::copy_options::recursive);
    for (const char* file : {"AssetsFix.csv", "Sample.csv"})
      fs::copy_file(std::string(TAVRO_RUNTIME_DIR) + "/History/" + file, app("History") / file);
    ASSERT_TRUE(tavro_test::ProgramFolder::generateHistory(app("History"), "EUR/USD,GBP/USD,GER40", "2019-2024"));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
    runs_.clear();
  }

 protected:
  int runTavro(const std::string& arguments) {
    const int status = folder_->runTavro(arguments);
    output_ = folder_->output();
    return status;
  }
  std::vector<std::string> errorLines() const {
    std::vector<std::string> errors;
    std::istringstream lines(output_);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Error", 0) == 0) errors.push_back(line);
    return errors;
  }
  static fs::path app(const std::string& name) { return folder_->app() / name; }

  // A Test run of a script, made once per suite: its status and output, and
  // its trade list and report as the run left them (the next run replaces
  // them).
  struct TestRun {
    int status = -1;
    std::string output, tradeList, report;
  };
  const TestRun& testRun(const std::string& name) {
    auto found = runs_.find(name);
    if (found != runs_.end()) return found->second;
    TestRun& r = runs_[name];
    fs::remove(app("Log/testtrades.csv"));  // a run without a trade list leaves none
    r.status = runTavro("-run " + name);
    r.output = output_;
    r.tradeList = folder_->file("Log/testtrades.csv");
    r.report = folder_->file("Log/" + name + "_EURUSD.txt");
    if (r.report.empty()) r.report = folder_->file("Log/" + name + ".txt");
    return r;
  }

  static tavro_test::ProgramFolder* folder_;
  static std::map<std::string, TestRun> runs_;
  std::string output_;
};

tavro_test::ProgramFolder* BundledStrategiesTest::folder_ = nullptr;
std::map<std::string, BundledStrategiesTest::TestRun> BundledStrategiesTest::runs_;

// What a Test of a bundled script may still report because a part of the
// program is not built yet, line by line. Any other line beginning with
// "Error" or telling that something is "not available yet" fails the run, and
// a listed line that no longer appears fails too, so that the list says what
// is missing today. Empty: every bundled script runs on what is built.
const std::map<std::string, std::vector<std::string>> kGaps = {
    {"Trend", {}}, {"MeanRevert", {}}, {"Portfolio", {}}, {"Advise", {}}, {"CsvToHistory", {}},
};

// The lines of an output that report an error or a missing part.
std::vector<std::string> reportedLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Error", 0) == 0 || line.find("not available yet") != std::string::npos)
      lines.push_back(line);
  return lines;
}

TEST_P(BundledStrategiesTest, TestRunsWithoutErrors) {
  const std::string name = GetParam();
  const TestRun& r = testRun(name);
  EXPECT_EQ(reportedLines(r.output), kGaps.at(name)) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Test: " + name), std::string::npos) << r.output;
  if (name != "CsvToHistory") EXPECT_NE(r.output.find("\nTrades "), std::string::npos) << r.output;
}

// One line of the trade list "Log/testtrades.csv": Name, Type, Asset, ID,
// Lots, Open, Close, Entry, Exit, Profit, Roll, ExitType. Entry and exit are
// the prices the trade was bought and sold at (the bid side already taken
// off), so the result is their difference in money, plus the roll, minus the
// commission.
struct ListedTrade {
  bool isShort = false;
  std::string name, asset, open, close, exitType;
  int lots = 0;
  double entry = 0, exit = 0, profit = 0, roll = 0;
  double priceRounding = 0;  // half a unit of the last printed digit of the prices
  double profitRounding = 0;  // and of the result
  bool won = false;           // printed with a "+"
};

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// Half a unit of the last digit of a printed number.
double rounding(const std::string& number) {
  const size_t dot = number.find('.');
  if (dot == std::string::npos) return 0.5;
  return 0.5 * std::pow(10.0, -static_cast<int>(number.size() - dot - 1));
}

std::vector<ListedTrade> parseTradeList(const std::string& csv) {
  std::vector<ListedTrade> trades;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> f = splitCsv(line);
    EXPECT_EQ(f.size(), 12u) << line;
    if (f.size() != 12) continue;
    ListedTrade t;
    t.name = f[0];
    t.isShort = f[1].rfind("Short", 0) == 0;
    t.asset = f[2];
    t.lots = std::atoi(f[4].c_str());
    t.open = f[5];
    t.close = f[6];
    t.entry = std::atof(f[7].c_str());
    t.exit = std::atof(f[8].c_str());
    t.profit = std::atof(f[9].c_str());
    t.roll = std::atof(f[10].c_str());
    t.priceRounding = std::max(rounding(f[7]), rounding(f[8]));
    t.profitRounding = rounding(f[9]);
    t.won = !f[9].empty() && f[9][0] == '+';
    t.exitType = f[11];
    trades.push_back(t);
  }
  return trades;
}

// The costs of an asset from the bundled asset list: the money of a price
// unit and lot (PIPCost / PIP), and the commission of a lot (the list's
// commission counts per 10000 units of a currency pair, else per lot
// amount).
struct AssetCosts {
  double units = 0, commission = 0;
};
std::map<std::string, AssetCosts> assetCosts() {
  std::ifstream in(std::string(TAVRO_RUNTIME_DIR) + "/History/AssetsFix.csv");
  std::map<std::string, AssetCosts> costs;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const std::vector<std::string> f = splitCsv(line);
    if (f.size() < 11) continue;
    const double pip = std::atof(f[5].c_str()), pipCost = std::atof(f[6].c_str());
    const double lotAmount = std::atof(f[9].c_str()), commission = std::atof(f[10].c_str());
    const bool pair = f[0].find('/') != std::string::npos;
    costs[f[0]] = {pipCost / pip, commission * (pair ? lotAmount / 10000 : lotAmount)};
  }
  return costs;
}

// The amount after a label in a report line such as "Gross win/loss      3616$
// / -4417$": the numbers of the line after the label, each with the rounding
// of its printed digits.
struct Printed {
  double value, rounding;
};
std::vector<Printed> numbersAfter(const std::string& text, const std::string& label) {
  std::vector<Printed> numbers;
  const size_t at = text.find(label);
  if (at == std::string::npos) return numbers;
  const size_t end = text.find('\n', at);
  std::istringstream in(text.substr(at + label.size(), end == std::string::npos ? end : end - at - label.size()));
  for (std::string word; in >> word;) {
    while (!word.empty() && std::strchr("$%(),p", word.back())) word.pop_back();
    while (!word.empty() && std::strchr("(+", word.front())) word.erase(0, 1);
    char* rest = nullptr;
    const double v = std::strtod(word.c_str(), &rest);
    if (!word.empty() && rest && *rest == '\0') numbers.push_back({v, rounding(word)});
  }
  return numbers;
}

// The figures of a Test from its trade list: each trade's result from its
// prices, lots, roll and commission; the counts and sums, which the summary
// lines and the report must show. The rounding of the printed figures is
// allowed (results of 100 and more are printed without cents), also in sums.
TEST_P(BundledStrategiesTest, ResultsAgreeWithTheTradeList) {
  const std::string name = GetParam();
  const TestRun& r = testRun(name);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<ListedTrade> trades = parseTradeList(r.tradeList);
  if (name == "CsvToHistory") {
    EXPECT_TRUE(trades.empty()) << "a conversion makes no trades";
    return;
  }
  ASSERT_GT(trades.size(), 10u) << r.output;
  const std::map<std::string, AssetCosts> costs = assetCosts();

  int wins = 0;
  double sumRounding = 0, mostRounding = 0;
  double grossWin = 0, grossLoss = 0, largestWin = 0, largestLoss = 0, rolls = 0, commissions = 0;
  for (const ListedTrade& t : trades) {
    SCOPED_TRACE(t.asset + " " + t.open + " .. " + t.close);
    ASSERT_EQ(costs.count(t.asset), 1u);
    const AssetCosts& c = costs.at(t.asset);
    const double move = (t.isShort ? t.entry - t.exit : t.exit - t.entry) * c.units * t.lots;
    const double expected = move + t.roll - c.commission * t.lots;
    EXPECT_NEAR(t.profit, expected, 2 * t.priceRounding * c.units * t.lots + t.profitRounding + 0.006);
    EXPECT_GE(t.close, t.open);
    if (t.won) {
      ++wins;
      grossWin += t.profit;
      largestWin = std::max(largestWin, t.profit);
    } else {
      grossLoss -= t.profit;
      largestLoss = std::max(largestLoss, -t.profit);
    }
    rolls += t.roll;
    commissions += c.commission * t.lots;
    sumRounding += t.profitRounding;
    mostRounding = std::max(mostRounding, t.profitRounding);
  }
  const int n = static_cast<int>(trades.size());
  const double net = grossWin - grossLoss;

  // The summary lines: "Win 12.3$ ..." or "Loss -4.5$ ...", then "Trades n  Win p%".
  const std::vector<Printed> result = numbersAfter(r.output, net > 0 ? "\nWin " : "\nLoss ");
  ASSERT_FALSE(result.empty()) << r.output;
  EXPECT_NEAR(result[0].value, net, result[0].rounding + sumRounding) << r.output;
  const std::vector<Printed> counts = numbersAfter(r.output, "\nTrades ");
  ASSERT_GE(counts.size(), 2u) << r.output;
  EXPECT_EQ(counts[0].value, n);
  EXPECT_NEAR(counts[1].value, 100.0 * wins / n, counts[1].rounding);

  // The report.
  ASSERT_FALSE(r.report.empty()) << r.output;
  const std::vector<Printed> gross = numbersAfter(r.report, "Gross win/loss");
  ASSERT_GE(gross.size(), 2u) << r.report;
  EXPECT_NEAR(gross[0].value, grossWin, gross[0].rounding + sumRounding);
  EXPECT_NEAR(gross[1].value, -grossLoss, gross[1].rounding + sumRounding);
  const std::vector<Printed> count = numbersAfter(r.report, "Number of trades");
  ASSERT_FALSE(count.empty()) << r.report;
  EXPECT_EQ(count[0].value, n);
  const std::vector<Printed> percent = numbersAfter(r.report, "Percent winning");
  ASSERT_FALSE(percent.empty()) << r.report;
  EXPECT_NEAR(percent[0].value, 100.0 * wins / n, percent[0].rounding);
  const std::vector<Printed> largest = numbersAfter(r.report, "Max win/loss");
  ASSERT_GE(largest.size(), 2u) << r.report;
  EXPECT_NEAR(largest[0].value, largestWin, largest[0].rounding + mostRounding);
  EXPECT_NEAR(largest[1].value, -largestLoss, largest[1].rounding + mostRounding);
  const std::vector<Printed> pf = numbersAfter(r.report, "Profit factor");
  ASSERT_FALSE(pf.empty()) << r.report;
  EXPECT_NEAR(pf[0].value, grossWin / grossLoss,
              pf[0].rounding + sumRounding * (1 / grossLoss + grossWin / (grossLoss * grossLoss)));
  // "Transaction costs   <spread> spr, <slippage> slp, <roll> rol, <commission> com"
  const std::vector<Printed> costsLine = numbersAfter(r.report, "Transaction costs");
  ASSERT_GE(costsLine.size(), 3u) << r.report;
  EXPECT_NEAR(costsLine[2].value, rolls, costsLine[2].rounding + 0.005 * n);  // rolls print cents
  if (commissions > 0) {
    ASSERT_EQ(costsLine.size(), 4u) << r.report;
    EXPECT_NEAR(costsLine[3].value, -commissions, costsLine[3].rounding + 1e-6 * n);
  }
  // "Max drawdown        -<drawdown>$ -x% (MAE -<drawdown from the highest
  // equity>$ -y%)": the highest equity is never below the peak the drawdown
  // is measured from, so the second drawdown is never the smaller one.
  const std::vector<Printed> drawdown = numbersAfter(r.report, "Max drawdown");
  ASSERT_GE(drawdown.size(), 4u) << r.report;
  EXPECT_LE(drawdown[2].value, drawdown[0].value) << r.report;
  if (name != "Trend") return;
  // Trend holds one trade at a time. At each exit the equity is the closed
  // profit, less the entry costs of a trade entered in the same bar (spread
  // 0.08 and commission 0.06 a lot), so the drawdown is at least the largest
  // fall of the closed profit from one exit to a later one, less those costs.
  double closed = 0, peak = 0, largestFall = 0;
  for (size_t i = 0; i < trades.size(); ++i) {
    if (i > 0) EXPECT_GE(trades[i].open, trades[i - 1].close) << "one trade at a time";
    closed += trades[i].profit;
    peak = std::max(peak, closed);
    largestFall = std::max(largestFall, peak - closed);
  }
  EXPECT_GE(-drawdown[0].value, largestFall - 0.14 - drawdown[0].rounding - sumRounding) << r.report;
}

INSTANTIATE_TEST_SUITE_P(Scripts, BundledStrategiesTest,
                         ::testing::Values("Trend", "MeanRevert", "Portfolio", "Advise", "CsvToHistory"),
                         [](const auto& info) { return std::string(info.param); });

// The times at which the trades of a trade list opened, with their sides.
std::vector<std::string> entries(const std::vector<ListedTrade>& trades) {
  std::vector<std::string> out;
  for (const ListedTrade& t : trades) out.push_back(t.open + (t.isShort ? " S" : " L"));
  return out;
}

// MeanRevert before and after Train: without parameter files a Test runs
// over the whole period with the defaults of `optimize` (period 50,
// threshold 2). Train stores the parameters of each walk-forward cycle
// without an error; the Test then reads them, trades only in the test
// windows after the first training window, and, with the trained periods and
// thresholds, trades differently there from the defaults: its entries in the
// span of its trades are not those the untrained Test made in that span.
TEST_F(BundledStrategiesTest, MeanRevertTestsWithItsTrainedParameters) {
  folder_->removeDataFiles(".par");
  ASSERT_EQ(runTavro("-run MeanRevert"), 0) << output_;
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_NE(output_.find("\nTest: MeanRevert EUR/USD"), std::string::npos) << output_;
  const std::vector<ListedTrade> before = parseTradeList(folder_->file("Log/testtrades.csv"));
  ASSERT_GT(before.size(), 100u) << output_;

  ASSERT_EQ(runTavro("-train MeanRevert"), 0) << output_;
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_NE(output_.find("Parameters stored in"), std::string::npos) << output_;
  for (int cycle = 1; cycle <= 4; ++cycle)
    EXPECT_TRUE(fs::exists(app("Data/MeanRevert_EURUSD_" + std::to_string(cycle) + ".par"))) << cycle;

  ASSERT_EQ(runTavro("-run MeanRevert"), 0) << output_;
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_NE(output_.find("\nRead MeanRevert_EURUSD_1.par"), std::string::npos) << output_;
  // The second cycle's file on a line of its own, not behind a bar line of the log.
  EXPECT_NE(folder_->file("Log/MeanRevert_test.log").find("\nRead MeanRevert_EURUSD_2.par"), std::string::npos);
  EXPECT_NE(output_.find("\nTrades "), std::string::npos) << output_;
  const std::vector<ListedTrade> after = parseTradeList(folder_->file("Log/testtrades.csv"));
  ASSERT_GT(after.size(), 50u) << output_;
  EXPECT_GT(after.front().open, before.front().open) << "the first training window is not tested";
  std::vector<ListedTrade> sameSpan;
  for (const ListedTrade& t : before)
    if (t.open >= after.front().open && t.close <= after.back().close) sameSpan.push_back(t);
  ASSERT_GT(sameSpan.size(), 50u);
  EXPECT_NE(entries(after), entries(sameSpan));
}

// Advise before and after Train: without a rules file every breakout is
// advised. Training leaves the Test's report as it was. Train stores the perceptron rules of EUR/USD without an error; the
// Test then reads them and takes only the breakouts they advise, so its
// entries are not those of the untrained Test.
TEST_F(BundledStrategiesTest, AdviseTradesByItsTrainedRules) {
  folder_->removeDataFiles(".c");
  ASSERT_EQ(runTavro("-run Advise"), 0) << output_;
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_EQ(output_.find("Read "), std::string::npos) << output_;
  const std::vector<ListedTrade> before = parseTradeList(folder_->file("Log/testtrades.csv"));
  ASSERT_GT(before.size(), 50u) << output_;
  const std::string report = folder_->file("Log/Advise_EURUSD.txt");
  ASSERT_NE(report.find("Number of trades"), std::string::npos) << report;

  ASSERT_EQ(runTavro("-train Advise"), 0) << output_;
  EXPECT_EQ(folder_->file("Log/Advise_EURUSD.txt"), report) << "rule training keeps the Test's report";
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_NE(output_.find("Rules stored in Advise_EURUSD.c"), std::string::npos) << output_;
  EXPECT_GT(folder_->file("Data/Advise_EURUSD.c").find("int EURUSD_L(double* sig)"), 0u);

  ASSERT_EQ(runTavro("-run Advise"), 0) << output_;
  EXPECT_TRUE(errorLines().empty()) << output_;
  EXPECT_NE(output_.find("Read Advise_EURUSD.c"), std::string::npos) << output_;
  EXPECT_NE(output_.find("\nTrades "), std::string::npos) << output_;
  const std::vector<ListedTrade> after = parseTradeList(folder_->file("Log/testtrades.csv"));
  ASSERT_GT(after.size(), 10u) << output_;
  EXPECT_LT(after.size(), before.size()) << "the rules turn breakouts down";
  EXPECT_NE(entries(after), entries(before));
}

// Portfolio's two algorithms set their own exits: "REV" gives up after 12
// bars, "TRND" has no time limit, so none of its trades ends by time although
// the settings of the other algorithm are still in place when it enters.
TEST_F(BundledStrategiesTest, PortfolioAlgorithmsKeepTheirOwnExits) {
  const TestRun& r = testRun("Portfolio");
  ASSERT_EQ(r.status, 0) << r.output;
  std::map<std::string, std::map<std::string, int>> exits;  // algorithm, exit type: trades
  for (const ListedTrade& t : parseTradeList(r.tradeList)) exits[t.name][t.exitType]++;
  ASSERT_GT(exits["TRND"]["Reverse"] + exits["TRND"]["Stop"], 100) << r.tradeList.substr(0, 2000);
  EXPECT_EQ(exits["TRND"].count("Time"), 0u) << exits["TRND"]["Time"] << " trend trades ended by time";
  EXPECT_GT(exits["REV"]["Time"], 100);
}

// One row of the report's portfolio table: its name, its OptF in thousandths
// as printed, and its winning and losing trades.
struct PortfolioRow {
  std::string name;
  int optF = 0, wins = 0, losses = 0;
};
std::vector<PortfolioRow> portfolioRows(const std::string& report) {
  std::vector<PortfolioRow> rows;
  const std::string header = "\nPortfolio analysis  OptF  ProF  Win/Loss";
  const size_t table = report.find(header);
  if (table == std::string::npos) return rows;
  std::istringstream in(report.substr(report.find('\n', table + 1)));
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 40) continue;
    PortfolioRow r;
    r.name = line.substr(0, line.find_last_not_of(' ', 19) + 1);
    char prof[16] = "";
    if (std::sscanf(line.c_str() + 20, ".%d  %15s %d/%d", &r.optF, prof, &r.wins, &r.losses) != 4) break;
    rows.push_back(r);
  }
  return rows;
}

// Portfolio selects each asset before its first algorithm, which makes an
// EUR/USD component with no algorithm that never trades. An asset's "avg"
// OptF is the mean of its components that traded (the side rows ":L" and
// ":S" with trades; printed OptFs are cut to thousandths, so the mean of the
// printed values is within one thousandth of it), and so lies within the
// OptFs of the asset's rows.
TEST_F(BundledStrategiesTest, PortfolioAssetAverageOptFIsThatOfItsTradedComponents) {
  const TestRun& r = testRun("Portfolio");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<PortfolioRow> rows = portfolioRows(r.report);
  ASSERT_FALSE(rows.empty()) << r.report;
  for (const std::string asset : {"EUR/USD:", "GBP/USD:", "GER40:"}) {
    SCOPED_TRACE(asset);
    const auto avg = std::find_if(rows.begin(), rows.end(),
                                  [&](const PortfolioRow& row) { return row.name == asset + " avg"; });
    ASSERT_NE(avg, rows.end()) << r.report;
    int lo = 1000, hi = 0, traded = 0;
    double sum = 0;
    for (const PortfolioRow& c : rows) {
      if (&c == &*avg || c.name.rfind(asset, 0) != 0) continue;
      lo = std::min(lo, c.optF);
      hi = std::max(hi, c.optF);
      const std::string side = c.name.substr(c.name.size() - 2);
      if ((side == ":L" || side == ":S") && c.wins + c.losses > 0) sum += c.optF, ++traded;
    }
    ASSERT_GT(traded, 0) << r.report;
    EXPECT_GE(avg->optF, lo) << r.report;
    EXPECT_LE(avg->optF, hi) << r.report;
    EXPECT_LT(std::fabs(avg->optF - sum / traded), 1.0) << r.report;
  }
}

// The AR of the report's 50 % confidence row ("" when the report has none).
std::string medianRowAr(const std::string& report) {
  const size_t table = report.find("\nConfidence level     AR   DDMax  Capital\n");
  if (table == std::string::npos) return "";
  const size_t row = report.find("\n 50%", table);
  if (row == std::string::npos) return "";
  std::istringstream in(report.substr(row + 5));
  std::string ar;
  in >> ar;
  return ar;
}

// The "Median AR" line after the Monte Carlo analysis is the AR of the
// report's 50 % confidence row: for the bundled Trend run through its years
// (on GBP/USD, where it wins) and stopped by quit() on the way (on EUR/USD,
// which it wins up to there).
TEST_F(BundledStrategiesTest, MedianArLineIsTheReportsMedianRow) {
  ASSERT_EQ(runTavro("-run Trend -a GBP/USD"), 0) << output_;
  const std::string completeOutput = output_;
  std::string stopped = folder_->file("Strategy/Trend.c");
  ASSERT_FALSE(stopped.empty());
  stopped.insert(stopped.rfind('}'), "  if(CurrentBar == 3300) quit(\"Enough of it\");\n");
  folder_->writeScript("TrendQuit", stopped);
  ASSERT_EQ(runTavro("-run TrendQuit -a EUR/USD"), 0) << output_;
  ASSERT_NE(output_.find("\nEnough of it"), std::string::npos) << output_;
  const struct {
    const char* how;
    std::string output, report;
  } cases[] = {
      {"complete", completeOutput, folder_->file("Log/Trend_GBPUSD.txt")},
      {"quit", output_, folder_->file("Log/TrendQuit_EURUSD.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string label = "\nMonte Carlo Analysis... Median AR ";
    const size_t line = c.output.find(label);
    ASSERT_NE(line, std::string::npos) << c.output;
    const std::string printed = c.output.substr(line + label.size(), c.output.find('\n', line + 1) - line - label.size());
    EXPECT_EQ(printed, medianRowAr(c.report)) << c.output << "\n" << c.report;
  }
}

// The demo's run: the report, the chart image, the trade list and the log.
TEST_F(BundledStrategiesTest, TrendWritesReportChartTradesAndLog) {
  ASSERT_EQ(runTavro("-run Trend"), 0) << output_;
  for (const char* file : {"Log/Trend_EURUSD.txt", "Log/Trend_EURUSD.png", "Log/testtrades.csv", "Log/Trend_test.log"}) {
    ASSERT_TRUE(fs::exists(app(file))) << file << "\n" << output_;
    EXPECT_GT(fs::file_size(app(file)), 100u) << file;
  }
  std::ifstream png(app("Log/Trend_EURUSD.png"), std::ios::binary);
  char magic[8] = {};
  png.read(magic, 8);
  EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
}

// A Test that finds the folder's trade list being written by another run (its
// lock held) warns and writes no list of its own, so the other run's list
// stays whole; once the lock is free the list is written again.
TEST_F(BundledStrategiesTest, SecondRunInTheFolderLeavesTheTradeListAlone) {
  setenv("XDG_RUNTIME_DIR", folder_->app().parent_path().c_str(), 1);  // the runs' lock folder
  platform::NamedLock other(("TAVRO_LIST_" + folder_->app().string() + "/Log/testtrades.csv").c_str());
  ASSERT_TRUE(other.acquire(0));
  fs::remove(app("Log/testtrades.csv"));
  std::ofstream(app("Log/testtrades.csv")) << "the other run's list";
  ASSERT_EQ(runTavro("-run Trend"), 0) << output_;
  EXPECT_NE(output_.find("\nWarning: Log/testtrades.csv is being written by another Tavro run in this folder"),
            std::string::npos) << output_;
  EXPECT_EQ(folder_->file("Log/testtrades.csv"), "the other run's list");
  other.release();
  ASSERT_EQ(runTavro("-run Trend"), 0) << output_;
  EXPECT_EQ(output_.find("Warning"), std::string::npos) << output_;
  EXPECT_GT(parseTradeList(folder_->file("Log/testtrades.csv")).size(), 100u);
}

// The output of a run whose standard output is a terminal (a pseudo-terminal
// of the test), as the terminal received it.
std::string runOnTerminal(const fs::path& app, const std::vector<std::string>& arguments) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "";
  if (pid == 0) {
    if (chdir(app.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    setenv("XDG_CONFIG_HOME", (app.parent_path() / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", app.parent_path().c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>("./Tavro")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("./Tavro", argv.data());
    _exit(127);
  }
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) output.append(buffer, size_t(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return output;
}

// On a terminal a Test shows a progress line (the run, the bar's date and
// the share done) that is rewritten in place and cleared before the next
// message; output to a pipe holds none of it.
TEST_F(BundledStrategiesTest, ProgressLineOnATerminalOnly) {
  const std::string terminal = runOnTerminal(folder_->app(), {"-run", "Trend"});
  const size_t progress = terminal.find("\rTest 20");
  ASSERT_NE(progress, std::string::npos) << terminal;
  const size_t percent = terminal.find("%\033[K", progress);
  EXPECT_NE(percent, std::string::npos) << terminal;
  const size_t cleared = terminal.find("\r\033[K", percent);
  ASSERT_NE(cleared, std::string::npos) << terminal;
  EXPECT_NE(terminal.find("Trades ", cleared), std::string::npos) << "the summary follows the cleared line";
  ASSERT_EQ(runTavro("-run Trend"), 0) << output_;
  EXPECT_EQ(output_.find('\r'), std::string::npos) << output_;
  EXPECT_EQ(output_.find("\033"), std::string::npos) << output_;
}

struct Bar {
  double time;
  float high, low, open, close, spread, volume;
};
static_assert(sizeof(Bar) == 32);

std::vector<Bar> readBars(const fs::path& file) {
  std::vector<Bar> bars(fs::exists(file) ? fs::file_size(file) / sizeof(Bar) : 0);
  std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bars.data()), bars.size() * sizeof(Bar));
  return bars;
}

// Sample.csv holds the synthetic EUR/USD bars of 29 December 2023 to
// 2 January 2024 rounded to 5 decimals; converted, each year's file holds
// those bars newest first, equal to the generator's records of the same times.
TEST_F(BundledStrategiesTest, CsvToHistoryGivesTheRecordsOfTheCsvPerYear) {
  ASSERT_EQ(runTavro("-run CsvToHistory"), 0) << output_;
  std::map<long long, Bar> reference;
  for (const char* file : {"History/EURUSD_2023.t6", "History/EURUSD_2024.t6"})
    for (const Bar& b : readBars(app(file))) reference[std::llround(b.time * 1440)] = b;
  const struct {
    const char* file;
    size_t bars;
    int year;
  } cases[] = {{"History/SAMPLE_2023.t6", 1321, 2023}, {"History/SAMPLE_2024.t6", 1559, 2024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<Bar> bars = readBars(app(c.file));
    ASSERT_EQ(bars.size(), c.bars);
    for (size_t i = 0; i < bars.size(); ++i) {
      const Bar& b = bars[i];
      if (i > 0) ASSERT_LT(b.time, bars[i - 1].time) << i;
      const auto found = reference.find(std::llround(b.time * 1440));
      ASSERT_NE(found, reference.end()) << i;
      const Bar& r = found->second;
      EXPECT_NEAR(b.time, r.time, 1e-6) << i;  // whole minutes in the CSV
      EXPECT_NEAR(b.open, r.open, 6e-6) << i;
      EXPECT_NEAR(b.high, r.high, 6e-6) << i;
      EXPECT_NEAR(b.low, r.low, 6e-6) << i;
      EXPECT_NEAR(b.close, r.close, 6e-6) << i;
      EXPECT_NEAR(b.spread, r.spread, 6e-6) << i;
      EXPECT_NEAR(b.volume, r.volume, 0.5) << i;
    }
  }
}

// A history file named on the command line runs the bundled script Chart
// on it: a Test of the file's year of its asset, whose bars span the file's
// records (their lowest and highest price are the file's) and go to the chart
// image. A file that doesn't exist ends the run with an error.
TEST_F(BundledStrategiesTest, ChartShowsTheBarsOfAHistoryFile) {
  const struct {
    const char* argument;
    const char* file;
    const char* asset;
    int year;
  } cases[] = {
      {"EURUSD_2023.t6", "History/EURUSD_2023.t6", "EUR/USD", 2023},
      {"History/GER40_2024.t6", "History/GER40_2024.t6", "GER40", 2024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    fs::remove(app("Log/Chart.png"));
    ASSERT_EQ(runTavro(c.argument), 0) << output_;
    EXPECT_NE(output_.find("\nTest: Chart " + std::string(c.asset) + " " + std::to_string(c.year) + "\n"),
              std::string::npos)
        << output_;
    const std::vector<Bar> records = readBars(app(c.file));
    ASSERT_FALSE(records.empty());
    double low = records[0].low, high = records[0].high;
    for (const Bar& b : records) low = std::min<double>(low, b.low), high = std::max<double>(high, b.high);
    const size_t at = output_.find("\n" + std::string(c.asset) + ": ");
    ASSERT_NE(at, std::string::npos) << output_;
    int bars = 0, period = 0, firstYear = 0, lastYear = 0;
    double printedLow = 0, printedHigh = 0;
    const std::string line = output_.substr(at + std::strlen(c.asset) + 3);
    ASSERT_EQ(std::sscanf(line.c_str(), "%d bars of %d minutes, %d-%*d-%*d %*d:%*d to %d-%*d-%*d %*d:%*d, low %lf high %lf",
                          &bars, &period, &firstYear, &lastYear, &printedLow, &printedHigh),
              6)
        << line;
    EXPECT_EQ(period, 60);
    EXPECT_GT(bars, 3000);  // a year of hourly bars of the trading hours
    EXPECT_EQ(firstYear, c.year);
    EXPECT_EQ(lastYear, c.year);
    EXPECT_NEAR(printedLow, low, 1e-5 * std::max(1.0, low));
    EXPECT_NEAR(printedHigh, high, 1e-5 * std::max(1.0, high));
    std::ifstream png(app("Log/Chart.png"), std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    EXPECT_EQ(std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8), 0);
  }
  EXPECT_EQ(runTavro("EURUSD_2030.t6"), 1) << output_;
  EXPECT_NE(output_.find("\nError 055: no EUR/USD 2030..2030 prices"), std::string::npos) << output_;
}

}  // namespace
