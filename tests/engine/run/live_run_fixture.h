// The frame of the tests of the live bar wait (engine/run/live_loop.h): a
// session open for a Trade run at bar 10 of kBars bars whose times the test
// sets, EUR/USD its one asset with price series of the test's own, the
// recording analysis and run parts, and the test's clock, which the test
// installs where its wait begins. The test wires the broker its own way
// between openLiveSession and startLiveRun.
#pragma once

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/core/bar_time_record.h"
#include "engine/core/engine_clock.h"
#include "engine/run/live_loop.h"
#include "engine/trades/component_status.h"
#include "engine/state/global_state.h"
#include "engine/trades/execution.h"
#include "recording_services.h"
#include "session_fixture.h"
#include "tests/engine/core/test_clock.h"

namespace engine_test {

class LiveRunTest : public SessionTest {
 protected:
  // For SetUp, first: the session, the window's run mode Trade.
  void openLiveSession() {
    openSession(&analysis, &parts);
    window.answers.runMode = engine::kRunModeTrade;
  }
  // For SetUp, last: the live wait's state fresh, the run active at bar 10
  // of bars of barPeriod minutes, and the asset at `price` with its spread,
  // as the lookback left it.
  void startLiveRun(int barPeriod, double price) {
    using engine::g;
    engine::resetLiveState();
    g->RunState = engine::kRunTrade | engine::kRunActive;
    engine::useExecution(engine::liveExecution());
    g->BarPeriod = barPeriod;
    g->BarOffset = 0;
    g->MaxBars = kBars;
    g->NumBars = kBars - 1;
    g->BarTimes = times;
    g->StartBar = g->CurrentBar = 10;
    asset = engine::findAsset("EUR/USD");
    engine::setupAssetRecord(asset, "EUR/USD");
    asset->OpenArray = open, asset->CloseArray = close, asset->HighArray = high;
    asset->LowArray = low, asset->MeanArray = mean;
    asset->PIP = 0.0001;
    asset->Price = price;
    asset->Spread = 0.0002;
    asset->EndPriceBar = kBars - 1;
    g->AssetCount = 1;
    g->CurrentAsset = asset;
  }
  // For TearDown, last: the system clock, the live wait's state and the
  // asset map as they were, and the session closed. The component statuses
  // go with the assets they point at (the program clears them at the start
  // of each session, which the test's run parts only record).
  void closeLiveSession() {
    engine::setEngineClock(nullptr);
    engine::resetLiveState();
    engine::resetComponentStatus(3);
    engine::clearAssetMap();
    closeSession();
  }

  static constexpr int kBars = 40;
  engine::BarTimeRecord times[kBars] = {};
  double open[kBars] = {}, close[kBars] = {}, high[kBars] = {}, low[kBars] = {}, mean[kBars] = {};
  engine::AssetRecord* asset = nullptr;
  Calls calls;
  RecordingAnalysis analysis{calls};
  RecordingParts parts{calls};
  TestClock clock;
};

}  // namespace engine_test
