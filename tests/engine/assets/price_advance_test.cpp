// The price advance: the tick-order simulation inside a bar (two assets of
// tick history, written by the fixture tool and built into bars by the run
// set-up), the per-bar update of prices, slippage moves and trading days, the
// live price filter with its outlier damping, split detection and smoothing,
// and the repair of missing bars. Cases are tables.
#include "engine/assets/price_advance.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_files.h"
#include "engine/assets/run_setup.h"
#include "engine/core/bar_time.h"
#include "engine/core/memory.h"
#include "engine/state/global_state.h"
#include "engine/trades/execution.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;

// Times are counted in days with the time of day as the fraction, so midnight is a whole number.
// This is the date of the tick files below.
constexpr double kMon6Jan2020 = 43836;
constexpr double kSecond = 1.0 / 86400;

double at(int hour, int minute, int second) {
  return kMon6Jan2020 + (hour * 3600 + minute * 60 + second) * kSecond;
}

// Services that also answer the live display and the pump, and record them.
class LiveServices : public assets_test::RecordingServices {
 public:
  // Counts the calls, and lets a test end a pass of price requests in the middle by setting
  // stopOnPump.
  bool pumpStopped() override {
    ++pumps;
    return stopOnPump;
  }
  void setPriceFlow(bool flowing) override { priceFlow = flowing; }
  void setPriceText(const std::string& text) override { priceText = text; }
  int historySourceCode(const char* text) override { return std::string(text) == "WEB" ? 1 : 0; }
  // Hands out the prices stored in quote and succeeds only with a positive close, so the initial
  // zeros stand for a source that has no answer.
  int webQuote(const char*, int source, double* open, double* high, double* low,
               double* close) override {
    webSource = source;
    *open = quote[0], *high = quote[1], *low = quote[2], *close = quote[3];
    return quote[3] > 0;
  }

  bool stopOnPump = false;
  int pumps = 0;
  // Starts as true so that a test notices the call that first switches it off.
  bool priceFlow = true;
  std::string priceText;
  int webSource = 0;
  double quote[4] = {0, 0, 0, 0};
};

// An asset with per-bar arrays of `bars` entries, allocated by the engine's
// allocator (freed by unloadPrices).
AssetRecord* assetWithBars(const char* name, int bars) {
  AssetRecord* a = findAsset(name);
  setupAssetRecord(a, name);
  for (double** p : {&a->OpenArray, &a->CloseArray, &a->HighArray, &a->LowArray, &a->MeanArray,
                     &a->ValueArray, &a->VolumeArray})
    *p = static_cast<double*>(allocZeroed(bars * sizeof(double), "BAR"));
  a->FirstPriceBar = 0;
  a->EndPriceBar = bars - 1;
  return a;
}

// The order is open, high, low, close. The value and volume of the bar stay as they are.
void setBar(AssetRecord* a, int bar, double open, double high, double low, double close) {
  a->OpenArray[bar] = open;
  a->HighArray[bar] = high;
  a->LowArray[bar] = low;
  a->CloseArray[bar] = close;
  a->MeanArray[bar] = (high + low) / 2;
}

class PriceAdvanceTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    // The base set-up runs first, then its services and broker host give way to the recording
    // ones, which the tests can steer and inspect through live.
    setAssetServices(&live);
    setBrokerHost(&live.brokerHost);
    g->RunState &= ~kRunSetup;
    g->RunState |= kRunTest;
  }
  void TearDown() override {
    // This has to come before unloadPrices, which must not get to see an array that a test owns.
    g->BarTimes = nullptr;  // test arrays of bar times are not the engine's
    unloadPrices();
    AssetsTest::TearDown();
  }
  LiveServices live;
};

// ---- tick-order simulation

class TickReplayTest : public PriceAdvanceTest {
 protected:
  // Writes the asset list and two tick histories and lets prepareAssets build bars from them. The
  // tests then replay the stored ticks with processNextTick.
  void SetUp() override {
    PriceAdvanceTest::SetUp();
    writeText("History/AssetsFix.csv",
              "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,"
              "Commission,Symbol\n"
              "EUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n"
              "SPX500,3200,0.5,0,0,0.1,0.01,0,10,1,0,SPX500\n");
    // Three one-minute bars from 10:00; in the middle one both assets have a
    // tick at 10:01:30, and the index's last tick lies on the bar's end.
    writeHistory("History/EURUSD_2020.t1",
                 "2020-01-06 10:00:30 1.1000\n"
                 "2020-01-06 10:01:10 1.1010\n"
                 "2020-01-06 10:01:30 1.1030\n"
                 "2020-01-06 10:01:50 1.1020\n"
                 "2020-01-06 10:02:20 1.1040\n"
                 "2020-01-06 10:02:40 1.1050\n");
    writeHistory("History/SPX500_2020.t1",
                 "2020-01-06 10:00:40 3200\n"
                 "2020-01-06 10:01:20 3201\n"
                 "2020-01-06 10:01:30 3203\n"
                 "2020-01-06 10:02:00 3202\n"
                 "2020-01-06 10:02:30 3204\n");
    g->RunState |= kRunSetup;
    // prepareAssets reads the files and builds the bars, so the tick mode, file suffix, bar period
    // and dates must be in place before it is called.
    g->ModeFlags |= kModeTicks;
    std::snprintf(g->HistorySuffix, 16, ".t1");
    g->BarPeriod = 1;
    g->LookBack = 0;
    g->StartDate = g->EndDate = 20200106;
    ASSERT_EQ(prepareAssets("EUR/USD"), 1) << messages();
    ASSERT_EQ(prepareAssets("SPX500"), 1) << messages();
    g->RunState &= ~kRunSetup;
    eur = findAsset("EUR/USD");
    spx = findAsset("SPX500");
  }
  AssetRecord* eur = nullptr;
  AssetRecord* spx = nullptr;
};

TEST_F(TickReplayTest, TicksOfABarComeEarliestFirstAcrossAssets) {
  // NumBars is the index of the last bar here, so the three minutes are bars 0 to 2.
  ASSERT_EQ(g->NumBars, 2);
  ASSERT_NEAR(barTime(&g->BarTimes[1]), at(10, 1, 0), 1e-9);
  g->CurrentBar = 1;
  // The replay overwrites the current bar's prices tick by tick, so the finished bar is put aside
  // first and brought back by restoreCurrentBars.
  saveCurrentBars();
  struct Tick {
    AssetRecord* asset;
    double time, price;
  };
  // Bar 1 takes the ticks after 10:01:00 up to and including 10:02:00. At 10:01:30 both assets
  // have one, and EUR/USD, prepared first, is expected first.
  const Tick expected[] = {
      {eur, at(10, 1, 10), 1.1010}, {spx, at(10, 1, 20), 3201}, {eur, at(10, 1, 30), 1.1030},
      {spx, at(10, 1, 30), 3203},   {eur, at(10, 1, 50), 1.1020}, {spx, at(10, 2, 0), 3202},
  };
  for (const Tick& t : expected) {
    SCOPED_TRACE(std::string(t.asset->Name) + " at " + std::to_string(t.time));
    // The call returns the time of the tick it has played, or 0 when the bar has no more.
    ASSERT_NEAR(processNextTick(), t.time, 1e-9);
    AssetRecord* other = t.asset == eur ? spx : eur;
    // The flag marks the asset whose tick has just come, so it must be gone from the other one
    // even if that had the tick before.
    EXPECT_TRUE(t.asset->AssetFlags & kAssetNewPrice);
    EXPECT_FALSE(other->AssetFlags & kAssetNewPrice);
    EXPECT_FLOAT_EQ(t.asset->Price, t.price);
    EXPECT_FLOAT_EQ(t.asset->TickClose, t.price);
    EXPECT_NEAR(t.asset->TickTime, t.time, 1e-9);
    EXPECT_FLOAT_EQ(t.asset->CloseArray[1], t.price);
    // The offset follows the simulated time inside the bar: 10 seconds after the first tick, 60
    // after the last.
    EXPECT_NEAR(g->BarTimes[1].tickOffset, t.time - at(10, 1, 0), 1e-9);
  }
  EXPECT_EQ(processNextTick(), 0);
  // The replayed bar holds the ticks of the bar and nothing else.
  EXPECT_FLOAT_EQ(eur->OpenArray[1], 1.1010);
  EXPECT_FLOAT_EQ(eur->HighArray[1], 1.1030);
  EXPECT_FLOAT_EQ(eur->LowArray[1], 1.1010);
  EXPECT_FLOAT_EQ(spx->OpenArray[1], 3201);
  EXPECT_FLOAT_EQ(spx->HighArray[1], 3203);
  EXPECT_EQ(eur->BarTicks, 3);
  // Afterwards the bar and its offset are as they were built.
  eur->CloseArray[1] = 0;
  // The close was set to 0 just before, so finding 1.1020 again proves that the saved prices were
  // copied back. The offset returns to the full minute of a finished bar.
  restoreCurrentBars();
  EXPECT_FLOAT_EQ(eur->CloseArray[1], 1.1020);
  EXPECT_NEAR(g->BarTimes[1].tickOffset, 1.0 / 1440, 1e-9);
}

TEST_F(TickReplayTest, ABarWithoutTicksStartsFromTheLatestTick) {
  g->CurrentBar = 1;
  // Plays bar 1 to its end, which leaves the 10:02:00 tick at 3202 as the latest of the index.
  while (processNextTick() != 0) {
  }
  // In the next bar the index has one tick, the euro two; each asset's bar
  // starts from its latest tick until its own first tick arrives.
  g->CurrentBar = 2;
  ASSERT_NEAR(processNextTick(), at(10, 2, 20), 1e-9);
  EXPECT_FLOAT_EQ(eur->OpenArray[2], 1.1040);
  EXPECT_FLOAT_EQ(spx->OpenArray[2], 3202) << "started from the 10:02:00 tick";
  EXPECT_FLOAT_EQ(spx->CloseArray[2], 3202);
  ASSERT_NEAR(processNextTick(), at(10, 2, 30), 1e-9);
  // The index's first tick of its own starts the bar anew: the open becomes 3204, and the 3202 it
  // was filled with doesn't remain.
  EXPECT_FLOAT_EQ(spx->OpenArray[2], 3204);
  ASSERT_NEAR(processNextTick(), at(10, 2, 40), 1e-9);
  EXPECT_FLOAT_EQ(eur->OpenArray[2], 1.1040);
  EXPECT_FLOAT_EQ(eur->HighArray[2], 1.1050);
  EXPECT_EQ(processNextTick(), 0);
}

// Without a record the bar's first stored record is replayed and the asset's
// record cursor starts again; a bar without records is an error.
TEST_F(TickReplayTest, ReplayWithoutARecordTakesTheBarsFirstRecord) {
  g->CurrentBar = 1;
  while (processNextTick() != 0) {
  }
  ASSERT_EQ(eur->BarTicks, 3);
  const uint8_t* first = replayTickIntoBar(eur, nullptr);
  ASSERT_NE(first, nullptr);
  // The result points into the asset's stored records and isn't a copy.
  EXPECT_EQ(first, eur->BarTickArray[1]);
  // The count was 3 after the full replay. It falls to 1, and price, tick time and bar offset go
  // back to the tick at 10:01:10.
  EXPECT_EQ(eur->BarTicks, 1) << "the cursor starts again, after the first record";
  EXPECT_FLOAT_EQ(eur->Price, 1.1010);
  EXPECT_NEAR(eur->TickTime, at(10, 1, 10), 1e-9);
  EXPECT_NEAR(g->BarTimes[1].tickOffset, at(10, 1, 10) - at(10, 1, 0), 1e-9);

  // A zeroed record has a name but no stored ticks, which leads to the error and a null result.
  AssetRecord none{};
  std::snprintf(none.Name, sizeof none.Name, "XYZ");
  clearRecordedMessages();
  EXPECT_EQ(replayTickIntoBar(&none, nullptr), nullptr);
  EXPECT_EQ(messages(), "\nError 031 - not enough price history: XYZ");
  EXPECT_EQ(modeOf("Error 031"), 0x405);
}

TEST_F(TickReplayTest, LastBarWithRecordsEndsTheBars) {
  g->CurrentBar = 1;
  updateAssetPrices();
  EXPECT_FALSE(g->RunState & kRunEndOfBars);
  EXPECT_FLOAT_EQ(eur->Price, 1.1020);
  EXPECT_FLOAT_EQ(spx->Price, 3202);
  g->CurrentBar = 2;
  // Bar 2 is the last one with ticks, so its update sets the end flag, which the update of bar 1
  // left clear.
  updateAssetPrices();
  EXPECT_TRUE(g->RunState & kRunEndOfBars);
}

// ---- per-bar update

TEST_F(PriceAdvanceTest, SlipMoveFollowsTheNextBarsFirstMove) {
  // The move is the distance from the next bar's open to the price in question, divided as stated
  // below. The first row gives 0.3 / 7.746 = 0.0387; with a slippage of -10 the larger divisor
  // wins and gives 0.03.
  struct Case {
    const char* name;
    double open, high, low, close, nextOpen, slippage, move;
  };
  // BarPeriod 1: the divisor is max(sqrt(60), |Slippage|).
  const Case cases[] = {
      {"rising bar: up to the high", 1.0, 1.3, 0.9, 1.2, 1.0, 5, 0.3 / std::sqrt(60.0)},
      {"falling bar: down to the low", 1.0, 1.3, 0.9, 0.95, 1.0, 5, -0.1 / std::sqrt(60.0)},
      {"flat bar: to the next open", 1.0, 1.3, 0.9, 1.0, 1.05, 5, 0.05 / std::sqrt(60.0)},
      {"large slippage divides", 1.0, 1.3, 0.9, 1.2, 1.0, -10, 0.3 / 10},
      {"no slippage, no move", 1.0, 1.3, 0.9, 1.2, 1.0, 0, 0},
      {"-0 slippage, no move", 1.0, 1.3, 0.9, 1.2, 1.0, -0.0, 0},
      {"NaN slippage: the root divides", 1.0, 1.3, 0.9, 1.2, 1.0, std::nan(""), 0.3 / std::sqrt(60.0)},
      {"large slippage again", 1.0, 1.3, 0.9, 0.95, 1.0, 12, -0.1 / 12},
      {"small slippage again", 1.0, 1.3, 0.9, 0.95, 1.0, -2, -0.1 / std::sqrt(60.0)},
  };
  g->BarPeriod = 1;
  AssetRecord* a = assetWithBars("EUR/USD", 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->Slippage = c.slippage;
    // Bar 4 is the next bar, whose first move is wanted, and bar 5 is needed for the flat case,
    // where the move goes to the following open.
    g->CurrentBar = 3;
    setBar(a, 3, 1, 1, 1, 1);
    setBar(a, 4, c.open, c.high, c.low, c.close);
    setBar(a, 5, c.nextOpen, c.nextOpen, c.nextOpen, c.nextOpen);
    // An impossible value, so that the rows expecting 0 fail if the update doesn't write the
    // field.
    a->SlipMove = 99;
    updateAssetPrices();
    EXPECT_NEAR(a->SlipMove, c.move, 1e-12);
    EXPECT_EQ(a->Price, 1);
  }
  // Another bar period: the root follows it (sqrt(4 * 60) > |Slippage| = 2).
  g->BarPeriod = 4;
  // The last row's bars and slippage still apply, so only the root changes: -0.1 / 15.49 =
  // -0.00646.
  updateAssetPrices();
  EXPECT_NEAR(a->SlipMove, -0.1 / std::sqrt(240.0), 1e-12);
}

TEST_F(PriceAdvanceTest, DayMarksCountBarsBetweenPriceChanges) {
  // No hour zone: every bar whose prices changed starts a new day.
  const double closes[] = {1.0, 1.1, 1.2, 1.3, 1.3, 1.3, 1.3, 1.4};
  // A mark other than 0 starts a new day and gives, as a negative number, the bars that passed
  // since the previous start. Bar 7 follows three unchanged bars, 4 to 6, and gets -3. Bar 3 comes
  // straight after the start at bar 2 and gets 1, because 0 means that no day starts.
  const int marks[] = {0, 0, -1, 1, 0, 0, 0, -3};
  AssetRecord* a = assetWithBars("EUR/USD", 10);
  for (int i = 0; i < 8; ++i) setBar(a, i, closes[i], closes[i], closes[i], closes[i]);
  for (int bar = 1; bar < 8; ++bar) {
    g->CurrentBar = bar;
    updateAssetPrices();
    EXPECT_EQ(a->DayMark, marks[bar]) << "bar " << bar;
  }
  EXPECT_EQ(a->LastPriceBar, 7);
}

TEST_F(PriceAdvanceTest, HourZoneStartsADayWhenTheLocalHourWraps) {
  // Six-hour bars from Monday 00:00; the hours of the bars are 0, 6, 12, 18, 0 ...
  // A frame offset of two bars (720 minutes) counts them 12 hours earlier:
  // 18, 0, 6, 12, 18, 0 ... from bar 1 on.
  const struct {
    int frameOffset, shift;
    int marks[9];
  } cases[] = {
      {0, 0, {0, 0, 0, 0, -3, 0, 0, 0, -3}},
      {2, 12, {0, 0, -1, 0, 0, 0, -3, 0, 0}},
  };
  BarTimeRecord times[9] = {};
  for (int i = 0; i < 9; ++i) times[i].time = kMon6Jan2020 + i * 0.25;
  g->BarTimes = times;
  g->NumBars = g->MaxBars = 9;
  g->BarOffset = 0;
  g->BarPeriod = 360;
  AssetRecord* a = assetWithBars("EUR/USD", 9);
  a->HourZone = 0;
  // The prices change at each bar, so marks only at every fourth bar show that the clock decides
  // once a zone is set.
  for (int i = 0; i < 9; ++i) setBar(a, i, 1 + i * 0.01, 1 + i * 0.01, 1 + i * 0.01, 1 + i * 0.01);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frameOffset);
    g->FrameOffset = c.frameOffset;
    // Forgets the day count and last hour of the previous row, which would otherwise run on into
    // the first marks of this one.
    resetAssetBarState(a);
    for (int bar = 1; bar < 9; ++bar) {
      g->CurrentBar = bar;
      updateAssetPrices();
      EXPECT_EQ(a->DayMark, c.marks[bar]) << "bar " << bar;
      // Twelve hours earlier and twelve later give the same hour of the day, so the shift can be
      // added: bar 1 gives (6 + 12) % 24 = 18.
      EXPECT_EQ(a->LastHour, (bar * 6 + c.shift) % 24) << "bar " << bar;
    }
  }
  // The bar times are a local array that ends with this test, so the engine must not keep the
  // pointer.
  g->BarTimes = nullptr;
}

TEST_F(PriceAdvanceTest, BrokerPricesInLiveTrading) {
  // The state is assigned as a whole, which also drops the test-run flag from SetUp. The execution
  // has to be switched to live as well.
  g->RunState = kRunTrade | kRunActive;
  engine::useExecution(engine::liveExecution());
  g->CurrentBar = 2;
  AssetRecord* a = assetWithBars("EUR/USD", 5);
  a->Price = 1.1;
  live.broker.Price = 1.2;
  live.broker.Spread = 0.0002;
  live.broker.RollLong = -1;
  live.broker.RollShort = 0.5;
  // A broker that doesn't answer leaves the asset alone, day count included.
  updateAssetPrices();
  EXPECT_EQ(a->Price, 1.1);
  EXPECT_EQ(a->DayBars, 0);
  live.brokerAnswers = true;
  g->BrokerPatch = 16;
  updateAssetPrices();
  EXPECT_EQ(a->Price, 1.2);
  EXPECT_EQ(a->Spread, 0.0002);
  EXPECT_EQ(a->RollLong, 0) << "patch bit 16 ignores the broker's rollover";
  EXPECT_EQ(a->DayBars, 1);
  // The request that got no answer is recorded too, hence two entries.
  EXPECT_EQ(live.brokerCalls, (std::vector<std::string>{"EUR/USD", "EUR/USD"}));
}

TEST_F(PriceAdvanceTest, WebPriceSourceFillsTheLiveBar) {
  g->RunState = kRunTrade | kRunActive;
  engine::useExecution(engine::liveExecution());
  g->CurrentBar = 2;
  AssetRecord* a = assetWithBars("SPX500", 5);
  // The text makes historySourceCode return 1, which sends the update to webQuote instead of the
  // broker. The last check confirms that the broker wasn't asked.
  std::snprintf(a->PriceAccount, sizeof a->PriceAccount, "WEB");
  setBar(a, 1, 3190, 3195, 3185, 3192);
  live.quote[0] = 3193, live.quote[1] = 3210, live.quote[2] = 3191, live.quote[3] = 3205;
  updateAssetPrices();
  EXPECT_EQ(live.webSource, 1 | 0xC00);
  EXPECT_EQ(a->Price, 3205);
  EXPECT_EQ(a->OpenArray[2], 3193);
  EXPECT_EQ(a->HighArray[2], 3210);
  EXPECT_EQ(a->LowArray[2], 3191);
  EXPECT_EQ(a->MeanArray[2], (3210 + 3191) / 2.0);
  EXPECT_EQ(a->LastPriceBar, 2);
  EXPECT_TRUE(live.brokerCalls.empty());
}

TEST_F(PriceAdvanceTest, MissingBarsAreFilledFromTheLastPrice) {
  g->NumBars = g->MaxBars = 8;
  AssetRecord* a = assetWithBars("EUR/USD", 8);
  setBar(a, 2, 1.0, 1.2, 0.9, 1.1);
  a->LastPriceBar = 2;
  // Bars 3 and 4 lie between the last price and the current bar. Both get the close of bar 2 as
  // open and close, and its high and low as they are.
  g->CurrentBar = 4;
  EXPECT_EQ(fillMissingBars(), 1);
  for (int bar : {3, 4}) {
    EXPECT_EQ(a->OpenArray[bar], 1.1) << bar;
    EXPECT_EQ(a->CloseArray[bar], 1.1) << bar;
    EXPECT_EQ(a->HighArray[bar], 1.2) << bar;
    EXPECT_EQ(a->LowArray[bar], 0.9) << bar;
  }
  EXPECT_EQ(fillMissingBars(), 0) << "nothing is missing any more";
}

// ---- live price filter

class LivePricesTest : public PriceAdvanceTest {
 protected:
  void SetUp() override {
    PriceAdvanceTest::SetUp();
    g->RunState = kRunTrade | kRunActive;
    engine::useExecution(engine::liveExecution());
    g->CurrentBar = 5;
    g->NumBars = g->MaxBars = 10;
    a = assetWithBars("EUR/USD", 10);
    // The smoothing test measures jumps in pips, so 1.0020 after 1.0 is a jump of 20.
    a->PIP = 0.0001;
    a->Price = 1.0;
    a->Spread = 0.0002;
    g->AssetCount = 1;
    g->CurrentAsset = a;
    live.brokerAnswers = true;
    // The counters are shared by the whole program and would carry over from one test to the next.
    liveFilterCounters() = {0, 0, 0};
  }
  // Sets the broker's answer and runs one pass. With a single asset the result is 1 if its price
  // counts as new and 0 if not.
  int poll(double price, double spread) {
    live.broker.Price = price;
    live.broker.Spread = spread;
    return updateLivePrices();
  }
  AssetRecord* a = nullptr;
};

TEST_F(LivePricesTest, OutliersSplitsAndJumps) {
  struct Case {
    const char* name;
    double outlierRatio;
    int smoothing;
    double price, spread;  // from the broker
    double newPrice, newSpread;
    const char* text;
  };
  // An outlier moves the price by a hundredth of the distance: 1.0 + 0.01 * 0.10 = 1.001. The
  // display shows the broker's own price, with an exclamation mark when it was damped. Halving is
  // a 2:1 split and passes whole even though it exceeds 1.5. Smoothing takes the middle of old and
  // new for price and spread, so 1.0020 becomes 1.0010 and 0.0004 becomes 0.0003.
  const Case cases[] = {
      {"outlier damped", 1.05, 0, 1.10, 0.0002, 1.001, 0.0002, "1.10000 !"},
      {"halving is a split, taken whole", 1.5, 0, 0.50, 0.0001, 0.50, 0.0001, "0.50000 *"},
      {"jump of 20 pips smoothed halfway", 0, 3, 1.0020, 0.0004, 1.0010, 0.0003, "1.00200 *"},
      {"move of 5 pips taken whole", 0, 3, 1.0005, 0.0004, 1.0005, 0.0004, "1.00050 *"},
      {"negative spread dropped", 3, 0, 1.0001, -0.0001, 1.0001, 0, "1.00010 *"},
      {"negative spread kept without ratio", 0, 0, 1.0001, -0.0001, 1.0001, -0.0001, "1.00010 *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->Price = 1.0;
    a->Spread = 0.0002;
    // The asset's last price lies one bar back, so the poll has to fill the current bar 5.
    a->LastPriceBar = 4;
    liveFilterCounters().outliers = 0;
    g->OutlierRatio = c.outlierRatio;
    g->PriceSmoothing = c.smoothing;
    EXPECT_EQ(poll(c.price, c.spread), 1);
    EXPECT_NEAR(a->Price, c.newPrice, 1e-12);
    EXPECT_NEAR(a->Spread, c.newSpread, 1e-12);
    EXPECT_EQ(live.priceText, c.text);
    EXPECT_TRUE(a->AssetFlags & kAssetNewPrice);
    EXPECT_NEAR(a->CloseArray[5], c.newPrice, 1e-12);
    EXPECT_NEAR(a->ValueArray[5], a->Spread, 1e-12);
    // The spread is also written ahead into the next bar.
    EXPECT_NEAR(a->ValueArray[6], a->Spread, 1e-12);
  }
}

TEST_F(LivePricesTest, NextUndampedPriceClearsTheOutlierMark) {
  g->OutlierRatio = 1.05;
  EXPECT_EQ(poll(1.10, 0.0002), 1);
  EXPECT_EQ(live.priceText, "1.10000 !");
  EXPECT_EQ(liveFilterCounters().outliers, 1);
  EXPECT_FLOAT_EQ(g->SplitFactor, 1);
  // The damped price is 1.001, so 1.002 is an ordinary step: it is taken whole and resets the
  // outlier count.
  EXPECT_EQ(poll(1.002, 0.0002), 1);
  EXPECT_EQ(liveFilterCounters().outliers, 0);
  EXPECT_EQ(live.priceText, "1.00200 *");
  EXPECT_EQ(a->Price, 1.002);
}

TEST_F(LivePricesTest, UnchangedPriceInTheSameBarIsNoNews) {
  a->LastPriceBar = 5;
  // Set beforehand to show that a poll without news removes the flag.
  a->AssetFlags |= kAssetNewPrice;
  EXPECT_EQ(poll(1.0, 0.0002), 0);
  EXPECT_FALSE(a->AssetFlags & kAssetNewPrice);
  EXPECT_EQ(live.priceText, "1.00000");
  // The broker did answer, so an unchanged price mustn't count as an empty poll.
  EXPECT_EQ(liveFilterCounters().offline, 0);
}

TEST_F(LivePricesTest, BrokerPricesInCentsAndWithAMultiplier) {
  // Without an outlier ratio, the later jump from 1.03 to 2.5 isn't damped.
  g->OutlierRatio = 0;
  a->SourceFlags |= kSourceCents;
  EXPECT_EQ(poll(103.0, 0.02), 1);
  EXPECT_NEAR(a->Price, 1.03, 1e-12);
  EXPECT_NEAR(a->Spread, 0.0002, 1e-12);
  a->SourceFlags = 0;
  a->PriceMultiplier = 2;
  a->PriceOffset = 0.5;
  EXPECT_EQ(poll(1.0, 0.0001), 1);
  // The multiplier comes first and the offset second: 1.0 * 2 + 0.5 = 2.5. The spread is only
  // multiplied, since an offset moves ask and bid alike.
  EXPECT_NEAR(a->Price, 2.5, 1e-12);
  EXPECT_NEAR(a->Spread, 0.0002, 1e-12);
}

TEST_F(LivePricesTest, PricesStopFlowingAfterAHundredEmptyPolls) {
  live.brokerAnswers = false;
  // The flow still holds after 101 polls without an answer and stops with the next one. A single
  // answer then restores it and sets the count back to 0.
  for (int i = 1; i <= 101; ++i) {
    EXPECT_EQ(updateLivePrices(), 0);
    EXPECT_EQ(live.priceText, "XXXXX");
    ASSERT_TRUE(live.priceFlow) << "poll " << i;
  }
  EXPECT_EQ(updateLivePrices(), 0);
  EXPECT_FALSE(live.priceFlow);
  live.brokerAnswers = true;
  EXPECT_EQ(poll(1.0001, 0.0002), 1);
  EXPECT_TRUE(live.priceFlow);
  EXPECT_EQ(liveFilterCounters().offline, 0);
}

TEST_F(LivePricesTest, EveryFifthPriceRequestPumpsAndAStopEndsThePass) {
  // The first poll makes the fourth request and doesn't pump. The second makes the fifth, where
  // the stop ends the pass with 0.
  liveFilterCounters().priceCalls = 3;
  EXPECT_EQ(poll(1.0001, 0.0002), 1);
  EXPECT_EQ(live.pumps, 0);
  live.stopOnPump = true;
  EXPECT_EQ(poll(1.0002, 0.0002), 0);
  EXPECT_EQ(live.pumps, 1);
  EXPECT_EQ(a->Price, 1.0001) << "the pass ended before the price was taken";
}

TEST_F(LivePricesTest, ScriptPricedAssetCountsWhenItHasARecentPrice) {
  a->AssetFlags |= kAssetNoSymbol;
  a->Price = 1.05;
  // The current bar is 5, so a last price at bar 3 is too old to count, while one from bar 4 is
  // recent enough.
  a->LastPriceBar = 3;
  EXPECT_EQ(updateLivePrices(), 0);
  a->LastPriceBar = 4;
  EXPECT_EQ(updateLivePrices(), 1);
  EXPECT_TRUE(live.brokerCalls.empty());
  // The price set by the script is carried into the current bar without a request to the broker,
  // which is why the display has no broker price to show.
  EXPECT_EQ(a->CloseArray[5], 1.05);
  EXPECT_EQ(live.priceText, "XXXXX *");
}

}  // namespace
}  // namespace engine
