// The window's choices under Xvfb, with simulated input (XTEST): an account
// chosen in the account selector fills broker, user, password and mode; the
// selector reads the account list again when it opens; the script selector
// refills from the strategy folder and keeps its script by prefix; Edit, Help
// and F1 start stand-in programs whose recorded arguments show the argument
// vector (one element per file, no shell).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/screen_capture.h"
#include "platform/settings_store.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/wx/window_pump.h"
#include "ui/main_window.h"
#include "ui/wx/main_dialog.h"
#include "ui/wx/wx_view.h"
#include "tests/ui/complete_hooks.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::wxview;

namespace {

std::string str(const wxString& s) { return std::string(s.utf8_str()); }

const char* kHeader = "Name,Broker,Account,User,Pass,Assets,CCY,Real,NFA,Plugin,Source\n";

// A stand-in program: appends its arguments, one a line, to a record file
// and then marks the start as done.
void writeStandIn(const std::string& path, const std::string& record) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                             "'; done\necho >> '" + record + ".done'\n";
  fs::permissions(path, fs::perms::owner_all);
}

class ChoicesViewTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    writeFile("Strategy/Trend.c", "");
    writeFile("Strategy/Alpha.c", "");
    writeAccounts("Live,LiveServer,1234,jane,pw,AssetsLive,EUR,1,0,Mirel,\n"
                  "Paper,B,0,paperUser,paperPw,AssetsFix,USD,0,0\n");
    view_ = makeWxView();
    ASSERT_TRUE(view_);
    model_ = std::make_unique<MainWindow>(view_.get(), hooks());
    view_->attach(*model_);
  }
  void TearDown() override {
    model_.reset();
    view_.reset();
    if (!oldPath_.empty()) setenv("PATH", oldPath_.c_str(), 1);
    TempFolderTest::TearDown();
  }

  static void writeAccounts(const std::string& rows) {
    writeFile("History/Accounts.csv", std::string(kHeader) + rows);
    fs::permissions("History/Accounts.csv", fs::perms::owner_read | fs::perms::owner_write);
  }

  StartupHooks hooks() {
    StartupHooks h;
    h.enterProgramFolder = [this] { return folder(); };
    h.scanBrokerPlugins = [](MainWindow& w) {
      for (const auto& [file, name] : {std::pair<std::string, std::string>{"Mirel.so", "Mirel FX"},
                                       {"Lastova.so", "Lastova Crypto"}}) {
        w.brokerBox.add(name);
        w.pluginNames[file] = name;
        w.pluginFiles[name] = file;
      }
      w.brokerBox.select(w.brokerBox.findExact("Lastova Crypto"));
      w.brokerName = w.brokerBox.text();
    };
    h.loadAssetList = [this](const std::string& name, int) { assetLists.push_back(name); };
    return ui_test::completeHooks(h);
  }

  MainDialog* dialog() { return currentDialog(); }
  template <typename T = wxWindow>
  T* control(int id) {
    return tavro_test::dialogControl<T>(id);
  }
  bool pumpUntil(const std::function<bool()>& done) { return tavro_test::pumpUntil(*model_, done, 400); }
  void settle() { tavro_test::settle(*model_); }
  void click(wxWindow* w) {
    tavro_test::clickMiddle(w, model_.get());
    settle();
  }
  void key(int code, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(code, modifiers);
    settle();
  }
  // Opens a selector's list with a click and picks an entry with the keys,
  // as the user does; returns when the model took the choice.
  void chooseByKeys(int id, const std::string& entry) {
    auto* box = control<wxChoice>(id);
    click(box);  // the list drops down (and is read again)
    const int from = box->GetSelection();
    const int to = box->FindString(wxString::FromUTF8(entry.c_str()));
    ASSERT_GE(to, 0) << entry;
    for (int i = from; i < to; ++i) key(WXK_DOWN);
    for (int i = from; i > to; --i) key(WXK_UP);
    key(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return box->GetSelection() == to; })) << entry;
  }
  // The arguments that a stand-in recorded, one a line, once it has ended.
  std::string recorded(const std::string& record) {
    pumpUntil([&] { return fs::exists(record + ".done"); });
    return readFile(record);
  }

  std::unique_ptr<WindowView> view_;
  std::unique_ptr<MainWindow> model_;
  std::vector<std::string> assetLists;
  std::string oldPath_;
};

TEST_F(ChoicesViewTest, ChosenAccountFillsBrokerLoginAndMode) {
  model_->initMainWindow();
  settle();
  auto* accounts = control<wxChoice>(kAccountBox);
  ASSERT_TRUE(accounts);
  ASSERT_EQ(accounts->GetCount(), 2u);
  EXPECT_EQ(str(accounts->GetString(0)), "Live");
  // The start applies the first account; the user then picks another broker.
  EXPECT_EQ(str(accounts->GetStringSelection()), "Live");
  EXPECT_EQ(str(control<wxChoice>(kBrokerBox)->GetStringSelection()), "Mirel FX");
  auto* brokers = control<wxChoice>(kBrokerBox);
  brokers->SetSelection(brokers->FindString("Lastova Crypto"));
  wxCommandEvent picked(wxEVT_CHOICE, kBrokerBox);
  picked.SetInt(brokers->GetSelection());
  brokers->GetEventHandler()->ProcessEvent(picked);
  ASSERT_EQ(model_->brokerName, "Lastova Crypto");

  chooseByKeys(kAccountBox, "Paper");
  EXPECT_EQ(model_->accountName, "Paper");
  EXPECT_TRUE(model_->demo);
  EXPECT_EQ(str(control<wxTextCtrl>(kUserEdit)->GetValue()), "paperUser");
  EXPECT_EQ(str(control<wxTextCtrl>(kPasswordEdit)->GetValue()), "paperPw");
  EXPECT_EQ(assetLists.back(), "AssetsFix");
  EXPECT_EQ(str(control<wxChoice>(kBrokerBox)->GetStringSelection()), "Lastova Crypto")
      << "an account without a plug-in keeps the broker";

  chooseByKeys(kAccountBox, "Live");
  EXPECT_EQ(model_->accountName, "Live");
  EXPECT_FALSE(model_->demo) << "mode column 1: a real account";
  EXPECT_EQ(model_->accountId, "1234");
  EXPECT_EQ(str(control<wxTextCtrl>(kUserEdit)->GetValue()), "jane");
  EXPECT_EQ(str(control<wxTextCtrl>(kPasswordEdit)->GetValue()), "pw");
  EXPECT_EQ(str(control<wxChoice>(kBrokerBox)->GetStringSelection()), "Mirel FX");
  EXPECT_EQ(model_->brokerName, "Mirel FX");
  EXPECT_EQ(assetLists.back(), "AssetsLive");

  const fs::path log = fs::path(TAVRO_TEST_BIN_DIR) / "Log";
  fs::create_directories(log);
  const wxRect r = dialog()->GetScreenRect();
  EXPECT_TRUE(platform::captureScreenRect(r.x, r.y, r.width, r.height, (log / "account_chosen.png").string()));
}

// The file edited while the program runs: opening the selector shows the new
// accounts and keeps the current one selected.
TEST_F(ChoicesViewTest, OpeningTheAccountSelectorReadsTheListAgain) {
  model_->initMainWindow();
  settle();
  chooseByKeys(kAccountBox, "Paper");
  writeAccounts("Added,B,0,0,0,L,USD,0,0\nLive,B,1,0,0,L,EUR,1,0\nPaper,B,0,0,0,L,USD,0,0\n");
  auto* accounts = control<wxChoice>(kAccountBox);
  click(accounts);
  ASSERT_TRUE(pumpUntil([&] { return accounts->GetCount() == 3u; }));
  EXPECT_EQ(str(accounts->GetString(0)), "Added");
  EXPECT_EQ(str(accounts->GetStringSelection()), "Paper");
  key(WXK_ESCAPE);
  EXPECT_EQ(model_->accountName, "Paper");
}

// Opening the script selector reads the strategy folder again; the script
// stays selected by the first entry that begins with its name.
TEST_F(ChoicesViewTest, OpeningTheScriptSelectorRefillsAndKeepsTheScript) {
  platform::writeSetting("Scr", "Trend");
  model_->initMainWindow();
  settle();
  auto* scripts = control<wxChoice>(kScriptBox);
  EXPECT_EQ(str(scripts->GetStringSelection()), "Trend");
  writeFile("Strategy/Beta.c", "");
  click(scripts);
  ASSERT_TRUE(pumpUntil([&] { return scripts->FindString("Beta") >= 0; }));
  EXPECT_EQ(str(scripts->GetStringSelection()), "Trend");
  key(WXK_ESCAPE);
  chooseByKeys(kScriptBox, "Beta");
  EXPECT_EQ(model_->scriptName, "Beta");
  EXPECT_EQ(str(dialog()->GetTitle()), "Tavro 2.03 - Beta");
  EXPECT_TRUE(model_->scriptChanged);
}

TEST_F(ChoicesViewTest, EditAndHelpStartTheirProgramsWithTheFiles) {
  writeFile("Strategy/Two Words.c", "");
  writeStandIn("bin/editor", folder() + "editor.txt");
  writeStandIn("bin/xdg-open", folder() + "opener.txt");
  oldPath_ = getenv("PATH");
  setenv("PATH", (folder() + "bin:" + oldPath_).c_str(), 1);
  writeFile("Tavro.ini", "EditorPath = " + folder() + "bin/editor\n");
  platform::writeSetting("Scr", "Two Words");
  model_->initMainWindow();
  settle();
  ASSERT_EQ(model_->scriptName, "Two Words");

  click(control(kEditButton));
  EXPECT_EQ(recorded(folder() + "editor.txt"), folder() + "Strategy/Two Words.c\n");
  EXPECT_TRUE(model_->scriptChanged);

  click(control(kHelpButton));
  EXPECT_EQ(recorded(folder() + "opener.txt"), folder() + "Help/Tavro.htm\n");
  fs::remove(folder() + "opener.txt");
  fs::remove(folder() + "opener.txt.done");
  click(control(kMessageList));
  key(WXK_F1);
  EXPECT_EQ(recorded(folder() + "opener.txt"), folder() + "Help/Tavro.htm\n") << "F1 opens the help page too";
}

}  // namespace
