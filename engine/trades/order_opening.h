// Opening an order: `checkEntryHit` decides whether a pending entry is to be
// opened now, `openTrade` turns the pending trade into an open one. The
// opening converts the stop, take-profit and trail distances into price
// levels, fills the trade through the run's execution (engine/trades/
// execution.h: simulated, or the broker's order or the script's `order`
// function), books fill, slippage,
// spread and commission, counts the trade in its component and in the run,
// and prints the trade line. GUI thread only; nothing throws.
#pragma once

namespace engine {

struct TradeRecord;

// Stores price as the trade's entry price and decides whether the pending
// entry is to be opened now: a delayed entry when its time has come, a market
// entry at once, a limit or stop entry when the step's low or high (a range
// when low < high) reaches its limit, with the entry price moved to the fill;
// a trade function may then still hold it. 1 = open now, 0 = stays pending.
int checkEntryHit(TradeRecord* trade, double time, double price, double high, double low);

// Opens a pending trade at price (the market price; the entry price of a
// limit entry stays) at time. 1 when the trade is open (or was not pending),
// 0 when it was not opened: cancelled (no lots, an invalid level, refused by
// the broker) or left pending by its trade function.
int openTrade(TradeRecord* trade, double price, double time);

// The script's `order` function (mode 1 open, 2 close) for the trade,
// inside the crash guard; its result, 0 after a crash.
int callOrderFunction(int mode, TradeRecord* trade);

}  // namespace engine
