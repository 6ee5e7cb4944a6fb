// Test support for the indicators: a fresh global state, one asset whose bars
// come from a fixed pseudo-random walk around 1.1 (with dojis, long bodies,
// shaven candles and gaps, so that candle patterns occur), the bars as
// newest-first series at any bar, recorded messages, and a driver that calls
// an indicator the way the bar loop does (one set-up call, then one call per
// bar with the series consistency check after it).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/core/lookback.h"
#include "engine/core/series.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/indicators/talib_binding.h"

namespace indicators_test {

using engine::g;

// Chronological bars (index 0 = oldest) and their newest-first copies.
struct Bars {
  std::vector<double> open, high, low, close;
  std::vector<double> rOpen, rHigh, rLow, rClose;  // reversed: element 0 = last bar

  int count() const { return static_cast<int>(close.size()); }
  // A series pointer as a script sees it at bar b: element k is bar b - k.
  static double* at(std::vector<double>& reversed, int b) {
    return reversed.data() + (reversed.size() - 1 - b);
  }
};

// A small deterministic generator (no library random numbers, so the fixture
// is the same on every machine).
class Walk {
 public:
  double uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  double symmetric() { return 2 * uniform() - 1; }

 private:
  uint64_t state_ = 0x7A5C0FFEEULL;
};

inline Bars makeBars(int n) {
  Bars b;
  Walk w;
  double close = 1.1;
  for (int i = 0; i < n; i++) {
    double open = close + (w.uniform() < 0.1 ? 0.004 * w.symmetric() : 0.0002 * w.symmetric());
    const double kind = w.uniform();
    double body = 0.003 * w.symmetric();
    if (kind < 0.15) body = 0.00002 * w.symmetric();  // doji
    else if (kind < 0.3) body *= 3;                     // long body
    close = open + body + 0.0003 * std::sin(i / 9.0);
    const bool shaven = w.uniform() < 0.1;
    const double high = std::max(open, close) + (shaven ? 0.0 : 0.002 * w.uniform());
    const double low = std::min(open, close) - (shaven ? 0.0 : 0.002 * w.uniform());
    b.open.push_back(open);
    b.high.push_back(high);
    b.low.push_back(low);
    b.close.push_back(close);
  }
  b.rOpen.assign(b.open.rbegin(), b.open.rend());
  b.rHigh.assign(b.high.rbegin(), b.high.rend());
  b.rLow.assign(b.low.rbegin(), b.low.rend());
  b.rClose.assign(b.close.rbegin(), b.close.rend());
  return b;
}

class IndicatorTest : public ::testing::Test {
 protected:
  static constexpr int kBars = 400;

  void SetUp() override {
    scriptlib::freeTaBuffers();
    engine::freeSeries(0);
    engine::initGlobalState(0);  // run active, set-up call, LookBack 80, UnstablePeriod 40
    g->DataFlags |= engine::kDataHasRun;
    g->RunState &= ~engine::kRunSetup;
    engine::requireLookBack(engine::kLookBackResetRequest, "");
    engine::recordMessages(true);
    engine::clearRecordedMessages();
    bars = makeBars(kBars);
    std::snprintf(asset.Name, sizeof asset.Name, "%s", "EUR/USD");
    asset.OpenArray = bars.open.data();
    asset.HighArray = bars.high.data();
    asset.LowArray = bars.low.data();
    asset.CloseArray = bars.close.data();
    asset.MeanArray = bars.close.data();
    g->CurrentAsset = &asset;
    g->NumBars = kBars - 1;
    g->MaxBars = kBars;
    g->LookBack = 200;
    g->CurrentBar = 250;
    scriptlib::taAllocBuffers();
  }
  void TearDown() override {
    scriptlib::freeTaBuffers();
    engine::freeSeries(0);
    engine::recordMessages(false);
  }

  // The bars as series at bar b.
  double* close(int b) { return Bars::at(bars.rClose, b); }
  double* open(int b) { return Bars::at(bars.rOpen, b); }
  double* high(int b) { return Bars::at(bars.rHigh, b); }
  double* low(int b) { return Bars::at(bars.rLow, b); }

  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& m : engine::recordedMessages()) out.push_back(m.text);
    return out;
  }

  // Calls run(bar) as the bar loop does: once in the set-up call (at bar 0),
  // then on every bar from first to last; returns the results of those bars.
  std::vector<double> runBars(int first, int last, const std::function<double(int)>& run) {
    g->RunState |= engine::kRunSetup;
    g->CurrentBar = 0;
    run(first);
    engine::checkSeriesConsistency();
    engine::allocSeriesSlots(0);
    std::vector<double> out;
    for (int b = first; b <= last; b++) {
      if (g->RunState & engine::kRunSetup)
        g->RunState |= engine::kRunFirstBar;
      else
        g->RunState &= ~engine::kRunFirstBar;
      g->RunState &= ~engine::kRunSetup;
      g->CurrentBar = b;
      out.push_back(run(b));
      engine::checkSeriesConsistency();
    }
    return out;
  }

  Bars bars;
  engine::AssetRecord asset{};
};

}  // namespace indicators_test
