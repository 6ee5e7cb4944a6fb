// Component status: keys and names, partners and the current component,
// numbering, factors from the factor text, the component loop, cycle marks,
// summaries and the reset levels.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/flags.h"
#include "engine/core/memory.h"
#include "trade_fixture.h"

namespace engine {
namespace {

using ComponentTest = TradeTest;

// The first three fields are the arguments of the search, the next two the current selection it
// falls back on, and the last two the expected key and stored algorithm name.
struct KeyCase {
  const char* asset;
  const char* algo;
  int side;
  const char* currentAsset;  // null: none
  const char* currentAlgo;
  const char* key;
  const char* algoName;
};

// A key joins asset, algorithm and side (L for 0, S for 1) with colons and leaves out an empty
// algorithm. Null or empty arguments are replaced by the current asset and algorithm; a side
// already in the current name is cut, so "MOM:S" with side 1 gives "GBP/USD:MOM:S" and not a
// doubled suffix. Asset and algorithm are each cut to 15 characters.
TEST_F(ComponentTest, KeysFromAssetAlgorithmAndSide) {
  const KeyCase cases[] = {
      {"EUR/USD", "TRND", 0, nullptr, "", "EUR/USD:TRND:L", "TRND"},
      {"EUR/USD", "TRND", 1, nullptr, "", "EUR/USD:TRND:S", "TRND"},
      {"EUR/USD", "", 1, nullptr, "", "EUR/USD:S", ""},
      {nullptr, nullptr, 0, nullptr, "", "EUR/USD:L", ""},
      {"", "", 0, "GBP/USD", "MOM", "GBP/USD:MOM:L", "MOM"},
      {nullptr, nullptr, 1, "GBP/USD", "MOM:S", "GBP/USD:MOM:S", "MOM"},
      {"ABCDEFGHIJKLMNOPQRS", "Trend1234567890XYZ", 0, nullptr, "",
       "ABCDEFGHIJKLMNO:Trend1234567890:L", "Trend1234567890"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.asset && *c.asset) asset(c.asset);
    g->CurrentAsset = c.currentAsset ? asset(c.currentAsset) : nullptr;
    setAlgoName(c.currentAlgo);
    ComponentStatus* s = findComponentStatus(c.asset, c.algo, c.side);
    // The count has to come before the lookup in the next check, because operator[] would insert a
    // missing key and hide the failure.
    ASSERT_EQ(componentMap().count(c.key), 1u);
    EXPECT_EQ(s, &componentMap()[c.key]);
    EXPECT_STREQ(statusKey(s), c.key);
    EXPECT_STREQ(s->AlgoName, c.algoName);
    // The name needs one element more than kComponentNameLength, so that a name cut to full length
    // still ends in a zero.
    EXPECT_EQ(s->AlgoName[kComponentNameLength], '\0');
    EXPECT_EQ((s->Flags & kComponentShort) != 0, c.side == 1);
    ASSERT_NE(s->Asset, nullptr);
    EXPECT_TRUE(s->Asset->AssetFlags & kAssetComponent);
  }
  // The cases share one map, so both sets hold the names of all of them: cut names in their short
  // form, repeated ones once, and the empty algorithm not at all.
  EXPECT_EQ(componentAssetNames(),
            (std::set<std::string>{"ABCDEFGHIJKLMNO", "EUR/USD", "GBP/USD"}));
  EXPECT_EQ(componentAlgoNames(), (std::set<std::string>{"MOM", "TRND", "Trend1234567890"}));
}

// Names for messages carry no side, and an empty algorithm drops its colon too. The side is cut
// for display only: g->AlgoName keeps "RSI:L". Setting a name of 17 letters stores the first 15.
TEST_F(ComponentTest, NamesForMessages) {
  EXPECT_STREQ(componentName("EUR/USD", "TRND"), "EUR/USD:TRND");
  EXPECT_STREQ(componentName("EUR/USD", ""), "EUR/USD");
  g->CurrentAsset = asset("SPX500");
  setAlgoName("RSI:L");
  EXPECT_STREQ(currentComponentName(), "SPX500:RSI");
  EXPECT_STREQ(g->AlgoName, "RSI:L");
  setAlgoName("ABCDEFGHIJKLMNOPQ");
  EXPECT_STREQ(g->AlgoName, "ABCDEFGHIJKLMNO");
}

// Binding finds both sides of the current asset and algorithm and links them to each other.
// Selecting either side can then reach the other one through Partner.
TEST_F(ComponentTest, BindingLinksPartnersAndSelectingPicksTheSides) {
  g->CurrentAsset = asset("EUR/USD");
  setAlgoName("TRND");
  bindComponentStatus(nullptr);
  ComponentStatus* l = g->LongStatus;
  ComponentStatus* s = g->ShortStatus;
  EXPECT_STREQ(statusKey(l), "EUR/USD:TRND:L");
  EXPECT_STREQ(statusKey(s), "EUR/USD:TRND:S");
  EXPECT_EQ(l->Partner, s);
  EXPECT_EQ(s->Partner, l);

  g->CurrentAsset = nullptr;
  // The selection is emptied first, so what is found after selectComponent must come from the
  // record passed in, and what restoreComponent brings back is recognisable as these nulls.
  g->LongStatus = g->ShortStatus = nullptr;
  saveComponent();
  selectComponent(s);
  EXPECT_EQ(g->ShortStatus, s);
  EXPECT_EQ(g->LongStatus, l);
  EXPECT_EQ(g->CurrentAsset, findAsset("EUR/USD"));
  restoreComponent();
  EXPECT_EQ(g->CurrentAsset, nullptr);
  EXPECT_EQ(g->LongStatus, nullptr);

  // A record found alone gets its partner when it is selected.
  ComponentStatus* gbp = findComponentStatus("GBP/USD", "TRND", 1);
  // Just the short side exists at this point; entering it has to create the long record and link
  // the two.
  enterComponent(gbp);
  EXPECT_EQ(g->ShortStatus, gbp);
  EXPECT_STREQ(statusKey(g->LongStatus), "GBP/USD:TRND:L");
  EXPECT_EQ(g->LongStatus->Partner, gbp);
}

// Numbers follow the first search and not the key order: B gets 0 and A gets 1 although A sorts
// first. The short record takes no number, and finding B again does not raise the counter, which
// ends at 2.
TEST_F(ComponentTest, LongRecordsAreNumberedInOrderOfFirstUse) {
  ComponentStatus* b = findComponentStatus("B", "", 0);
  ComponentStatus* bs = findComponentStatus("B", "", 1);
  ComponentStatus* a = findComponentStatus("A", "", 0);
  findComponentStatus("B", "", 0);
  EXPECT_EQ(b->Number, 0);
  EXPECT_EQ(a->Number, 1);
  EXPECT_FALSE(bs->Flags & kComponentNumbered);
  EXPECT_EQ(g->ComponentCounter, 2);
}

// `training` and `factors` set the run state and mode flags, and `text` becomes the factor text.
// The three numbers are the long factor, the short factor and the partner factor stored in the
// short record.
struct FactorCase {
  const char* what;
  bool training;
  bool factors;
  const char* text;
  double longFactor, shortFactor, shortPartnerFactor;
  bool initialised;
};

// In training, or with factors switched off, the factor is 1. Otherwise the row with the full key
// counts: the long side gets .250 from "EUR/USD:TRND:L", not .125 from the row without a side. A
// component missing from the text gets 0 and counts as initialised; with an empty text it gets 0
// too but stays uninitialised, so that a later search can still fill it.
TEST_F(ComponentTest, FactorsComeFromTheFactorText) {
  const char* table =
      "\nPortfolio analysis  OptF  ProF  Win/Loss  Wgt%\n\n"
      "EUR/USD:SMA:L       .300  1.50    3/2     50.0\n"
      "EUR/USD:TRND        .125  2.00    4/2     50.0\n"
      "EUR/USD:TRND:L      .250  2.00    2/1     25.0\n"
      "EUR/USD:TRND:S      .125  2.00    2/1     25.0\n";
  const FactorCase cases[] = {
      {"training", true, true, table, 1, 1, 1, true},
      {"factors off", false, false, table, 1, 1, 1, true},
      {"from the table", false, true, table, 0.25, 0.125, 0.25, true},
      {"missing component", false, true, "GBP/USD:TRND:L  .500\n", 0, 0, 0, true},
      {"no text yet", false, true, "", 0, 0, 0, false},
  };
  for (const FactorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Level 3 drops the records of the case before; a record already initialised would otherwise
    // carry its factors into this one.
    clearTradeLists(3);
    g->RunState = c.training ? kRunTrain : kRunTest;
    g->ModeFlags = c.factors ? kModeTrainFactors : 0;
    std::strcpy(g->FactorText, c.text);
    ComponentStatus* l = findComponentStatus("EUR/USD", "TRND", 0);
    ComponentStatus* s = findComponentStatus("EUR/USD", "TRND", 1);
    EXPECT_DOUBLE_EQ(l->Factor, c.longFactor);
    EXPECT_DOUBLE_EQ(s->Factor, c.shortFactor);
    EXPECT_DOUBLE_EQ(s->PartnerFactor, c.shortPartnerFactor);
    EXPECT_EQ((l->Flags & kComponentInitialised) != 0, c.initialised);
    EXPECT_DOUBLE_EQ(l->TrainMark, c.training ? 100 : 0);
  }
  // Not initialised: the factors are looked up again once the text is there.
  std::strcpy(g->FactorText, table);
  // This relies on "no text yet" being the last case: its record is still in the map,
  // uninitialised, and its run state and mode flags still ask for factors from the text.
  EXPECT_DOUBLE_EQ(findComponentStatus("EUR/USD", "TRND", 0)->Factor, 0.25);
  // A key that begins another component's key ("EUR/USD:S" in "EUR/USD:SMA:L")
  // does not match it.
  EXPECT_DOUBLE_EQ(findComponentStatus("EUR/USD", "", 1)->Factor, 0);
  EXPECT_DOUBLE_EQ(findComponentStatus("EUR/USD", "SMA", 0)->Factor, 0.3);
}

// forStatus(0) starts the loop and forStatus(1) moves on; both return 0 when there is nothing to
// visit. Each pass stands for one asset and algorithm with both sides selected, so the four
// EUR/USD records make two passes. Visits follow the key order, not the order in which the records
// were made.
TEST_F(ComponentTest, LoopVisitsEachComponentOnceAndRestores) {
  findComponentStatus("GBP/USD", "", 0);
  for (const char* algo : {"B", "A"}) {
    ComponentStatus* l = findComponentStatus("EUR/USD", algo, 0);
    ComponentStatus* s = findComponentStatus("EUR/USD", algo, 1);
    // The sides are linked by hand because the search alone does not do it. GBP/USD is left with
    // its long side, and the loop is expected to supply the short one.
    l->Partner = s;
    s->Partner = l;
  }
  AssetRecord* current = asset("USD/JPY");
  g->CurrentAsset = current;
  setAlgoName("X");
  ComponentStatus* longBefore = g->LongStatus;

  std::vector<std::string> visited;
  for (int on = forStatus(0); on; on = forStatus(1)) {
    visited.push_back(std::string(g->CurrentAsset->Name) + "/" + g->AlgoName + "/" +
                      statusKey(g->LongStatus) + "/" + statusKey(g->ShortStatus));
    // Starting a loop inside a running one is refused with a warning, and must not disturb the
    // outer loop or its AssetLoop mark.
    EXPECT_EQ(forStatus(0), 0);
    EXPECT_EQ(g->AssetLoop, 1);
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"EUR/USD/A/EUR/USD:A:L/EUR/USD:A:S",
                                               "EUR/USD/B/EUR/USD:B:L/EUR/USD:B:S",
                                               "GBP/USD//GBP/USD:L/GBP/USD:S"}));
  EXPECT_TRUE(printed("\nWarning 048: component loop recursion"));
  // The end of the loop gives back the asset, algorithm and sides selected before it, so code
  // after a loop goes on with its own component.
  EXPECT_EQ(g->CurrentAsset, current);
  EXPECT_STREQ(g->AlgoName, "X");
  EXPECT_EQ(g->LongStatus, longBefore);
  EXPECT_EQ(g->AssetLoop, 0);
  EXPECT_EQ(componentAt(0), &componentMap()["EUR/USD:A:L"]);
  // Five records were made above and the loop added the short side of GBP/USD, so the valid
  // indexes are 0 to 5.
  EXPECT_EQ(componentAt(6), nullptr);
}

// Cycle n sets bit n - 1: a gain in cycle 3 gives the win mark 4, and a loss in cycle 1 the loss
// mark 1. A result of 0 sets neither. Marking also clears the result; without that, the loss of
// cycle 3 would be marked again in cycle 1 and its marks would read 5 instead of 4.
TEST_F(ComponentTest, CycleResultsBecomeMarks) {
  ComponentStatus* win = findComponentStatus("A", "", 0);
  ComponentStatus* loss = findComponentStatus("B", "", 0);
  ComponentStatus* flat = findComponentStatus("C", "", 0);
  g->WFOCycle = 3;
  win->CycleResult = 5;
  loss->CycleResult = -2;
  markCycleResults();
  g->WFOCycle = 1;
  win->CycleResult = -1;
  markCycleResults();
  EXPECT_EQ(win->WinMarks, 4u);
  EXPECT_EQ(win->LossMarks, 1u);
  EXPECT_EQ(loss->LossMarks, 4u);
  EXPECT_EQ(loss->WinMarks, 0u);
  EXPECT_EQ(flat->WinMarks | flat->LossMarks, 0u);
  EXPECT_EQ(win->CycleResult, 0);
  EXPECT_EQ(loss->CycleResult, 0);
}

// The filter matches a part of the key, while "*" and an empty text match all. Short records count
// only with kRunShortTrades set. For "EUR/USD:" the long sides give wins 10 + 2 = 12 and factor
// (0.2 + 0.4) / 2 = 0.3; with the short side it is 18 and (0.2 + 0.6 + 0.4) / 3 = 0.4. LargestWin
// is the maximum and not a sum, and the marks 1, 2 and 4 combine to 7.
TEST_F(ComponentTest, SummariesAddUpTheMatchingComponents) {
  auto fill = [](ComponentStatus* s, double win, double loss, int wins, int losses, double factor,
                 uint32_t marks) {
    s->WinSum = win, s->LossSum = loss, s->WinCount = wins, s->LossCount = losses;
    s->LargestWin = win / 2, s->Factor = factor, s->WinMarks = marks;
  };
  fill(findComponentStatus("EUR/USD", "A", 0), 10, 4, 3, 2, 0.2, 1);
  fill(findComponentStatus("EUR/USD", "A", 1), 6, 1, 2, 1, 0.6, 2);
  fill(findComponentStatus("EUR/USD", "B", 0), 2, 8, 1, 4, 0.4, 4);
  fill(findComponentStatus("GBP/USD", "A", 0), 100, 0, 1, 0, 0.9, 8);

  const ComponentStatus* eur = sumComponentStatus("EUR/USD:");  // no short entry in the run
  EXPECT_DOUBLE_EQ(eur->WinSum, 12);
  EXPECT_DOUBLE_EQ(eur->LossSum, 12);
  EXPECT_EQ(eur->WinCount, 4);
  EXPECT_EQ(eur->LossCount, 6);
  EXPECT_DOUBLE_EQ(eur->LargestWin, 5);
  EXPECT_EQ(eur->WinMarks, 5u);
  EXPECT_DOUBLE_EQ(eur->Factor, 0.3);

  g->RunState |= kRunShortTrades;
  eur = sumComponentStatus("EUR/USD:");
  EXPECT_DOUBLE_EQ(eur->WinSum, 18);
  EXPECT_EQ(eur->WinMarks, 7u);
  EXPECT_DOUBLE_EQ(eur->Factor, 0.4);
  EXPECT_DOUBLE_EQ(sumComponentStatus(":A:")->WinSum, 116);
  EXPECT_DOUBLE_EQ(sumComponentStatus("*")->WinSum, 118);
  EXPECT_DOUBLE_EQ(sumComponentStatus("")->LargestWin, 50);
  // A filter that matches nothing still returns a record, filled with zeros, so the result can be
  // read without a null check here.
  EXPECT_EQ(sumComponentStatus("JPY")->WinCount, 0);
}

// A component that never traded (here one made by selecting the asset before
// any algorithm) keeps the factor it was created with; the summary's factors
// are the averages over the components that traded, 0 where none did.
TEST_F(ComponentTest, SummaryFactorsAverageTheComponentsThatTraded) {
  g->RunState |= kRunShortTrades;
  setAlgoName("");
  ComponentStatus* idle = findComponentStatus("EUR/USD", "", 0);
  ComponentStatus* idleShort = findComponentStatus("EUR/USD", "", 1);
  // If the idle pair were counted, the average for EUR/USD would be (1 + 0 + 0.01 + 0.03) / 4 =
  // 0.26 and not the expected 0.02.
  idle->Factor = idle->PartnerFactor = 1;
  idleShort->Factor = 0, idleShort->PartnerFactor = 1;
  ComponentStatus* trend = findComponentStatus("EUR/USD", "TRND", 0);
  trend->Factor = 0.01, trend->PartnerFactor = 0.03, trend->WinCount = 2;
  ComponentStatus* trendShort = findComponentStatus("EUR/USD", "TRND", 1);
  // One lost trade and no win is enough to count as having traded.
  trendShort->Factor = 0.03, trendShort->PartnerFactor = 0.01, trendShort->LossCount = 1;
  findComponentStatus("GBP/USD", "TRND", 0)->Factor = 1;

  const ComponentStatus* eur = sumComponentStatus("EUR/USD:");
  EXPECT_DOUBLE_EQ(eur->Factor, 0.02);
  EXPECT_DOUBLE_EQ(eur->PartnerFactor, 0.02);
  EXPECT_EQ(eur->WinCount + eur->LossCount, 3);
  EXPECT_DOUBLE_EQ(sumComponentStatus(":TRND:")->Factor, 0.02);
  EXPECT_DOUBLE_EQ(sumComponentStatus("GBP/USD:")->Factor, 0);
}

// Level 0 leaves the records alone, level 1 clears the statistics but keeps the record with its
// identity and learned data, and level 3 empties the map and both name sets.
TEST_F(ComponentTest, ResetLevelsClearStatisticsOrTheWholeMap) {
  g->CurrentAsset = asset("EUR/USD");
  setAlgoName("TRND");
  bindComponentStatus(nullptr);
  ComponentStatus* s = g->LongStatus;
  // The fill and the comparison below both cover the bytes before Flags, so they depend on the
  // field order: a field moved in front of Flags is expected to be cleared by level 1, one moved
  // behind it is not checked.
  std::memset(s, 0x11, offsetof(ComponentStatus, Flags));
  s->Flags |=
      kComponentInitialised | kComponentReportMark | kComponentSignalsWaiting | kComponentOptFDone;
  s->Results[0] = 3;
  s->learning140[50] = 7;
  s->TrainMark = s->Factor = s->PartnerFactor = s->CycleResult = 1;
  s->PendingCount = s->SignalCount = 2;
  // The count is taken after the record exists, so the difference later on comes from the two
  // blocks allocated next.
  const int blocks = memory(2);
  s->NameText = static_cast<char*>(allocMemory(16, "TMP"));
  s->SampleText = static_cast<char*>(allocMemory(16, "TMP"));

  clearTradeLists(0);
  EXPECT_EQ(s->WinCount, 0x11111111);

  clearTradeLists(1);
  const ComponentStatus zero{};
  EXPECT_EQ(std::memcmp(s, &zero, offsetof(ComponentStatus, Flags)), 0);
  EXPECT_EQ(s->TrainMark + s->Factor + s->PartnerFactor + s->CycleResult, 0);
  EXPECT_EQ(s->PendingCount + s->SignalCount, 0);
  EXPECT_EQ(s->NameText, nullptr);
  // The number survives level 1, so its flag must too; otherwise the record could be numbered a
  // second time.
  EXPECT_EQ(s->Flags, kComponentNumbered);
  EXPECT_EQ(s->Results[0], 3);
  EXPECT_EQ(s->learning140[50], 7);
  EXPECT_STREQ(s->AlgoName, "TRND");
  EXPECT_NE(s->Partner, nullptr);
  EXPECT_NE(s->Asset, nullptr);
  // One of the two blocks is given back at level 1, the one of NameText; the other goes with the
  // record at level 3.
  EXPECT_EQ(memory(2), blocks + 1);

  clearTradeLists(3);
  EXPECT_EQ(memory(2), blocks);
  EXPECT_TRUE(componentMap().empty());
  EXPECT_TRUE(componentAssetNames().empty());
  EXPECT_TRUE(componentAlgoNames().empty());
  // After the map is emptied the selected sides would point at freed records. Both are set to one
  // blank record without a partner instead, so they can still be read.
  ASSERT_NE(g->LongStatus, nullptr);
  EXPECT_EQ(g->LongStatus->Partner, nullptr);
  EXPECT_EQ(g->LongStatus->WinCount, 0);
  EXPECT_EQ(g->ShortStatus, g->LongStatus);
}

TEST_F(ComponentTest, DiagnosticsReportTheAssetBinding) {
  // The option has to be set before the search, because the line is printed while the record is
  // being made.
  g->OptionFlags |= kOptDiagnostics;
  ComponentStatus* s = findComponentStatus("EUR/USD", "", 0);
  char expected[128];
  // The address is known only after the search and is printed as an int, so the expected text is
  // put together here with the same cast.
  std::snprintf(expected, sizeof expected, "\nAsset EUR/USD status EUR/USD:L %i 0",
                static_cast<int>(reinterpret_cast<intptr_t>(s->Asset)));
  EXPECT_TRUE(printed(expected));
}

// The record list of every bar's loops (markToMarket) follows the map
// through each way it changes, also where records are replaced and the size
// stays (the list would then point at freed records).
TEST_F(ComponentTest, RecordListFollowsTheMap) {
  // Builds the reference list straight from the map, in key order; the addresses hold because a
  // std::map does not move its records when others come or go.
  const auto mapRecords = [] {
    std::vector<ComponentStatus*> records;
    for (auto& entry : componentMap()) records.push_back(&entry.second);
    return records;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // The steps run in this order on one map, each starting from what the step before left.
  const Step steps[] = {
      {"a component found", [] { findComponentStatus("EUR/USD", "A", 0); }},
      {"its partner found", [] { findComponentStatus("EUR/USD", "A", 1); }},
      {"a record added through the map", [] { componentMap()["GBP/USD:B:L"]; }},
      {"a record added through a map held while the list was made",
       [] {
         // The reference is taken before the list is made, so the insertion happens without
         // another call of componentMap(). A list that is renewed only on such calls would miss
         // it.
         std::map<std::string, ComponentStatus>& map = componentMap();
         componentRecords();
         map["GBP/USD:C:L"];
       }},
      {"records replaced through the map, its size kept",
       [] {
         // The keys are copied first because the map must not be erased from while a loop walks
         // it.
         std::vector<std::string> old;
         for (const auto& entry : componentMap()) old.push_back(entry.first);
         for (const char* key : {"X:L", "Y:L", "Z:L"}) componentMap()[key];
         for (const std::string& key : old) componentMap().erase(key);
       }},
      {"the reset of level 3", [] { resetComponentStatus(3); }},
      {"a component found after the reset", [] { findComponentStatus("EUR/USD", "A", 0); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    componentRecords();  // the list of the map before the change
    step.change();
    // The list is fetched before mapRecords calls componentMap(), since that call could itself
    // cause a renewal and hide an outdated list.
    const std::vector<ComponentStatus*> records = componentRecords();
    EXPECT_EQ(records, mapRecords());
  }
}

}  // namespace
}  // namespace engine
