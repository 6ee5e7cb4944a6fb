// The account list: row parsing (field limits, short rows, the local form with
// ";"), and the main window's loading, lookup and account choice.
#include "ui/account_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/assets/asset_list_file.h"
#include "platform/file_status.h"
#include "ui/main_window.h"
#include "ui_test_support.h"
#include "tests/ui/complete_hooks.h"

using namespace ui;
using ui_test::RecordingLayer;

namespace {

// The parser passes over this line, so each test text has to start with it. Rows need the first
// nine columns; Plugin and Source may be left out.
const char* kHeader = "Name,Broker,Account,User,Pass,Assets,CCY,Real,NFA,Plugin,Source\n";

// The sample account list of the program folder: demo accounts only, no
// login in it ("0" keeps what is typed in the window). The Mirel account
// takes the sample asset list whose symbols are "EUR/USD" and the like: the
// service knows no "EURUSD".
TEST(AccountListParse, SampleListHoldsDemoAccountsWithoutLogins) {
  std::ifstream in(std::string(TAVRO_RUNTIME_DIR) + "/Samples/Accounts.csv");
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AccountListResult r = parseAccountList(sample);
  EXPECT_FALSE(r.wrongFormat);
  ASSERT_EQ(r.names, (std::vector<std::string>{"Demo", "Practice"}));
  for (const auto& [name, account] : r.accounts) {
    // Bit 1 of the mode marks a real account, so it must be clear in every sample row.
    EXPECT_EQ(account.mode & 1, 0) << name;
    EXPECT_STREQ(account.user, "0") << name;
    EXPECT_STREQ(account.password, "0") << name;
  }
  EXPECT_STREQ(r.accounts["Demo"].assetList, "AssetsFix");
  EXPECT_STREQ(r.accounts["Practice"].assetList, "AssetsMirel");
  EXPECT_STREQ(r.accounts["Practice"].plugin, "Mirel");

  std::ifstream assets(std::string(TAVRO_RUNTIME_DIR) + "/Samples/AssetsMirel.csv");
  std::string line;
  std::getline(assets, line);
  // The row checks below take the text behind the last comma as the symbol, which holds only while
  // Symbol is the last column.
  EXPECT_EQ(line.substr(line.rfind(',') + 1), "Symbol");
  int rows = 0;
  for (; std::getline(assets, line); ++rows) {
    const std::string name = line.substr(0, line.find(','));
    EXPECT_EQ(line.substr(line.rfind(',') + 1), name) << "the symbol is the name with its '/'";
    EXPECT_EQ(name.size(), 7u) << name;
    EXPECT_EQ(name[3], '/') << name;
  }
  // The count also proves that the loop ran: a file with nothing but its header would pass the
  // checks inside it.
  EXPECT_EQ(rows, 5);
}

TEST(AccountListParse, FullAndNineFieldRows) {
  // The first row has all eleven fields, a name wrapped in blanks and quotes that must both go,
  // and a "\r\n" line end. The second stops after the ninth field, which is still a complete row
  // with empty plug-in and source.
  std::string text = std::string(kHeader) +
                     " \"Live FX\" ,MirelBroker,1234-567,jane,pw,AssetsLive,EUR,1,2,Mirel,Prices\r\n"
                     "Paper,B,0,0,0,AssetsFix,USD,2,0\n";
  AccountListResult r = parseAccountList(text);
  ASSERT_FALSE(r.wrongFormat);
  EXPECT_EQ(r.names, (std::vector<std::string>{"Live FX", "Paper"}));
  const AccountRecord& live = r.accounts.at("Live FX");
  EXPECT_STREQ(live.broker, "MirelBroker");
  EXPECT_STREQ(live.accountId, "1234-567");
  EXPECT_STREQ(live.user, "jane");
  EXPECT_STREQ(live.password, "pw");
  EXPECT_STREQ(live.assetList, "AssetsLive");
  EXPECT_STREQ(live.currency, "EUR");
  EXPECT_EQ(live.mode, 1);
  EXPECT_EQ(live.nfa, 2);
  EXPECT_STREQ(live.plugin, "Mirel");
  EXPECT_STREQ(live.priceSource, "Prices");
  const AccountRecord& paper = r.accounts.at("Paper");
  EXPECT_EQ(paper.mode, 2);
  EXPECT_STREQ(paper.plugin, "");
  EXPECT_STREQ(paper.priceSource, "");
}

TEST(AccountListParse, HeaderAloneAndEmptyLinesGiveNoAccounts) {
  EXPECT_TRUE(parseAccountList(kHeader).names.empty());
  AccountListResult r = parseAccountList(std::string(kHeader) + "\n\nA,b,c,d,e,f,g,0,0");
  EXPECT_EQ(r.names, (std::vector<std::string>{"A"}));  // last line needs no line end
}

// Five fields are more than a stray line but fewer than the nine required, so the file counts as
// wrongly formatted. Reading ends there: "Later" is complete and still not taken, while "First"
// stays.
TEST(AccountListParse, ShortRowStopsReadingAndKeepsEarlierRows) {
  std::string text = std::string(kHeader) +
                     "First,b,c,d,e,f,g,0,0\n"
                     "Broken,b,c,d,e\n"
                     "Later,b,c,d,e,f,g,0,0\n";
  AccountListResult r = parseAccountList(text);
  EXPECT_TRUE(r.wrongFormat);
  EXPECT_EQ(r.names, (std::vector<std::string>{"First"}));
  EXPECT_EQ(r.accounts.count("Later"), 0u);
}

// A field that doesn't fit ends the conversion of its row, and its position decides what follows.
// An overlong name leaves so little that the line is skipped and "Ok" is read; an overlong
// password comes after four good fields, so the row counts as a short one and sets wrongFormat.
TEST(AccountListParse, OverlongFieldsMakeTheRowIncomplete) {
  std::string longName(40, 'N');
  AccountListResult skipped =
      parseAccountList(std::string(kHeader) + longName + ",b,c,d,e,f,g,0,0\nOk,b,c,d,e,f,g,0,0\n");
  EXPECT_FALSE(skipped.wrongFormat);  // one field converted: the line is passed over
  EXPECT_EQ(skipped.names, (std::vector<std::string>{"Ok"}));

  std::string longPassword(512, 'p');
  AccountListResult broken =
      parseAccountList(std::string(kHeader) + "A,b,c,d," + longPassword + ",f,g,0,0\n");
  EXPECT_TRUE(broken.wrongFormat);
  EXPECT_TRUE(broken.names.empty());
  // 511 characters are the longest password that fits; the 512 above are one too many.
  std::string fits(511, 'p');
  AccountListResult ok = parseAccountList(std::string(kHeader) + "A,b,c,d," + fits + ",f,g,0,0\n");
  EXPECT_EQ(std::string(ok.accounts.at("A").password), fits);
}

TEST(AccountListParse, LocalFormReadsLikeThePlainForm) {
  // In this form ';' separates the fields and ',' is the decimal sign. The conversion works on the
  // whole text, not just on numbers, so the broker "B,1" becomes "B.1" as well.
  std::string local =
      "Name;Broker;Account;User;Pass;Assets;CCY;Real;NFA;Plugin;Source\n"
      "Acc;B,1;12;u;p;List;0,5;1;0;Lastova;Src\n";
  std::string plain = std::string(kHeader) + "Acc,B.1,12,u,p,List,0.5,1,0,Lastova,Src\n";
  AccountListResult a = parseAccountList(local), b = parseAccountList(plain);
  ASSERT_EQ(a.names, b.names);
  EXPECT_STREQ(a.accounts.at("Acc").broker, "B.1");
  EXPECT_STREQ(a.accounts.at("Acc").currency, "0.5");
  EXPECT_STREQ(a.accounts.at("Acc").plugin, b.accounts.at("Acc").plugin);
}

TEST(AccountListParse, LaterRowReplacesEarlierOneOfTheSameName) {
  AccountListResult r = parseAccountList(std::string(kHeader) +
                                         "Twin,b,first,d,e,f,g,0,0\nTwin,b,second,d,e,f,g,0,0\n");
  // The name list keeps one entry per row, but the records are keyed by name, so both entries lead
  // to the second row.
  EXPECT_EQ(r.names, (std::vector<std::string>{"Twin", "Twin"}));
  EXPECT_STREQ(r.accounts.at("Twin").accountId, "second");
}

// Sets up a main window whose asset-list and wrong-format hooks only note their calls, so the
// tests can check what the window asked for. The list itself is read from History/Accounts.csv,
// which each test writes before loading; without it the two entries added here remain.
class AccountWindowTest : public ui_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    StartupHooks h;
    h.loadAssetList = [this](const std::string& name, int flags) {
      // Name and flags are joined into one text, so a single comparison covers which list was
      // asked for, how, and in what order.
      assetLoads.push_back(name + "/" + std::to_string(flags));
    };
    h.reportWrongFormat = [this](MainWindow&, const std::string& file) { wrongFormat.push_back(file); };
    window = std::make_unique<MainWindow>(&layer, ui_test::completeHooks(h));
    window->accountBox.add("Demo");
    window->accountBox.add("Real");
    window->accountBox.select(0);
    // Maps a plug-in's library file to the broker name shown; a row that says just "Mirel" has to
    // find this entry.
    window->pluginNames["Mirel.so"] = "Mirel FX";
    window->brokerBox.add("Mirel FX");
    window->brokerBox.add("Zeta");
    // Starts on a broker that no test row leads to, so a switch to "Mirel FX" is visible.
    window->brokerBox.selectPrefix("Zeta");
  }
  // Declared before the window, which is given its address: members are destroyed in reverse
  // order, so the layer outlives it.
  RecordingLayer layer;
  std::unique_ptr<MainWindow> window;
  std::vector<std::string> assetLoads, wrongFormat;
};

TEST_F(AccountWindowTest, WithoutFileDemoAndRealSwapLogins) {
  window->loadAccountList();
  EXPECT_FALSE(window->accountListLoaded);
  EXPECT_EQ(window->accountBox.entries(), (std::vector<std::string>{"Demo", "Real"}));
  // Choosing Real exchanges the two logins. A second exchange on the repeated call would bring
  // "demoUser" back, which is what the last check of user would catch.
  window->user = "demoUser";
  window->otherUser = "realUser";
  window->accountBox.select(1);
  window->applyAccountChoice();
  EXPECT_FALSE(window->demo);
  EXPECT_EQ(window->user, "realUser");
  window->applyAccountChoice();  // the same index again changes nothing
  EXPECT_EQ(window->user, "realUser");
  EXPECT_TRUE(assetLoads.empty());
}

TEST_F(AccountWindowTest, ChoiceAppliesTheRow) {
  // Mode 3 sets two bits: 1 for a real account, so demo is false, and 2 for accountOption. The
  // second row has mode 0, "0" for account and login, and a plug-in that is not in pluginNames.
  writeFile("History/Accounts.csv",
            std::string(kHeader) +
                "Live,B,1234,jane,pw,AssetsLive,EUR,3,2,Mirel,Src\n"
                "Keep,B,0,0,0,Mine,USD,0,0,Unknown\n");
  window->loadAccountList();
  ASSERT_TRUE(window->accountListLoaded);
  EXPECT_EQ(window->accountBox.entries(), (std::vector<std::string>{"Live", "Keep"}));

  window->accountBox.select(0);
  window->applyAccountChoice();
  EXPECT_EQ(window->accountName, "Live");
  EXPECT_EQ(window->user, "jane");
  EXPECT_EQ(window->password, "pw");
  EXPECT_FALSE(window->demo);
  EXPECT_TRUE(window->accountOption);
  EXPECT_EQ(window->accountNfa, 2);
  EXPECT_EQ(window->accountCurrency, "EUR");
  EXPECT_EQ(window->accountId, "1234");
  EXPECT_EQ(window->brokerName, "Mirel FX");  // plug-in without extension: its library
  EXPECT_EQ(window->brokerBox.text(), "Mirel FX");

  // Typing replaces the login that the first row filled in; from here on it is the user's own and
  // has to survive the next choice.
  window->typeLogin("typed", "typedPw");
  window->accountBox.select(1);
  window->applyAccountChoice();
  EXPECT_EQ(window->user, "typed");  // "0": the typed login stays
  EXPECT_EQ(window->password, "typedPw");
  EXPECT_TRUE(window->demo);
  EXPECT_EQ(window->accountId, "");
  EXPECT_EQ(window->brokerName, "");           // plug-in not found by the scan
  EXPECT_EQ(window->brokerBox.text(), "Mirel FX");  // the selector keeps the previous broker
  // Each account's asset list fills the asset box and selects the box's first
  // asset when the current one isn't listed: 0x400 | 0x40000 = 263168.
  const std::string flags = std::to_string(engine::kListFillBox | engine::kListSelectFirst);
  EXPECT_EQ(assetLoads, (std::vector<std::string>{"AssetsLive/" + flags, "Mine/" + flags}));
}

// A row's login is that row's only: a row with "0" keeps what the user
// typed, never the login that another row filled in, whichever way round
// the rows are chosen.
TEST_F(AccountWindowTest, ARowsLoginNeverServesAnotherRow) {
  writeFile("History/Accounts.csv",
            std::string(kHeader) +
                "Crypto,Lastova,0,KEY-1,SECRET-1,AssetsFix,USDT,1,1,Lastova\n"
                "Prices,Lastova,0,0,0,AssetsFix,USDT,0,1,Lastova\n"
                "HalfKey,Lastova,0,KEY-3,0,AssetsFix,USDT,0,1,Lastova\n");
  window->loadAccountList();
  // Returns user and password joined by '/', so "/" stands for both empty and "/T-PW" for a
  // password alone.
  auto choose = [&](int index) {
    window->accountBox.select(index);
    window->applyAccountChoice();
    return window->user + "/" + window->password;
  };
  struct Step {
    int index;       // -1: the user types "T-USER"/"T-PW"
    // User and password are tracked separately. After typing, row 2 puts KEY-3 over the typed user
    // but has "0" as password, giving "KEY-3/T-PW". Row 1 then drops KEY-3, which belongs to row
    // 2; the typed user was overwritten and doesn't come back, while the typed password stays:
    // "/T-PW".
    const char* login;
  } steps[] = {{0, "KEY-1/SECRET-1"}, {1, "/"},           {0, "KEY-1/SECRET-1"}, {2, "KEY-3/"},
               {1, "/"},              {-1, "T-USER/T-PW"}, {1, "T-USER/T-PW"},    {2, "KEY-3/T-PW"},
               {1, "/T-PW"},          {0, "KEY-1/SECRET-1"}};
  for (const Step& step : steps) {
    if (step.index < 0) {
      window->typeLogin("T-USER", "T-PW");
      continue;
    }
    EXPECT_EQ(choose(step.index), step.login) << "row " << step.index;
  }
}

TEST_F(AccountWindowTest, LookupOfUnknownNameGivesEmptyRow) {
  writeFile("History/Accounts.csv", std::string(kHeader) + "Live,B,1234,jane,pw,A,E,1,0\n");
  window->loadAccountList();
  EXPECT_STREQ(window->accountRecord("Live").user, "jane");
  // An unknown name is no error: the caller gets an empty record, whose mode 0 reads like a demo
  // account. An empty name is what tells it from a real row.
  AccountRecord none = window->accountRecord("Nobody");
  EXPECT_STREQ(none.name, "");
  EXPECT_STREQ(none.password, "");
  EXPECT_EQ(none.mode, 0);
}

TEST_F(AccountWindowTest, WrongFormatIsReportedWithTheFileName) {
  // The second row has three fields, too few for an account but enough to be reported. The row
  // before it must still reach the account box.
  writeFile("History/Accounts.csv", std::string(kHeader) + "A,b,c,d,e,f,g,0,0\nB,b,c\n");
  window->loadAccountList();
  EXPECT_EQ(window->accountBox.entries(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(wrongFormat, (std::vector<std::string>{"History/Accounts.csv"}));
}

// The new row moves Alpha from index 0 to 1. The selection therefore has to be restored by name;
// keeping the index would silently switch the user to Beta.
TEST_F(AccountWindowTest, ReloadShowsNewAccountsAndKeepsTheSelection) {
  writeFile("History/Accounts.csv", std::string(kHeader) + "Alpha,b,c,d,e,f,g,0,0\n");
  window->loadAccountList();
  window->accountBox.select(0);
  window->applyAccountChoice();
  writeFile("History/Accounts.csv",
            std::string(kHeader) + "Beta,b,c,d,e,f,g,0,0\nAlpha,b,c,d,e,f,g,0,0\n");
  window->reloadAccountList();
  EXPECT_EQ(window->accountBox.entries(), (std::vector<std::string>{"Beta", "Alpha"}));
  EXPECT_EQ(window->accountBox.text(), "Alpha");
}

}  // namespace

namespace {

// The list may hold passwords: a file that other users can read is reported,
// once per start, without any of its content; an owner-only file is not.
TEST_F(AccountWindowTest, ListThatOthersCanReadIsReportedOnce) {
  namespace fs = std::filesystem;
  writeFile("History/Accounts.csv", std::string(kHeader) + "Live,B,1234,jane,secretPw,A,E,1,0\n");
  // Sets the mode explicitly, since the rights of a newly written file depend on the process's
  // umask.
  fs::permissions("History/Accounts.csv", fs::perms::owner_read | fs::perms::owner_write);
  window->loadAccountList();
  ASSERT_TRUE(window->accountListLoaded);
  // The load of the owner-only file must neither print anything nor use up the single report that
  // is expected later.
  EXPECT_TRUE(layer.lines.empty());
  for (fs::perms others : {fs::perms::group_read, fs::perms::others_read}) {
    // Each call replaces the whole mode, so the two rights are tested one at a time and the file
    // ends up readable by others but not by the group.
    fs::permissions("History/Accounts.csv", fs::perms::owner_read | fs::perms::owner_write | others);
    EXPECT_TRUE(platform::readableByOthers("History/Accounts.csv"));
  }
  // Both calls meet the readable file, yet the text below holds one line: the reload must not
  // repeat the report.
  window->loadAccountList();
  window->reloadAccountList();
  std::string text;
  // Joining all lines lets one comparison check the wording and that nothing else was printed.
  for (const std::string& line : layer.lines) text += line + "\n";
  EXPECT_EQ(text, "History/Accounts.csv may hold passwords and other users can read it - "
                  "chmod 600 History/Accounts.csv\n");
  EXPECT_EQ(text.find("secretPw"), std::string::npos);
  // The report is only a warning; the accounts are loaded all the same.
  EXPECT_EQ(window->accountBox.entries(), (std::vector<std::string>{"Live"}));
}

// The plug-in and price-source fields end the row when they don't fit: a cut
// name is never taken for a plug-in, the row reads as one without them.
TEST(AccountListParse, OverlongPluginOrSourceEndsTheRowThere) {
  const std::string longText(40, 'L');
  // 39 characters are the longest text that fits either field; the 40 above are one too many.
  const std::string fits(39, 'F');
  const struct {
    std::string tail, plugin, source;
  } cases[] = {
      {"Mirel,Src", "Mirel", "Src"},
      {longText + ",Src", "", ""},
      {"Mirel," + longText, "Mirel", ""},
      {"Mirel," + fits, "Mirel", fits},
      {fits + ",Src,extra", fits, "Src"},
  };
  for (const auto& c : cases) {
    AccountListResult r = parseAccountList(std::string(kHeader) + "Acc,b,c,d,e,f,g,1,0," + c.tail + "\n");
    ASSERT_EQ(r.names, (std::vector<std::string>{"Acc"})) << c.tail;
    // Unlike an overlong password, this is no format error: the nine required fields were already
    // read, and the mode check below shows that they are kept.
    EXPECT_FALSE(r.wrongFormat);
    const AccountRecord& a = r.accounts.at("Acc");
    EXPECT_EQ(std::string(a.plugin), c.plugin) << c.tail;
    EXPECT_EQ(std::string(a.priceSource), c.source) << c.tail;
    EXPECT_EQ(a.mode, 1);
  }
}

}  // namespace
