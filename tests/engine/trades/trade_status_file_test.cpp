// The trade status file: its byte layout as written, the resume of stored
// trades with the broker's answers (open, closed externally, unknown, a
// transient 0, split while the program was down), and the files it refuses
// or leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/broker/broker_host.h"
#include "engine/core/bar_time_record.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_status_file.h"
#include "engine/trades/execution.h"
#include "platform/folders.h"
#include "tests/engine/broker/recording_broker.h"
#include "tests/engine/trades/trade_fixture.h"

namespace engine {
namespace {

// Answers BrokerTrade per trade identifier from a queue; the last answer of
// a queue repeats.
class AnsweringBroker : public engine_test::RecordingBroker {
 public:
  std::map<int, std::vector<int>> answers;
  std::map<int, int> asks;
  int trade(TradeRecord* t, double* open, double* close, double* roll, double* profit) override {
    RecordingBroker::trade(t, open, close, roll, profit);
    std::vector<int>& q = answers[t->Id];
    const int n = asks[t->Id]++;
    if (q.empty()) return 0;
    return q[std::min<size_t>(n, q.size() - 1)];
  }
};

std::vector<uint8_t> fileBytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t wordAt(const std::vector<uint8_t>& b, size_t off) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

std::string textAt(const std::vector<uint8_t>& b, size_t off) {
  return std::string(reinterpret_cast<const char*>(b.data() + off));
}

bool printedPart(const std::string& part) {
  for (const PrintedMessage& m : recordedMessages())
    if (m.text.find(part) != std::string::npos) return true;
  return false;
}

class TradeStatusFileTest : public TradeTest {
 protected:
  void SetUp() override {
    TradeTest::SetUp();
    std::remove(kFile);
    std::remove((std::string(kFile) + ".bak").c_str());
    g->RunState |= kRunTrade;
    engine::useExecution(engine::liveExecution());
    asset("EUR/USD")->Price = 1.1;
    asset("GBP/USD")->Price = 1.3;
    setBrokerHost(&broker);
  }
  void TearDown() override {
    setBrokerHost(nullptr);
    TradeTest::TearDown();
  }

  // Stores open trades (ids 11, 12, 13; the second short, 3 lots) and one
  // pending trade, then empties the lists as a restarted program has them.
  void storeTrades(uint32_t mode) {
    trade("EUR/USD", "TRND", kTradeOpen, 0, 11)->Lots = 2;
    TradeRecord* s = trade("GBP/USD", "", kTradeOpen | kTradeShort, 0, 12);
    s->Lots = 3;
    s->StopLevel = 1.35f;
    trade("EUR/USD", "TRND", kTradeOpen, 0, 13);
    trade("EUR/USD", "TRND", kTradePending, 0, 14);
    g->StatusSaveMode = static_cast<int32_t>(mode);
    writeTradeStatus(kFile);
    clearTradeLists(0);
    clearRecordedMessages();
  }
  // Stores long EUR/USD trades of the given tickets and lots, likewise.
  void storeLongs(const std::vector<std::pair<int, int>>& trades) {
    for (const auto& [id, lots] : trades) trade("EUR/USD", "TRND", kTradeOpen, 0, id)->Lots = lots;
    g->StatusSaveMode = kStatusSaveTrades;
    writeTradeStatus(kFile);
    clearTradeLists(0);
    clearRecordedMessages();
  }

  static constexpr const char* kFile = "status_test.trd";
  AnsweringBroker broker;
};

TEST_F(TradeStatusFileTest, WritesTheLayoutWithOpenTradesOnly) {
  double slider = 42.5;
  std::memcpy(g->SliderBlock + 8, &slider, sizeof slider);
  storeTrades(kStatusSaveTrades | kStatusSaveSliders | kStatusSaveComponents);
  const std::vector<uint8_t> b = fileBytes(kFile);
  ASSERT_GE(b.size(), 16u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "TRD3");
  EXPECT_EQ(wordAt(b, 4), 4);
  const int n = wordAt(b, 8), m = wordAt(b, 12);
  EXPECT_EQ(m, 3);  // the pending trade is not stored
  EXPECT_EQ(n, static_cast<int>(componentMap().size()));
  ASSERT_EQ(b.size(), 16u + 32 + 432u * n + 308u * m);
  double stored = 0;
  std::memcpy(&stored, b.data() + 16 + 8, sizeof stored);
  EXPECT_EQ(stored, 42.5);
  const size_t trades = 16 + 32 + 432u * n;
  EXPECT_EQ(wordAt(b, trades + 96), 11);  // Id of the first trade in list order
  EXPECT_EQ(textAt(b, trades + 244), "EUR/USD");
  EXPECT_EQ(textAt(b, trades + 260), "TRND");
  EXPECT_EQ(wordAt(b, trades + 308 + 96), 12);
  EXPECT_EQ(textAt(b, trades + 308 + 244), "GBP/USD");
  for (int i = 0; i < n; i++) EXPECT_FALSE(textAt(b, 16 + 32 + 432u * i + 416).empty());
}

TEST_F(TradeStatusFileTest, ResumesWhatTheBrokerStillHolds) {
  storeTrades(kStatusSaveTrades);
  broker.answers = {{11, {2}}, {12, {-3}}, {13, {0}}};
  readTradeStatus(kFile, kStatusSaveTrades);
  ASSERT_EQ(openTrades().size(), 1u);
  const TradeRecord* t = openTrades()[0];
  EXPECT_EQ(t->Id, 11);
  EXPECT_EQ(asset("EUR/USD")->NetPosition, 2);
  EXPECT_EQ(asset("GBP/USD")->ClosedExternally, -3);
  EXPECT_TRUE(printedPart(" - resumed (2 lots)"));
  EXPECT_TRUE(printedPart(" - closed (3 lots)"));
  EXPECT_TRUE(printedPart(" - not found (1 lots)"));
  EXPECT_GT(broker.asks[13], 1);  // an answer of 0 is asked again before giving up
  EXPECT_TRUE(g->RunState & kRunNoStatusFile);
}

// A broker that answers -1 for any closed trade: the message names the lots
// the trade held.
TEST_F(TradeStatusFileTest, AClosedTradeIsReportedWithItsOwnLots) {
  storeTrades(kStatusSaveTrades);
  broker.answers = {{11, {2}}, {12, {-1}}, {13, {1}}};
  readTradeStatus(kFile, kStatusSaveTrades);
  EXPECT_TRUE(printedPart(" - closed (3 lots)"));
  EXPECT_FALSE(printedPart(" - closed (1 lots)"));
  EXPECT_EQ(asset("GBP/USD")->ClosedExternally, -3);
}

TEST_F(TradeStatusFileTest, TransientZeroThenOpenResumes) {
  storeTrades(kStatusSaveTrades);
  broker.answers = {{11, {0, 0, 2}}, {12, {3}}, {13, {1}}};
  readTradeStatus(kFile, kStatusSaveTrades);
  EXPECT_EQ(openTrades().size(), 3u);
  EXPECT_EQ(asset("EUR/USD")->NetPosition, 3);
  EXPECT_EQ(asset("GBP/USD")->NetPosition, -3);
  EXPECT_TRUE(g->RunState & kRunShortTrades);
  for (const TradeRecord* t : openTrades())
    if (t->Id == 12) EXPECT_FLOAT_EQ(t->BrokerStop, 1.35f);
}

// After a restart the history has filled bars 0-9 (hourly, each complete)
// and bar 10 is under way. A trade entered at the close of bar 5 (its run
// came a little after the bar's end) counts its bars from bar 5, as it did
// before the restart; one entered at the close of bar 9, the newest bar of
// the history, which no bar of the history follows yet, from bar 9.
TEST_F(TradeStatusFileTest, AResumedTradeCountsItsBarsFromTheBarItWasEnteredAt) {
  constexpr double kHour = 1.0 / 24, kStart = 44200.0, kSecond = 1.0 / 86400;
  std::vector<BarTimeRecord> bars(40, BarTimeRecord{0.0, 0.0});
  for (int i = 0; i <= 10; i++) bars[i] = BarTimeRecord{kStart + i * kHour, i < 10 ? kHour : 600 * kSecond};
  trade("EUR/USD", "", kTradeOpen, 0, 11)->EntryTime = kStart + 6 * kHour + 2 * kSecond;
  trade("EUR/USD", "", kTradeOpen, 0, 12)->EntryTime = kStart + 10 * kHour + 2 * kSecond;
  g->StatusSaveMode = kStatusSaveTrades;
  writeTradeStatus(kFile);
  clearTradeLists(0);
  g->BarTimes = bars.data();
  g->MaxBars = 40;
  g->NumBars = 39;
  g->CurrentBar = 10;
  broker.answers = {{11, {1}}, {12, {1}}};
  readTradeStatus(kFile, kStatusSaveTrades);
  ASSERT_EQ(openTrades().size(), 2u);
  EXPECT_EQ(openTrades()[0]->EntryBar, 5);
  EXPECT_EQ(openTrades()[1]->EntryBar, 9);
  g->BarTimes = nullptr;
}

TEST_F(TradeStatusFileTest, ModesFilesAndFaults) {
  // Mode 0 writes nothing.
  g->StatusSaveMode = 0;
  trade("EUR/USD", "", kTradeOpen, 0, 11);
  writeTradeStatus(kFile);
  EXPECT_TRUE(fileBytes(kFile).empty());
  clearTradeLists(0);
  // A file without the magic is refused.
  { std::ofstream(kFile, std::ios::binary) << "TRD2xxxxxxxxxxxxxxxx"; }
  readTradeStatus(kFile, kStatusSaveTrades);
  EXPECT_TRUE(printedPart("Error 051: Can't load status_test.trd - old version?"));
  EXPECT_TRUE(openTrades().empty());
  // A file far larger than the program writes (sparse) is refused unread,
  // by the reader and by the script's loadStatus: no trade, no backup copy.
  // Just over the limit, a gigabyte, and more than the 32-bit file functions
  // can seek in.
  const uintmax_t kLimit = uintmax_t(64) << 20;
  const uintmax_t sizes[] = {kLimit + 1, uintmax_t(1) << 30, (uintmax_t(2) << 30) + 1};
  for (const uintmax_t size : sizes) {
    for (const bool byScript : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << (byScript ? " loadStatus" : " readTradeStatus"));
      clearRecordedMessages();
      { std::ofstream(kFile, std::ios::binary) << "TRD3"; }
      std::filesystem::resize_file(kFile, size);
      g->StatusSaveMode = kStatusSaveTrades | kStatusSaveBackup;
      if (byScript)
        loadStatus(kFile);
      else
        readTradeStatus(kFile, kStatusSaveTrades | kStatusSaveBackup);
      EXPECT_TRUE(printedPart("Error 051: Can't load status_test.trd - too large for a trade status file"));
      EXPECT_TRUE(openTrades().empty());
      EXPECT_FALSE(std::filesystem::exists(std::string(kFile) + ".bak"));
      std::remove(kFile);
    }
  }
  // Without the trade bit the stored trades are skipped; the backup bit copies the file.
  broker.answers = {{11, {2}}, {12, {3}}, {13, {1}}};
  storeTrades(kStatusSaveTrades);
  readTradeStatus(kFile, kStatusSaveBackup);
  EXPECT_TRUE(openTrades().empty());
  EXPECT_EQ(fileBytes((std::string(kFile) + ".bak").c_str()), fileBytes(kFile));
  // A stored trade without an identifier is reported and dropped.
  trade("EUR/USD", "", kTradeOpen, 0, 0);
  g->StatusSaveMode = kStatusSaveTrades;
  writeTradeStatus(kFile);
  clearTradeLists(0);
  readTradeStatus(kFile, kStatusSaveTrades);
  EXPECT_TRUE(printedPart("EUR/USD Trade 0 no ID"));
  EXPECT_TRUE(openTrades().empty());
}

// A broker that split ticket 11 (2 lots) while the program was down: it
// answers the lot it closed (-1) and names the rest through broker command
// 302 (21, which holds the other lot; -1 when it can't name it). Its tickets
// were opened at 1.1 (21 at restOpen), and closed at 1.2. It writes the
// status file where the program does.
class SplittingBroker : public AnsweringBroker {
 public:
  std::map<int, int> rests;
  double restOpen = 1.1;
  int trade(TradeRecord* t, double* open, double* close, double* roll, double* profit) override {
    const int r = AnsweringBroker::trade(t, open, close, roll, profit);
    if (open) *open = t->Id == 21 ? restOpen : 1.1;
    if (close && r < 0) *close = 1.2;
    return r;
  }
  double command(AssetRecord* a, int code, intptr_t argument) override {
    RecordingBroker::command(a, code, argument);
    const int ticket = static_cast<int>(argument);
    return code == kBrokerRestOfTrade && rests.count(ticket) ? rests[ticket] : 0;
  }
  void saveTradeStatus() override {
    RecordingBroker::saveTradeStatus();
    writeTradeStatus(nullptr);
  }
};

// On resuming, the part that the broker closed is booked under ticket 11 at
// the broker's close, as a split found while the program runs is; the trade
// then goes on under the rest's ticket (the line gives the lot that goes
// on), or, where the broker can't name it or names a ticket that doesn't
// hold the rest (unknown, or opened at another price: another asset or
// side), its lot closed is reported (" - closed (1 lots)", the broker's
// answer) and the rest is left to the user, out of the open trades and the
// status file; the warning names the ticket the broker named where it never
// answered for it (where the rest may be), else 11. A rest closed as well is
// booked too, under its ticket. The file, written anew for the booking,
// holds every trade resumed, those stored after the split one too.
TEST_F(TradeStatusFileTest, ATradeSplitWhileTheProgramWasDownBooksThePartTheBrokerClosed) {
  g->ScriptName = "Resume";
  std::filesystem::create_directories("Data");
  const std::string statusFile = platform::convertPath(tradeStatusFileName());
  struct Case {
    const char* name;
    int rest;
    int restAnswer;     // the broker's answer for ticket 21
    double restOpen;    // and its open price
    std::string lines;  // the resume's lines of trade 11, in a row
    std::vector<int> open;
    int position;  // EUR/USD: 11's lot left and 13's
    int closedOutside;
    bool leftToUser;
    int warned = 11;  // the ticket the warning names
  };
  const Case cases[] = {
      {"the rest named", 21, 1, 1.1,
       "\n[EUR/USD:TRND:L0011] - resumed (1 lots)\n[EUR/USD:TRND:L0011] Closed % 1@", {21, 12, 13}, 2, 1,
       false},
      {"the rest not named", -1, 1, 1.1,
       "\n[EUR/USD:TRND:L0011] - closed (1 lots)\n[EUR/USD:TRND:L0011] Closed % 1@", {12, 13}, 1, 1, true},
      {"a ticket the broker doesn't hold", 21, 0, 1.1,
       "\n[EUR/USD:TRND:L0011] - closed (1 lots)\n[EUR/USD:TRND:L0011] Closed % 1@", {12, 13}, 1, 1, true, 21},
      {"a ticket opened at another price", 21, 1, 150.0,
       "\n[EUR/USD:TRND:L0011] - closed (1 lots)\n[EUR/USD:TRND:L0011] Closed % 1@", {12, 13}, 1, 1, true},
      {"the rest closed too", 21, -1, 1.1,
       "\n[EUR/USD:TRND:L0011] - closed (2 lots)\n[EUR/USD:TRND:L0011] Closed % 1@",
       {12, 13}, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplittingBroker splitting;
    setBrokerHost(&splitting);
    std::remove(statusFile.c_str());
    asset("EUR/USD")->ClosedExternally = asset("EUR/USD")->NetPosition = 0;
    storeTrades(kStatusSaveTrades);
    splitting.answers = {{11, {-1}}, {12, {3}}, {13, {1}}, {21, {c.restAnswer}}};
    splitting.rests = {{11, c.rest}};
    splitting.restOpen = c.restOpen;
    readTradeStatus(kFile, kStatusSaveTrades);
    std::string lines;
    for (const PrintedMessage& m : recordedMessages()) lines += m.text;
    EXPECT_NE(lines.find(c.lines), std::string::npos) << lines;
    EXPECT_EQ(c.closedOutside == 2, printedPart("\n[EUR/USD:TRND:L0021] Closed 1@")) << lines;
    EXPECT_EQ(c.leftToUser, printedPart("[EUR/USD:TRND:L0011] Rest 1 left to the user at ")) << lines;
    EXPECT_EQ(c.leftToUser, printedPart("Warning 070 - possibly orphaned trade\n")) << lines;
    const std::string warned = " EUR/USD rest of ID " + std::to_string(c.warned) + " - left to the user";
    EXPECT_EQ(c.leftToUser, printedPart(warned)) << lines;
    std::vector<int> open;
    for (const TradeRecord* t : openTrades())
      if (t->Flags & kTradeOpen) open.push_back(t->Id);
    EXPECT_EQ(open, c.open);
    EXPECT_EQ(asset("EUR/USD")->NetPosition, c.position);
    EXPECT_EQ(asset("EUR/USD")->ClosedExternally, c.closedOutside);
    const std::vector<uint8_t> b = fileBytes(statusFile.c_str());
    ASSERT_GE(b.size(), 16u);
    ASSERT_EQ(wordAt(b, 12), static_cast<int>(c.open.size()));
    for (size_t i = 0; i < c.open.size(); i++) EXPECT_EQ(wordAt(b, 16 + 308 * i + 96), c.open[i]);
    clearTradeLists(0);
    clearRecordedMessages();
  }
  setBrokerHost(&broker);
}

std::string printedLines() {
  std::string lines;
  for (const PrintedMessage& m : recordedMessages()) lines += m.text;
  return lines;
}

// Ticket 11 (2 lots) was split while the program was down, and the broker
// names 13 for its rest: the ticket of another stored trade (1 lot, opened
// at the same price), stored after 11 and open, or stored before it and
// found closed. 13 is no rest of 11: 11's lot closed is booked and its rest
// left to the user under 11; 13 is resumed, or reported closed, once.
TEST_F(TradeStatusFileTest, AStoredTradesTicketIsNoRestOfAnother) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> stored;
    int answer13;
    std::string line13;
    std::vector<int> open;
  };
  const Case cases[] = {
      {"stored after it, open", {{11, 2}, {13, 1}}, 1, "\n[EUR/USD:TRND:L0013] - resumed (1 lots)", {13}},
      {"stored before it, closed", {{13, 1}, {11, 2}}, -1, "\n[EUR/USD:TRND:L0013] - closed (1 lots)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplittingBroker splitting;
    setBrokerHost(&splitting);
    storeLongs(c.stored);
    splitting.answers = {{11, {-1}}, {13, {c.answer13}}};
    splitting.rests = {{11, 13}};
    readTradeStatus(kFile, kStatusSaveTrades);
    const std::string lines = printedLines();
    EXPECT_NE(lines.find("\n[EUR/USD:TRND:L0011] - closed (1 lots)\n[EUR/USD:TRND:L0011] Closed % 1@"),
              std::string::npos)
        << lines;
    EXPECT_TRUE(printedPart("[EUR/USD:TRND:L0011] Rest 1 left to the user at ")) << lines;
    EXPECT_TRUE(printedPart(" EUR/USD rest of ID 11 - left to the user")) << lines;
    EXPECT_NE(lines.find(c.line13), std::string::npos) << lines;
    EXPECT_EQ(lines.find("L0013] Closed"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("(2 lots)"), std::string::npos) << lines;
    std::vector<int> open;
    for (const TradeRecord* t : openTrades())
      if (t->Flags & kTradeOpen) open.push_back(t->Id);
    EXPECT_EQ(open, c.open);
    clearTradeLists(0);
    clearRecordedMessages();
  }
  setBrokerHost(&broker);
}

// Ticket 11 (4 lots) split twice while the program was down, 1 lot each
// time: 21 took the rest of 11 and was split itself, 31 holds the 2 lots
// that go on. The line gives those 2 lots; each part is booked under the
// ticket that closed it, and the trade goes on under 31.
TEST_F(TradeStatusFileTest, ATicketSplitTwiceWhileTheProgramWasDownResumesWithTheLotsThatGoOn) {
  SplittingBroker splitting;
  setBrokerHost(&splitting);
  storeLongs({{11, 4}});
  splitting.answers = {{11, {-1}}, {21, {-1}}, {31, {2}}};
  splitting.rests = {{11, 21}, {21, 31}};
  readTradeStatus(kFile, kStatusSaveTrades);
  const std::string lines = printedLines();
  EXPECT_NE(lines.find("\n[EUR/USD:TRND:L0011] - resumed (2 lots)\n[EUR/USD:TRND:L0011] Closed % 1@"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\n[EUR/USD:TRND:L0021] Closed % 1@"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("Warning 070"), std::string::npos) << lines;
  ASSERT_EQ(openTrades().size(), 1u);
  EXPECT_EQ(openTrades()[0]->Id, 31);
  EXPECT_EQ(openTrades()[0]->Lots, 2);
  EXPECT_EQ(asset("EUR/USD")->NetPosition, 2);
  EXPECT_EQ(asset("EUR/USD")->ClosedExternally, 2);
  setBrokerHost(&broker);
}

TEST_F(TradeStatusFileTest, FileNameHasTheAccountType) {
  g->ScriptName = "Resume";
  g->RunState &= ~kRunDemo;
  const std::string real = tradeStatusFileName();
  g->RunState |= kRunDemo;
  const std::string demo = tradeStatusFileName();
  EXPECT_EQ(real.substr(real.size() - 4), ".trd");
  EXPECT_EQ(demo, real.substr(0, real.size() - 4) + "_d.trd");
  EXPECT_EQ(real.rfind("Data\\Resume", 0), 0u);
}

}  // namespace
}  // namespace engine
