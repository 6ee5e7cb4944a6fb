// Bars shared by the processes of a training, played in one process: a first
// load builds and writes the run's file, a second load of a fresh state takes
// it, and everything the load leaves behind (records, bar times, the price
// arrays over every slot, the run's counters, the flags, the texts printed)
// must be what a fresh load and build leaves. A file that is short, damaged,
// of another run or key, or whose builder gave up or died, is not taken: the
// second load loads as ever. And the key changes with every setting the load
// and the build read.
#include "engine/assets/shared_bars.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/assets/history_files.h"
#include "engine/assets/run_setup.h"
#include "engine/core/bar_time_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/claimed_file.h"
#include "platform/process.h"
#include "platform/shared_file_map.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using assets_test::AssetsTest;

constexpr double kMinute = 1.0 / 1440;
constexpr double kMon6Jan2020 = 43836;

const char* const kAssetList =
    "Name,Price,Spread,RollLong,RollShort,PIP,PIPCost,MarginCost,Leverage,LotAmount,Commission,Symbol\n"
    "EUR/USD,1.1,0.0001,0,0,0.0001,0.1,0,100,1000,0,EURUSD\n";

// Everything a load and build leaves that the run reads afterwards.
struct Loaded {
  std::vector<std::string> arrays;  // each price array over all MaxBars slots ("" = none)
  std::string barTimes;             // all MaxBars entries
  std::string records;              // the records still in memory
  std::vector<double> numbers;      // the run's and the asset's counters and flags
  std::vector<std::string> texts;   // mode and text of each message printed

  bool operator==(const Loaded& o) const {
    return arrays == o.arrays && barTimes == o.barTimes && records == o.records && numbers == o.numbers &&
           texts == o.texts;
  }
};

std::string bytesOf(const void* p, size_t n) { return p ? std::string(static_cast<const char*>(p), n) : ""; }

class SharedBarsTest : public AssetsTest {
 protected:
  void SetUp() override {
    AssetsTest::SetUp();
    writeText("History/AssetsFix.csv", kAssetList);
    // Two weeks of 3-minute records of 2020 (weekdays only), one of them
    // damaged (no high) so that the load prints a warning.
    std::string text = "# time high low open close value volume\n";
    double price = 1.1;
    char line[200];
    for (int day = 0; day < 12; ++day) {
      if (day % 7 == 5 || day % 7 == 6) continue;
      for (int m = 0; m < 1440; m += 3) {
        const double t = kMon6Jan2020 + day + m * kMinute;
        const double next = price + ((m * 7919 + day * 104729) % 21 - 10) * 0.00001;
        const bool damaged = day == 3 && m == 300;
        std::snprintf(line, sizeof line, "%.12f %.5f %.5f %.5f %.5f %.5f %d\n", t,
                      damaged ? 0.0 : std::max(price, next) + 0.0002, std::min(price, next) - 0.0002, price, next,
                      0.0001 + (m % 5) * 0.00001, 1 + m % 9);
        text += line;
        price = next;
      }
    }
    writeHistory("History/EURUSD_2020.t6", text);
  }
  void TearDown() override {
    shareBarsWithinRun("");
    unloadPrices();
    AssetsTest::TearDown();
  }

  // The run's settings on a fresh state; change lets a case alter them.
  void freshRun(const std::function<void()>& change = {}) {
    unloadPrices();
    initGlobalState(0);
    clearAssetMap();
    clearRecordedMessages();
    g->RunState |= kRunTrain | kRunSetup;
    g->BarPeriod = 5;
    g->StartDate = 20200106;
    g->EndDate = 20200117;
    g->LookBack = 0;
    g->WeekendMode = 2;
    if (change) change();
  }

  Loaded load(const std::string& run) {
    shareBarsWithinRun(run);
    EXPECT_EQ(prepareAssets("EUR/USD"), 1) << messages();
    shareBarsWithinRun("");
    Loaded l;
    AssetRecord* a = findAsset("EUR/USD");
    const size_t slots = static_cast<size_t>(g->MaxBars);
    for (double* v : {a->OpenArray, a->CloseArray, a->HighArray, a->LowArray, a->MeanArray, a->ValueArray, a->VolumeArray})
      l.arrays.push_back(bytesOf(v, slots * sizeof(double)));
    l.barTimes = bytesOf(g->BarTimes, slots * sizeof(BarTimeRecord));
    l.records = bytesOf(a->HistoryFirst, a->HistoryFirst ? static_cast<size_t>(a->HistoryEnd - a->HistoryFirst) : 0);
    l.numbers = {static_cast<double>(g->MaxBars), static_cast<double>(g->NumBars), static_cast<double>(g->FirstBar),
                 static_cast<double>(g->RunBars), static_cast<double>(g->HistoryStride),
                 static_cast<double>(g->DataFlags), g->HistoryStart, static_cast<double>(g->StatusFlags),
                 static_cast<double>(a->FirstPriceBar), static_cast<double>(a->EndPriceBar),
                 static_cast<double>(a->AssetFlags), static_cast<double>(a->HistoryCount),
                 static_cast<double>(a->BarsOffset),
                 a->HistoryBuffer ? static_cast<double>(a->HistoryEnd - a->HistoryBuffer) : -1.0};
    for (const auto& m : recordedMessages()) l.texts.push_back(std::to_string(m.printMode) + " " + m.text);
    return l;
  }

  static std::string folder() { return platform::sharedFilesFolder(); }
  static std::string barsFile(const std::string& run) { return folder() + "/bars-" + run + ".bars"; }
  static std::vector<std::string> runFiles() {
    std::vector<std::string> names;
    if (fs::exists(folder()))
      for (const auto& e : fs::directory_iterator(folder()))
        if (e.path().filename().string().rfind("bars-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  }
};

// Both ways the records go after the build: given back (the training's
// usual case: only their two ends are in the file) or kept for later cycles
// (all of them are).
TEST_F(SharedBarsTest, TakenBarsAreThoseOfAFreshBuild) {
  const struct {
    const char* title;
    int totalCycles;
  } cases[] = {{"records given back", 0}, {"records kept", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto settings = [&] { g->NumTotalCycles = c.totalCycles; };
    freshRun(settings);
    const Loaded alone = load("");
    EXPECT_TRUE(runFiles().empty()) << "a run without sharing writes no file";
    ASSERT_NE(alone.texts.size(), 0u) << "the fixture's damaged record gives a warning";

    const std::string run = std::string("1-") + std::to_string(c.totalCycles);
    freshRun(settings);
    EXPECT_EQ(load(run), alone) << "the process that builds";
    ASSERT_TRUE(fs::exists(barsFile(run)));
    EXPECT_EQ(sharedBarsTakers(run), 0);
    for (int taker = 1; taker <= 2; ++taker) {
      freshRun(settings);
      EXPECT_EQ(load(run), alone) << "taker " << taker;
      EXPECT_EQ(sharedBarsTakers(run), taker);
    }
    removeSharedBars(run);
    EXPECT_TRUE(runFiles().empty());
  }
}

// A file that doesn't hold exactly this load is not taken, and the load
// gives what a fresh one gives.
TEST_F(SharedBarsTest, AnyOtherFileIsNotTaken) {
  freshRun();
  const Loaded alone = load("");
  const std::string run = "7-1";
  auto patch = [&](uint64_t offset, const std::string& bytes) {
    std::fstream f(barsFile(run), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
  const struct {
    const char* title;
    std::function<void()> spoil;
  } cases[] = {
      {"cut short by a byte", [&] { fs::resize_file(barsFile(run), fs::file_size(barsFile(run)) - 1); }},
      {"longer by a byte", [&] { fs::resize_file(barsFile(run), fs::file_size(barsFile(run)) + 1); }},
      {"another format version", [&] { patch(8, std::string("\x02\0\0\0", 4)); }},
      {"a header of another magic", [&] { patch(0, "Tavrobar"); }},
      {"a byte of the key changed", [&] { patch(288 + 30, "\xff"); }},
      {"removed after its builder finished", [&] { fs::remove(barsFile(run)); }},
      {"a history file written anew (same content)", [&] {
         const std::string history = readText("History/EURUSD_2020.t6");
         fs::remove("History/EURUSD_2020.t6");
         writeText("History/EURUSD_2020.t6", history);
       }},
      {"another bar period", [&] { g->BarPeriod = 15; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    removeSharedBars(run);
    freshRun();
    ASSERT_EQ(load(run), alone);
    freshRun();
    c.spoil();
    const bool otherSettings = g->BarPeriod != 5;
    const Loaded second = load(run);
    EXPECT_EQ(sharedBarsTakers(run), 0);
    if (!otherSettings) EXPECT_EQ(second, alone);
  }
  removeSharedBars(run);
}

// The builder gave up (its load failed) or died before it finished: the
// next process loads for itself; after a builder that died it builds for
// the others in its place.
TEST_F(SharedBarsTest, AGivenUpOrDeadBuilderLeavesTheLoadToTheOthers) {
  freshRun();
  const Loaded alone = load("");
  {
    platform::FileClaim died(barsFile("9-1"));
    ASSERT_EQ(died.claim(0, {}), platform::ClaimRole::kBuild);
  }
  // A process that dies leaves its claim unfinished: the lock goes with it
  // and the claim file stays empty (the object above finished its claim).
  fs::resize_file(barsFile("9-1") + ".claim", 0);
  freshRun();
  EXPECT_EQ(load("9-1"), alone);
  EXPECT_TRUE(fs::exists(barsFile("9-1"))) << "the next process built in its place";
  freshRun();
  EXPECT_EQ(load("9-1"), alone);
  EXPECT_EQ(sharedBarsTakers("9-1"), 1);
  removeSharedBars("9-1");

  // A claim that was finished without a file: nobody builds, each loads.
  {
    platform::FileClaim gaveUp(barsFile("9-2"));
    ASSERT_EQ(gaveUp.claim(0, {}), platform::ClaimRole::kBuild);
  }
  freshRun();
  EXPECT_EQ(load("9-2"), alone);
  EXPECT_FALSE(fs::exists(barsFile("9-2")));
  removeSharedBars("9-2");
}

// The files of a run whose first process is gone are removed by the next
// run's start; those of a run whose first process is there stay.
TEST_F(SharedBarsTest, FilesOfRunsWhoseFirstProcessEndedAreRemoved) {
  fs::create_directories(folder());
  const int ended = platform::startProcess({"/bin/true"});
  ASSERT_GT(ended, 0);
  ASSERT_TRUE(platform::waitProcess(ended, 60000));
  const std::string mine = "bars-" + std::to_string(getpid()) + "-5.bars";
  const std::string gone = "bars-" + std::to_string(ended) + "-5.bars";
  for (const std::string& name : {mine, gone, gone + ".claim"}) writeText(folder() + "/" + name, "x");
  removeSharedBarsOfEndedRuns();
  EXPECT_EQ(runFiles(), std::vector<std::string>{mine});
}

// Every setting that the load or the build reads changes the key.
TEST_F(SharedBarsTest, KeyChangesWithEverySettingTheLoadReads) {
  freshRun();
  ASSERT_EQ(prepareAssets("#EUR/USD"), 1);
  AssetRecord* a = findAsset("EUR/USD");
  const int mode = kHistoryBars, first = 2020, years = 1;
  shareBarsWithinRun("3-3");
  const std::string base = sharedBarsKey(a, mode, first, years);
  EXPECT_EQ(sharedBarsKey(a, mode, first, years), base) << "the same load, the same key";
  ASSERT_TRUE(g->HistorySuffix);
  const struct {
    const char* title;
    std::function<void()> change;
  } cases[] = {
      {"BarPeriod", [] { g->BarPeriod = 6; }},
      {"BarOffset", [] { g->BarOffset = 1; }},
      {"BarZone", [] { g->BarZone = 25; }},
      {"UserBarMode", [] { g->UserBarMode = 1; }},
      {"WeekendMode", [] { g->WeekendMode = 3; }},
      {"StartWeek", [] { g->StartWeek = g->StartWeek + 100; }},
      {"EndWeek", [] { g->EndWeek = g->EndWeek - 100; }},
      {"StartMarket", [] { g->StartMarket = g->StartMarket + 10; }},
      {"EndMarket", [] { g->EndMarket = g->EndMarket + 10; }},
      {"MarketMinutes", [] { g->MarketMinutes = 390; }},
      {"GapDays", [] { g->GapDays = 3; }},
      {"HistoryTimeShift", [] { g->HistoryTimeShift = 1000; }},
      {"DetrendMode", [] { g->DetrendMode = 4; }},
      {"OutlierRatio", [] { g->OutlierRatio = 1.5; }},
      {"StartDate", [] { g->StartDate = 20200107; }},
      {"EndDate", [] { g->EndDate = 20200116; }},
      {"NumYears", [] { g->NumYears = 2; }},
      {"NumDays", [] { g->NumDays = 3; }},
      {"LookBack", [] { g->LookBack = 10; }},
      {"BarsSetting", [] { g->BarsSetting = 100; }},
      {"MaxBars", [] { g->MaxBars = 1000; }},
      {"NumTotalCycles", [] { g->NumTotalCycles = 2; }},
      {"HistoryStride", [] { g->HistoryStride = 16; }},
      {"the single-price mode", [] { g->ModeFlags |= kModeSinglePrice; }},
      {"tick mode", [] { g->ModeFlags |= kModeTicks; }},
      {"start at the history", [] { g->ModeFlags |= kModeStartAtHistory; }},
      {"the history mode", [] { g->ModeFlags |= kModeHistory10; }},
      {"a single history file", [] { g->DataFlags |= kDataSingleFile; }},
      {"the history kind", [] { g->DataFlags ^= kDataCandles | kDataSinglePriceBars; }},
      {"verbosity", [] { g->OptionFlags = (g->OptionFlags & ~kOptVerbosity) | 2; }},
      {"a Test run", [] { g->RunState = (g->RunState & ~kRunTrain) | kRunTest; }},
      {"not the set-up call", [] { g->RunState &= ~kRunSetup; }},
      {"HistorySuffix", [] { std::strcpy(g->HistorySuffix, ".t1"); }},
      {"the asset's price", [a] { a->Price = 1.2; }},
      {"the asset's spread", [a] { a->Spread = 0.0002; }},
      {"the asset's multiplier", [a] { a->PriceMultiplier = 2; }},
      {"the asset's offset", [a] { a->PriceOffset = 1; }},
      {"prices in cents", [a] { a->SourceFlags |= kSourceCents; }},
      {"end-of-day records", [a] { a->AssetFlags |= kAssetEndOfDay; }},
      {"the market zone", [a] { a->MarketZone = 5; }},
      {"the hour zone", [a] { a->HourZone = 5; }},
      {"the history folder", [this] { services.folder = "History2"; }},
      {"the history file", [this] {
         std::ofstream("History/EURUSD_2020.t6", std::ios::app | std::ios::binary) << std::string(32, '\0');
       }},
      {"a single file appears", [this] { writeText("History/EURUSD.t6", std::string(32, '\0')); }},
      {"another run", [] { shareBarsWithinRun("3-4"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const GlobalState saved = *g;
    const AssetRecord savedAsset = *a;
    const std::string suffix = g->HistorySuffix;
    const std::string history = readText("History/EURUSD_2020.t6");
    const std::string before = sharedBarsKey(a, mode, first, years);
    c.change();
    EXPECT_TRUE(sharedBarsKey(a, mode, first, years) != before);
    std::strcpy(g->HistorySuffix, suffix.c_str());
    *g = saved;
    *a = savedAsset;
    services.folder = "History";
    shareBarsWithinRun("3-3");
    fs::remove("History/EURUSD.t6");
    if (readText("History/EURUSD_2020.t6") != history) writeText("History/EURUSD_2020.t6", history);
  }
  // The years and the kind of the files.
  const std::string now = sharedBarsKey(a, mode, first, years);
  EXPECT_TRUE(sharedBarsKey(a, mode, 2019, 2) != now);
  EXPECT_TRUE(sharedBarsKey(a, kHistoryTicks, first, years) != now);
  shareBarsWithinRun("");
}

}  // namespace
}  // namespace engine
