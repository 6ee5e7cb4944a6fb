// The simulated side of the execution: fills from prices with the simulated
// slippage, the fill settings of FillMode, the margin call of the simulation;
// and the choice of the run's side.
#include "engine/trades/execution.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/core/dates.h"
#include "engine/core/flags.h"
#include "engine/messages/message_printer.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/trades/account_state.h"
#include "engine/trades/trade_exit.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_value.h"

namespace engine {

void simulateEntryFill(TradeRecord* t, bool delayed, bool slips) {
  t->Id = newSimTradeId(1);
  if (isTrainRun() || tradeIsOption(t) || delayed) return;
  const double moved = slips ? tradeSlippage(t, 0) : 0;
  double s = moved;
  if (t->EntryLimit > 0) s += t->EntryPrice - t->EntryLimit;
  if (tradeIsLong(t)) s = -s;
  t->Slippage += static_cast<float>(static_cast<double>(t->Units) * t->Lots * s);
  t->EntryPrice = static_cast<float>(t->EntryPrice + moved);
  if (AssetRecord* a = tradeAsset(t)) a->Price = t->EntryPrice;
}

void simulateExitFill(TradeRecord* t, uint32_t reason, int lots, double* price, bool slips) {
  if (tradeIsOption(t)) return;
  const double s = slips ? tradeSlippage(t, 1) : 0;
  const uint32_t marks = t->Flags | reason;
  double d = s;
  if (marks & kTradeStop)
    d = *price - t->StopLevel + s;
  else if (marks & kTradeTarget)
    d = *price - t->TakeProfit + s;
  if (!tradeIsLong(t)) d = -d;
  t->Slippage += static_cast<float>(d * t->Units * lots);
  *price += s;
}

namespace {

class SimulatedExecution final : public Execution {
 public:
  bool delayedFills() override { return (g->FillMode & kFillDelayed) != 0; }
  bool fillsAtNextBar() override { return g->FillMode >= 3; }
  bool entriesWaitOrderDelay() override {
    return testFlag(static_cast<int>(kModeTicks)) || std::fabs(g->OrderDelay) > g->BarPeriod * 60;
  }

  bool fillEntry(TradeRecord* t, double, bool*) override {
    simulateEntryFill(t, delayedFills(), true);
    return true;
  }

  // Neither in training nor with delayed fills does an exit slip.
  bool fillExit(TradeRecord* t, uint32_t reason, int* lots, double* price, double, bool, int*) override {
    if (!isTrainRun() && !delayedFills()) simulateExitFill(t, reason, *lots, price, true);
    return true;
  }

  int exercise(TradeRecord* t, double price) override {
    const int r = exitTrades(t, price, 0, kTradeExercised);
    if (r == 1 && !g->AssetLoop) purgeOpenList();
    return r;
  }

  bool valuedAtBroker(const TradeRecord*, int) override { return false; }
  void stopMoved(TradeRecord*) override {}  // no broker stop in a simulation
  bool retryFailedExit(TradeRecord*, double) override { return false; }  // exits never fail
  bool checkOrders(TradeRecord*, double) override { return false; }  // no orders at a broker
  bool marginCall(TradeRecord* t, double high, double low, double time, int closedFlag) override;
  bool livedBarsOfTime(const TradeRecord*, double, int) override { return false; }  // the loop's bars

  // The end of a simulation fills every exit at once.
  void closeAll() override {
    g->OrderDelay = 0;
    g->OrderLimit = 0;
    if (g->CurrentAsset) g->CurrentAsset->ExitLimit = 0;
    closeOpenTrades(true);
  }
  void keepAccount() override {
    keepFirstStartBalance();
    accountStateFromTrades();
  }
  bool barsByClock() override { return false; }  // bars from the price history
};

// The trade is closed when the account can no longer carry the margin at the
// step's worst price. Without the margin check the extremes count for the
// excursions only: the valuation at the close that follows sets price,
// rollover and profit.
bool SimulatedExecution::marginCall(TradeRecord* t, double high, double low, double time, int closedFlag) {
  const AssetRecord* a = tradeAsset(t);
  if (isTrainRun() || g->Capital == 0 || !a || !(a->Leverage > 1)) {
    updateTradeExcursion(t, low, time);
    if (high != low) updateTradeExcursion(t, high, time);
    return false;
  }
  const double p0 = t->Profit;
  const double atLow = updateTradeValue(t, low, kValueNormal, time);
  const double atHigh = high != low ? updateTradeValue(t, high, kValueNormal, time) : atLow;
  const double equity = g->WinValue + g->Stats.GrossWin - g->Stats.GrossLoss - g->LossValue +
                        std::min(atLow, atHigh) - p0;
  if (!(g->Capital > 0 && g->Capital - g->MarginSum + equity < 0)) return false;
  if (!(g->RunState & kRunMarginCall)) {
    AnalysisServices& f = analysisServices();
    const std::string amount = f.formatMoney(std::fabs(equity));
    const std::string margin = f.formatMoney(g->MarginSum);
    printMessage(kPrintWindowLog, "\nMargin call in %d (%s %s Margin %s)", ymdFromDate(time) / 10000,
                 equity > 0 ? "Profit" : "Loss", amount.c_str(), margin.c_str());
    g->RunState |= kRunMarginCall;
  }
  closeTrade(t, tradeIsLong(t) ? low : high, time, closedFlag, 0, 0);
  return true;
}

}  // namespace

Execution& simulatedExecution() {
  static SimulatedExecution side;
  return side;
}

void useExecution(Execution& side) { detail::chosenExecution = &side; }

void clearExecution() { detail::chosenExecution = nullptr; }

}  // namespace engine
