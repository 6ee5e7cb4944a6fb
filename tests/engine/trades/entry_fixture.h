// A run in the middle of its bars for the entry, opening and value tests:
// eleven hourly bars from Monday 2020-01-06 00:00 UTC (bar n ends at hour
// n + 1), the simulation from bar 2 to bar 9, the current bar 5, and one
// asset, EUR/USD, whose price stays at 1.1000:
//   Spread 0.0002, PIP 0.0001, PIPCost 0.1 (units factor 1000), LotAmount
//   1000 (a currency pair: lot factor 0.1), MarginCost 11, Commission 0.6
//   (0.06 a lot), MaxLots 1,000,000.
// Verbosity 3, so that skip messages print. Prices and amounts are formatted
// by a plain double of the analysis formatters: 5 decimals below 10, else 4;
// amounts with 2.
#pragma once
#include <cstdio>
#include <string>

#include "engine/core/bar_time_record.h"
#include "engine/trades/execution.h"
#include "engine/trades/trade_entry.h"
#include "engine/trades/trade_parts.h"
#include "tests/engine/service_doubles.h"
#include "tests/engine/trades/trade_fixture.h"

namespace engine {

class PlainFormats : public service_doubles::RecordingAnalysis {
 public:
  char* nextTempString() override {
    index_ = (index_ + 1) % 16;
    return ring_[index_];
  }
  const char* formatPrice(double value, int) override {
    char* out = nextTempString();
    std::snprintf(out, 512, "%.*f", value < 10 ? 5 : 4, value);
    return out;
  }
  const char* formatAmount(double value) override {
    char* out = nextTempString();
    std::snprintf(out, 512, "%.2f", value);
    return out;
  }

 private:
  char ring_[16][512];
  int index_ = 0;
};

// enterLong and enterShort with all eight entry parameters, as a strategy
// library calls them (the library flag is set for the call only: other calls
// pass no parameters).
inline TradeRecord* enterWith(bool isShort, int lots, double entry, double stop,
                              double takeProfit, double trail) {
  g->DataFlags |= kDataLibrary;
  TradeRecord* t = isShort ? enterShort(lots, entry, stop, takeProfit, trail, 0.0, 0.0, 0.0, 0.0)
                           : enterLong(lots, entry, stop, takeProfit, trail, 0.0, 0.0, 0.0, 0.0);
  g->DataFlags &= ~kDataLibrary;
  return t;
}
inline TradeRecord* longWith(int lots, double entry, double stop, double takeProfit) {
  return enterWith(false, lots, entry, stop, takeProfit, 0);
}

class EntryTest : public TradeTest {
 protected:
  static constexpr int kBars = 11;
  static constexpr double kMonday = 43836;  // 2020-01-06 00:00 UTC
  static constexpr double kHour = 1.0 / 24;

  void SetUp() override {
    TradeTest::SetUp();
    prepareRun();
  }
  void TearDown() override {
    setTradeParts(nullptr);
    g->BarTimes = nullptr;
    TradeTest::TearDown();
  }

  // A fresh run for the next case of a table.
  void freshRun() {
    clearTradeLists(3);
    clearAssetMap();
    initGlobalState(0);
    useExecution(simulatedExecution());
    setTradeParts(&service_doubles::tradePartsDouble());
    clearRecordedMessages();
    prepareRun();
  }

  void prepareRun() {
    setAnalysisServices(&formats);
    for (int n = 0; n < kBars; ++n) {
      times[n] = {kMonday + n * kHour, kHour};
      open[n] = high[n] = low[n] = close[n] = 1.1;
    }
    g->BarTimes = times;
    g->MaxBars = kBars;
    g->NumBars = kBars - 1;
    g->StartBar = 2;
    g->RunBars = 8;
    g->EndBar = 9;
    g->LookBack = 0;
    g->BarOffset = 0;
    g->CurrentBar = 5;
    g->RunState = (g->RunState | kRunTest) & ~kRunSetup;
    g->OptionFlags = 3;
    g->Slippage = 0;

    eur = asset("EUR/USD");
    eur->Price = 1.1;
    eur->Spread = 0.0002;
    eur->PIP = 0.0001;
    eur->PIPCost = 0.1;
    eur->MarginCost = 11;
    eur->LotAmount = 1000;
    eur->Commission = 0.6;
    validateAssetRecord(eur);
    eur->OpenArray = open;
    eur->HighArray = high;
    eur->LowArray = low;
    eur->CloseArray = close;
    eur->MeanArray = close;
    eur->FirstPriceBar = 0;
    eur->EndPriceBar = kBars - 1;
    g->CurrentAsset = eur;
  }

  // Whether any recorded message contains the fragment.
  static bool printedPart(const std::string& fragment) {
    for (const PrintedMessage& m : recordedMessages())
      if (m.text.find(fragment) != std::string::npos) return true;
    return false;
  }

  PlainFormats formats;
  BarTimeRecord times[kBars];
  double open[kBars], high[kBars], low[kBars], close[kBars];
  AssetRecord* eur = nullptr;
};

}  // namespace engine
