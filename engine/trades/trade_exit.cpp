// Closing trades, the script exits and cancels, the exits of the entry road,
// and the end of a trade whose rest the broker can't name.
#include "engine/trades/trade_exit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/assets/asset_record.h"
#include "engine/broker/broker_host.h"
#include "engine/broker/plugin_host.h"
#include "engine/core/checks.h"
#include "engine/core/bar_time.h"
#include "engine/core/dates.h"
#include "engine/core/market_hours.h"
#include "engine/core/script_time.h"
#include "engine/messages/message_printer.h"
#include "engine/messages/text_format.h"
#include "engine/state/analysis_services.h"
#include "engine/state/global_state.h"
#include "engine/state/run_parts.h"
#include "engine/trades/component_status.h"
#include "engine/trades/execution.h"
#include "engine/trades/result_booking.h"
#include "engine/trades/trade_functions.h"
#include "engine/trades/trade_lists.h"
#include "engine/trades/trade_operations.h"
#include "engine/trades/trade_parts.h"
#include "engine/trades/trade_record.h"
#include "engine/trades/trade_reports.h"
#include "engine/trades/trade_value.h"
#include "platform/clock.h"

namespace engine {

namespace {

constexpr int kMarketLevel = 3;  // weekend level of the market-hours test of exits
using platform::kSecondsPerDay;
constexpr uintptr_t kSmallestText = 99999;  // smaller filter values are no text
constexpr uint32_t kPhaseSamples = 0x1000 | 0x8000 | 0x20000;  // TrainPhase: advise samples

std::string priceText(double value) { return analysisServices().formatPrice(value, 0); }
std::string clockText(double time) { return strdate("%H:%M:%S", time); }

// The word of the exit line; a plain exit adds kTradeSold to reason.
const char* exitWord(const TradeRecord* t, uint32_t& reason) {
  // The first matching bit wins, so the order ranks the reasons: a stop that also carries
  // kTradeClosed prints "Stop". kTradeScriptExit has no word of its own and falls through to the
  // plain exit.
  if (reason & kTradeStop) return "Stop";
  if (reason & kTradeTarget) return "Target";
  if (reason & kTradeReverse) return "Reverse";
  if (reason & kTradeClosed) return "Closed";
  if (reason & kTradeCancelled) return "Cancelled";
  if (reason & (kTradeTime | kTradeExpired)) return "Expired";
  if (reason & kTradeExercised) return "Exercise";
  // The caller's reason changes here, so closeTrade also puts kTradeSold into the flag word on a
  // full close and hands it on to the CSV line.
  reason |= kTradeSold;
  if (t->Flags & kTradeExitByTmf) return "Exit";
  return tradeIsLong(t) ? "Sell" : "Cover";
}

// The exit line's text, printed as a trade line.
void printExitText(const TradeRecord* t, const char* word, uint32_t reason, bool partial, int lots,
                   double price, double result, double time) {
  AnalysisServices& f = analysisServices();
  const AssetRecord* a = tradeAsset(t);
  char text[kMessageSize];
  int used = 0;
  // Appends to the text so far. Once used reaches kMessageSize, later pieces are dropped, which
  // keeps the remaining size above zero.
  auto add = [&](const char* format, auto... values) {
    if (used < kMessageSize) used += formatText(text + used, sizeof text - used, format, values...);
  };
  const std::string signedResult = f.formatSignedAmount(result);
  if (tradeIsOption(t)) {
    const int multiplier = a ? a->ContractMultiplier : 1;
    // An option closed outside the program, neither exercised nor expired, lapsed.
    if ((reason & kTradeClosed) && !(reason & (kTradeExercised | kTradeExpired))) word = "Lapsed";
    add("\n%s %s %i %s %d %s %i@%s: %s", strtr(t), word, lots, optionTypeName(t->ContractKind),
        ymdFromDate(t->ExitTime), priceText(t->Strike).c_str(), multiplier * lots,
        priceText(t->Price).c_str(), signedResult.c_str());
  } else {
    add("\n%s %s%s %i@%s: %s", strtr(t), word, partial ? " %" : "", lots, priceText(price).c_str(),
        signedResult.c_str());
  }
  const bool bid = verbosityLevel() >= 2 || execution().delayedFills();
  if (bid && tradeIsLong(t)) {
    add(" Bid %s", priceText(price - t->Spread).c_str());
    if (tradeIsOption(t)) add(" Unl %s", priceText(a ? a->Price : 0).c_str());
  }
  add(" at %s", clockText(time).c_str());
  printMessage(kPrintTradeLine, "%s", text);
}

void printExitLine(const TradeRecord* t, const char* word, uint32_t reason, bool partial, int lots,
                   double price, double result, double time) {
  // The two lines have separate conditions: the exit line depends on tradeLineWanted, the cost
  // details below only on the verbosity level.
  if (tradeLineWanted()) printExitText(t, word, reason, partial, lots, price, result, time);
  if (verbosityLevel() < 3) return;
  const AssetRecord* a = tradeAsset(t);
  if (tradeIsOption(t))
    printMessage(kPrintLogLastCycle, "\nPrem %s Cls %.2f Spr %.4f Com %.2f", premiumText(t),
                 static_cast<double>(t->Price), static_cast<double>(t->Spread), tradeCommission(t));
  else
    printMessage(kPrintLogLastCycle, "\nOpn %s Cls %s Spr %s Slp %.2f Rol %.2f Com %.2f Net %d",
                 priceText(t->EntryPrice).c_str(), priceText(t->Price).c_str(),
                 priceText(t->Spread).c_str(), static_cast<double>(t->Slippage),
                 static_cast<double>(t->Roll), tradeCommission(t), a ? a->NetPosition : 0);
}

// The closed result into the component, the run, the trade list and the
// asset's positions.
void bookClosedResult(TradeRecord* t, double result, int lots, double roll, double risk,
                      bool partial, uint32_t reason, double price, double time) {
  AssetRecord* a = tradeAsset(t);
  // Added to a position, this moves it towards zero: closing 2 lots takes a long position from 5
  // to 3 and a short one from -5 to -3.
  const int signedLots = tradeIsLong(t) ? -lots : lots;  // a closed long lowers the position
  // Phantom trades end here: their result reaches the component, but not the run result, the trade
  // list or NetPosition. A part close keeps the trade in PhantomCount.
  if (tradeIsPhantom(t)) {
    bookComponentResult(t->Component, result, lots, t->Units);
    if (!partial) g->PhantomCount -= 1;
    // Compares with the whole mask, so a trade counts as virtual only with every bit of
    // kTradeVirtual set. Other phantoms just move PhantomPosition.
    if ((t->Flags & kTradeVirtual) == kTradeVirtual) {
      // VirtualLoss is kept as a positive sum: a result of -30 raises it by 30.
      if (result > 0)
        g->Stats.VirtualWin += result;
      else
        g->Stats.VirtualLoss -= result;
      if (a) {
        a->AssetFlags |= kAssetPoolCheck;
        a->VirtualPosition += signedLots;
        // Script exits skip the pool update for each trade; exitTradeN makes one after its loop
        // instead. Exits with other reasons, such as those of exitTrade, update the pool right
        // here.
        if (!(reason & kTradeScriptExit)) updatePoolTrades(nullptr, a, price, time);
      }
    } else if (a) {
      a->PhantomPosition += signedLots;
    }
    return;
  }
  // Pool trades stay out of the component and run results and move PoolPosition instead, but they
  // share the trade list and NetPosition below with real trades.
  if (!tradeIsPool(t)) {
    bookComponentResult(t->Component, result, lots, t->Units);
    bookRunResult(t, result, lots, roll, risk, partial);
  } else if (a) {
    a->PoolPosition += signedLots;
  }
  appendTradeCsv(t, result, roll, lots, std::max(time, t->EntryTime), reason);
  if (a && !tradeIsOption(t)) {
    a->NetPosition += signedLots;
    // A part closed outside the program counts as well: its reason is not
    // in the flag word of a trade that stays open.
    if ((t->Flags | reason) & (kTradeClosed | kTradeCancelled)) a->ClosedExternally -= signedLots;
  }
  if (isTradeRun()) runParts().playSound(result > 0 ? "win.wav" : "loss.wav");
}

// A trade's advise signals go to the training samples with its result, or
// back to analysis. In live trading the trade's buffer is its order
// identifier text, which lives as long as the trade.
bool handOverSignals(TradeRecord* t, double result) {
  // In a trade run Extra is no signal buffer and must stay untouched. Elsewhere the pointer is
  // cleared before the buffer is handed over, so that the trade can't give it away twice. True
  // means that the result went into the samples, and closeTrade then neither prints nor books it.
  if (!t->Extra || isTradeRun()) return false;
  double* signals = static_cast<double*>(t->Extra);
  t->Extra = nullptr;
  if (g->TrainPhase & kPhaseSamples) {
    analysisServices().exportTrainingSamples(signals, t->Component, result);
    return true;
  }
  analysisServices().releaseSignalBuffer(signals);
  return false;
}

// Filter of the script exits: exitLong/exitShort's text argument.
bool validFilter(const char*& filter) {
  // The argument may be a small number in place of a text pointer, so it is tested as a number
  // before anything reads it as text. kAllAlgos becomes "*" in the caller's variable, null passes
  // as it is, and a value such as 500 is refused.
  const uintptr_t value = reinterpret_cast<uintptr_t>(filter);
  if (value == kAllAlgos) {
    filter = "*";
    return true;
  }
  return filter == nullptr || value >= kSmallestText;
}

}  // namespace

// Returns 1 when nothing is left to do, also for a null trade or one that isn't open, and after a
// part close. Returns 0 when the trade stays as it was: between runs, when its trade function
// holds it, or when the fill fails. The steps run in a fixed order: trade function event, fill,
// valuation, split or end of the trade, booking, last call of the trade function.
int closeTrade(TradeRecord* t, double price, double time, int closedFlag, uint32_t reason,
               int lots) {
  (void)closedFlag;
  forgetValuedPass();
  if (!t || !(t->Flags & kTradeOpen)) return 1;
  if (!executionChosen()) return 0;  // between runs nothing is closed
  // On a stop or target the trade function runs before the fill and can hold the trade. The reason
  // is set first so that the function can see it. kTradeTmfEvent and kStatusInTradeExit together
  // make exitTrades refuse this trade, so the function can't start a second exit of it that way.
  if (t->Tmf && (reason & (kTradeStop | kTradeTarget))) {
    t->Flags |= reason | kTradeTmfEvent;
    updateTradeValue(t, price, kValueBeforeExit, time);
    g->StatusFlags |= kStatusInTradeExit;
    runTradeFunction(t, price);
    g->StatusFlags &= ~kStatusInTradeExit;
    // The function can end the trade by another path, such as cancelTrade. Going on would then
    // fill and book it a second time.
    if (!(t->Flags & kTradeOpen)) return 1;
    if (t->Flags2 & kTrade2Held) return 0;
  }
  const char* word = exitWord(t, reason);
  const bool binary = (g->ModeFlags & kModeBinary) != 0;
  // With 10 lots in the trade, lots 3 closes a part, while 0, 10 or 12 closes all 10. Binary
  // trades close only as a whole.
  bool partial = lots > 0 && lots < t->Lots && !binary;
  if (!partial) lots = t->Lots;

  int restId = 0;  // where the broker moved the rest of a part it closed
  // The fill can change both lots and price, so partial is worked out again afterwards: a full
  // exit of 10 lots that fills 4 goes on as a part close. On failure nothing has been booked yet.
  if (!execution().fillExit(t, reason, &lots, &price, time, !partial, &restId)) return 0;
  partial = lots < t->Lots;

  t->ExitBar = g->CurrentBar;
  if (!partial) t->Flags |= reason;
  // Taken before Lots is lowered: with a risk of 100, closing 3 of 10 lots releases 30. The max
  // keeps the division valid for a trade with zero lots.
  const double risk = tradeRiskAmount(t) * lots / std::max(t->Lots, 1);
  const double value = updateTradeValue(t, price, kValueFinal, time);
  double roll = t->Roll;
  double result = value;
  if (partial) {
    const int oldLots = t->Lots;
    const int remaining = oldLots - lots;
    t->Flags &= ~kTradeExitRequested;
    t->Flags2 |= kTrade2PartClosed;
    t->Lots = remaining;
    // Splits the whole trade's figures by lots. With 10 lots, value and Profit 50 and Roll 5,
    // closing 4 gives a share of 0.6: Profit 30 and Roll 3 stay with the trade, 20 and 2 are
    // booked.
    const double share = static_cast<double>(remaining) / oldLots;
    t->Profit = static_cast<float>(t->Profit * share);
    t->Roll = static_cast<float>(t->Roll * share);
    result = value - t->Profit;
    roll -= t->Roll;
  } else {
    // An option keeps its ExitTime, which is the contract's date that printExitText shows next to
    // the strike. Other trades never get an exit time before their entry.
    if (!tradeIsOption(t)) t->ExitTime = std::max(time, t->EntryTime);
    // The open bit goes before the booking and the last call of the trade function, so a
    // closeTrade call from inside that function returns at once.
    t->Flags &= ~(kTradeOpen | kTradeExitRequested | kTradeExitFailed);
  }

  if (!handOverSignals(t, result)) {
    printExitLine(t, word, reason, partial, lots, price, result, time);
    bookClosedResult(t, result, lots, roll, risk, partial, reason, price, time);
  }
  // Only a full close makes this last call, and dropping the function afterwards makes sure that
  // it is the last. After a part close the function stays with the rest.
  if (!partial) {
    runTradeFunction(t, price);
    t->Tmf = nullptr;
  }
  // The part went under the identifier it closed; the trade follows the
  // rest where the broker holds it under the identifier of its answer.
  if (restId != 0 && !followRest(t, restId, restAtBroker(t, restId, t->Lots).held, time)) return 1;
  if (isTradeRun()) brokerHost().saveTradeStatus();
  return 1;
}

void closeOutsidePart(TradeRecord* t, int lots, double time) {
  // Takes a true part only: of 5 lots, 1 to 4. The reason kTradeClosed makes bookClosedResult
  // count the lots in ClosedExternally.
  if (!t || lots <= 0 || lots >= t->Lots) return;
  closeTrade(t, t->Price, time, 0, kTradeClosed, lots);
}

// Ends the trade in the books without an exit: no fill, no result and no trade list line, and the
// trade function is dropped without a last call. The open figures and positions are released
// because the program no longer manages these lots.
void leaveTradeToUser(TradeRecord* t, int ticket, double time) {
  if (!t || !(t->Flags & kTradeOpen)) return;
  forgetValuedPass();
  AssetRecord* a = tradeAsset(t);
  printMessage(kPrintTradeLine, "\n%s Rest %i left to the user at %s", strtr(t), t->Lots, clockText(time).c_str());
  char text[64];
  std::snprintf(text, sizeof text, "rest of ID %d - left to the user", ticket);
  reportOrphanedTrade(unitsFromLots(t, t->Lots), a ? a->OrderSymbol : "", text);
  const int signedLots = tradeIsLong(t) ? -t->Lots : t->Lots;  // as a close lowers the position
  if (!tradeIsPool(t))
    releaseOpenFigures(t, t->Lots, tradeRiskAmount(t), true);
  else if (a)
    a->PoolPosition += signedLots;
  if (a && !tradeIsOption(t)) a->NetPosition += signedLots;
  t->ExitBar = g->CurrentBar;
  t->Profit = 0;
  t->Flags &= ~(kTradeOpen | kTradeBrokerClosed | kTradeExitRequested | kTradeExitFailed);
  t->Tmf = nullptr;
  if (isTradeRun()) brokerHost().saveTradeStatus();
}

void removePendingEntry(TradeRecord* t, const char* reason) {
  if (!t || !(t->Flags & kTradePending)) return;
  printMessage(kPrintLogLastCycle, "\n%s Entry %s removed (%s)", strtr(t), priceText(t->EntryLimit).c_str(),
               reason);
  const bool phantom = tradeIsPhantom(t);
  // Rebuilds the flag word: only the side and the phantom mark survive. With the pending bit gone,
  // a second call returns at the top and the counts below drop just once.
  t->Flags = (t->Flags & (kTradePhantom | kTradeShort)) | kTradeRemoved;
  t->ExitBar = g->CurrentBar;
  // ActiveTradeCount leaves out phantoms, while PendingCount includes them.
  if (!phantom) g->ActiveTradeCount -= 1;
  if (t->Component) t->Component->PendingCount -= 1;
}

// The sign of limit picks the action: 0 exits now, a positive value moves the stop, a negative one
// sets the profit target. Returns 1 when the request was taken, which doesn't mean that the trade
// is closed.
int exitTrades(TradeRecord* t, double limit, int lots, uint32_t reason) {
  if (!executionChosen()) return 0;  // no exit between runs
  const AssetRecord* current = g->CurrentAsset;
  const int firstBar = std::max(g->StartBar, current ? current->FirstPriceBar : 0);
  if (g->CurrentBar < firstBar) return 0;
  if (!t) t = g->CurrentTrade;
  if (!t || !(t->Flags & (kTradeOpen | kTradePending))) return 0;
  // Stops a trade function that closeTrade is running from exiting its own trade again, which
  // would recurse.
  if ((g->StatusFlags & kStatusInTradeExit) && (t->Flags & kTradeTmfEvent)) return 0;
  if ((reason & kTradeExercised) && !tradeIsOption(t)) return 0;
  // Training without trade sizes works with single lots, so 5 becomes 1; 0 stays 0 because it
  // means the whole trade.
  if (isTrainRun() && !(g->TrainMode & kTrainTradeSizes) && lots != 0) lots = 1;
  AssetRecord* a = tradeAsset(t);
  if (g->CurrentAsset) g->CurrentAsset->ExitLimit = g->OrderLimit;
  const double time = currentTickTime();
  const double price = tradeCurrentPrice(t);

  if (limit == 0) {
    if (!execution().delayedFills() && isMarketClosed(time, 0, a, kMarketLevel)) {
      if (verbosityLevel() >= 3)
        printMessage(kPrintTradeLine, "\nCan't exit %s outside market hours", strtr(t));
      return 0;
    }
  } else if (!tradeIsOption(t)) {
    // The distance gets the side's direction and the level gets the sign of the action back. For a
    // long at 100, a stop distance of 2 is passed as -2 and a level of 98 gives limit 98; a target
    // of -2 is passed as 2 and a level of 102 gives limit -102.
    const double level = levelFromDistance(tradeIsLong(t) ? -limit : limit, price);
    limit = std::copysign(std::fabs(level), limit);
  }
  if (verbosityLevel() >= 3 && (t->Flags & kTradeOpen)) {
    std::string text = std::string("\nExit ") + strtr(t);
    if (limit != 0) {
      char part[96];
      const double old = limit <= 0 ? t->TakeProfit : t->StopLevel;
      std::snprintf(part, sizeof part, " Limit %.4f -> %.4f", old, limit);
      text += part;
    }
    printMessage(kPrintTradeLine, "%s", text.c_str());
  }
  if (limit < 0) {
    // The new target replaces the old one in either direction, unlike the stop below.
    t->TakeProfit = static_cast<float>(-limit);
    return 1;
  }
  if (limit == 0) {
    if (t->Flags & kTradePending) {
      removePendingEntry(t, "exit");
      return 1;
    }
    t->Flags |= kTradeExitRequested;
    if (execution().delayedFills()) {
      // OrderDelay is in seconds and times are in days: a delay of 30 adds about 0.00035.
      t->ExitTime = std::fabs(g->OrderDelay) / kSecondsPerDay + time;
      return 1;
    }
    // With fills at the next bar the request flag alone remains. Otherwise the trade closes now;
    // if that fails, the flag stays set.
    if (!execution().fillsAtNextBar()) closeTrade(t, price, time, 0, reason, lots);
    return 1;
  }
  // A stop only tightens: a long with its stop at 95 ignores 93 and takes 97. For a short, 0 means
  // no stop yet and needs its own test, as it would always win the minimum.
  if (tradeIsLong(t))
    t->StopLevel = static_cast<float>(std::max<double>(t->StopLevel, limit));
  else
    t->StopLevel = static_cast<float>(t->StopLevel == 0 ? limit : std::min<double>(t->StopLevel, limit));
  trailTrade(t, time);
  return 1;
}

// direction is 0 for long and 1 for short. With lots 0 every matching trade exits, pending ones
// included; a positive number is used up over the open trades in list order, and pending ones are
// passed over. Returns 1 even when nothing matched.
int exitTradeN(const char* filter, double limit, int lots, int direction) {
  if (!validFilter(filter)) return static_cast<int>(std::lround(reportInvalidParameter("exitTradeN")));
  if (isTrainRun() && !(g->TrainMode & kTrainTradeSizes) && lots != 0) lots = 1;
  const int requested = lots;
  int left = lots;
  TradeRecord* last = nullptr;
  const size_t n = openTrades().size();
  // The size at the start keeps out trades added at the end meanwhile, and the second test covers
  // a list that shrinks while trade functions run.
  for (size_t i = 0; i < n && i < openTrades().size(); ++i) {
    TradeRecord* t = openTrades()[i];
    if ((tradeIsLong(t) ? 0 : 1) != direction || tradeIsPool(t)) continue;
    const bool open = (t->Flags & kTradeOpen) != 0;
    if (!open && !(requested == 0 && (t->Flags & kTradePending))) continue;
    if (!tradeMatchesName(t, filter)) continue;
    // Read before the exit, because a part close lowers Lots: closing 8 of 10 leaves 2, and
    // subtracting that would leave 6 still to close. A request for 8 over trades of 5 and 6 closes
    // 5, then 3 of the second.
    const int tradeLots = t->Lots;
    if (exitTrades(t, limit, requested > 0 ? left : 0, kTradeScriptExit)) last = t;
    if (requested > 0) {
      left -= tradeLots;
      if (left <= 0) break;
    }
  }
  if (requested > 0 && left > 0 && verbosityLevel() > 0) {
    const AssetRecord* a = g->CurrentAsset;
    printMessage(kPrintLog, "\nWarning 073 (%s): Can't close %d lots of %d",
                 filter && *filter ? filter : (a ? a->Name : ""), left, a ? a->NetPosition : 0);
  }
  if (last) {
    // Makes up for the pool updates that bookClosedResult skips on script exits. A removed pending
    // entry changed no position and needs none.
    if (AssetRecord* a = tradeAsset(last); a && !(last->Flags & kTradeRemoved))
      updatePoolTrades(nullptr, a, tradeCurrentPrice(last), currentTickTime());
    // Inside a trade loop the purge must wait: forTrade keeps an index into the open list, and
    // removing entries would make it skip trades.
    if (!g->AssetLoop) purgeOpenList();
  }
  return 1;
}

int exitLong(const char* filter, double limit, int lots) { return exitTradeN(filter, limit, lots, 0); }
int exitShort(const char* filter, double limit, int lots) { return exitTradeN(filter, limit, lots, 1); }

int exitTrade(TradeRecord* t, double limit, int lots) {
  const int r = exitTrades(t, limit, lots, 0);
  if (r == 1 && !g->AssetLoop) purgeOpenList();
  return r;
}

int cancelTrade(int id) {
  TradeRecord* t = findTradeById(id);
  // Pending entries are not cancelled here. The 1 below says that a close was tried, not that it
  // succeeded.
  if (!t || !(t->Flags & kTradeOpen) || !executionChosen()) return 0;
  closeTrade(t, tradeCurrentPrice(t), currentTickTime(), 0, kTradeCancelled, 0);
  return 1;
}

int contractExercise(TradeRecord* t, double price) { return executionChosen() ? execution().exercise(t, price) : 0; }

void closeAllTrades() { execution().closeAll(); }

void closeOpenTrades(bool phantomsToo) {
  const double time = currentTickTime();
  const size_t n = openTrades().size();
  for (size_t i = 0; i < n && i < openTrades().size(); ++i) {
    TradeRecord* t = openTrades()[i];
    // Pending entries stay as they are, and phantoms close only on request.
    if (!(t->Flags & kTradeOpen) || (!phantomsToo && tradeIsPhantom(t))) continue;
    closeTrade(t, tradeCurrentPrice(t), time, 0, kTradeScriptExit, 0);
  }
}

void dropPhantomTrades() {
  // Collected first, because removeFromOpenList changes the list that the loop walks. The phantoms
  // go without a result, exit line or booking.
  std::vector<TradeRecord*> phantoms;
  for (TradeRecord* t : openTrades())
    if (tradeIsPhantom(t) && (t->Flags & (kTradeOpen | kTradePending))) phantoms.push_back(t);
  for (TradeRecord* t : phantoms) {
    t->Flags &= ~(kTradeOpen | kTradePending);
    removeFromOpenList(t);
  }
}

void closeOppositeTrades(ComponentStatus* c, double price, double time, int closedFlag) {
  if (!c || g->TradeMode >= 2) return;
  if (!isTrainRun() && (g->TradeMode & kTradeModeVirtualHedging) && g->Lots >= 0) return;
  if (execution().delayedFills()) return;
  const bool shortSide = (c->Flags & kComponentShort) != 0;
  const size_t n = openTrades().size();
  for (size_t i = 0; i < n && i < openTrades().size(); ++i) {
    TradeRecord* t = openTrades()[i];
    if (!(t->Flags & kTradeOpen) || tradeIsOption(t) || !t->Component) continue;
    if (t->Component->Asset != c->Asset) continue;
    // TradeMode 0 closes opposite trades of all algorithms on the asset, other modes only those of
    // the component's own.
    if (g->TradeMode != 0 && std::strncmp(t->Component->AlgoName, c->AlgoName, kComponentNameLength))
      continue;
    // closeTrade sets these bits before it calls the trade function, so a trade in the middle of a
    // stop or target exit is left to that exit.
    if (t->Flags & (kTradeStop | kTradeTarget)) continue;
    // A short component closes longs and a long one closes shorts; trades on the component's own
    // side are skipped.
    if (tradeIsLong(t) != shortSide) continue;
    closeTrade(t, price, time, closedFlag, kTradeReverse | kTradeScriptExit, 0);
  }
}

}  // namespace engine
