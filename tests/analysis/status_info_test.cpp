// The status line of a run, case by case: test before and after trades, the
// balance form, live trade marks, the script's own text, and the runs that
// leave the line alone.
#include "analysis/status_info.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "analysis/number_format.h"
#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class StatusInfoTest : public AnalysisFixture {
 protected:
  void SetUp() override {
    AnalysisFixture::SetUp();
    g->RunState |= engine::kRunTest;
    g->CurrentBar = 42;
  }
  std::string line() {
    statusInfoText();
    return links.result;
  }
};

TEST_F(StatusInfoTest, BarNumberBeforeTheFirstTrade) {
  EXPECT_EQ(line(), "000042");
  g->SampleCycles = 3;
  g->SampleCycle = 2;
  EXPECT_EQ(line(), "2: 000042");
}

TEST_F(StatusInfoTest, OpenWinnerCountsWithTheWins) {
  g->Stats.WinCount = 3;
  g->Stats.LossCount = 2;
  g->ActiveTradeCount = 1;
  g->WinningOpenCount = 1;
  g->WinValue = 25.5;
  g->Balance = 1500;
  EXPECT_EQ(line(), "1500 +25.50 4/2");
  g->LossValue = 40;  // open result -14.50
  g->WinningOpenCount = 0;
  g->LosingOpenCount = 1;
  EXPECT_EQ(line(), "1500 -14.50 3/3");
}

// The line of a test with trades is put together without the C library: it
// must give what snprintf gives for "%s %s %i/%i", the cut at 511 characters
// and negative counts included.
TEST_F(StatusInfoTest, TradeLineAsSnprintfGivesIt) {
  const struct {
    double balance, open;
    int wins, losses;
  } cases[] = {
      {1500, 25.5, 4, 2},       {-30.66, -0.0287, 14, 74}, {0, 0.0012630, 0, 1},
      {1e300, 1e300, 1, 1},     {-1e200, 5e150, -3, 2147483647}, {123456.789, -99.995, -2147483647 - 1, 0},
  };
  for (const auto& c : cases) {
    g->Stats.WinCount = c.wins;
    g->Stats.LossCount = c.losses;
    g->Balance = c.balance;
    g->WinValue = c.open;
    char expected[512];
    snprintf(expected, sizeof expected, "%s %s %i/%i", formatAmount(c.balance), formatSignedAmount(c.open), c.wins,
             c.losses);
    EXPECT_EQ(line(), expected) << c.balance;
  }
}

// The balance's text is kept from bar to bar: a new balance, new account
// decimals, and a zero of either sign each show at once.
TEST_F(StatusInfoTest, KeptBalanceTextFollowsTheBalanceAndDecimals) {
  g->Stats.WinCount = 1;
  const struct {
    double balance;
    int digits;
    const char* text;
  } steps[] = {
      {1500, 0, "1500 0 1/0"},     {1500, 0, "1500 0 1/0"},     {1500, 2, "1500.00 0 1/0"},
      {1600, 2, "1600.00 0 1/0"},  {1600, 0, "1600 0 1/0"},     {0.0, 0, "0000 0 1/0"},
      {-0.0, 0, "0000 0 1/0"},     {-250.5, 0, "-250 0 1/0"},   {-250.5, 1, "-250.5 0 1/0"},
      {1e300, 0, nullptr},         {1e300, 0, nullptr},         {1600, 0, "1600 0 1/0"},
  };
  for (const auto& s : steps) {
    g->Balance = s.balance;
    g->AccountDigit = s.digits;
    char expected[512];
    if (s.text)
      snprintf(expected, sizeof expected, "%s", s.text);
    else  // longer than the kept text's room
      snprintf(expected, sizeof expected, "%.0f 0 1/0", s.balance);
    EXPECT_EQ(line(), expected) << s.balance << " " << s.digits;
  }
}

// The open profit's text is kept from bar to bar as well: a repeated value
// shows its text again, a new value, new account decimals with the same
// value, a sign change and a zero of either sign each show at once; a text
// longer than the kept room still reads as snprintf writes it.
TEST_F(StatusInfoTest, KeptOpenProfitFollowsTheValueAndDecimals) {
  g->Balance = 1500;
  g->Stats.WinCount = 1;
  const struct {
    double open;
    int accountDigits;
    int decimals;  // what the amount rule gives: 7, 4, 2 or 0 by magnitude, else the account's
  } steps[] = {
      {0.0891, 0, 4}, {0.0891, 0, 4}, {-0.0891, 0, 4}, {0.0891, 0, 4}, {0.0891, 2, 2}, {0.0891, 0, 4},
      {-0.14, 0, 2},  {-0.14, 0, 2},  {0.0047201, 0, 7}, {250.5, 0, 0}, {250.5, 3, 3},  {1e300, 0, 0},
      {1e300, 0, 0},  {-0.14, 0, 2},
  };
  for (const auto& s : steps) {
    g->WinValue = s.open;
    g->AccountDigit = s.accountDigits;
    char expected[512];
    snprintf(expected, sizeof expected, "%.*f %s%.*f 1/0", s.accountDigits, 1500.0, s.open > 0 ? "+" : "",
             s.decimals, s.open);
    EXPECT_EQ(line(), expected) << s.open << " " << s.accountDigits;
  }
  for (double zero : {0.0, -0.0}) {
    g->WinValue = zero;
    g->AccountDigit = 0;
    EXPECT_EQ(line(), "1500 0 1/0");
  }
}

// The counts' text is kept from bar to bar too: each change of a closed or
// an open count shows at once.
TEST_F(StatusInfoTest, KeptCountsFollowClosedAndOpenTrades) {
  g->Balance = 1500;
  const struct {
    int wins, losses, winningOpen, losingOpen;
  } steps[] = {{3, 2, 0, 0}, {3, 2, 0, 0}, {3, 2, 1, 0}, {3, 2, 0, 1}, {4, 2, 0, 0},
               {2, 4, 0, 0}, {2, 4, 0, 0}, {0, 1, 0, 0}, {0, 1, 2, 3}, {3, 2, 0, 0}};
  for (const auto& s : steps) {
    g->Stats.WinCount = s.wins;
    g->Stats.LossCount = s.losses;
    g->WinningOpenCount = s.winningOpen;
    g->LosingOpenCount = s.losingOpen;
    char expected[64];
    snprintf(expected, sizeof expected, "1500 0 %i/%i", s.wins + s.winningOpen, s.losses + s.losingOpen);
    EXPECT_EQ(line(), expected);
  }
}

TEST_F(StatusInfoTest, BalanceFormOfTheEngineOption) {
  g->OptionFlags |= 0x8;
  g->Stats.WinCount = 3;
  g->Stats.LossCount = 2;
  g->OpenLongCount = 1;
  g->OpenShortCount = 1;
  g->PendingCount = 1;
  g->ActiveTradeCount = 3;
  g->Balance = 1500;
  EXPECT_EQ(line(), "000042: +1500 3/2 (2/1)");
  g->CurrentBar = 0;
  EXPECT_EQ(line(), "+1500 3/2 (2/1)");
}

TEST_F(StatusInfoTest, LiveMarks) {
  g->RunState = engine::kRunTrade;
  g->Equity = 10250.25;
  g->Stats.GrossWin = 170;
  g->Stats.GrossLoss = 50;
  g->WinValue = 30;
  g->LossValue = 12.5;
  // Two secured winners, one further winner, one loser, one pending entry.
  g->WinningOpenCount = 3;
  g->SecuredWinCount = 2;
  g->LosingOpenCount = 1;
  g->PendingCount = 1;
  EXPECT_EQ(line(), "10250 +120 +17.50 !!/\\'");
  // Eleven in all: one secured winner, then the counts 4/4/2.
  g->WinningOpenCount = 5;
  g->SecuredWinCount = 1;
  g->LosingOpenCount = 4;
  g->PendingCount = 2;
  EXPECT_EQ(line(), "10250 +120 +17.50 !4/4/2");
  g->PendingCount = 0;  // still more than eight: no pending count
  g->LosingOpenCount = 6;
  EXPECT_EQ(line(), "10250 +120 +17.50 !4/6");
  g->WinningOpenCount = g->SecuredWinCount = g->LosingOpenCount = 0;
  EXPECT_EQ(line(), "10250 +120 +17.50 ");
}

TEST_F(StatusInfoTest, ScriptTextWinsUntilItIsEmptied) {
  g->InfoText = "Waiting for signal";
  EXPECT_EQ(line(), "Waiting for signal");
  g->InfoText = "";
  EXPECT_EQ(line(), "000042");
  g->InfoText = nullptr;
  EXPECT_EQ(line(), "000042");
}

TEST_F(StatusInfoTest, TrainingAndTotalCyclesKeepTheLine) {
  links.result = "before";
  g->RunState = engine::kRunTrain;
  EXPECT_EQ(line(), "before");
  g->RunState = engine::kRunTest;
  g->NumTotalCycles = 3;
  g->InfoText = "script text";
  EXPECT_EQ(line(), "before");
  EXPECT_TRUE(links.calls.empty());
}

}  // namespace
}  // namespace analysis
