// Price access: the checked reader (LookBack requests, gaps, splits,
// outliers), time frames, look-ahead, market values, script quotes and the bar
// and record operations.
#include "engine/assets/price_access.h"

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/core/bar_time.h"
#include "engine/core/memory.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;

// Bars run from 0 to 19. The fixture puts the last index, 19, into EndPriceBar and NumBars and the
// count, 20, into MaxBars.
constexpr int kBars = 20;

// One asset with kBars bars; bar i has close 1 + i / 100 and the other prices
// around it. The arrays belong to the test.
class PriceAccessTest : public AssetsTest {
 protected:
  // The table of current-bar cases calls this again for each row, so it has to bring back the
  // prices, the array pointers, the current asset and the current bar that a row may have changed.
  void SetUp() override {
    AssetsTest::SetUp();
    // The reader remembers what it has reported, such as an outlier at a bar. Left over from
    // earlier, that memory would silence a message that a test expects.
    resetPriceReports();
    asset = findAsset("EUR/USD");
    setupAssetRecord(asset, "EUR/USD");
    // assign may move a vector's storage, so the asset gets its array pointers only further down.
    for (auto* v : {&open, &close, &high, &low, &mean, &value, &volume}) v->assign(kBars, 0.0);
    for (int i = 0; i < kBars; ++i) {
      // Closes rise from 1.00 to 1.19. No two bars share a close, so an equality check shows which
      // bar was read, and neighbours differ by 1 % at most, far from an outlier.
      close[i] = 1 + i / 100.0;
      open[i] = close[i] - 0.002;
      high[i] = close[i] + 0.005;
      low[i] = close[i] - 0.005;
      mean[i] = (high[i] + low[i]) / 2;
      value[i] = 0.0001 * i;
      volume[i] = 10.0 * i;
    }
    // The value and volume arrays aren't attached here. The tests that need them do it themselves,
    // after checking the answer without them where that matters.
    asset->OpenArray = open.data();
    asset->CloseArray = close.data();
    asset->HighArray = high.data();
    asset->LowArray = low.data();
    asset->MeanArray = mean.data();
    asset->FirstPriceBar = 0;
    asset->EndPriceBar = kBars - 1;
    g->CurrentAsset = asset;
    g->NumBars = kBars - 1;
    g->MaxBars = kBars;
    g->CurrentBar = 10;
    g->RunState &= ~kRunSetup;
  }
  AssetRecord* asset = nullptr;
  // The asset only points into these vectors, so a test may change elements but must not resize
  // them.
  std::vector<double> open, close, high, low, mean, value, volume;
};

TEST_F(PriceAccessTest, OffsetsAskForLookBack) {
  g->RunState |= kRunSetup;
  g->LookBack = 1;
  g->CurrentBar = 2;
  // Bar 2 with offset 3 would be bar -1, which is limited to bar 0.
  EXPECT_EQ(priceClose(3), close[0]) << "an offset before the first bar reads bar 0";
  EXPECT_EQ(g->LookBack, 3) << "the set-up call raises LookBack";

  g->RunState &= ~kRunSetup;
  // Offset 5 against a LookBack of 2 gives the excess of 3 in the message. The price is still
  // read, from bar 10 - 5 = 5.
  g->LookBack = 2;
  g->CurrentBar = 10;
  EXPECT_EQ(priceClose(5), close[5]);
  // LookBack was lowered below the set-up's 3: said before the excess.
  EXPECT_EQ(messages(),
            "\nWarning 046: the script lowered LookBack to 2 after its set-up had set it to 3"
            "\nError 046: price LookBack exceeded by 3 bars (5)");
  clearRecordedMessages();
  priceClose(7);
  EXPECT_TRUE(recordedMessages().empty()) << "the excess is reported once per run";
}

TEST_F(PriceAccessTest, GapsAreFilledFromThePreviousBar) {
  g->OptionFlags = 2;
  close[9] = 1.2345;
  // A close of 0 is a gap. The read writes the close of bar 9 into the array as well as returning
  // it, and the message shows both values.
  close[10] = 0;
  EXPECT_EQ(priceClose(0), 1.2345);
  EXPECT_EQ(close[10], 1.2345) << "a later read sees the filled value";
  EXPECT_NE(messages().find("\nWarning 035: EUR/USD gap at #10 "), std::string::npos) << messages();
  EXPECT_NE(messages().find(" 0->1.23450"), std::string::npos) << messages();
}

// The read of every bar answers a plain price inline and sends everything
// else the whole way: a previous price of 0 takes the price, a bar outside the
// asset's prices is read as it is, an asset without a name reads 0.
TEST_F(PriceAccessTest, PricesThatNeedMoreThanTheReadGoTheWholeWay) {
  // Here the filling goes backwards: bar 10 has a price and bar 9 has none, so bar 9 receives
  // 1.10.
  close[9] = 0;
  EXPECT_EQ(priceClose(0), close[10]);
  EXPECT_EQ(close[9], close[10]) << "the previous bar takes the price";

  asset->FirstPriceBar = 10;  // the first bar with prices: no split or outlier test
  g->OutlierRatio = 1.2;
  // A step from 1.65 to 1.10 is a ratio of 1.5, well over the outlier ratio of 1.2. Only the rule
  // for the first bar with prices keeps this read quiet.
  close[9] = 1.5 * close[10];
  EXPECT_EQ(priceClose(0), close[10]);
  EXPECT_EQ(g->SplitFactor, 0.0f);
  EXPECT_TRUE(recordedMessages().empty()) << messages();
  // With the same prices, bar 9 now belongs to the asset's range and may be compared, so the step
  // is found and SplitFactor becomes 1.
  asset->FirstPriceBar = 0;
  EXPECT_EQ(priceClose(0), close[10]);
  EXPECT_EQ(g->SplitFactor, 1.0f) << "an outlier within the prices";

  asset->Name[0] = '\0';
  EXPECT_EQ(priceClose(0), 0.0);
  EXPECT_NE(messages().find("\nWarning 035: no asset name!"), std::string::npos) << messages();
}

TEST_F(PriceAccessTest, TheCloseOfTheCurrentBarInEveryCaseAroundTheCommonOne) {
  // priceClose(0) as a script calls it on every bar: each case changes one
  // thing of the common case (the current bar of a named asset whose close
  // and previous close are set, no time frame, no detrending, no live run)
  // and states what the read gives and leaves.
  struct Case {
    const char* name;
    std::function<void()> change;
    int want;            // the bar whose close (as it is after the read) comes back;
                         // kZero for 0, kNaN for a NaN
    int frameFactor;     // FrameFactor afterwards
    float splitFactor;   // SplitFactor afterwards
    const char* message; // a message the read prints, or ""
  };
  // Both are negative so that they can't be mistaken for a bar index, and both are tested before
  // want is used as one.
  enum { kZero = -1, kNaN = -2 };
  // A positive time frame is its own factor, -3 gives 4, and 0 leaves the old factor standing,
  // here 3. Bar 25 is limited to 19. The outlier row steps from 1.3 to 1.10, a ratio of 1.18
  // against 1.05, and sets SplitFactor to 1; the split row steps from 2.20 to 1.10 and sets it to
  // 2.
  const Case cases[] = {
      {"common", [] {}, 10, 1, 0, ""},
      {"time frame 4", [] { g->TimeFrame = 4; }, 10, 4, 0, ""},
      {"synchronised frame", [] { g->TimeFrame = -3; }, 10, 4, 0, ""},
      {"a stale factor", [] { g->FrameFactor = 3; }, 10, 1, 0, ""},
      {"no time frame", [] { g->TimeFrame = 0; g->FrameFactor = 3; }, 10, 3, 0, ""},
      {"past the bars", [] { g->CurrentBar = 25; }, 19, 1, 0, ""},
      {"the first bar", [] { g->CurrentBar = 0; }, 0, 1, 0, ""},
      {"a gap", [this] { close[10] = 0; }, 10, 1, 0, "gap at #10"},
      {"a gap before", [this] { close[9] = 0; }, 10, 1, 0, ""},
      {"an outlier", [this] { g->OutlierRatio = 1.05; close[9] = 1.3; }, 10, 1, 1,
       "outlier at #10"},
      {"a split", [this] { g->OutlierRatio = 1.2; close[9] = 2 * close[10]; }, 10, 1, 2,
       "2:1 split at bar 10"},
      {"before the prices", [this] {
         // This is the step of the split row, but bar 9 now lies before the asset's prices, so
         // there is nothing to compare with and SplitFactor stays 0.
         g->OutlierRatio = 1.2; close[9] = 2 * close[10]; asset->FirstPriceBar = 10; }, 10, 1, 0, ""},
      {"an invalid close", [this] { close[10] = std::nan(""); }, kNaN, 1, 0,
       "Error 015: invalid EUR/USD price at bar 10"},
      {"no asset name", [this] { asset->Name[0] = 0; }, kZero, 1, 0, "no asset name"},
      {"no mean prices", [this] { asset->MeanArray = nullptr; }, kZero, 1, 0, ""},
      {"no asset", [] { g->CurrentAsset = nullptr; }, kZero, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Only the verbosity bits are replaced. The gap, outlier and split messages are expected at
    // this level.
    g->OptionFlags = (g->OptionFlags & ~kOptVerbosity) | 2;
    g->TimeFrame = 1;
    g->FrameFactor = 1;
    g->SplitFactor = 0;
    // No split is looked for at a ratio of 2, so the rows about outliers and splits lower it
    // themselves.
    g->OutlierRatio = 2;
    c.change();
    // Taken after the change and before the read, because the read itself may write to bar 9, as
    // it does when that close is 0.
    const double before9 = close[9];
    const double got = priceClose(0);
    // A NaN is unequal even to itself, so this row can't go through EXPECT_EQ.
    if (c.want == kNaN)
      EXPECT_TRUE(std::isnan(got)) << got;
    else
      EXPECT_EQ(got, c.want == kZero ? 0.0 : close[c.want]);
    // The check above compares the result with close[10] as the read left it, which would hold for
    // any filled value. This one shows where the value came from.
    if (std::string(c.name) == "a gap") EXPECT_EQ(close[10], before9) << "the gap takes the previous close";
    EXPECT_EQ(g->FrameFactor, c.frameFactor);
    EXPECT_EQ(g->SplitFactor, c.splitFactor);
    if (*c.message)
      EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
    else
      EXPECT_TRUE(recordedMessages().empty()) << messages();
    clearRecordedMessages();
  }
}

TEST_F(PriceAccessTest, OutliersAndSplitsAreReportedOncePerBar) {
  g->OptionFlags = 2;
  g->OutlierRatio = 1.2;
  // Bar 5 rises from 49 to 100, for which splitRatio gives 0, so it is an outlier. Bar 6 falls
  // from 100 to 50, which is exactly 2:1.
  close[4] = 49;
  close[5] = 100;
  close[6] = 50;
  g->CurrentBar = 5;
  EXPECT_EQ(priceClose(0), 100.0) << "an outlier is reported, not changed";
  EXPECT_EQ(g->SplitFactor, 1.0f);
  EXPECT_NE(messages().find("\nWarning 035: EUR/USD outlier at #5 "), std::string::npos) << messages();
  EXPECT_EQ(modeOf("outlier"), 0x40005);
  clearRecordedMessages();
  EXPECT_EQ(priceClose(0), 100.0);
  EXPECT_TRUE(recordedMessages().empty()) << "once per bar index";

  g->CurrentBar = 6;
  EXPECT_EQ(priceClose(0), 50.0);
  EXPECT_EQ(g->SplitFactor, 2.0f);
  EXPECT_NE(messages().find("\nEUR/USD 2:1 split at bar 6 "), std::string::npos) << messages();
  EXPECT_NE(messages().find("  100.00->50.00"), std::string::npos) << messages();

  clearRecordedMessages();
  // Bar 6 has been reported by now, so going back to the outlier at bar 5 prints nothing.
  g->CurrentBar = 5;
  priceClose(0);
  EXPECT_TRUE(recordedMessages().empty()) << "reports go in ascending bar order only";

  resetPriceReports();
  g->OutlierRatio = 2;
  // SplitFactor still holds a value from the reads above. Setting it to 0 lets the check see that
  // the same 100 to 50 step leaves it alone.
  g->SplitFactor = 0;
  g->CurrentBar = 6;
  priceClose(0);
  EXPECT_EQ(g->SplitFactor, 0.0f) << "no split is detected with OutlierRatio 2 or more";
}

TEST_F(PriceAccessTest, RatioTests) {
  g->OutlierRatio = 1.2;
  // The first number is the new price, the second the one before it. A fall from 31 to 10 is near
  // enough to 3:1, while 2.5 is near no whole ratio. A ratio of 20.5 still gives 20, but 22 gives
  // 0 although it is whole, so there is an upper limit.
  struct Case {
    double a, b;
    int split;
  };
  for (const Case& c : {Case{50, 100, 2}, Case{100, 49, 0}, Case{10, 31, 3}, Case{10, 25, 0},
                        Case{1, 20.5, 20}, Case{1, 22, 0}, Case{0, 100, 0}})
    EXPECT_EQ(splitRatio(c.a, c.b), c.split) << c.a << " " << c.b;
  EXPECT_EQ(isPriceOutlier(100, 49), 1);
  EXPECT_EQ(isPriceOutlier(50, 49), 0);
  // The test works in both directions: 49 / 40 = 1.225 exceeds 1.2 just as 100 / 49 does, while 50
  // / 49 = 1.02 doesn't.
  EXPECT_EQ(isPriceOutlier(40, 49), 1);
  EXPECT_EQ(isPriceOutlier(0, 49), 1);
  EXPECT_EQ(isPriceOutlier(std::nan(""), 49), 0) << "NaN counts as neither";
  // A ratio of 0 switches off the test of the step's size, but a negative price remains an
  // outlier.
  g->OutlierRatio = 0;
  EXPECT_EQ(isPriceOutlier(1000, 1), 0);
  EXPECT_EQ(isPriceOutlier(-1, 1), 1);
}

// The integer answer for a step of the price is only ever yes where the
// floating-point checks find no split and no outlier, on both sides of its
// limits (2^45 steps of the bits, OutlierRatio 1.02), and it is yes for the
// ordinary minute's move.
TEST_F(PriceAccessTest, SurelyCleanStepsAreCleanByTheChecks) {
  // Copying the bytes reads a double's bits without breaking the aliasing rules. Neighbouring
  // positive doubles have neighbouring bit patterns, so an integer difference measures how far a
  // price has moved.
  auto bits = [](double x) { uint64_t b; std::memcpy(&b, &x, sizeof b); return b; };
  auto value = [](uint64_t b) { double x; std::memcpy(&x, &b, sizeof x); return x; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A double has 52 fraction bits, so 2^45 steps are 1/128 of the power of two at or below the
  // price: about 0.78 % of a price of 1.0 and about half of that just below 2.0. The ratios 1.0078
  // and 1.0079 lie on either side of 1 + 1/128.
  const int64_t edge = int64_t{1} << 45;
  int yes = 0;
  for (double r : {0.0, -0.0, -1.0, nan, 1.0, 1.005, 1.0078, 1.0079, std::nextafter(1.02, 0.0), 1.02, 1.0527, 1.9,
                   2.0, 3.0, inf}) {
    g->OutlierRatio = r;
    for (double v : {1e-154, 1.5e-154, 1e-5, 0.7, 1.0, 1.1, 1.99999999, 2.0, 150.0, 1e5, 3e7, 2e154, 3e154}) {
      for (int64_t d : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{1} << 40, -(int64_t{1} << 40), edge - 1,
                        -(edge - 1), edge, -edge, edge + 1, -(edge + 1), int64_t{1} << 47, -(int64_t{1} << 47),
                        int64_t{1} << 52}) {
        // The subtraction is unsigned and wraps, so a negative d gives a previous price above v; d
        // = -1 gives the next double up.
        const double p = value(bits(v) - static_cast<uint64_t>(d));
        const bool clean = v > 0 && p > 0 && splitRatio(v, p) == 0 && !isPriceOutlier(v, p);
        const bool quick = surelyCleanStep(bits(v), bits(p), bits(r));
        if (quick) ++yes;
        // Only one direction is required. A no for a clean step merely costs the full checks, but
        // a yes for a split or an outlier would hide it.
        EXPECT_TRUE(!quick || clean) << "v " << v << " p " << p << " ratio " << r;
      }
    }
  }
  // Without this, a function that answers no to everything would pass the loop.
  EXPECT_GT(yes, 0);
  // This comes to about 1.0527, above the limit of 1.02. The move of 0.0004 below is far smaller
  // than 1/128, so both directions get a quick yes.
  g->OutlierRatio = 1 + 2 * std::sqrt(1 / 1440.0);  // the ratio of minute bars
  EXPECT_TRUE(surelyCleanStep(bits(1.0853), bits(1.0849), bits(g->OutlierRatio)));
  EXPECT_TRUE(surelyCleanStep(bits(1.0849), bits(1.0853), bits(g->OutlierRatio)));
  EXPECT_FALSE(surelyCleanStep(bits(1.0853), bits(1.0), bits(g->OutlierRatio))) << "a move of 8 %";
  EXPECT_FALSE(surelyCleanStep(bits(-1.0853), bits(-1.0849), bits(g->OutlierRatio)));
  EXPECT_FALSE(surelyCleanStep(bits(1.0853), bits(1.0849), bits(1.01))) << "a narrow outlier ratio";
}

TEST_F(PriceAccessTest, TimeFramesSpanSeveralBars) {
  g->TimeFrame = 3;
  // The frames below reach back five bars at most, so this keeps the LookBack check out of the
  // test.
  g->LookBack = 100;
  // At bar 10 a frame of 3 covers bars 8 to 10: the open comes from the oldest and the close from
  // the newest. Prices rise, so the high is at bar 10 and the low at bar 8. One frame back covers
  // bars 5 to 7.
  EXPECT_EQ(priceOpen(0), open[8]);
  EXPECT_EQ(priceClose(0), close[10]);
  EXPECT_EQ(priceHigh(0), high[10]);
  EXPECT_EQ(priceLow(0), low[8]);
  EXPECT_NEAR(price(0), (mean[8] + mean[9] + mean[10]) / 3, 1e-12);
  EXPECT_EQ(priceClose(1), close[7]) << "offsets count in time frames";
  g->TimeFrame = -2;
  EXPECT_EQ(timeFrameFactor(), 3);
}

TEST_F(PriceAccessTest, HighOfNegativePricesAndMissingAsset) {
  g->TimeFrame = 2;
  // The frame holds the highs -1 and -2, and neither can replace a search value that starts at 0.
  high[9] = -1;
  high[10] = -2;
  asset->FirstPriceBar = 11;  // no split or outlier tests
  EXPECT_EQ(priceHigh(0), 0.0) << "the highest of negative highs starts from 0";
  g->CurrentAsset = nullptr;
  EXPECT_EQ(priceClose(0), 0.0);
  EXPECT_EQ(marketVal(0), 0.0);
  EXPECT_EQ(priceSet(0, 1, 1, 1, 1), 0);
}

TEST_F(PriceAccessTest, LookingAheadNeedsTheModeFlag) {
  EXPECT_EQ(priceOffsetToBar(-2), 10);
  EXPECT_EQ(messages(), "\nError 045: Negative price offset at bar 10");
  g->ModeFlags |= kModePeek;
  // The offset of -2 now leads to bar 12 instead of being held at the current bar, and -50 would
  // be bar 60, which is limited to the last one.
  EXPECT_EQ(priceOffsetToBar(-2), 12);
  EXPECT_EQ(priceOffsetToBar(-50), kBars - 1);
}

TEST_F(PriceAccessTest, MarketValueAndVolume) {
  EXPECT_EQ(marketVal(0), 0.0);
  EXPECT_EQ(messages(), "\nError 063: marketVal not available");
  clearRecordedMessages();
  g->RunState |= kRunSetup;
  EXPECT_EQ(marketVol(0), 0.0);
  EXPECT_TRUE(recordedMessages().empty()) << "silent in the set-up call";
  g->RunState &= ~kRunSetup;
  asset->ValueArray = value.data();
  asset->VolumeArray = volume.data();
  g->TimeFrame = 2;
  // The frame covers bars 9 and 10, so the value is (0.0009 + 0.0010) / 2 = 0.00095 and the volume
  // (90 + 100) / 2 = 95.
  EXPECT_NEAR(marketVal(0), (value[9] + value[10]) / 2, 1e-12);
  EXPECT_NEAR(marketVol(0), (volume[9] + volume[10]) / 2, 1e-12);
  g->CurrentBar = 0;
  EXPECT_EQ(marketVol(0), volume[0]) << "indices below 1 read element 0";
}

TEST_F(PriceAccessTest, InvalidPriceIsReported) {
  close[10] = std::numeric_limits<double>::infinity();
  priceClose(0);
  EXPECT_EQ(messages(), "\nError 015: invalid EUR/USD price at bar 10");
}

TEST_F(PriceAccessTest, PriceSetStoresPositiveValues) {
  // Offset 1 from bar 10 is bar 9. The open passed as 0 leaves the old 1.09 - 0.002 = 1.088 in
  // place.
  EXPECT_EQ(priceSet(1, 0, 2.0, 1.0, 1.5), 1);
  EXPECT_NEAR(open[9], 1.088, 1e-12) << "a value of 0 is not stored";
  EXPECT_EQ(high[9], 2.0);
  EXPECT_EQ(close[9], 1.5);
  EXPECT_EQ(mean[9], 1.5);
}

TEST_F(PriceAccessTest, QuotesSetAskBidAndSpread) {
  g->DataFlags |= kDataHasRun;
  asset->ValueArray = value.data();
  asset->Price = 1.1;
  asset->Spread = 0;
  const double t = 43831.5;
  // A positive quote is an ask and a negative one a bid. The ask gives the spread 1.1002 - 1.1 =
  // 0.0002, and the bid that follows gives 1.1002 - 1.0999 = 0.0003.
  EXPECT_EQ(priceQuote(t, 1.1002), 1);
  EXPECT_EQ(asset->Price, 1.1002);
  EXPECT_NEAR(asset->Spread, 0.0002, 1e-12) << "the first ask gives a spread against the old price";
  EXPECT_EQ(priceQuote(t, -1.0999), 1);
  EXPECT_NEAR(asset->Spread, 0.0003, 1e-12);
  EXPECT_TRUE(asset->AssetFlags & kAssetBidQuote);
  EXPECT_EQ(value[10], asset->Spread);
  EXPECT_EQ(close[10], 1.1002) << "the ask updates the current bar";
  EXPECT_EQ(asset->LastPriceBar, 10);

  // Comparing the whole record byte by byte also catches a changed time or flag.
  AssetRecord before = *asset;
  EXPECT_EQ(priceQuote(t - 1.0 / 86400, 1.2), 0) << "older than the last quote";
  EXPECT_EQ(std::memcmp(&before, asset, sizeof before), 0) << "a refused quote changes nothing";
  EXPECT_EQ(priceQuote(t, 1.1003), 0) << "same time, not lower than the ask";
  EXPECT_EQ(priceQuote(t, 1.1001), 1) << "same time, lower ask";

  g->OutlierRatio = 1.5;
  // 5.0 is about 4.5 times the price, over the ratio of 1.5. The quote is refused with 0, yet it
  // moves the price by a ten-thousandth of the distance, to about 1.10049.
  EXPECT_EQ(priceQuote(t + 0.001, 5.0), 0);
  EXPECT_NEAR(asset->Price, 0.9999 * 1.1001 + 0.0001 * 5.0, 1e-12) << "an outlier only nudges the price";
}

TEST_F(PriceAccessTest, QuotesBuildBarsForScriptsWithoutRun) {
  g->CurrentBar = 0;
  // No bars exist yet, so the first quote has to allocate them, as many as BarsSetting asks for.
  g->MaxBars = 0;
  g->BarsSetting = 5;
  g->BarPeriod = 60;
  asset->Price = 1.1;
  const double t = 43831.0;
  EXPECT_EQ(priceQuote(t + 0.01, 1.1), 1);
  ASSERT_NE(g->BarTimes, nullptr);
  EXPECT_EQ(g->MaxBars, 5);
  // Bars last an hour, so the first ends at t + 0.0417. This quote comes at t + 0.05 and opens bar
  // 1, whose expected time is that of the quote before it.
  EXPECT_EQ(priceQuote(t + 0.05, 1.101), 1);  // after the first bar end: a new bar
  EXPECT_EQ(g->CurrentBar, 1);
  EXPECT_NEAR(g->BarTimes[1].time, t + 0.01, 1e-12);
  EXPECT_NEAR(g->NextBarEnd, t + 2.0 / 24, 1e-9);
  EXPECT_EQ(close[1], 1.101);
  // The quotes allocated this array, so the test frees it and clears the pointer to keep freed
  // memory from being used.
  freeMemory(g->BarTimes);
  g->BarTimes = nullptr;
}

TEST_F(PriceAccessTest, AssetTypes) {
  struct Case {
    const char* name;
    int type;
  };
  // Type 1 is expected for currency pairs in upper or lower case, with or without a slash, and
  // type 2 for the names ending in digits. A slash in the wrong place, as in EU/RUSD, gives 0.
  for (const Case& c : {Case{"eur/usd", 1}, Case{"USDJPY", 1}, Case{"ZAR/JPY", 1}, Case{"GER40", 2},
                        Case{"UKXX10", 2}, Case{"AAPL", 0}, Case{"XAU/USD", 0}, Case{"EU/RUSD", 0},
                        Case{"US", 0}, Case{"", 0}})
    EXPECT_EQ(assetType(c.name), c.type) << c.name;
}

TEST_F(PriceAccessTest, TicksBuildAndRepairBars) {
  // Marks bar 12 as not yet begun, so the first tick replaces the fixture's prices. Otherwise the
  // old low of 1.115 would remain below the expected 1.2.
  asset->LastPriceBar = 0;
  asset->BarTicks = 0;
  updateBarFromTick(asset, 12, 1.3, 1.3, 1.3, 1.3);
  updateBarFromTick(asset, 12, 1.5, 1.5, 1.5, 1.5);
  updateBarFromTick(asset, 12, 1.2, 1.2, 1.2, 1.2);
  EXPECT_EQ(open[12], 1.3);
  EXPECT_EQ(high[12], 1.5);
  EXPECT_EQ(low[12], 1.2);
  EXPECT_EQ(close[12], 1.2);
  // The mean is the average of the ticks, 1.333, and not the middle of high and low, which would
  // be 1.35.
  EXPECT_NEAR(mean[12], (1.3 + 1.5 + 1.2) / 3, 1e-12);
  EXPECT_EQ(asset->Price, 1.2);
  EXPECT_EQ(asset->BarTicks, 3);

  open[13] = close[13] = high[13] = low[13] = 0;
  // The empty bar takes open, close and low from the close of bar 12, 1.2, but its high from that
  // bar's high, 1.5.
  EXPECT_EQ(repairBarPrices(asset, 13), 1);
  EXPECT_EQ(open[13], close[12]);
  EXPECT_EQ(close[13], close[12]);
  EXPECT_EQ(high[13], high[12]);
  EXPECT_EQ(low[13], close[12]);
  EXPECT_EQ(mean[13], (high[13] + low[13]) / 2);
  EXPECT_EQ(repairBarPrices(asset, 13), 0);
  // The high lies below the low, so both move to their middle, 1.1, and the open of 1.138 is
  // brought to it too.
  high[14] = 1.0;
  low[14] = 1.2;
  EXPECT_EQ(repairBarPrices(asset, 14), 1) << "crossed high and low";
  EXPECT_NEAR(high[14], 1.1, 1e-12);
  EXPECT_NEAR(low[14], 1.1, 1e-12);
  EXPECT_NEAR(open[14], 1.1, 1e-12);
}

TEST_F(PriceAccessTest, HistoryMinutesAndRounding) {
  g->BarPeriod = 60;
  g->MarketMinutes = 360;
  EXPECT_EQ(historyMinutesForBars(0), 60);
  // The market is open for 360 of 1440 minutes, a factor of 4: 100 * 60 * 1.75 * 4 + 4320 = 46320
  // minutes. The other direction gives 720 * 5 / 7.5 / 4 = 120 bars.
  EXPECT_EQ(historyMinutesForBars(100), static_cast<int>(100 * 60 * 1.75 * 4) + 4320);
  EXPECT_EQ(barsForHistoryMinutes(43200), static_cast<int>(43200 / 60.0 * 5 / 7.5 / 4));
  double d = 43831 + (10 * 60 + 7) / 1440.0;
  roundUpToMinutes(&d, 15);
  EXPECT_NEAR(d, 43831 + (10 * 60 + 15) / 1440.0, 1e-9);
  double exact = 43831 + 600 / 1440.0;
  // A time already on a 15-minute mark has to stay there, while 10:07 above goes up to 10:15.
  roundUpToMinutes(&exact, 15);
  EXPECT_NEAR(exact, 43831 + 600 / 1440.0, 1e-9);
  for (double v : {0.0, 1.0, 50.0, std::nan("")}) EXPECT_EQ(isPlaceholderPrice(v), 1) << v;
  EXPECT_EQ(isPlaceholderPrice(1.1), 0);
}

}  // namespace
}  // namespace engine
