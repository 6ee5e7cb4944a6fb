// Shared test set-up for analysis: a freshly reset GlobalState, a recording
// stand-in for the run links, and the message printer's recording.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/run_links.h"
#include "engine/messages/message_printer.h"
#include "engine/run/global_state.h"

namespace analysis {

using engine::g;

// Run links of a test: returns what the test put in, and records every call
// that changes something outside analysis.
class RecordingRunLinks : public RunLinks {
 public:
  std::string assetName;
  bool hasPrices = false;
  AssetPrices prices{};
  double barTime = 0;
  std::vector<OpenTradeLine> trades;
  struct PoolAsset {
    std::string name;
    int poolLots, virtualLots;
    int poolLotsAfterUpdate;  // what the reconciliation leaves
  };
  std::vector<PoolAsset> pools;
  RunLoopFlags flags;
  std::string result;

  std::vector<std::string> calls;  // "updatePoolTrades EUR/USD", "clearBlankLine", ...

  std::string currentAssetName() override { return assetName; }
  bool currentAssetPrices(AssetPrices& out) override {
    out = prices;
    return hasPrices;
  }
  double currentBarTime() override { return barTime; }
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
  std::string resultText() override { return result; }

 private:
  PoolAsset& find(const std::string& name) {
    for (PoolAsset& p : pools)
      if (p.name == name) return p;
    ADD_FAILURE() << "unknown pool asset " << name;
    return pools.front();
  }
};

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
