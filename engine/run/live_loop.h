// The live bar wait of a Trade run: the home of the loop that, for every bar
// after the lookback, computes when the bar ends and waits for it while it
// polls the broker's time and market state, reconnects after an outage, logs
// out over the weekend if asked, takes in new prices, lets the trade handler
// and `tick` work on every price, writes the status page once a minute and
// keeps the window responsive; and of the server status poll that writes the
// window's status line. It reaches the broker only through the broker host
// (engine/broker/broker_host.h) and the window only through the window port
// (engine/run/window_port.h: BrokerDisplay holds the server time, the online,
// market-open and weekend flags it keeps). The bar loop calls it in place of
// the simulated bar of a live bar.
//
// Nothing is declared here yet: until the loop is built, a Trade run ends at
// its login ("Error 063: BrokerLogin not available"), before any live bar.
#pragma once
