// Test support for the contract functions: an empty program folder (History,
// Log, Data), a fresh global state at verbosity 2, empty data sets, trade
// lists and asset map, ten daily bars with the current bar on 2020-01-02
// 00:00 UTC, the asset SPY (multiplier 100) selected, and recorded messages.
// Chains and order books are written as files in their documented byte
// layout by the tests themselves, with option prices from a closed-form
// Black-Scholes model (no rates, no dividends) computed here.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/checks.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_record.h"
#include "scriptlib/contracts/contract_selection.h"
#include "scriptlib/data/datasets.h"

namespace contracts_test {

using engine::g;

inline constexpr double kJan2 = 43832;  // 2020-01-02 00:00 UTC
inline constexpr double kNewest = kJan2 - 0.25;  // time of the newest chain
inline constexpr double kOlder = kJan2 - 1.25;   // time of the chain a day before
inline constexpr double kSigma = 0.25;

// One row of a ".t8" file, laid out as the file format says: f64 time, f32
// ask, bid, value, volume, underlying, strike, i32 expiry YYYYMMDD, i32 type.
#pragma pack(push, 4)
struct ChainRow {
  double time;
  float ask, bid, value, volume, underlying, strike;
  int32_t expiry;
  int32_t type;
};
// One row of a ".t2" file: f64 time, f32 price (bids negative), f32 volume.
struct BookRow {
  double time;
  float price, volume;
};
#pragma pack(pop)
static_assert(sizeof(ChainRow) == 40 && sizeof(BookRow) == 16, "file rows");

// Black-Scholes without rates: spot s, volatility kSigma, t years.
struct BlackScholes {
  double s, t;
  static double N(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
  double d1(double k) const { return (std::log(s / k) + 0.5 * kSigma * kSigma * t) / (kSigma * std::sqrt(t)); }
  double d2(double k) const { return d1(k) - kSigma * std::sqrt(t); }
  double call(double k) const { return s * N(d1(k)) - k * N(d2(k)); }
  double put(double k) const { return k * N(-d2(k)) - s * N(-d1(k)); }
  double callDelta(double k) const { return N(d1(k)); }
  double putDelta(double k) const { return N(d1(k)) - 1; }
  // Probability that the price at expiry ends at or below k.
  double cdf(double k) const { return N(-d2(k)); }
};

// The expiries of the fixture chain and their days from 2020-01-02 00:00 to
// 12:00 of the expiry day (the default expiry time).
struct Expiry {
  int ymd;
  double days;
  double step;  // strike step
};
inline const std::vector<Expiry> kExpiries = {
    {20200117, 15.5, 1}, {20200124, 22.5, 5}, {20200221, 50.5, 5}};
inline constexpr int kFutureExpiry = 20200320;

// Quotes around the model price: ask and bid 1% above and below, so that
// their middle is the model price.
inline ChainRow optionRow(double time, double spot, const Expiry& e, double dayShift, int type,
                          double k) {
  const BlackScholes bs{spot, (e.days + dayShift) / 365.0};
  const double price = type == 1 ? bs.call(k) : bs.put(k);
  const double delta = type == 1 ? bs.callDelta(k) : bs.putDelta(k);
  return {time, static_cast<float>(price * 1.01), static_cast<float>(price * 0.99),
          static_cast<float>(delta), 1000, static_cast<float>(spot), static_cast<float>(k),
          e.ymd, type};
}

// The chain of one moment: calls and puts of every expiry (strikes 50 to 150)
// and one future. dayShift: days the moment lies before 2020-01-02.
inline std::vector<ChainRow> chainAt(double time, double spot, double dayShift) {
  std::vector<ChainRow> rows;
  for (const Expiry& e : kExpiries)
    for (int type : {1, 2})
      for (double k = 50; k <= 150; k += e.step) rows.push_back(optionRow(time, spot, e, dayShift, type, k));
  rows.push_back({time, static_cast<float>(spot + 0.1), static_cast<float>(spot - 0.1), 0, 500,
                  static_cast<float>(spot), 0, kFutureExpiry, 0x20});
  return rows;
}

template <typename Row>
inline void writeRows(const std::string& path, const std::vector<Row>& rows) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rows.size() * sizeof(Row)));
}

// The fixture chain file: the newest moment (spot 100), then the day before
// (spot 98), then one old row so that neither moment is the file's last.
inline std::vector<ChainRow> fixtureChain() {
  std::vector<ChainRow> rows = chainAt(kNewest, 100, 0);
  const std::vector<ChainRow> older = chainAt(kOlder, 98, 1);
  rows.insert(rows.end(), older.begin(), older.end());
  rows.push_back(optionRow(kJan2 - 30, 90, kExpiries[0], 30, 1, 90));
  return rows;
}

class ContractTest : public ::testing::Test {
 protected:
  static constexpr int kBars = 10;
  static constexpr int kCurrentBar = 5;

  void SetUp() override {
    oldCwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/tavro_contract_test_XXXXXX";
    root_ = mkdtemp(pattern);
    for (const char* dir : {"prog/History", "prog/Log", "prog/Data", "locks"})
      std::filesystem::create_directories(root_ / dir);
    std::filesystem::current_path(root_ / "prog");
    setenv("XDG_RUNTIME_DIR", (root_ / "locks").c_str(), 1);
    engine::initGlobalState(0);
    engine::clearTradeLists(3);
    engine::clearAssetMap();
    scriptlib::freeDatasets();
    g->OptionFlags = 2;
    engine::errorBudget = 1000;
    for (int n = 0; n < kBars; ++n) times[n] = {kJan2 - kCurrentBar + n, 0};
    g->BarTimes = times;
    g->MaxBars = kBars;
    g->NumBars = kBars - 1;
    g->CurrentBar = kCurrentBar;
    g->BarOffset = 0;
    g->BarPeriod = 1440;
    g->LookBack = 0;
    g->RunState = (g->RunState | engine::kRunTest) & ~engine::kRunSetup;
    spy = engine::findAsset("SPY");
    engine::setupAssetRecord(spy, "SPY");
    spy->ContractMultiplier = 100;
    spy->Price = 100;
    g->CurrentAsset = spy;
    scriptlib::attachContractsToEngine(true);
    engine::recordMessages(true);
    engine::clearRecordedMessages();
  }
  void TearDown() override {
    engine::recordMessages(false);
    scriptlib::attachContractsToEngine(false);
    engine::clearTradeLists(3);
    engine::freeMemory(spy->ContractChain);
    spy->ContractChain = nullptr;
    engine::clearAssetMap();
    scriptlib::freeDatasets();
    g->BarTimes = nullptr;
    g->CurrentAsset = nullptr;
    std::filesystem::current_path(oldCwd_);
    std::filesystem::remove_all(root_);
  }

  // Moves the current bar to a date.
  void barAt(double date) { times[kCurrentBar] = {date, 0}; }

  // An open contract trade of SPY as the entry code leaves it.
  static engine::TradeRecord* contractTrade(uint32_t kind, double strike, int expiry, int lots,
                                            bool isShort) {
    engine::TradeRecord* t = engine::newTradeRecord();
    t->Component = engine::findComponentStatus("SPY", "", isShort ? 1 : 0);
    t->Flags = engine::kTradeOpen | (isShort ? engine::kTradeShort : 0);
    t->ContractKind = kind;
    t->Strike = static_cast<float>(strike);
    t->ExitTime = testDate(expiry) + 0.5;
    t->Lots = t->LotsAtEntry = lots;
    t->Id = 501;
    engine::openTrades().push_back(t);
    return t;
  }
  // The OLE date of YYYYMMDD, by the C library's calendar.
  static double testDate(int ymd) {
    std::tm fields{};
    fields.tm_year = ymd / 10000 - 1900;
    fields.tm_mon = ymd / 100 % 100 - 1;
    fields.tm_mday = ymd % 100;
    return static_cast<double>(timegm(&fields)) / 86400 + 25569;
  }

  static std::string messages() {
    std::string all;
    for (const auto& m : engine::recordedMessages())
      if (!(m.printMode & engine::kPrintDiagOnly)) all += m.text;
    return all;
  }

  engine::BarTimeRecord times[kBars];
  engine::AssetRecord* spy = nullptr;
  std::filesystem::path root_;

 private:
  std::filesystem::path oldCwd_;
};

}  // namespace contracts_test
