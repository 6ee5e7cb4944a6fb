// The main window's answers through the window port where they are more than
// a field: the secret texts that follow every password, key and account, the
// broker list that the plug-in scan fills, the account rows and the login
// choice that the broker host reads, and the script's Action entries and
// Result label. Tests outside the user interface use a recording window in
// its place.
#include "ui/main_window_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/state/global_state.h"
#include "engine/state/window_port.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace ui;

namespace {

class MainWindowPortTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    attachMainWindow(&window);
    engine::initGlobalState(0);
  }
  void TearDown() override {
    engine::initGlobalState(0);
    attachMainWindow(nullptr);
    TempFolderTest::TearDown();
  }
  engine::WindowPort& port() { return engine::windowPort(); }
  bool secret(const std::string& text) {
    const std::vector<std::string>& all = port().secretTexts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  static AccountRecord account(const char* name, const char* password) {
    AccountRecord r;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    std::snprintf(r.password, sizeof r.password, "%s", password);
    return r;
  }

  ui_test::RecordingLayer layer;
  MainWindow window{&layer};
};

// Each change of a password, key or account password is a secret from the
// next call on, and a replaced text is none any more.
TEST_F(MainWindowPortTest, SecretTextsFollowEveryPasswordKeyAndAccount) {
  window.accounts["Paper"] = account("Paper", "acctold1");
  struct Change {
    const char* what;
    std::function<void(const char*)> set;
  };
  const std::vector<Change> changes = {
      {"password", [&](const char* s) { window.password = s; }},
      {"other password", [&](const char* s) { window.otherPassword = s; }},
      {"web key", [&](const char* s) { window.QuandlKey = s; }},
      {"other web key", [&](const char* s) { window.AVApiKey = s; }},
      {"account password", [&](const char* s) { std::strcpy(window.accounts["Paper"].password, s); }},
      {"added account", [&](const char* s) { std::strcpy(window.accounts["Added"].password, s); }},
  };
  EXPECT_TRUE(secret("acctold1"));
  for (const Change& c : changes) {
    c.set("before-1");
    EXPECT_TRUE(secret("before-1")) << c.what;
    c.set("after-22");
    EXPECT_TRUE(secret("after-22")) << c.what;
    EXPECT_FALSE(secret("before-1")) << c.what;
    c.set("");
  }
  window.accounts.erase("Added");
  std::strcpy(window.accounts["Paper"].password, "acctnew2");
  EXPECT_TRUE(secret("acctnew2"));
  EXPECT_FALSE(secret("acctold1"));
  EXPECT_EQ(port().secretTexts().size(), 5u) << "four texts of the window and one account";
}

// The scan fills the selector and both name maps; the window's broker is
// selected by the start of its name, an unknown one falls back to the first
// entry, which becomes the broker name.
TEST_F(MainWindowPortTest, BrokerListSelectsTheBrokerByPrefixOrTheFirst) {
  const auto scan = [&] {
    port().brokerListReset();
    port().brokerListAdd("Mock Bare", "MockBare.so");
    port().brokerListAdd("Mock Full", "MockFull.so");
    port().brokerListAdd("Mock Legacy", "MockLegacy.so");
    port().brokerListSelectCurrent();
  };
  window.brokerName = "Mock L";
  scan();
  EXPECT_EQ(window.brokerBox.entries(), (std::vector<std::string>{"Mock Bare", "Mock Full", "Mock Legacy"}));
  EXPECT_EQ(window.pluginNames.at("MockLegacy.so"), "Mock Legacy");
  EXPECT_EQ(port().pluginFile("Mock Full"), "MockFull.so");
  EXPECT_EQ(port().pluginFile("Gone"), "");
  EXPECT_EQ(window.brokerBox.text(), "Mock Legacy");
  EXPECT_EQ(window.brokerName, "Mock L") << "a matching name is kept";

  window.brokerName = "Gone";
  scan();
  EXPECT_EQ(window.brokerName, "Mock Bare");
  EXPECT_EQ(window.brokerBox.count(), 3) << "the list is filled once, not added to";
}

// An account row as the broker host gets it: identifier "0" is none, bit 1 of
// the mode column is a Real login; the login choice takes the account's
// plug-in only when its column is to override the broker selector.
TEST_F(MainWindowPortTest, AccountRowsAndTheLoginChoice) {
  AccountRecord r = account("Acc1", "pass1");
  std::strcpy(r.accountId, "0");
  std::strcpy(r.user, "user1");
  std::strcpy(r.plugin, "MockFull");
  r.mode = 1;
  window.accounts["Acc1"] = r;
  engine::BrokerAccount entry;
  ASSERT_TRUE(port().accountEntry("Acc1", &entry));
  EXPECT_EQ(entry.accountId, "");
  EXPECT_EQ(entry.user, "user1");
  EXPECT_EQ(entry.password, "pass1");
  EXPECT_EQ(entry.plugin, "MockFull");
  EXPECT_TRUE(entry.real);
  EXPECT_FALSE(port().accountEntry("Nobody", &entry));

  window.accountName = "Acc1";
  window.accountId = "ACC-7";
  window.user = "trader";
  window.password = "pw";
  window.demo = false;
  engine::BrokerAccount choice = port().loginChoice();
  EXPECT_EQ(choice.name, "Acc1");
  EXPECT_EQ(choice.accountId, "ACC-7");
  EXPECT_EQ(choice.user, "trader");
  EXPECT_EQ(choice.password, "pw");
  EXPECT_TRUE(choice.real);
  EXPECT_EQ(choice.plugin, "");
  window.usePluginColumn = true;
  EXPECT_EQ(port().loginChoice().plugin, "MockFull");
}

// The script's Action entries take their places in the Action list; the
// Result button shows the script's label while a run goes on.
TEST_F(MainWindowPortTest, ScriptActionsAndTheResultLabel) {
  for (int i = 0; i < 3; ++i) window.Action[i] = "Entry" + std::to_string(i) + ":cmd";
  window.fillActionCombo();
  port().setScriptAction(20, "x");  // no such entry
  port().setScriptAction(1, "Close all");
  port().setScriptAction(3, "Hedge");
  EXPECT_EQ(window.actionBox.entries(), (std::vector<std::string>{"Entry0", "Close all", "Entry2", "Hedge"}));
  EXPECT_EQ(port().scriptAction(1), "Close all");
  EXPECT_EQ(port().scriptAction(20), "");

  char label[] = "Pause";
  engine::g->ResultButtonLabel = label;
  window.runMode = engine::kRunModeTest;
  window.updateButtons();
  EXPECT_EQ(window.buttons.text[3], "Pause");
  window.runMode = engine::kRunModeIdle;
  window.updateButtons();
  EXPECT_EQ(window.buttons.text[3], "Result");
  engine::g->ResultButtonLabel = nullptr;
}

}  // namespace
