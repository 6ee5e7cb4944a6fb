// Result booking: the result of a closed trade (or of the closed part of a
// partly closed one) into its component's statistics and into the run's
// performance statistics and open-trade figures. The exit code calls it; it
// prints nothing but the largest-value notes of OptionFlags bit 4.
// GUI thread only.
#pragma once

namespace engine {

struct ComponentStatus;
struct TradeRecord;

// Wins and losses, their sums and runs, the open values, the last 20 results
// per unit and lot, the cycle result, the largest win and loss (also per lot)
// and the sum of squares of the component.
void bookComponentResult(ComponentStatus* component, double result, int lots, double units);

// The closed part of a trade (lots of it, with its rollover and the risk
// amount it carried) into the run: counts, gross win and loss, open values,
// runs, bars in trades, slippage, rollover, spread, pips, volume, margin and
// risk totals. A partial exit (partial true) is a closing line of its own:
// it counts as a win or a loss with the bars its lots were held, in the bars
// of winning or losing trades too, so that each average of bars covers the
// lines it counts; the trade's place in the open counts and its slippage stay
// for its final exit.
void bookRunResult(TradeRecord* trade, double result, int lots, double roll, double riskAmount,
                   bool partial);

// What lots of an open trade hold of the run's open figures, given back when
// they leave it (booked or not): the margin and, for normal and pool-carried
// virtual trades, the risk amount they carried; for the whole trade
// (whole true) also its place in the open-trade counts.
void releaseOpenFigures(TradeRecord* trade, int lots, double riskAmount, bool whole);

}  // namespace engine
