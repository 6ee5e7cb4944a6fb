// Booking of closed results into the component and the run.
#include "engine/trades/result_booking.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/component_status.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_record.h"

namespace engine {

namespace {

constexpr uint32_t kOptLargestNotes = 0x4;  // OptionFlags: note every new largest value
constexpr int kResultSlots = 20;

// An open value reduced by a closed result, never below 0.
void reduce(double& value, double amount) { value = std::max(0.0, value - amount); }

}  // namespace

// The sign of r picks the side, and a result of exactly 0 counts as a loss. Once no open trade is
// left on that side its open value is set to 0, so no remainder of earlier valuations stays
// behind.
void bookComponentResult(ComponentStatus* c, double r, int lots, double units) {
  if (!c) return;
  if (r <= 0) {
    const double loss = -r;
    c->LosingOpen -= 1;
    c->LossCount += 1;
    c->LossSum += loss;
    reduce(c->LossValue, loss);
    if (c->LosingOpen <= 0) c->LossValue = 0;
    c->LossStreak += 1;
    c->WinStreak = 0;
    c->LossStreakSum += loss;
  } else {
    c->WinningOpen -= 1;
    c->WinCount += 1;
    c->WinSum += r;
    reduce(c->WinValue, r);
    if (c->WinningOpen <= 0) c->WinValue = 0;
    c->WinStreak += 1;
    c->LossStreak = 0;
    c->LossStreakSum = 0;
    c->WinStreakSum += r;
  }
  // Shifts the results up one slot, dropping the oldest; the ranges overlap, which memmove allows
  // and memcpy does not.
  std::memmove(&c->Results[1], &c->Results[0], (kResultSlots - 1) * sizeof(double));
  // Dividing by units and lots makes results of different sizes comparable: 50 from 5 lots of 1000
  // units is stored as 0.01. A size of 0 stores 0 instead of dividing.
  const double size = units * lots;
  c->Results[0] = size != 0 ? r / size : 0;
  c->CycleResult += r;
  c->LargestWin = std::max(c->LargestWin, r);
  c->LargestLoss = std::max(c->LargestLoss, -r);
  if (lots > 0) c->LargestLossPerLot = std::max(c->LargestLossPerLot, -r / lots);
  c->SquareSum += r * r;
}

void bookRunResult(TradeRecord* t, double r, int lots, double roll, double riskAmount,
                   bool partial) {
  PerformanceStats& s = g->Stats;
  // The weight applies to slippage, rollover, spread and volume below, while r enters the win and
  // loss sums as passed.
  const double w = g->FitWeight;
  const double v = static_cast<double>(t->Units) * lots;
  const bool notes = (g->OptionFlags & kOptLargestNotes) != 0;
  releaseOpenFigures(t, lots, riskAmount, !partial);
  // A trade closed in its entry bar still counts as one bar.
  const int bars = std::max(t->ExitBar - t->EntryBar, 1);
  if (r <= 0) {
    s.LossCount += 1;
    s.GrossLoss += -r;
    reduce(g->LossValue, -r);
    g->LossStreak += 1;
    g->WinStreak = 0;
    s.LossStreakMax = std::max(s.LossStreakMax, g->LossStreak);
    g->LossStreakSum += -r;
    g->WinStreakSum = 0;
    s.LossBars += bars;
  } else {
    s.WinCount += 1;
    s.GrossWin += r;
    reduce(g->WinValue, r);
    g->WinStreak += 1;
    g->LossStreak = 0;
    s.WinStreakMax = std::max(s.WinStreakMax, g->WinStreak);
    g->WinStreakSum += r;
    g->LossStreakSum = 0;
    s.WinBars += bars;
  }
  if (!partial) {
    // Positive slippage is a gain; a negative one is stored in SlippageLoss with its sign turned.
    const double slip = w * t->Slippage;
    if (slip > 0)
      s.SlippageWin += slip;
    else
      s.SlippageLoss -= slip;
  }
  s.RolloverSum += w * roll;
  s.SpreadCost -= w * v * t->Spread;
  if (r > s.LargestWin) {
    if (notes) printMessage(kPrintWindowLog, "\nMax Win %.2f -> %.2f", s.LargestWin, r);
    s.LargestWin = r;
  }
  if (-r > s.LargestLoss) {
    if (notes) printMessage(kPrintWindowLog, "\nMax Loss %.2f -> %.2f", s.LargestLoss, -r);
    s.LargestLoss = -r;
  }
  s.TradeBars += bars;
  const AssetRecord* a = tradeAsset(t);
  // Price move per unit in pips: a result of 50 on 10000 units is 0.005, or 50 pips at a PIP of
  // 0.0001.
  if (a && a->PIP != 0 && v != 0) s.NetPips += r / v / a->PIP;
  if (bars > s.MaxTradeBars) {
    if (notes) printMessage(kPrintWindowLog, "\nMax Bars %i -> %i-%i", s.MaxTradeBars, t->ExitBar, t->EntryBar);
    s.MaxTradeBars = bars;
  }
  s.TradeVolume += static_cast<double>(t->EntryPrice) * v * w;
}

void releaseOpenFigures(TradeRecord* t, int lots, double riskAmount, bool whole) {
  if (whole) {
    g->ActiveTradeCount -= 1;
    if (tradeIsLong(t))
      g->OpenLongCount -= 1;
    else
      g->OpenShortCount -= 1;
  }
  g->MarginSum -= marginPerLot(t) * lots;
  // The flag is compared as a mask: a trade with none or all of its bits gives its risk back, one
  // with just part of them does not.
  const uint32_t kind = t->Flags & kTradeVirtual;
  if (kind == 0 || kind == kTradeVirtual) g->RiskTotal -= riskAmount;
}

}  // namespace engine
