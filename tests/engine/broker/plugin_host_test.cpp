// The broker host over plug-in libraries, driven against the mock plug-ins of
// mock_plugin.cpp: loading and the version check, simulated values for
// missing exports, the connection slots of further accounts (each with its
// own instance of the plug-in), the request limiter, the broker lock, faults
// inside a plug-in, and the calls that the order wrappers send, written out
// per scenario.
#include "engine/broker/plugin_host.h"
#include "engine/broker/broker_script_functions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_slots.h"
#include "engine/messages/message_printer.h"
#include "engine/run/startup_objects.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/execution.h"
#include "platform/named_lock.h"
#include "tests/engine/broker/broker_host_fixture.h"
#include "tests/engine/broker/fake_web_server.h"

using namespace engine;

namespace {

// The test's time in milliseconds. The host's waits advance it through fakeClock, and tests move
// it by hand to reach the end of a request window or of the pause after a failed login.
double fakeNow = 0;
std::vector<int> fakeWaits;
// Neither function captures anything; both work on the two variables above, so a test can change
// the time between two host calls and read afterwards how long the host wanted to wait.
const BrokerClock fakeClock = {[] { return fakeNow; },
                               [](int ms) {
                                 // Each wait is a separate entry, so a test can check the number
                                 // of waits as well as their sum. Advancing the clock by the same
                                 // amount lets a host loop that waits for a time come to its end.
                                 fakeWaits.push_back(ms);
                                 fakeNow += ms;
                               }};

// Fixture with one asset, one component and one trade linked by pointers, a recorded window whose
// answers a test sets, and helpers that talk to the mock in a given connection slot. Slot 0 is the
// main connection; further accounts take slots 1 and up in the order of their first use. A typical
// test logs in, clears the mock's record, calls a host wrapper and compares the lines that the
// mock recorded.
class PluginHostTest : public engine_test::BrokerHostTest {
 protected:
  static void SetUpTestSuite() {
    // A lock folder of the suite's own: the broker lock of this suite is
    // nobody else's.
    const std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/plugin_host_locks";
    // An existing folder is no error here, so the suite can run again in the same build folder.
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }

  // Prepares a logged-out host with the fake clock in place before the broker host is installed.
  // The clock starts at 1000 seconds, well past the ten-second login pause and the one-second
  // request window if either were counted from zero.
  void SetUp() override {
    BrokerHostTest::SetUp();
    // No real time passes in these tests: the host's waits advance a clock
    // of the test's own and are recorded.
    fakeNow = 1e6;
    fakeWaits.clear();
    setBrokerClock(&fakeClock);
    window.answers.accountName = "Demo";
    // The values stand in the same order as in an account list entry: name, account identifier,
    // user, password, plug-in, real. The identifier is empty, which is why the expected login
    // lines end in a space after "Demo".
    window.answers.loginChoice = {"Demo", "", "trader", "s3cret-pass", "", false};
    window.answers.secretTexts = {"s3cret-pass"};  // the window keeps its passwords secret
    engine_test::installProgramBrokerHost(MOCK_PLUGIN_DIR);

    // The name has a slash that the three symbols lack, so a recorded "EURUSD" shows that the host
    // sent a symbol and not the asset's name.
    std::strcpy(asset.Name, "EUR/USD");
    std::strcpy(asset.OrderSymbol, "EURUSD");
    std::strcpy(asset.PriceSymbol, "EURUSD");
    std::strcpy(asset.HistorySymbol, "EURUSD");
    // With the trade's 2 lots this gives the 2000 units in the expected order calls.
    asset.LotAmount = 1000;
    asset.PIP = 0.0001;
    asset.Spread = 0.0002;
    component.Asset = &asset;
    trade.Component = &component;
    trade.Lots = 2;
    // The same number as the mock's default answer to a buy, so entries, polls and closes in the
    // tests all speak of trade 4711 unless a test sets another answer.
    trade.Id = 4711;
  }

  // Undoes SetUp in reverse: the host goes while the fake clock is still installed, then the
  // clock, then the base fixture.
  void TearDown() override {
    engine_test::uninstallProgramBrokerHost();
    setBrokerClock(nullptr);
    BrokerHostTest::TearDown();
  }

  // An entry of the account list with its own plug-in.
  void addAccount(const std::string& name, const char* plugin, const char* password) {
    // The last value is the real flag: accounts added here log in as "Demo".
    window.answers.accounts[name] = {name, "ID-" + name, "user-" + name, password, plugin, false};
    window.answers.secretTexts.push_back(password);
  }
  // The window's broker is the plug-in file (the scan's maps, as one entry).
  void chooseBroker(const std::string& file) {
    // The key is the broker's display name, which is why the login line reads "Login 0 Chosen.."
    // whatever plug-in file is behind it.
    window.answers.pluginFiles["Chosen"] = file;
    window.answers.brokerName = "Chosen";
  }
  // Full login of the main connection with the plug-in; true when logged in.
  bool loginWith(const std::string& file) {
    // The result is read from the window's state, so it also covers that the host told the window
    // about the login.
    chooseBroker(file);
    brokerLoginSequence(kBrokerLogin);
    return window.answers.broker.loggedIn;
  }

  // Looks up a control export in the library instance bound to the slot, so each slot's mock is
  // reached separately. An unbound slot gives a null pointer; the helpers below call the result
  // unchecked and therefore need a bound slot.
  template <class F>
  static F control(int slot, const char* name) {
    void* module = brokerSlot(slot).module;
    return module ? reinterpret_cast<F>(dlsym(module, name)) : nullptr;
  }
  // Sets one answer in the mock's table. The table belongs to the library instance, so it must be
  // set after the plug-in is mounted, and it does not affect the mocks in other slots.
  static void set(int slot, const char* key, double value) {
    control<void (*)(const char*, double)>(slot, "MockSet")(key, value);
  }
  static void setText(int slot, const char* key, const char* value) {
    control<void (*)(const char*, const char*)>(slot, "MockSetText")(key, value);
  }
  // Empties the record only; answers and texts set before stay in force.
  static void clearCalls(int slot) { control<void (*)()>(slot, "MockClear")(); }
  // The calls the plug-in of a slot got, one line each.
  static std::vector<std::string> calls(int slot) {
    // The stream copies the record, so later calls to the plug-in don't change the lines. An empty
    // record gives an empty vector, which tests use to show that no call reached the plug-in.
    std::vector<std::string> lines;
    std::istringstream in(control<const char* (*)()>(slot, "MockRecord")());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The trade points to the component and the component to the asset, so a change to the asset in
  // a test is seen by calls that only get the trade.
  AssetRecord asset{};
  ComponentStatus component{};
  TradeRecord trade{};
};

// ---- loading

TEST_F(PluginHostTest, VersionOneIsRefusedAndItsLibraryReleased) {
  // The name comes without an extension, yet the message names MockOld.so: the host completes the
  // file name itself.
  EXPECT_EQ(bindBrokerPlugin(0, nullptr, "MockOld"), 0);
  EXPECT_TRUE(printed("\nError: Wrong version MockOld.so!", 0x805));
  EXPECT_EQ(brokerSlot(0).module, nullptr);
  const std::string path = std::string(MOCK_PLUGIN_DIR) + "/MockOld.so";
  // RTLD_NOLOAD loads nothing and returns a handle only if the library is already in the process,
  // so a null result shows that the host closed it after the version check.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the refused library stays loaded";

  // A ".dll" name is looked for as ".so" in the plug-in folder, as the path in the expected
  // message shows.
  EXPECT_EQ(bindBrokerPlugin(0, nullptr, "NoSuchPlugin.dll"), 0);
  EXPECT_TRUE(printed("\nError: Can't open " + std::string(MOCK_PLUGIN_DIR) + "/NoSuchPlugin.so!", 0x805));
}

// The window's broker list is emptied, gets one entry a plug-in in name
// order and then selects the window's broker (how it selects is the window's,
// tests/ui).
TEST_F(PluginHostTest, ScanListsThePluginsThatAnswerVersionTwo) {
  // Without a file name the scan only fills the list. MockOld.so from the same folder is absent
  // from it, because its version is refused.
  scanBrokerPlugins(nullptr);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"brokerListReset", "brokerListAdd Mock Bare MockBare.so",
                                                    "brokerListAdd Mock Full MockFull.so",
                                                    "brokerListAdd Mock Legacy MockLegacy.so",
                                                    "brokerListSelectCurrent"}));
  for (int i = 0; i < kBrokerSlots; ++i) EXPECT_EQ(brokerSlot(i).module, nullptr) << "a scan binds nothing";

  // With a file name the scan also mounts that plug-in as the main connection. The message repeats
  // the name as it was passed, ".dll" included, while slot 0 holds the name that BrokerOpen wrote.
  scanBrokerPlugins("MockFull.dll");
  ASSERT_NE(brokerSlot(0).module, nullptr);
  EXPECT_STREQ(brokerSlot(0).name, "Mock Full");
  EXPECT_TRUE(printed("\nMockFull.dll => Mock Full plugin mounted"));
}

// A null user is the logout call. It has to reach the plug-in before its library is closed, and a
// mount over a logged-in connection must do this as well.
TEST_F(PluginHostTest, APluginIsLoggedOutBeforeItsLibraryGoes) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  // The mock's own record vanishes with the library that is replaced, so the logout can only be
  // seen as a message sent while the old instance still lives.
  setenv("MOCK_SAY", "1", 1);  // the mock says every call it gets
  clearRecordedMessages();
  scanBrokerPlugins("MockFull.so");  // a mount replaces the main connection
  // The variable holds for the whole process; left set, it would add the mock's messages to the
  // texts that later tests compare.
  unsetenv("MOCK_SAY");
  EXPECT_TRUE(printed("\n!BrokerLogin (null) (null) (null) (null)"));
  EXPECT_FALSE(window.answers.broker.loggedIn);
  ASSERT_NE(brokerSlot(0).module, nullptr);
  EXPECT_EQ(brokerSlot(0).loggedIn, 0);

  clearRecordedMessages();
  setenv("MOCK_SAY", "1", 1);
  // The slot is bound but was not logged in again after the mount, so its release must not send a
  // logout.
  freeSlot(0);  // not logged in: nothing to say
  unsetenv("MOCK_SAY");
  EXPECT_EQ(texts(), std::vector<std::string>{});
}

// ---- the login sequence

TEST_F(PluginHostTest, LoginAsksTheBrokersLimitsAndLogoutLogsOut) {
  // The identifier is set both in the login choice and in the window's current account, and the
  // real flag below agrees with the demo flag, so the two sources can't contradict each other.
  window.answers.loginChoice.accountId = window.answers.accountId = "ACC-7";
  window.answers.loginChoice.real = true;
  window.answers.demo = false;
  ASSERT_TRUE(loginWith("MockFull.so"));
  std::vector<std::string> c = calls(0);
  // Stops the test before the fixed indexes and the range from the fourth line on are used on a
  // record that is too short.
  ASSERT_GE(c.size(), 10u);
  EXPECT_EQ(c[0], "BrokerOpen");
  EXPECT_EQ(c[1], "BrokerHTTP");
  EXPECT_EQ(c[2], "BrokerLogin trader s3cret-pass Real ACC-7");
  // The order matters: the time is polled first, then the limits are asked. Other tests here show
  // where the answers go: 45 into MaxRequests, 43 into HistoryRequestSize, and -1 for 46 switches
  // the broker lock off.
  EXPECT_EQ(std::vector<std::string>(c.begin() + 3, c.end()),
            (std::vector<std::string>{"BrokerTime", "BrokerTime", "BrokerTime", "BrokerTime",
                                      "BrokerCommand 45 1", "BrokerCommand 43 0", "BrokerCommand 46 1",
                                      "BrokerCommand 172"}));
  EXPECT_TRUE(window.answers.broker.marketOpen);
  EXPECT_TRUE(printed("\nLogin 0 Chosen.."));
  // The mock did get the password in plain text, as its third recorded line shows; the host's
  // printed messages must not contain it.
  for (const std::string& t : texts()) EXPECT_EQ(t.find("s3cret-pass"), std::string::npos) << t;

  clearCalls(0);
  brokerLoginSequence(kBrokerLogout);
  // Logging out is a single call with four null arguments, with no polls or commands after it.
  EXPECT_EQ(calls(0), std::vector<std::string>{"BrokerLogin (null) (null) (null) (null)"});
  EXPECT_FALSE(window.answers.broker.loggedIn);
  EXPECT_TRUE(printed("\nLogout.."));
}

// Lines that the calls after a successful login print (here the faults of a
// plug-in's BrokerTime or BrokerCommand) come after the login's line ends
// with its time; the time never lands on one of them.
TEST_F(PluginHostTest, TheLoginTimeEndsTheLoginLine) {
  // Each fault strikes in a call that follows a successful login, first in the time polls, then in
  // the commands. The fault's message must come as the third text, after the login line and its
  // time.
  for (const char* fault : {"crash.BrokerTime", "crash.BrokerCommand"}) {
    SCOPED_TRACE(fault);
    chooseBroker("MockFull.so");
    // The plug-in is mounted before the login so that the fault can be set in its table in time
    // for the first call after BrokerLogin.
    scanBrokerPlugins("MockFull.so");
    set(0, fault, 1);
    clearRecordedMessages();
    brokerLoginSequence(kBrokerLogin);
    const std::vector<std::string> t = texts();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], "\nLogin 0 Chosen..");
    EXPECT_EQ(t[1].rfind(" at UTC ", 0), 0u) << t[1];
    const auto timed = [](const std::string& line) { return line.find("at UTC") != std::string::npos; };
    // Exactly one text carries the time, so it is neither repeated nor added to a fault's line.
    EXPECT_EQ(std::count_if(t.begin(), t.end(), timed), 1);
    EXPECT_EQ(t[2].find("\nBroker"), 0u) << t[2];
    set(0, fault, 0);
    // Ends the round logged out, so that the next fault meets a complete login sequence again.
    brokerLoginSequence(kBrokerLogout);
  }
}

// The answers 5 and 500 can only arrive if the login keeps the instance mounted by the scan. A
// newly loaded mock would have an empty table and answer 0 to both commands.
TEST_F(PluginHostTest, ABrokerAnswerSetsTheRequestLimitAndTheHistoryRequestSize) {
  chooseBroker("MockFull.so");
  scanBrokerPlugins("MockFull.so");  // mounted as the main connection
  set(0, "command.45", 5);
  set(0, "command.43", 500);
  brokerLoginSequence(kBrokerLogin);  // the same file: no new instance
  EXPECT_EQ(g->MaxRequests, 5);
  EXPECT_EQ(g->HistoryRequestSize, 500);
}

// After a refused login the host holds back further attempts for 10000 ms. The test checks both
// sides of the limit: at 9999 ms nothing is sent, at 10000 ms the attempt goes out.
TEST_F(PluginHostTest, AFailedLoginIsNotRetriedWithinTenSeconds) {
  chooseBroker("MockFull.so");
  scanBrokerPlugins("MockFull.so");
  set(0, "login", 0);
  brokerLoginSequence(kBrokerLogin);
  EXPECT_FALSE(window.answers.broker.loggedIn);
  EXPECT_TRUE(printed("\nCan't connect!"));
  set(0, "login", 1);
  clearCalls(0);
  // The mock would accept the login now, so the 0 comes from the host's pause and not from the
  // plug-in.
  EXPECT_EQ(login(1), 0);
  EXPECT_EQ(calls(0), std::vector<std::string>{}) << "no second attempt at once";
  fakeNow += 9999;
  EXPECT_EQ(login(1), 0) << "nor within ten seconds";
  fakeNow += 1;
  EXPECT_EQ(login(1), 1) << "ten seconds later";
  // The record was cleared before the two held-back attempts, so the first line in it belongs to
  // the attempt that got through.
  EXPECT_EQ(calls(0).at(0), "BrokerLogin trader s3cret-pass Demo ");
}

// ---- simulated values

TEST_F(PluginHostTest, APluginWithoutExportsGetsTheSimulatedValues) {
  // This mock exports only BrokerOpen and BrokerLogin of the plug-in interface, so the calls below
  // are answered by the host itself.
  ASSERT_TRUE(loginWith("MockBare.so"));
  g->OptionFlags = 3;  // verbosity 3
  // The volume starts at -5, a value no answer would give, to show that the simulated answer
  // doesn't write to it.
  double price = 0, spread = 0, volume = -5, pip = 0, pipCost = 0, lotAmount = 0, margin = 0, rollLong = 0,
         rollShort = 0;
  EXPECT_EQ(callBrokerAsset(&asset, nullptr, &price, &spread, &volume, &pip, &pipCost, &lotAmount, &margin,
                            &rollLong, &rollShort),
            -1);
  EXPECT_EQ(price, 1.23);
  EXPECT_EQ(spread, 0.000123);
  EXPECT_EQ(volume, -5) << "volume untouched";
  EXPECT_EQ(pip, 0.0001);
  EXPECT_EQ(pipCost, 0.1);
  EXPECT_EQ(lotAmount, 1000);
  EXPECT_EQ(margin, 10);
  EXPECT_EQ(rollLong, 0.2);
  EXPECT_EQ(rollShort, -0.3);
  // A second call for the same asset, needed for the count below: the simulation is reported once,
  // not at each price request.
  callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr);
  int reports = 0;
  for (const std::string& t : texts()) reports += t == "\n!EURUSD simulated";
  EXPECT_EQ(reports, 1) << "the first call only";

  // The capital is negative, and only its size enters the simulated balance: 500 + 300 won - 100
  // lost = 700. The open value is 40 - 15 = 25, and the margin is passed on as it is.
  g->Capital = -500;
  g->Stats.GrossWin = 300;
  g->Stats.GrossLoss = 100;
  g->WinValue = 40;
  g->LossValue = 15;
  g->MarginSum = 70;
  double balance = 0, value = 0, used = 0;
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, &value, &used), -1);
  EXPECT_EQ(balance, 700);
  EXPECT_EQ(value, 25);
  EXPECT_EQ(used, 70);

  double time = 0;
  EXPECT_EQ(callBrokerTime(&time), 2);
  // Times are days counted from the end of 1899, and day 40000 lies in 2009, so a PC clock set to
  // the present passes.
  EXPECT_GT(time, 40000) << "the PC's time";

  BarRecord bars[4];
  // The simulated bars spread evenly over the requested span and ignore the 60 minutes: 2 days / 4
  // bars = 0.5 days, which gives 102, 101.5, 101 and 100.5, newest first.
  EXPECT_EQ(callBrokerHistory(&asset, 100, 102, 60, 4, bars), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(bars[i].time, 102 - i * 0.5) << i;
    EXPECT_EQ(bars[i].close, 0);
  }
  EXPECT_TRUE(printed("\n!EURUSD history simulated"));

  // Orders are not simulated: without the exports, entry, poll, stop and command all answer 0, so
  // a script can't mistake them for filled trades.
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, nullptr), 0) << "no order call without an order export";
  EXPECT_EQ(callBrokerTrade(&trade, &price, &price, &price, &price), 0);
  EXPECT_EQ(callBrokerStop(&trade, 1.1), 0);
  EXPECT_EQ(callBrokerCommand(&asset, 53, 0), 0);
}

TEST_F(PluginHostTest, OlderCallsAreUsedWhenTheNewerOnesAreMissing) {
  ASSERT_TRUE(loginWith("MockLegacy.so"));
  clearCalls(0);
  double price = 0;
  // Starts at 7 so that the 0 expected below must have been written by the host.
  int filled = 7;
  EXPECT_EQ(callBrokerBuy(&trade, 0.001, 0, &price, &filled), 4711);
  EXPECT_EQ(filled, 0) << "BrokerBuy reports no filled units";
  BarRecord bars[500];
  // 500 bars are asked for, but the recorded call says 300: the old history call is limited to
  // that number. The mock delivers 3, and that count is returned.
  EXPECT_EQ(callBrokerHistory(&asset, 100, 101, 60, 500, bars), 3);
  EXPECT_EQ(bars[1].time, 101 - 60 / 1440.0);
  // The mock fills its old-style ticks with 1.1, 1.2, 1.3 and 1.0 plus the index. For index 1 the
  // four values must land in open, close, high and low in this order, which differs from a plain
  // open-high-low-close layout.
  EXPECT_FLOAT_EQ(bars[1].open, 2.1f);
  EXPECT_FLOAT_EQ(bars[1].close, 2.2f);
  EXPECT_FLOAT_EQ(bars[1].high, 2.3f);
  EXPECT_FLOAT_EQ(bars[1].low, 2.0f);
  EXPECT_EQ(bars[1].volume, 0);
  EXPECT_EQ(calls(0), (std::vector<std::string>{"BrokerCommand 157 0", "BrokerBuy EURUSD 2000 0.00100",
                                                "BrokerHistory EURUSD 60 300"}));
  // This mock has no BrokerSell, so the close is refused with a message. The calls compared above
  // were read before it.
  EXPECT_EQ(callBrokerSell(&trade, 2, 0, &price, &filled), 0);
  EXPECT_TRUE(printed("\nClosing prohibited - check NFA flag!"));
}

// The full mock exports both calls, and both would answer 4711 at price 1.1, so only the recorded
// name shows which one was used.
TEST_F(PluginHostTest, BrokerBuy2IsPreferredOverBrokerBuy) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  clearCalls(0);
  double price = 0;
  int filled = 0;
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), 4711);
  // The plug-in reports the fill in units, 2000, and the host hands it on in lots: 2000 / 1000 =
  // 2.
  EXPECT_EQ(filled, 2);
  EXPECT_EQ(calls(0), (std::vector<std::string>{"BrokerCommand 157 0", "BrokerBuy2 EURUSD 2000 0.00000 0.00000"}));
}

// ---- lots and units

TEST_F(PluginHostTest, LotsAndBrokerUnits) {
  // The two directions of a row are independent checks, not a round trip: 0.5 lots x 1000 = 500
  // units, while 1499 units back are 1 lot. Division cuts toward zero, so -2500 gives -2. The
  // value -1 would become 0 that way and is therefore passed through unchanged.
  const struct {
    double lotAmount;
    uint32_t contract;
    double lots;
    int units;
    int unitsBack;
    int lotsBack;
  } cases[] = {
      {1000, 0, 0.5, 500, 1499, 1},  // units truncated, lots by integer division
      {1000, 0, 3, 3000, -2500, -2},
      {1000, 0, 2, 2000, -1, -1},    // a closed trade's mark stays closed
      {0.1, 0, 7, 7, 7, 7},          // small lot amounts: units are lots
      {1, 0, 4.9, 4, 4, 4},
      {1000, kContractCall, 3, 3, 3, 3},  // contracts keep their number
  };
  for (const auto& c : cases) {
    asset.LotAmount = c.lotAmount;
    trade.ContractKind = c.contract;
    EXPECT_EQ(unitsFromLots(&trade, c.lots), c.units) << c.lotAmount << " " << c.lots;
    EXPECT_EQ(lotsFromUnits(&trade, c.unitsBack), c.lotsBack) << c.lotAmount << " " << c.unitsBack;
    // Zero units stay zero lots for every lot amount and contract kind in the table, so an
    // unfilled order is never read as a closed one.
    EXPECT_EQ(lotsFromUnits(&trade, 0), 0);
  }
}

// ---- further accounts

TEST_F(PluginHostTest, EachAccountHasAConnectionOfItsOwnAndAFifthIsRefused) {
  // Four further accounts are listed, but only three fit beside the main connection. Odd numbers
  // are real accounts, even ones demo, so the login type differs from slot to slot.
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    window.answers.accounts["Acc" + n] = {"Acc" + n, "ID" + n, "user" + n, "pass" + n, "MockFull", i % 2 == 1};
  }
  ASSERT_TRUE(loginWith("MockFull.so"));
  double balance = 0;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "Acc" + std::to_string(i);
    // The first request for an account connects it; the lookup that follows only returns the
    // number of the slot it got.
    EXPECT_EQ(brokerAccount(name.c_str(), "sub", &balance, nullptr, nullptr), 1) << name;
    EXPECT_EQ(connectBroker(nullptr, name.c_str()), i);
    EXPECT_STREQ(brokerSlot(i).name, name.c_str());
    EXPECT_TRUE(printed("\nLogin " + name));
  }
  // Every slot has its own instance: each plug-in saw only its own account.
  for (int i = 1; i <= 3; ++i) {
    // Opening one library file twice gives the same handle. Different handles therefore mean
    // separate instances with their own variables, without which the accounts would share one
    // login.
    for (int j = 0; j < i; ++j) EXPECT_NE(brokerSlot(i).module, brokerSlot(j).module) << i << " " << j;
    const std::string type = i % 2 ? "Real" : "Demo";
    EXPECT_EQ(calls(i), (std::vector<std::string>{
                            "BrokerOpen", "BrokerHTTP",
                            "BrokerLogin user" + std::to_string(i) + " pass" + std::to_string(i) + " " + type +
                                " ID" + std::to_string(i),
                            "BrokerAccount sub"}));
  }
  EXPECT_EQ(calls(0)[2], "BrokerLogin trader s3cret-pass Demo ");

  // Acc4 is in the account list, so the refusal is due to the full slots and not to an unknown
  // name.
  EXPECT_EQ(brokerAccount("Acc4", "sub", &balance, nullptr, nullptr), 0);
  EXPECT_TRUE(printed("\nError: Too many broker connections!", 0x805));
  EXPECT_EQ(connectBroker(nullptr, "Acc4"), kNoBrokerConnection);
  // Full slots stop new connections only; an account that is already connected is still found by
  // its name.
  EXPECT_EQ(brokerAccount("Acc2", "again", &balance, nullptr, nullptr), 1) << "a known account is found";
  EXPECT_EQ(calls(2).back(), "BrokerAccount again");

  // Releases the connections of the further accounts and leaves slot 0 bound.
  brokerHost().unloadBroker();
  for (int i = 1; i < kBrokerSlots; ++i) EXPECT_EQ(brokerSlot(i).module, nullptr);
  EXPECT_NE(brokerSlot(0).module, nullptr) << "the main connection stays";
}

TEST_F(PluginHostTest, TheRunsAccountStateComesFromTheMainConnection) {
  addAccount("Second", "MockFull", "pass-2");
  window.answers.loginChoice.accountId = window.answers.accountId = "ACC-7";
  ASSERT_TRUE(loginWith("MockFull.so"));
  clearCalls(0);
  double balance = 0;
  // The account state asks by the run's account identifier, an exchange by a
  // currency: both are texts for the plug-in, not account list entries.
  EXPECT_EQ(callBrokerAccount("ACC-7", &balance, nullptr, nullptr), 1);
  EXPECT_EQ(callBrokerAccount("BTC", &balance, nullptr, nullptr), 1);
  EXPECT_EQ(callBrokerAccount(nullptr, &balance, nullptr, nullptr), 1);
  EXPECT_EQ(calls(0), (std::vector<std::string>{"BrokerAccount ACC-7", "BrokerAccount BTC", "BrokerAccount (null)"}));
  EXPECT_EQ(brokerSlot(1).module, nullptr);
  // Unlike brokerAccount, which reports a name without a list entry as an error, callBrokerAccount
  // passes such a text to the main connection without a message.
  for (const std::string& t : texts()) EXPECT_EQ(t.find("Error"), std::string::npos) << t;
  // An entry of the account list has a connection of its own.
  EXPECT_EQ(callBrokerAccount("Second", &balance, nullptr, nullptr), 1);
  // The call above already made the connection; this lookup shows that it took slot 1.
  EXPECT_EQ(connectBroker(nullptr, "Second"), 1);
  EXPECT_EQ(calls(1).back(), "BrokerAccount Second");
}

// Covers the three points at which connecting can fail: no entry in the account list, a plug-in
// library that can't be opened, and a login that the broker refuses.
TEST_F(PluginHostTest, AConnectionThatCantBeMadeIsReportedAndLeavesTheMainOneSelected) {
  addAccount("NoPlugin", "Missing", "pass");
  addAccount("Refused", "MockFull", "wrong");  // the mock refuses this password
  ASSERT_TRUE(loginWith("MockFull.so"));
  const struct {
    const char* account;
    std::vector<std::string> errors;
  } cases[] = {
      {"Nobody", {"\nError: No Accounts.csv entry for Nobody!"}},
      {"NoPlugin",
       {"\nError: Can't open " + std::string(MOCK_PLUGIN_DIR) + "/Missing.so!", "\nError: Can't open Missing.so!"}},
      {"Refused", {"\nError: Can't log in to Refused!"}},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so an error printed for an earlier account can't satisfy a later
    // check.
    clearRecordedMessages();
    double balance = 0;
    EXPECT_EQ(brokerAccount(c.account, "x", &balance, nullptr, nullptr), 0) << c.account;
    for (const std::string& e : c.errors) EXPECT_TRUE(printed(e, 0x805)) << c.account << ": " << e;
  }
  for (int i = 0; i < kBrokerSlots; ++i)
    EXPECT_STRNE(brokerSlot(i).name, "NoPlugin") << "no slot kept for a plug-in that could not be opened";
  // The refused account sits in slot 1, the first one after the main connection, so the two
  // failures before it used up no slot.
  EXPECT_STREQ(brokerSlot(1).name, "Refused") << "the refused account keeps its slot for the next try";
  EXPECT_EQ(brokerSlot(1).loggedIn, 0);
}

TEST_F(PluginHostTest, AnAssetQuotesTradesAndLoadsHistoryThroughItsOwnAccounts) {
  addAccount("Quotes", "MockFull", "pass-q");
  addAccount("Orders", "MockLegacy", "pass-o");
  ASSERT_TRUE(loginWith("MockFull.so"));
  // Quotes and orders get accounts of their own, while the history account stays unset and falls
  // back to the main connection.
  std::strcpy(asset.PriceAccount, "Quotes");
  std::strcpy(asset.OrderAccount, "Orders");
  // A spelling of its own for the price symbol shows that the quote uses it, while order and
  // history keep EURUSD.
  std::strcpy(asset.PriceSymbol, "EUR_USD");
  clearCalls(0);
  double price = 0;
  int filled = 0;
  EXPECT_EQ(callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), 4711);
  BarRecord bars[3];
  EXPECT_EQ(callBrokerHistory(&asset, 100, 101, 60, 3, bars), 3);
  EXPECT_EQ(calls(0), std::vector<std::string>{"BrokerHistory2 EURUSD 60 3"}) << "history: the main connection";
  EXPECT_STREQ(brokerSlot(1).name, "Quotes");
  EXPECT_EQ(calls(1).back(), "BrokerAsset EUR_USD");
  EXPECT_STREQ(brokerSlot(2).name, "Orders");
  // The order account runs the legacy mock, so its entry goes out as BrokerBuy although the main
  // connection has BrokerBuy2.
  EXPECT_EQ(calls(2).back(), "BrokerBuy EURUSD 2000 0.00000") << "the order account's own plug-in";
}

TEST_F(PluginHostTest, ALockLeftHeldIsForcedOpenBeforeThePluginIsBound) {
  g->RunState |= kRunTrade;
  engine::useExecution(engine::liveExecution());
  g->OptionFlags |= kOptDiagnostics;
  // Takes the lock without releasing it, which leaves the depth at 1 when the plug-in is to be
  // bound.
  lockBrokerApi();  // a call that never came back
  ASSERT_EQ(brokerLockDepth(), 1);
  fakeWaits.clear();
  // The bind waits 150 x 20 ms = 3 seconds on the fake clock for the lock, then opens it by force
  // and goes on. Without this a lost call would block the connection for good.
  EXPECT_EQ(bindBrokerPlugin(0, nullptr, "MockFull"), 1);
  EXPECT_EQ(brokerLockDepth(), 0);
  EXPECT_EQ(brokerApiLock().depth(), 0);
  EXPECT_EQ(fakeWaits, std::vector<int>(150, 20)) << "150 waits of 20 ms";
  // The option is switched off first; the write that follows then closes the file, so that its
  // whole text can be read back.
  g->OptionFlags &= ~kOptDiagnostics;
  writeDiagnostics("\n");  // closes the file
  EXPECT_NE(readFile("diag.txt").find("\n*** API unlocked"), std::string::npos);
}

TEST_F(PluginHostTest, AnAssetWithoutAnOrderSymbolSendsNoOrders) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  std::strcpy(asset.OrderAccount, "Acc1");
  // The order account has no list entry here, yet nothing is sent and no connection is tried on
  // slot 0's behalf: the empty order symbol is enough to give no order.
  asset.OrderSymbol[0] = 0;
  clearCalls(0);
  double price = 0;
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, nullptr), 0);
  EXPECT_EQ(calls(0), std::vector<std::string>{});
}

// ---- the request limiter

TEST_F(PluginHostTest, TheRequestLimiterWaitsForTheEndOfTheWindow) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  struct Case {
    double maxRequests;
    std::vector<double> at;     // ms of each call after the first
    std::vector<int> waits;     // the wait of each call, 0 = none
  };
  // Trace of the first row, 2 a second: the calls at 0 and 100 pass, the one at 200 waits 800 ms
  // until 1000 and counts as the first of the next window. The call at 1100 is its second, and the
  // one at 1200 waits 800 ms again, until 2000.
  const Case cases[] = {
      // The third call within the second waits for its end and opens the
      // next window: the fifth is the third of that one.
      {2, {0, 100, 200, 1100, 1200}, {0, 0, 800, 0, 800}},
      // 0.5 a second: a window of 2000 ms, a wait of at most 1000 ms.
      {0.5, {0, 300, 1400, 2100}, {0, 1000, 600, 1000}},
      {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 990}},
      {0, {0, 0, 0, 0}, {0, 0, 0, 0}},  // no limit
  };
  double balance = 0;
  for (const Case& c : cases) {
    g->MaxRequests = c.maxRequests;
    // 100 seconds lie beyond any window in the table, so calls of the previous row don't count in
    // this one.
    fakeNow += 100000;  // a new window
    const double base = fakeNow;
    std::vector<int> waits;
    for (double at : c.at) {
      // A wait may already have carried the clock past the next planned time, and the clock must
      // not run back. In the 0.5 row the call at 300 waits until 1300, the most allowed though its
      // window ends at 2000; the call at 1400 then waits the remaining 600 ms.
      fakeNow = std::max(fakeNow, base + at);
      fakeWaits.clear();
      callBrokerAccount(nullptr, &balance, nullptr, nullptr);
      int waited = 0;
      // Only the total counts here, so the host is free to split a wait into several short ones.
      for (int w : fakeWaits) waited += w;
      waits.push_back(waited);
    }
    EXPECT_EQ(waits, c.waits) << "MaxRequests " << c.maxRequests;
  }
  // The diagnostics tell each wait.
  g->OptionFlags |= kOptDiagnostics;
  // One request a second: the second call comes 250 ms after the first and has to wait for the
  // remaining 750 ms, the number expected in the diagnostics line.
  g->MaxRequests = 1;
  fakeNow += 100000;
  callBrokerAccount(nullptr, &balance, nullptr, nullptr);
  fakeNow += 250;
  callBrokerAccount(nullptr, &balance, nullptr, nullptr);
  g->OptionFlags &= ~kOptDiagnostics;
  writeDiagnostics("\n");  // closes the file
  EXPECT_NE(readFile("diag.txt").find("\nRequests 2 Max 1.0 => Wait 750"), std::string::npos);
}

// ---- the broker lock

TEST_F(PluginHostTest, CallsHoldTheBrokerLockUnlessThePluginSaysItNeedsNone) {
  const std::string lockFile = std::string(platform::lockFolder()) + "/TAVRO_BROKER.lock";
  g->RunState |= kRunTrade;
  engine::useExecution(engine::liveExecution());
  ASSERT_TRUE(loginWith("MockFull.so"));
  // From here on the mock tries to lock this file itself during each call. A file lock belongs to
  // the open file, not to the process, so the attempt fails while the host holds it, and the
  // recorded line ends in " locked".
  setText(0, "lockfile", lockFile.c_str());
  double price = 0;
  clearCalls(0);
  callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(calls(0), std::vector<std::string>{"BrokerAsset EURUSD locked"});
  EXPECT_EQ(brokerLockDepth(), 0) << "released after the call";
  EXPECT_EQ(brokerApiLock().depth(), 0);

  set(0, "command.46", -1);
  // The login is repeated because the host asks command 46 there; the answer -1, set just before,
  // only takes effect through it.
  brokerLoginSequence(kBrokerLogin);
  EXPECT_TRUE(g->ModeFlags & kModeNoLock);
  clearCalls(0);
  callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int filled = 0;
  callBrokerBuy(&trade, 0, 0, &price, &filled);
  // The same kind of call as above, now without " locked", and the same holds for both calls that
  // make up an entry.
  EXPECT_EQ(calls(0), (std::vector<std::string>{"BrokerAsset EURUSD", "BrokerCommand 157 0",
                                                "BrokerBuy2 EURUSD 2000 0.00000 0.00000"}));
}

// ---- faults inside a plug-in

TEST_F(PluginHostTest, ACrashInsideThePluginIsReportedAndTheRunGoesOn) {
  g->RunState |= kRunTrade;
  engine::useExecution(engine::liveExecution());
  ASSERT_TRUE(loginWith("MockFull.so"));
  set(0, "crash.BrokerAsset", 1);
  double price = 0;
  EXPECT_EQ(callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_TRUE(printed("\nBrokerAsset EURUSD: No Data!", 0x105));
  // The fault leaves the plug-in's call in the middle, so the host has to release the lock on that
  // path as well; otherwise the next broker call would find it held.
  EXPECT_EQ(brokerLockDepth(), 0) << "the lock is released after a fault";
  EXPECT_FALSE(g->StatusFlags & kStatusStopped) << "the run goes on";

  set(0, "crash.BrokerBuy2", 1);
  int filled = 0;
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), 0);
  // The message names BrokerBuy although the fault was in BrokerBuy2, the call that the host
  // chose.
  EXPECT_TRUE(printed("\nBrokerBuy: No Data!", 0x105));
  // The flag marks a running order call and has to be cleared even when the call ends in a fault,
  // since the progress callback keeps a plug-in waiting as long as it is set.
  EXPECT_FALSE(g->DataFlags & kDataOrderInFlight);

  set(0, "crash.BrokerCommand", 1);
  EXPECT_EQ(brokerCommandRaw(0, 53, 9), 0);
  EXPECT_TRUE(printed("\nBrokerCommand 53 9", 0x105));

  set(0, "crash.BrokerAsset", 0);
  // With the fault switched off the same library instance answers again: a fault does not unload
  // the plug-in or end its login.
  EXPECT_EQ(callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
            1);
  EXPECT_EQ(price, 1.1);
}

// ---- order calls, written out per scenario

TEST_F(PluginHostTest, OrderCallSequences) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  double price = 0;
  int filled = 0;
  // One order call with its preparation, its expected result and the exact lines that the plug-in
  // must record. A null prepare means that the defaults set by reset are used.
  struct Scenario {
    const char* name;
    std::function<void()> prepare;
    std::function<int()> call;
    int result;
    std::vector<std::string> calls;
  };
  // Brings trade, lot amount, entry flags and NFA mode back to the same start, since the calls and
  // preparations change them and the scenarios share one connection.
  auto reset = [&] {
    trade = TradeRecord{};
    trade.Component = &component;
    trade.Lots = 2;
    trade.Id = 4711;
    asset.LotAmount = 1000;
    g->EntryFlags = 0;
    g->ModeFlags &= ~kModeNfa;
  };
  // Numbers behind some rows: 2 lots short x 1000 = -2000 units, and the stop distance 0.00123
  // goes out as 12 whole pips, 0.00120. A poll answer of 3000 units is 3 lots, but stays 3000 with
  // a lot amount below 1, where units are lots. In NFA mode a close becomes an opposite order with
  // the stop distance -1.
  const Scenario scenarios[] = {
      {"short entry with a stop and a limit", [&] { trade.Flags |= kTradeShort; },
       [&] { return callBrokerBuy(&trade, 0.00123, 1.105, &price, &filled); }, 4711,
       {"BrokerCommand 157 0", "BrokerCommand 135 1.105", "BrokerBuy2 EURUSD -2000 0.00120 1.10500"}},
      {"good-till-cancelled entry", [&] { g->EntryFlags |= kEntryGtc, set(0, "command.157", 1); },
       [&] { return callBrokerBuy(&trade, 0, 0, &price, &filled); }, 4711,
       {"BrokerCommand 157 2", "BrokerBuy2 EURUSD 2000 0.00000 0.00000"}},
      {"lot amount below 1", [&] { asset.LotAmount = 0.1; },
       [&] { return callBrokerBuy(&trade, 0, 0, &price, &filled); }, 4711,
       {"BrokerCommand 139 0.1", "BrokerCommand 157 0", "BrokerBuy2 EURUSD 2 0.00000 0.00000"}},
      {"poll", nullptr, [&] { return callBrokerTrade(&trade, &price, &price, &price, &price); }, 3,
       {"BrokerCommand 132 EURUSD", "BrokerTrade 4711"}},
      {"poll, lot amount below 1", [&] { asset.LotAmount = 0.1; },
       [&] { return callBrokerTrade(&trade, &price, &price, &price, &price); }, 3000,
       {"BrokerCommand 132 EURUSD", "BrokerCommand 139 0.1", "BrokerTrade 4711"}},
      {"stop, lot amount below 1", [&] { asset.LotAmount = 0.1; }, [&] { return callBrokerStop(&trade, 1.09); }, 1,
       {"BrokerCommand 139 0.1", "BrokerStop 4711 1.09000"}},
      {"close, lot amount below 1", [&] { asset.LotAmount = 0.1; },
       [&] { return callBrokerSell(&trade, 2, 0, &price, &filled); }, 4711,
       {"BrokerCommand 139 0.1", "BrokerCommand 157 0", "BrokerSell 4711 2"}},
      {"stop", nullptr, [&] { return callBrokerStop(&trade, 1.09004); }, 0, {"BrokerStop 4711 1.09000"}},
      {"stop in NFA mode", [&] { g->ModeFlags |= kModeNfa; }, [&] { return callBrokerStop(&trade, 1.09); }, 0, {}},
      {"partial close, the rest under a new id", [&] { trade.Lots = 3, set(0, "sell", 4712); },
       [&] { return callBrokerSell(&trade, 1, 0, &price, &filled); }, 4712,
       {"BrokerCommand 157 0", "BrokerSell 4711 1000"}},
      {"close of a good-till-cancelled short", [&] { trade.Flags |= kTradeGtc | kTradeShort, set(0, "sell", 4711); },
       [&] { return callBrokerSell(&trade, 2, 1.2, &price, &filled); }, 4711,
       {"BrokerCommand 132 EURUSD", "BrokerCommand 301 4711", "BrokerCommand 135 1.2", "BrokerCommand 157 0",
        "BrokerSell 4711 -2000"}},
      {"close in NFA mode: an opposite order", [&] { g->ModeFlags |= kModeNfa; },
       [&] { return callBrokerSell(&trade, 2, 0, &price, &filled); }, 4711,
       {"BrokerBuy2 EURUSD -2000 -1.00000 0.00000"}},
  };
  for (const Scenario& s : scenarios) {
    reset();
    set(0, "trade", 3000);
    // Runs after reset and the default poll answer, so that a scenario can override both.
    if (s.prepare) s.prepare();
    clearCalls(0);
    EXPECT_EQ(s.call(), s.result) << s.name;
    EXPECT_EQ(calls(0), s.calls) << s.name;
    set(0, "command.157", 0);
    set(0, "sell", 4711);
  }
  // Checked apart from the table, because reset replaces the trade there before its flags could be
  // examined.
  reset();
  g->EntryFlags |= kEntryGtc;
  set(0, "command.157", 1);
  callBrokerBuy(&trade, 0, 0, &price, &filled);
  EXPECT_TRUE(trade.Flags & kTradeGtc) << "the broker took the order as good-till-cancelled";
}

// An answer of -1 to a buy means that the broker's identifier is a text. The host then gives the
// trade a number of its own, from 1001 on, and keeps the text for later calls.
TEST_F(PluginHostTest, OrdersWithoutIdentifierGetHostIdentifiersAndTheirTexts) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  set(0, "buy", -1);
  double price = 0;
  int filled = 0;
  // Two separate records, so that the two orders get two numbers and two texts.
  TradeRecord first = trade, second = trade;
  const int a = callBrokerBuy(&first, 0, 0, &price, &filled);
  const int b = callBrokerBuy(&second, 0, 0, &price, &filled);
  EXPECT_EQ(b, a + 1);
  EXPECT_GE(a, 1001);
  // The number is stored in the trade by the caller, and the poll below finds the text by it.
  first.Id = a;
  clearCalls(0);
  callBrokerTrade(&first, &price, &price, &price, &price);
  // Although the second order came later, the poll sends the first order's text, ORD-1. The
  // plug-in gets -1 in place of the host's number, which it couldn't know.
  EXPECT_EQ(calls(0), (std::vector<std::string>{"BrokerCommand 155 ORD-1", "BrokerCommand 132 EURUSD",
                                                "BrokerTrade -1"}));

  set(0, "buy", 1);  // an opposite position was closed: filled, but no new trade
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), kBuyFilledWithoutTrade);
  set(0, "buy", -2);  // no confirmation: a possibly orphaned trade
  // The answer -2 opens no trade, so the result is 0 as for a refused order; the warning is what
  // tells the user that a position may exist at the broker.
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), 0);
  bool orphan = false;
  for (const std::string& t : texts()) orphan |= t.find("Warning 070") != std::string::npos;
  EXPECT_TRUE(orphan);
}

TEST_F(PluginHostTest, AnAccountThatTakesNoOrdersSendsNone) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  // Set after the login, so the connection itself is up and only the account's state holds the
  // orders back.
  window.answers.accountTakesNoOrders = true;
  clearCalls(0);
  double price = 0;
  int filled = 0;
  EXPECT_EQ(callBrokerBuy(&trade, 0, 0, &price, &filled), 0);
  EXPECT_EQ(callBrokerSell(&trade, 1, 0, &price, &filled), 0);
  EXPECT_EQ(callBrokerStop(&trade, 1.1), 0);
  // Not even the command that otherwise precedes an entry or a close is sent.
  EXPECT_EQ(calls(0), std::vector<std::string>{});
}

// ---- broker commands and callbacks

TEST_F(PluginHostTest, ScriptBrokerCommandsAndTheHostsOwnCodes) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  g->CurrentAsset = &asset;
  // The mock answers 0 to a command without a table entry, so the results 1 for codes 128 and 173
  // come from the host, which stores the argument in its own state.
  EXPECT_EQ(brokerCommand(128, reinterpret_cast<void*>(9)), 1);
  EXPECT_EQ(g->BrokerPatch, 9u);
  EXPECT_EQ(brokerCommand(173, reinterpret_cast<void*>(250)), 1);
  EXPECT_EQ(g->HistoryRequestSize, 250);
  set(0, "command.62", 17);
  clearCalls(0);
  // Other codes go to the plug-in with the argument unchanged, and its answer comes back as the
  // result.
  EXPECT_EQ(brokerCommand(62, reinterpret_cast<void*>(5)), 17);
  EXPECT_EQ(calls(0), std::vector<std::string>{"BrokerCommand 62 5"});
}

TEST_F(PluginHostTest, MessagesOfThePlugin) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  auto say = control<int (*)(const char*)>(0, "MockMessage");
  clearRecordedMessages();
  EXPECT_EQ(say("order filled"), 1);
  EXPECT_EQ(say(""), 0);
  EXPECT_EQ(say("!Margin call"), 1);
  EXPECT_EQ(say("#raw reply"), 1);
  // A plain message gets a "!" in front. One that already starts with "!" is shown as it is and
  // once more as an alert without the mark. The "#" message is accepted with 1 but prints nothing,
  // and neither does the empty one.
  EXPECT_EQ(texts(), (std::vector<std::string>{"\n!order filled", "\n!Margin call", "Margin call"}));
  EXPECT_EQ(recordedMessages()[2].printMode, kPrintAlert);

  auto progress = control<int (*)(int)>(0, "MockProgress");
  // The progress answer tells a waiting plug-in whether to go on. Outside a session it is 0, but
  // an order in flight overrides that, so that an order is not abandoned halfway.
  window.answers.runMode = kRunModeIdle;
  EXPECT_EQ(progress(1), 0) << "no session: the plug-in may give up waiting";
  g->DataFlags |= kDataOrderInFlight;
  EXPECT_EQ(progress(1), 1) << "an order call keeps the wait alive";
}

// ---- the web through the host

TEST_F(PluginHostTest, PluginsReachTheWebThroughTheHostsHttpFunctionsAndTheirTokensStaySecret) {
  engine_test::FakeWebServer server("t0k3n-abc", 3);
  // The port stays 0 if the server could not listen; the test stops here and not at a confusing
  // request error.
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(loginWith("MockFull.so"));
  auto get = control<const char* (*)(const char*, const char*)>(0, "MockHttpGet");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v3/accounts";
  // Two header lines in one text, separated by a line break, must both arrive; the server answers
  // with the account list only if it finds the token.
  EXPECT_EQ(std::string(get(url.c_str(), "Accept: application/json\r\nAuthorization: Bearer t0k3n-abc")),
            "{\"accounts\":[{\"id\":\"ID1\"}]}");
  // A 401 is still an answer: its status is above 0, so the plug-in gets the error body and not
  // the "(failed ...)" text.
  EXPECT_EQ(std::string(get(url.c_str(), "Authorization: Bearer expired")),
            "{\"errorMessage\":\"Insufficient authorization\"}");
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /v3/accounts HTTP/1.1 | Bearer t0k3n-abc",
                                                         "GET /v3/accounts HTTP/1.1 | Bearer expired"}));

  // A plug-in that repeats its token in a message shows asterisks.
  window.lines.clear();
  control<int (*)(const char*)>(0, "MockMessage")("session t0k3n-abc opened");
  ASSERT_FALSE(window.lines.empty());
  EXPECT_EQ(window.lines.back(), "!session ***** opened");
  // The refused token is hidden too: the host learns a secret from the request that carries it,
  // whatever the server answers.
  EXPECT_EQ(hideSecrets("Bearer expired"), "Bearer *****");
}

TEST_F(PluginHostTest, CredentialsInARequestBodyStaySecretToo) {
  engine_test::FakeWebServer server("t0k3n-abc", 2);
  ASSERT_NE(server.port(), 0);
  ASSERT_TRUE(loginWith("MockFull.so"));
  auto post = control<int (*)(const char*, const char*, const char*)>(0, "MockHttpPost");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v3/session";
  // The body tests three things: a password with a blank and an escaped quote, a key inside a
  // nested object, and "apiKey" as a mere value, which must not count as a credential.
  post(url.c_str(), "{\"user\": \"anna\", \"password\": \"pa ss \\\"word\", \"auth\": {\"apiKey\": \"k-123\"},"
                    " \"note\": \"apiKey\", \"size\": 5}",
       "Content-Type: application/json");
  // The same rule for a form body, where names and values are joined by "=" and "&".
  post(url.c_str(), "username=anna&passphrase=phr4se&amount=1000", nullptr);
  EXPECT_EQ(server.requests().size(), 2u);
  // The password is recognised in its unescaped form, with a plain quote, as a message would show
  // it.
  EXPECT_EQ(hideSecrets("pa ss \"word k-123 phr4se"), "***** ***** *****");
  EXPECT_EQ(hideSecrets("anna apiKey 1000"), "anna apiKey 1000") << "only the values of credentials";
}

// ---- quiet re-login and diagnostics

TEST_F(PluginHostTest, ASilentReloginShowsNoPluginMessages) {
  ASSERT_TRUE(loginWith("MockFull.so"));
  // Makes the mock send a message for the login call, so that there is something for the silent
  // login to suppress.
  setenv("MOCK_SAY", "1", 1);  // the mock says every call it gets
  window.lines.clear();
  brokerLoginSequence(kBrokerRelogin);
  unsetenv("MOCK_SAY");
  EXPECT_EQ(window.lines, std::vector<std::string>{"."}) << "only the attempt's dot";
  // A normal login passes a text buffer for the accounts, seen as an empty or filled last value;
  // the silent one passes null, so the window's account list can't change.
  EXPECT_EQ(calls(0).back(), "BrokerLogin trader s3cret-pass Demo (null)") << "no accounts buffer";
  EXPECT_TRUE(window.answers.broker.loggedIn);
}

TEST_F(PluginHostTest, DiagnosticsLineEveryCallWithoutThePassword) {
  // Switched on before the login, since the load and login lines checked below are written during
  // it.
  g->OptionFlags |= kOptDiagnostics;
  ASSERT_TRUE(loginWith("MockFull.so"));
  double price = 0;
  callBrokerAsset(&asset, nullptr, &price, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  g->OptionFlags &= ~kOptDiagnostics;
  writeDiagnostics("\n");  // closes the file
  const std::string diag = readFile("diag.txt");
  EXPECT_NE(diag.find("\nLoad 0 " + std::string(MOCK_PLUGIN_DIR) + "/MockFull.so"), std::string::npos) << diag;
  EXPECT_NE(diag.find("\nLogin MockFull.so 0->2"), std::string::npos) << diag;
  EXPECT_NE(diag.find("\nBrokerLogin: 1 "), std::string::npos) << diag;
  EXPECT_NE(diag.find("\nBrokerAsset: 1 "), std::string::npos) << diag;
  EXPECT_NE(diag.find(" ms"), std::string::npos) << diag;
  // The login call itself is in the file, as checked above, so its line must have been written
  // without the password.
  EXPECT_EQ(diag.find("s3cret-pass"), std::string::npos) << diag;
}

}  // namespace
