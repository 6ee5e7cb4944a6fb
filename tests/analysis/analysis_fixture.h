// Shared test set-up for analysis: a freshly reset GlobalState, a recording
// stand-in for the run links, and the message printer's recording.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/run_links.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace analysis {

using engine::g;

// Run links of a test: returns what the test put in, and records every call
// that changes something outside analysis.
class RecordingRunLinks : public RunLinks {
 public:
  std::string assetName;
  bool hasPrices = false;
  AssetPrices prices{};
  double currentTime = 0;  // time of the current bar
  std::vector<OpenTradeLine> trades;
  struct PoolAsset {
    std::string name;
    int poolLots, virtualLots;
    int poolLotsAfterUpdate;  // what the reconciliation leaves
  };
  std::vector<PoolAsset> pools;
  RunLoopFlags flags;
  std::string result;
  int stoppedBar = -1;
  bool stopped = false;  // the run is to stop
  int stopChecks = 0;    // stop checks that pumped
  int stopAtCheck = 0;   // the run stops at this pumping check (0: never)

  // Inputs of the newer links.
  std::string logName = "Log/TestScript";
  std::string dataName = "Data/TestScript";
  std::vector<double> barTimes;    // time of each bar, OLE date
  double tickOffset = 0;           // offset of each bar's last price, days
  int barAtTimeResult = 0;
  double now = 0;
  bool hasFigures = false;
  AssetFigures figures;
  std::vector<StatusTrade> statusTradeList;
  std::string portfolio, reportText, pageText;
  int portfolioCycles = -1;  // the test cycles the report asked the table to mark
  bool hasEvaluate = false;
  double cbiResult = 0;
  std::string account, status;
  std::vector<std::string> messages;
  bool hasChartWindow = false;  // the main window shows charts in its chart window
  std::string viewer;

  std::vector<std::string> calls;  // "updatePoolTrades EUR/USD", "clearBlankLine", ...
  std::vector<std::string> progressCalls;  // "range 0 100", "draw 50 f000"

  std::string currentAssetName() override { return assetName; }
  bool currentAssetPrices(AssetPrices& out) override {
    out = prices;
    return hasPrices;
  }
  bool currentAssetClose(double& close) override {
    close = prices.close;
    return hasPrices;
  }
  double currentBarTime() override { return currentTime; }
  std::vector<OpenTradeLine> openTrades() override { return trades; }
  std::vector<std::string> poolCheckAssets() override {
    std::vector<std::string> names;
    for (const PoolAsset& p : pools) names.push_back(p.name);
    return names;
  }
  void updatePoolTrades(const std::string& asset) override {
    calls.push_back("updatePoolTrades " + asset);
    for (PoolAsset& p : pools)
      if (p.name == asset) p.poolLots = p.poolLotsAfterUpdate;
  }
  int poolLots(const std::string& asset) override { return find(asset).poolLots; }
  int virtualLots(const std::string& asset) override { return find(asset).virtualLots; }
  void clearPoolCheck(const std::string& asset) override { calls.push_back("clearPoolCheck " + asset); }
  RunLoopFlags runLoopFlags() override { return flags; }
  void clearBlankLine() override {
    calls.push_back("clearBlankLine");
    flags.blankLineDue = false;
  }
  void setResultText(const std::string& text) override {
    calls.push_back("setResultText " + text);
    result = text;
  }
  const std::string& resultText() override { return result; }
  int stoppedAtBar() override { return stoppedBar; }
  bool runStopped(bool pump) override {
    if (pump) ++stopChecks;
    return stopped || (stopAtCheck > 0 && stopChecks >= stopAtCheck);
  }

  std::string logFileName() override { return logName; }
  std::string dataFileName() override { return dataName; }
  double barTime(int bar) override {
    return bar >= 0 && bar < int(barTimes.size()) ? barTimes[bar] : 0;
  }
  double barTickTime(int bar) override { return barTime(bar) + tickOffset; }
  int barAtTime(double ole) override {
    calls.push_back("barAtTime " + std::to_string(ole));
    return barAtTimeResult;
  }
  double utcNow() override { return now; }
  bool currentAssetFigures(AssetFigures& out) override {
    out = figures;
    return hasFigures;
  }
  std::vector<StatusTrade> statusTrades() override { return statusTradeList; }
  std::string portfolioAnalysis(int testCycles) override {
    portfolioCycles = testCycles;
    return portfolio;
  }
  bool callEvaluate(engine::PerformanceStats* stats) override {
    calls.push_back(std::string("evaluate") + (stats == &g->Stats ? " Stats" : " other") +
                    ((g->DataFlags & engine::kDataInEvaluate) ? " inEvaluate" : ""));
    return hasEvaluate;
  }
  std::string scriptReportText() override { return reportText; }
  std::string scriptPageText() override { return pageText; }
  double cbi(const double* curve, int length, int mode, double drawdown, double days) override {
    char text[160];
    snprintf(text, sizeof text, "cbi %g..%g %d %d %g %g", length ? curve[0] : 0.0,
             length ? curve[-length - 1] : 0.0, length, mode, drawdown, days);
    calls.push_back(text);
    return cbiResult;
  }
  std::string accountName() override { return account; }
  std::string statusText() override { return status; }
  std::vector<std::string> messageLines() override { return messages; }
  void selectAsset(const std::string& name) override { calls.push_back("selectAsset " + name); }
  void setQuitText(const std::string& text) override { calls.push_back("setQuitText " + text); }
  void setProgressRange(int minimum, int maximum) override {
    progressCalls.push_back("range " + std::to_string(minimum) + " " + std::to_string(maximum));
  }
  void drawProgress(int position, unsigned colour) override {
    char text[64];
    snprintf(text, sizeof text, "draw %d %x", position, colour);
    progressCalls.push_back(text);
  }
  bool showChartWindow(double x0, double x1, int bars, uint32_t flags, const std::string& title) override {
    char text[160];
    snprintf(text, sizeof text, "showChartWindow %.3f %.3f %d %x ", x0, x1, bars, flags);
    calls.push_back(text + title);
    return hasChartWindow;
  }
  std::string viewerPath() override { return viewer; }

 private:
  PoolAsset& find(const std::string& name) {
    for (PoolAsset& p : pools)
      if (p.name == name) return p;
    ADD_FAILURE() << "unknown pool asset " << name;
    return pools.front();
  }
};

// A fresh working folder with the program's Log, Data and Source folders for
// the length of a test; the previous working folder comes back afterwards.
class TempProgramFolder {
 public:
  TempProgramFolder() {
    old_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tavro-analysis-XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* dir : {"Log", "Data", "Source"}) std::filesystem::create_directories(root_ / dir);
    std::filesystem::current_path(root_);
  }
  ~TempProgramFolder() {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(root_);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path old_, root_;
};

inline std::string readFile(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::filesystem::path& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// The text split at each "\n" (a trailing line break gives a last empty line).
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

class AnalysisFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::initGlobalState(0);
    setRunLinks(&links);
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }
  void TearDown() override {
    engine::recordMessages(false);
    engine::clearRecordedMessages();
    setRunLinks(nullptr);
  }

  // Everything printed since the last call, concatenated.
  std::string printed() {
    std::string all;
    for (const engine::PrintedMessage& m : engine::recordedMessages()) all += m.text;
    engine::clearRecordedMessages();
    return all;
  }

  RecordingRunLinks links;
};

}  // namespace analysis
