// The lines that analysis prints into the message window: the summary of a
// finished run, the pool and virtual lot counts of hedged assets, the list of
// open trades, and the names that head reports (session mode, report asset).
// GUI thread only; every line goes through the engine's message printer.
#pragma once

#include "engine/state/global_state.h"

namespace analysis {

using engine::PerformanceStats;

// Summary of a run: result, monthly income, drawdown and capital; trades, win
// rate, average pips and bars; return figure, profit factor, Sharpe ratio,
// Ulcer index and R2; for a run that stopped before its end, the bar where
// it stopped (the figures are those of the bars before). Printed with print
// mode 5.
void printSummary(const PerformanceStats& s);

// Reconciles the pool trades of every flagged asset and prints the pool and
// virtual lots of those that still differ (the flag then stays set).
void printPoolSummary();

// One line per open trade (name, profit, stop, price, entry) from verbosity 3 on.
void printOpenTrades();

// "Trade", "WFA Test", "OOS Test" or "Test".
const char* sessionModeName();

// The current asset's name; "" while training or when the run trades several assets.
const char* reportAssetName();

}  // namespace analysis
