// A fresh engine for each trade test: global state reset, lists, component
// map and asset map emptied, messages recorded, and a working folder of its
// own (for "diag.txt" and trade lists). Helpers create assets and
// trades the way the entry code leaves them: a pool record bound to its
// component and appended to the open list.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_services.h"

namespace engine {

class TradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    const std::filesystem::path work = std::filesystem::path(TAVRO_TEST_BIN_DIR) / "trades_work";
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    initGlobalState(0);
    clearTradeLists(3);
    clearAssetMap();
    asset("EUR/USD");
    asset("GBP/USD");
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override {
    clearTradeLists(3);
    clearAssetMap();
    recordMessages(false);
    setTradeServices(nullptr);
    setAssetServices(nullptr);
    setAnalysisServices(nullptr);
    std::filesystem::current_path(oldCwd_);
  }

  static AssetRecord* asset(const char* name) {
    AssetRecord* a = findAsset(name);
    if (a->PIP == 0) setupAssetRecord(a, name);
    return a;
  }

  // A trade of the component (asset, algo, side from flags), in both lists.
  static TradeRecord* trade(const char* assetName, const char* algo, uint32_t flags,
                            float profit = 0, int id = 0) {
    asset(assetName);
    TradeRecord* t = newTradeRecord();
    EXPECT_NE(t, nullptr);
    t->Component = findComponentStatus(assetName, algo, (flags & kTradeShort) ? 1 : 0);
    t->Flags = flags;
    t->Profit = profit;
    t->Id = id;
    t->Lots = 1;
    openTrades().push_back(t);
    return t;
  }

  static bool printed(const std::string& text) {
    for (const PrintedMessage& m : recordedMessages())
      if (m.text == text) return true;
    return false;
  }

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace engine
