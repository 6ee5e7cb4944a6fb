// The account state of a run: balance, equity and margin in use, computed
// from the closed trades and the values of the open ones, and in live trading
// taken from the broker's account figures. Writes only the account fields of
// GlobalState (StartBalance, Balance, Equity, MarginValue). GUI thread only.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/state/global_state.h"

namespace engine {

// Balance and equity from the trades: (capital != 0 ? |capital| :
// startBalance) + (grossWin - grossLoss), and that plus (winValue -
// lossValue).
struct AccountFromTrades {
  double balance, equity;
};
AccountFromTrades accountFromTrades(double capital, double startBalance, double grossWin, double grossLoss,
                                    double winValue, double lossValue);

// The same, answered from the last computed answer while its six inputs are
// the same to the bit (a bar without trades changes none of them): compared
// as integers, which costs little where floating-point arithmetic is
// emulated. The answer is a function of the bits alone, so a kept one is
// never stale. Per thread.
struct KeptAccount {
  uint32_t in[12];  // the inputs' words, in the order of the arguments
  AccountFromTrades out;
  bool valid;
};
inline thread_local KeptAccount keptAccount;  // zeroed: nothing kept
// The differences of a number's two words from the kept ones, or-ed. Read
// from where the number lies, word by word: the bits go through no
// floating-point or vector register (each move a helper call where such
// registers are emulated).
inline uint32_t keptWordsApart(const double& x, const uint32_t* kept) {
  uint32_t w[2];
  std::memcpy(w, &x, sizeof w);
  return (w[0] ^ kept[0]) | (w[1] ^ kept[1]);
}
inline AccountFromTrades keptAccountFromTrades(const double& capital, const double& startBalance,
                                               const double& grossWin, const double& grossLoss,
                                               const double& winValue, const double& lossValue) {
  KeptAccount& kept = keptAccount;
  // The bits compared at once (or-ed differences): one branch where emulated
  // code pays for each.
  const uint32_t apart = keptWordsApart(capital, kept.in) | keptWordsApart(startBalance, kept.in + 2) |
                         keptWordsApart(grossWin, kept.in + 4) | keptWordsApart(grossLoss, kept.in + 6) |
                         keptWordsApart(winValue, kept.in + 8) | keptWordsApart(lossValue, kept.in + 10);
  if (kept.valid && apart == 0) return kept.out;
  const AccountFromTrades out = accountFromTrades(capital, startBalance, grossWin, grossLoss, winValue, lossValue);
  const double* const inputs[6] = {&capital, &startBalance, &grossWin, &grossLoss, &winValue, &lossValue};
  for (int i = 0; i < 6; ++i) std::memcpy(kept.in + 2 * i, inputs[i], sizeof(double));
  kept.out = out;
  kept.valid = true;
  return out;
}

// Recomputes Balance, Equity and MarginValue through the execution's
// keepAccount; nothing when a stop is requested or no run is active.
void updateAccountState();

// The parts of it that the execution's two sides take.
// A simulation's first cycle takes a balance set before it (StartBalance
// still 0) as its start balance.
void keepFirstStartBalance();
// From the trades: Balance = the capital (or the start balance) plus the
// closed trades' win minus loss, Equity = Balance plus the open trades'
// value, MarginValue = the open trades' margin.
void accountStateFromTrades();
// From the broker in live trading: the broker's balance, trade value and
// margin replace them as the broker patch bit 1 allows; a failed account
// call, and a lookback bar after the first, leave the values from the
// trades.
void accountFromBroker();

}  // namespace engine
