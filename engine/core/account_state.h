// The account state of a run: balance, equity and margin in use, computed
// from the closed trades and the values of the open ones, and in live trading
// taken from the broker's account figures. Writes only the account fields of
// GlobalState (StartBalance, Balance, Equity, MarginValue). GUI thread only.
#pragma once

namespace engine {

// Recomputes Balance, Equity and MarginValue; nothing when a stop is
// requested or no run is active. Outside live trading: Balance = the capital
// (or the start balance) plus the closed trades' win minus loss, Equity =
// Balance plus the open trades' value. Live: the broker's balance, trade value
// and margin replace them as the broker patch bit 1 allows; a failed account
// call leaves the values computed from the trades.
void updateAccountState();

}  // namespace engine
