// Balance, equity and margin from the trades and the broker.
#include "engine/trades/account_state.h"

#include <cmath>
#include <string>

#include "engine/assets/asset_services.h"
#include "engine/broker/broker_host.h"
#include "engine/state/global_state.h"
#include "engine/trades/execution.h"

namespace engine {

namespace {

// Fills Balance, Equity and MarginValue from one of two sources. The trade side goes through
// keptAccountFromTrades, which reuses its last answer while the inputs are unchanged. The broker
// side asks the host and overwrites those fields, or rebuilds them from StartBalance when the
// patch bit is set. updateAccountState leaves the choice of these parts to the execution's
// keepAccount.
constexpr uint32_t kPatchBalance = 1;  // the broker's balance is not used

double closedProfit() { return g->Stats.GrossWin - g->Stats.GrossLoss; }
double openValue() { return g->WinValue - g->LossValue; }

// The broker's figures into the account state; balance and margin are -1
// when the broker gave none, the trade value 0.
void applyBrokerAccount(double balance, double tradeValue, double margin) {
  if (!(g->BrokerPatch & kPatchBalance)) {
    if (balance >= 0) {
      g->Balance = balance;
      // A trade value of 0 counts as not given, so the open trades stand in: balance 1000,
      // WinValue 50 and LossValue 20 give an equity of 1030.
      g->Equity = tradeValue != 0 ? balance + tradeValue : balance + openValue();
    } else if (tradeValue != 0) {
      // Here the trade value is the equity, and the balance is worked back from it: 1030 with 30
      // open gives 1000.
      g->Balance = tradeValue - openValue();
      g->Equity = tradeValue;
    }
  } else {
    // Must come before the next line, which builds Balance on StartBalance.
    if ((g->Balance == 0 || g->StartBalance == 0) && balance > 0) g->StartBalance = balance;
    g->Balance = g->StartBalance + closedProfit();
    g->Equity = g->Balance + openValue();
  }
  if (margin >= 0) g->MarginValue = margin;
}

}  // namespace

AccountFromTrades accountFromTrades(double capital, double startBalance, double grossWin, double grossLoss,
                                    double winValue, double lossValue) {
  // The sign of the capital is dropped: -5000 with 300 won and 100 lost gives 5200.
  const double balance = (capital != 0 ? std::fabs(capital) : startBalance) + (grossWin - grossLoss);
  return {balance, balance + (winValue - lossValue)};
}

void accountFromBroker() {
  const bool lookBackBar = isLookBack() && !(g->RunState & (kRunSetup | kRunFirstBar));
  if (lookBackBar) return;
  double balance = -1, tradeValue = 0, margin = -1;
  const std::string account = assetServices().runAccount();
  if (!brokerHost().account(account.empty() ? nullptr : account.c_str(), &balance, &tradeValue,
                            &margin))
    return;
  applyBrokerAccount(balance, tradeValue, margin);
}

void keepFirstStartBalance() {
  if ((g->RunState & kRunFirstCycle) && g->StartBalance == 0 && g->Balance != 0) g->StartBalance = g->Balance;
}

void accountStateFromTrades() {
  const AccountFromTrades fromTrades = keptAccountFromTrades(g->Capital, g->StartBalance, g->Stats.GrossWin,
                                                             g->Stats.GrossLoss, g->WinValue, g->LossValue);
  g->Balance = fromTrades.balance;
  g->Equity = fromTrades.equity;
  g->MarginValue = g->MarginSum;
}

void updateAccountState() {
  if (stoppedOrIdle()) return;
  execution().keepAccount();
}

}  // namespace engine
