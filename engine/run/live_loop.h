// The live bar wait of a Trade run: for every bar after the lookback it
// computes when the bar ends and waits for it while it polls the broker's time
// and market state, reconnects after an outage (every 4 minutes), logs out
// over the weekend if asked, takes in new prices, lets the trade handler and
// `tick` work on every price, writes the status page once a minute and keeps
// the window responsive; and the server status poll that writes the window's
// status line. It reaches the broker only through the broker host
// (engine/broker/broker_host.h), the window only through the window port
// (BrokerDisplay holds the server time and the online, market-open and
// weekend flags), and the wall clock only through the engine's clock
// (engine/core/engine_clock.h), so a test runs its minutes without waiting.
// The bar loop calls liveBar in place of the simulated bar of a live bar.
// GUI thread only.
#pragma once

namespace engine {

// The wait for the end of the current live bar (CurrentBar), then its prices
// closed: the bar's time and tick offset are written into its BarTimeRecord.
// Returns when the bar ended, a new bar was asked for, or the run stops.
void liveBar();

// Polls the broker's time and market state: 1 online, 0 offline (also when the
// server time stood still for 30000 / min(|PollPeriod|, 1000) polls; a
// PollPeriod of 0 counts as the default 249 ms). Writes the window's server
// time, online and market-open flags and status line.
int updateServerStatus();

// The poll period in milliseconds that the wait uses: |PollPeriod|, the
// default 249 for 0.
int livePollPeriod();

// Forgets the weekend state, the reconnect and status-page references and the
// poll counter, as at the program's start (for tests).
void resetLiveState();

}  // namespace engine
