// What the engine tells the user about trades: the trade names that every
// trade message starts with (`strtr`), the trade list CSV of the run, and the
// portfolio analysis table with the optimal capital fraction (OptF) of every
// component, which the performance report shows and the factor files store.
// GUI thread only; nothing here throws or stops the run.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

struct TradeRecord;
struct ComponentStatus;

// Script function: the trade's name, "[asset:algo:L1234]" for an open trade,
// in round brackets while pending and in braces for a phantom trade (side
// letter "l"/"s"); "F", "C" or "P" follow the side letter for futures, calls
// and puts; the last four digits of a non-zero ID end it. Null = the current
// trade; "[---]" without a trade or for one without a component. The text
// comes from the shared formatting ring.
const char* strtr(const TradeRecord* trade);

// The header of a new trade list file (no line end).
constexpr const char* kTradeListHeader =
    "Name,Type,Asset,ID,Lots,Open,Close,Entry,Exit,Profit,Roll,ExitType";

// The ExitType column of a trade: the first of Closed, Cancelled, Stop,
// Target, Time, Expired, Exercise, Exit, Sold found in its flags, else
// "Reverse".
const char* exitTypeName(unsigned flags);

// Appends one line for an exit of `lots` lots with the given result and roll,
// closed at closeTime, to the run's trade list (`TradeListFile`; nothing when
// null). Its ExitType comes from the trade's flags and exitReason, the reason
// bits of this exit: a partial exit leaves the trade open without them. The
// Profit column keeps at least two decimals. A new file gets the header first; every line starts with "\n", so the
// file never ends with a line end. With the "Comma" setting the header and the
// lines are written in the decimal-comma form. A trading list, which every
// session appends to, is opened for each line under the file lock; a Test
// run's list, its own for the run, stays open from its first line until
// closeRunTradeList, its lines written in batches of whole lines (all of them
// by closeRunTradeList). A file that can't be written is reported
// (reportWriteFailure) and skipped.
void appendTradeCsv(const TradeRecord* trade, double result, double roll, int lots,
                    double closeTime, uint32_t exitReason = 0);
// Writes the lines still kept and closes a Test run's trade list kept open by
// appendTradeCsv (the run's end, and before a run starts its list afresh).
void closeRunTradeList();
// Writes the lines a Test run's trade list still keeps, the list staying open:
// a script that opens, measures or writes a file (perhaps the list itself)
// finds every line of the trades closed so far.
void writeOutRunTradeList();

// Optimal f of the trades of a component and its partner (all trades when no
// component is given), over the result per lot scaled by maxLossPerLot: f
// advances in steps of 0.001 while the product of (1 + f x result per lot /
// maxLossPerLot) grows; the result is the best f x MarginCost /
// maxLossPerLot. 0 for an unprofitable component (pair, or run), 1 when
// maxLossPerLot is 0. Records without lots are left out.
double optimalF(const ComponentStatus* component, const ComponentStatus* partner,
                double maxLossPerLot);

// Receives each finished piece of the portfolio table: the header, then one
// row at a time.
using PortfolioSink = std::function<void(const char* text)>;

// The walk-forward test cycles of the run (all cycles but the first, which
// only trains; 0 without walk-forward cycles).
int runTestCycles();

// Computes the OptF of every component not yet done in this run (simulations,
// in training or without Capital), compresses their spread to the OptF ratio
// setting, and, outside parameter and rule training, hands the table to sink
// (none: the OptF values only). The rows' cycle column (a simulation of
// several walk-forward cycles) marks the first testCycles test cycles: those
// that the results describe (runTestCycles, or those a stopped Test ran).
void printPortfolioAnalysis(const PortfolioSink& sink, int testCycles);
// printPortfolioAnalysis into one text.
std::string portfolioAnalysisText(int testCycles);

// One table row of a statistics record, combined with its partner (the other
// side of the same component) when given; a combined row drops a trailing ":S"
// from the name. Its cycle column marks testCycles cycles (at most 32).
std::string formatAnalysisRow(const char* name, const ComponentStatus* record,
                              const ComponentStatus* partner, int testCycles);

// Appends blanks until text is at least width characters long.
void padText(std::string& text, size_t width);

}  // namespace engine
