// Price access functions, the checked reader, script quotes and the bar and
// record operations.
#include "engine/assets/price_access.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/assets/asset_record.h"
#include "engine/assets/asset_services.h"
#include "engine/state/analysis_services.h"
#include "engine/core/bar_time.h"
#include "engine/core/checks.h"
#include "engine/core/dates.h"
#include "engine/core/lookback.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {

namespace {


// The last bar index for which a split or outlier was reported.
int lastReportedBar = 0;

int verbosity() { return static_cast<int>(g->OptionFlags & kOptVerbosity); }
// At least 1 even while FrameFactor is still 0, so that averages can divide by it and a frame has
// at least one bar.
int frames() { return g->FrameFactor > 0 ? g->FrameFactor : 1; }

// The LookBack request of a script price function.
void requestPriceLookBack(int offset) {
  // Counted in bars: an offset of 3 with a TimeFrame of 4 asks for 12 bars. A TimeFrame of 0 or
  // below counts as 1 here.
  if (offset != 0) requireLookBack(offset * (g->TimeFrame > 1 ? g->TimeFrame : 1), "price");
}

// The current asset when it has bars, else null.
AssetRecord* pricedAsset() {
  AssetRecord* a = g->CurrentAsset;
  return a && a->MeanArray ? a : nullptr;
}

// The frame's bars from the index backwards, as readCheckedPrice sees them.
template <typename Fn>
void forFrameBars(int index, Fn fn) {
  // Newest bar first. Near the start of the history the index falls below 0 (index 2 with a factor
  // of 4 gives 2, 1, 0, -1), so fn must cope with that.
  for (int k = 0; k < frames(); ++k) fn(index - k);
}

double marketArrayValue(int offset, double* AssetRecord::*array, const char* name) {
  requestPriceLookBack(offset);
  AssetRecord* a = pricedAsset();
  if (!a) return 0;
  double* values = a->*array;
  if (!values) {
    if (!isSetupCall()) reportNotAvailable(name);
    return 0;
  }
  // Comes before any use of frames(), since priceOffsetToBar brings FrameFactor up to date with
  // TimeFrame.
  int index = priceOffsetToBar(offset);
  double sum = 0;
  // Indexes below 1 read bar 0, so that the sum has as many terms as it is divided by: from index
  // 1 with a factor of 4, bar 0 counts three times.
  forFrameBars(index, [&](int i) { sum += values[i < 1 ? 0 : i]; });
  return checkPriceValue(sum / frames());
}

// Applies f to every price value of a memory record of the loaded kind.
template <typename Fn>
void forRecordPrices(uint8_t* record, bool withSecond, Fn f) {
  // Both prices start at byte 8 of a record, whatever its kind; a candle's open and close are
  // reached through BarRecord.
  float* v = reinterpret_cast<float*>(record + 8);
  f(v[0]);
  if (withSecond) f(v[1]);
  if (g->DataFlags & kDataCandles) {
    BarRecord* b = reinterpret_cast<BarRecord*>(record);
    f(b->open);
    f(b->close);
  }
}

// In these kinds only the float at byte 8 is a price. storeMarketValues puts the second one of a
// kDataT8 record into ValueArray, so price transforms must leave it alone.
bool singlePriceRecords() { return (g->DataFlags & (kDataT1 | kDataT8)) != 0; }

// Bars built from quote times, for scripts without `run`. False when a stop
// ended the bars.
bool advanceQuoteBars(double time) {
  if (g->MaxBars == 0) g->MaxBars = g->BarsSetting;
  // Without a bar setting the number of bars comes from the date range: ten days with a BarPeriod
  // of 60 give 10 * 1440 / 60 + 1 = 241.
  if (g->MaxBars == 0 && g->StartDate > 1000000 && g->EndDate > 1000000 && g->BarPeriod > 0)
    g->MaxBars = static_cast<int>((dateFromYmd(g->EndDate) - dateFromYmd(g->StartDate)) * 1440 /
                                      g->BarPeriod +
                                  1);
  if (g->MaxBars == 0) return true;
  AssetServices& host = assetServices();
  // Allocated on the first quote with one record more than MaxBars, because CurrentBar may reach
  // MaxBars itself.
  if (!g->BarTimes) {
    g->BarTimes = static_cast<BarTimeRecord*>(
        allocZeroed(static_cast<uint64_t>(g->MaxBars + 1) * sizeof(BarTimeRecord), "BAR"));
    if (!g->BarTimes) return true;
    host.setProgressRange(0, g->MaxBars);
  }
  if (time <= g->NextBarEnd) return true;
  // The first quote only sets where the bar ends; a bar is counted once a later quote passes that
  // time.
  if (g->NextBarEnd == 0) {
    g->NextBarEnd = time;
    return true;
  }
  if (g->CurrentBar + 1 > g->MaxBars) return true;
  g->CurrentBar += 1;
  // The new bar is stamped with the end that the quote passed, not with the quote's own time.
  g->BarTimes[g->CurrentBar].time = g->NextBarEnd;
  double p = g->BarPeriod / 1440;
  // The next end is the first multiple of the bar period after the quote: with 60 minutes, a quote
  // at 10:20 sets it to 11:00. After a long gap one quote still advances by a single bar.
  if (p > 0) g->NextBarEnd = (std::trunc(time / p) + 1) * p;
  if (g->CurrentBar % 10 == 0) {
    host.refreshWindow();
    host.drawProgress(g->CurrentBar);
    if (host.pumpStopped()) {
      // With CurrentBar at MaxBars priceQuote refuses every further quote, which is how a stop
      // ends the script's bars.
      g->CurrentBar = g->MaxBars;
      return false;
    }
  }
  return true;
}

}  // namespace

// Reports need a bar above the last reported one, so without this a new run would stay silent up
// to the last bar reported in the run before.
void resetPriceReports() { lastReportedBar = 0; }


// With a TimeFrame of 4, offset 3 at bar 100 gives bar 88. A TimeFrame of -2 makes the factor 3,
// and a TimeFrame of 0 keeps the factor as it is.
int priceOffsetToBarFully(int offset) {
  timeFrameFactor();
  int n = g->FrameFactor * offset;
  if (n != 0) requireLookBack(n, "IDX");
  int index = g->CurrentBar - n;
  // In a trade run there is nothing beyond the current bar, so a negative offset ends there
  // without an error; otherwise the loaded history is the limit.
  int last = isTradeRun() ? g->CurrentBar : g->NumBars;
  if (index < 0) index = 0;
  if (index > last) index = last;
  // Without kModePeek a look ahead is reported and answered with the current bar, so the script
  // goes on without seeing a later price.
  if (index > g->CurrentBar && !(g->ModeFlags & kModePeek)) {
    printMessage(kPrintWindowLogClass1, "\nError 045: Negative price offset at bar %i", g->CurrentBar);
    return g->CurrentBar;
  }
  return index < g->NumBars ? index : g->NumBars;
}

// Three steps, cheapest first: the kept bits, the floating-point test, then readCheckedPriceFully.
// Only the last one fills gaps, reports or sets SplitFactor, so the first two may answer only
// where it would do none of these.
double readCheckedPriceKept(int i, double* array, AssetRecord* asset) {
  const AssetRecord* a = asset ? asset : g->CurrentAsset;
  if (a && a->Name[0] && i >= 1) {
    const double v = array[i], p = array[i - 1], r = g->OutlierRatio;
    uint64_t bits[3];
    const double values[3] = {v, p, r};
    std::memcpy(bits, values, sizeof bits);
    KeptCleanPrice& kept = keptCleanPrice;
    // A kept clean price is not 0: both ways below give it back as it is. The
    // bits compared at once (or-ed differences): one branch where emulated
    // code pays for each.
    const uint64_t apart = (bits[0] ^ kept.price) | (bits[1] ^ kept.previous) | (bits[2] ^ kept.ratio);
    // The valid flag is needed because the zeroed start state would otherwise match a price,
    // previous price and ratio that are all 0.
    if (kept.valid && apart == 0) return v;
    if (v != 0) {
      // Same range test as in the whole way: outside the asset's priced bars, and at the first of
      // them, a price is not compared with its predecessor.
      if (i <= a->FirstPriceBar || i > a->EndPriceBar) return v;
      // No split and no outlier, asked in the common form: two positive
      // prices less than the smallest split ratio apart (or no split check)
      // and within OutlierRatio of each other. The whole way answers the rest
      // as it answers these: a clean price comes back as it is.
      if (v > 0 && p > 0 && (!(r > 0) || ((r >= 2 || p / v < 0.94 * 2) && !(v < p / r || v > p * r)))) {
        // For example 100 after 104 with a ratio of 1.5: 104 / 100 is below 1.88, and 100 lies
        // between 69.3 and 156, so it is kept. Splits and outliers are not kept, so each read of
        // them reaches the whole way.
        kept = KeptCleanPrice{bits[0], bits[1], bits[2], true};
        return v;
      }
    }
  }
  return readCheckedPriceFully(i, array, asset);
}

// The order of the tests matters: gap, range, missing predecessor, split, outlier, each returning
// before the next. Splits and outliers are only reported and noted in SplitFactor; the price
// itself comes back unchanged.
double readCheckedPriceFully(int i, double* array, AssetRecord* a) {
  double v = array[i > 0 ? i : 0];
  // Asked only where a report may follow (nothing before that changes it).
  auto reporting = [] { return !isTrainRun() && verbosity() >= 2; };
  if (!a) a = g->CurrentAsset;
  if (!a || !a->Name[0]) {
    printMessage(kPrintWindowLogClass2, "\nWarning 035: no asset name!");
    return 0;
  }
  // The filled value is written back, so a row of zeros read in ascending order takes on the last
  // price before it. If the previous bar is 0 too, the result stays 0.
  if (v == 0 && i >= 1) {
    v = array[i - 1];
    array[i] = v;
    // Gaps outside the asset's priced bars are filled as well, but without a message.
    if (reporting() && a->FirstPriceBar < i && i <= a->EndPriceBar)
      printMessage(kPrintWindowLogClass2, "\nWarning 035: %s gap at #%i %s 0->%.5f", a->Name, i,
                   analysisServices().barDateText(i), v);
    return v;
  }
  if (i <= a->FirstPriceBar || i > a->EndPriceBar) return v;
  double p = array[i - 1];
  // An empty predecessor is filled backwards. Left at 0, it would make isPriceOutlier call every
  // price after it an outlier.
  if (p == 0) {
    array[i - 1] = v;
    return v;
  }
  // Asked before the outlier test, since a split usually fails that too: 100 to 50 with a ratio of
  // 1.5 is a 2:1 split, yet 50 is also below 66.7.
  int k = splitRatio(v, p);
  if (k != 0) {
    if (i > lastReportedBar) {
      if (reporting())
        printMessage(kPrintWindowLog, "\n%s %i:1 split at bar %i %s  %.2f->%.2f", a->Name, k,
                     i, analysisServices().barDateText(i), p, v);
      // Moves on even when nothing was printed. A bar below the last reported one is no longer
      // reported, which is why reads should go in ascending order.
      lastReportedBar = i;
    }
    // Set on every read of a split bar, not just on the reported one.
    g->SplitFactor = static_cast<float>(k);
    return v;
  }
  if (isPriceOutlier(v, p)) {
    if (i > lastReportedBar) {
      if (reporting())
        printMessage(kPrintWindowLogClass2, "\nWarning 035: %s outlier at #%i %s %s->%s", a->Name, i,
                     analysisServices().barDateText(i), analysisServices().formatPrice(p, 0), analysisServices().formatPrice(v, 0));
      lastReportedBar = i;
    }
    g->SplitFactor = 1;
  }
  return v;
}

// The average close change per bar between StartBar and the end of the run, negated: for n bars,
// or with n 0 for the bars since StartBar. A rise from 100 to 150 over 100 bars is 0.5 a bar, so
// 40 bars after StartBar the offset is -20.
double trendOffset(const AssetRecord* a, int n) {
  if (!a || !a->CloseArray || g->RunBars < 2 || g->CurrentBar < a->FirstPriceBar) return 0;
  int e = g->StartBar + g->RunBars;
  if (e > a->EndPriceBar) e = a->EndPriceBar;
  // Also keeps the division below from a zero bar count when the asset's prices end at or before
  // StartBar.
  if (e <= g->StartBar || g->StartBar < 0) return 0;
  double slope = (a->CloseArray[e] - a->CloseArray[g->StartBar]) / (e - g->StartBar);
  return n != 0 ? -slope * n : -slope * (g->CurrentBar - g->StartBar);
}

double checkPriceValueFully(double p) {
  if (!isTradeRun() && (g->DetrendMode & 2)) {
    double t = trendOffset(g->CurrentAsset, 0);
    // The correction is held to half the price, so detrending can't turn a positive price to 0 or
    // below: a price of 10 with an offset of -8 becomes 5.
    double limit = 0.5 * std::fabs(p);
    if (t > limit) t = limit;
    if (t < -limit) t = -limit;
    p += t;
  }
  // An invalid number is reported but still returned; callers get no other sign of it.
  if (isInvalidNumber(p)) {
    const AssetRecord* a = g->CurrentAsset;
    printMessage(kPrintWindowLogClass1, "\nError 015: invalid %s price at bar %i", a ? a->Name : "",
                 g->CurrentBar);
  }
  return p;
}


int detectSplit(double a, double b) {
  int k = splitRatio(a, b);
  // Without a split SplitFactor keeps its former value, so callers should go by the returned
  // ratio.
  if (k >= 2) g->SplitFactor = static_cast<float>(k);
  return k;
}

double priceOpen(int offset) {
  requestPriceLookBack(offset);
  AssetRecord* a = pricedAsset();
  if (!a) return 0;
  int index = priceOffsetToBar(offset);
  // A frame opens with its oldest bar: with a factor of 4 and index 20 that is the open of bar 17.
  return checkPriceValue(readCheckedPrice(index - frames() + 1, a->OpenArray, a));
}

namespace {

double priceCloseFully(int offset) {
  requestPriceLookBack(offset);
  AssetRecord* a = pricedAsset();
  if (!a) return 0;
  // A frame closes with its newest bar, so a single read is enough whatever the factor.
  return checkPriceValue(readCheckedPrice(priceOffsetToBar(offset), a->CloseArray, a));
}

}  // namespace

double priceClose(int offset) {
  // The current bar, within the run's bars, of the current asset with prices,
  // with no time frame whose factor would change and no live trading: the
  // bar the whole way finds, with no look-back to ask, read by the checked
  // reader (inline for a clean price) as the whole way reads it.
  const GlobalState* s = g;
  AssetRecord* a = s->CurrentAsset;
  if (offset == 0 && a && a->MeanArray) {
    const int i = s->CurrentBar;
    const int frame = s->TimeFrame;
    if ((frame == 0 || (frame == 1 && s->FrameFactor == 1)) && i >= 1 && i <= s->NumBars &&
        !(s->RunState & kRunTrade))
      return checkPriceValue(readCheckedPrice(i, a->CloseArray, a));
  }
  return priceCloseFully(offset);
}

double priceHigh(int offset) {
  requestPriceLookBack(offset);
  AssetRecord* a = pricedAsset();
  if (!a) return 0;
  double high = 0;
  forFrameBars(priceOffsetToBar(offset), [&](int i) {
    double v = readCheckedPrice(i, a->HighArray, a);
    if (v > high) high = v;
  });
  return checkPriceValue(high);
}

double priceLow(int offset) {
  requestPriceLookBack(offset);
  AssetRecord* a = pricedAsset();
  if (!a) return 0;
  // Starts above any price, so that the first bar read sets the low.
  double low = DBL_MAX;
  forFrameBars(priceOffsetToBar(offset), [&](int i) {
    double v = readCheckedPrice(i, a->LowArray, a);
    if (v < low) low = v;
  });
  return checkPriceValue(low);
}

double price(int offset) {
  requestPriceLookBack(offset);
  AssetRecord* a = pricedAsset();
  if (!a) return 0;
  double sum = 0;
  // The average over the frame of each bar's mean price, not the middle between the frame's high
  // and low.
  forFrameBars(priceOffsetToBar(offset), [&](int i) { sum += readCheckedPrice(i, a->MeanArray, a); });
  return checkPriceValue(sum / frames());
}

double marketVal(int offset) { return marketArrayValue(offset, &AssetRecord::ValueArray, "marketVal"); }

double marketVol(int offset) {
  return marketArrayValue(offset, &AssetRecord::VolumeArray, "marketVol");
}

int priceSet(int offset, double open, double high, double low, double close) {
  requestPriceLookBack(offset);
  AssetRecord* a = g->CurrentAsset;
  if (!a || !a->MeanArray || !a->OpenArray || !a->HighArray || !a->LowArray || !a->CloseArray)
    return 0;
  int bar = barIndexBack(offset);
  if (open > 0) a->OpenArray[bar] = open;
  if (high > 0) a->HighArray[bar] = high;
  if (low > 0) a->LowArray[bar] = low;
  if (close > 0) a->CloseArray[bar] = close;
  // The mean needs both ends of the range; with only one of them given, the bar keeps its former
  // mean.
  if (high > 0 && low > 0) a->MeanArray[bar] = (high + low) / 2;
  // In live trading the close is also passed on as an ask. The arrays are already written by then,
  // so a close of 0 still stores the other prices although priceQuote returns 0.
  if (isTradeRun() && !isLookBack() && offset == 0)
    return priceQuote(currentTickTime(), close);
  return 1;
}

int priceQuote(double time, double quote) {
  AssetRecord* a = g->CurrentAsset;
  // A quote of 0 has no side, and time may not run backwards. Equal times pass, so that an ask and
  // a bid with the same stamp can both be taken.
  if (stoppedOrIdle() || !a || quote == 0 ||
      time < 1000 || time < g->LastQuoteTime || (g->MaxBars != 0 && g->CurrentBar >= g->MaxBars))
    return 0;
  AssetServices& host = assetServices();
  if (BarTimeRecord* bar = currentBarRecord()) {
    if (bar->time == 0)
      bar->time = time;
    else
      bar->tickOffset = time - bar->time;
  }
  // Kept for the whole call: the host checks trades before Price and Spread change and marks them
  // afterwards. A quote refused in between gets only the check.
  const bool tradeCheck = !isTradeRun() && (g->FillMode & 8) && g->ActiveTradeCount != 0;
  if (tradeCheck) host.checkTradesAtQuote(time);
  if (verbosity() >= 3) {
    char clock[32];
    formatDate(clock, sizeof clock, "%H:%M:%S", time);
    printMessage(kPrintLog | kPrintLastCycle, "\n[%i] %s %s.%05i: %s %s", g->CurrentBar, a->Name,
                 clock, millisecondsOf(time), quote > 0 ? "Ask" : "Bid",
                 analysisServices().formatPrice(std::fabs(quote), 0));
  }
  a->AssetFlags |= kAssetNoSymbol;
  double m = a->PriceMultiplier;
  if (m != 0) {
    // The sign tells ask from bid; the scaling applies to the price itself.
    double scaled = std::fabs(quote) * m + a->PriceOffset;
    quote = quote > 0 ? scaled : -scaled;
    // PIP is scaled by the first quote only; the flag keeps later quotes from multiplying it
    // again.
    if (!(a->AssetFlags & kAssetScaled)) {
      a->PIP *= m;
      a->AssetFlags |= kAssetScaled;
    }
  }
  if (isPriceOutlier(std::fabs(quote), a->Price)) {
    // A refused quote still draws the price one ten-thousandth of the way: 200 against 100 gives
    // 100.01. If quotes stay at a new level, the reference creeps towards it until they pass.
    a->Price = 0.9999 * a->Price + 0.0001 * std::fabs(quote);
    return 0;
  }
  if (quote > 0) {
    // Of several asks with the same time only a lower one replaces the price.
    if (time < a->AskTime || (time == a->AskTime && !(quote < a->Price))) return 0;
    a->AssetFlags &= ~kAssetBidQuote;
    a->AskTime = time;
    // Must run before Price is overwritten, as the first spread is the distance between the former
    // price and this ask.
    if (a->Spread == 0 && a->Price > 0) a->Spread = std::fabs(a->Price - quote);
    a->Price = quote;
  } else {
    double bid = -quote;
    // Price - Spread is the bid held so far; at the same time only a higher one replaces it.
    if (time < a->BidTime || (time == a->BidTime && !(bid > a->Price - a->Spread))) return 0;
    a->AssetFlags |= kAssetBidQuote;
    a->BidTime = time;
    // Until an ask arrives the bid serves as the price. AskTime is set with it, so the next bid
    // changes the spread and no longer the price.
    if (a->AskTime == 0) {
      a->AskTime = time;
      a->Price = bid;
    } else {
      a->Spread = a->Price - bid;
    }
  }
  a->AssetFlags |= kAssetNewPrice | kAssetNewPriceMark;
  a->LastPriceBar = g->CurrentBar;
  g->LastQuoteTime = time;
  if (a->ValueArray && g->CurrentBar >= 0 && (g->MaxBars == 0 || g->CurrentBar < g->MaxBars))
    a->ValueArray[g->CurrentBar] = a->Spread;
  if (tradeCheck) host.markTradesAtQuote();
  if (verbosity() >= 3)
    printMessage(kPrintLog | kPrintLastCycle, " => %s %s", analysisServices().formatPrice(a->Spread, 0),
                 analysisServices().formatPrice(a->Price, 0));
  // Runs after LastPriceBar was set: when the quote opens a new bar, CurrentBar then differs from
  // it, and updateBarFromTick starts the bar afresh.
  if (!(g->DataFlags & kDataHasRun) && !advanceQuoteBars(time)) return 0;
  // Only asks shape the bars; a bid changes just the spread once an ask is known.
  if (quote > 0 && (g->MaxBars == 0 || g->CurrentBar < g->MaxBars))
    updateBarFromTick(a, g->CurrentBar, quote, quote, quote, quote);
  return 1;
}

// The currency test comes first and looks only at the first three letters, in either case. A
// slash, if there is one, must be the fourth character: "EUR/USD" and "eurusd" give 1, "SPX500"
// gives 2.
int assetType(const char* name) {
  static const char* const currencies[] = {"USD", "EUR", "AUD", "CAD", "CHF", "GBP", "JPY", "CNH",
                                           "CZK", "DKK", "HKD", "HUF", "INR", "MXN", "NOK", "NZD",
                                           "PLN", "RUB", "SEK", "SGD", "THB", "TRY", "ZAR"};
  if (!name) return 0;
  char upper[64];
  size_t n = 0;
  for (; name[n] && n < sizeof upper - 1; ++n)
    upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
  upper[n] = 0;
  const char* slash = std::strchr(upper, '/');
  if (n >= 3 && (!slash || slash == upper + 3))
    for (const char* c : currencies)
      if (std::strncmp(upper, c, 3) == 0) return 1;
  auto numberChar = [](char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); };
  if (n >= 2 && numberChar(upper[n - 1]) && numberChar(upper[n - 2])) return 2;
  return 0;
}

void updateBarFromTick(AssetRecord* a, int bar, double high, double low, double open,
                       double close) {
  if (!a || !a->OpenArray || !a->HighArray || !a->LowArray || !a->CloseArray || !a->MeanArray ||
      bar < 0)
    return;
  // Bar 0 starts anew with each price, so it holds just the latest one. BarTicks of 0 starts a bar
  // whose index is already in LastPriceBar.
  if (bar == 0 || bar != a->LastPriceBar || a->BarTicks == 0) {
    a->OpenArray[bar] = open;
    a->HighArray[bar] = high;
    a->LowArray[bar] = low;
    a->BarTicks = 0;
    a->TickMidSum = 0;
    a->LastPriceBar = bar;
  }
  a->CloseArray[bar] = close;
  a->Price = close;
  if (low < a->LowArray[bar]) a->LowArray[bar] = low;
  if (high > a->HighArray[bar]) a->HighArray[bar] = high;
  a->TickMidSum += (high + low) / 2;
  // The average of the middle prices so far: ticks at 10 and then 12 give 22 / 2 = 11. BarTicks is
  // raised only afterwards, hence the + 1.
  a->MeanArray[bar] = a->TickMidSum / (a->BarTicks + 1);
  a->BarTicks += 1;
}

int repairBarPrices(AssetRecord* a, int bar) {
  if (g->CurrentBar == 0 || !a || !a->CloseArray || bar < 1) return 0;
  double* o = a->OpenArray;
  double* c = a->CloseArray;
  double* h = a->HighArray;
  double* l = a->LowArray;
  bool changed = false;
  // Each step uses what the one before repaired: open from the previous close, close from the
  // open, high and low from the close. An empty bar after one with close 10, high 11 and low 9
  // becomes 10, 11, 9, 10.
  if (o[bar] == 0) o[bar] = c[bar - 1], changed = true;
  if (c[bar] == 0) c[bar] = o[bar], changed = true;
  if (h[bar] == 0) h[bar] = std::fmax(h[bar - 1], c[bar]), changed = true;
  if (l[bar] == 0) l[bar] = std::fmin(l[bar - 1], c[bar]), changed = true;
  // A crossed range collapses to its middle. This has to come before the clamps below, which need
  // low <= high.
  if (h[bar] < l[bar]) h[bar] = l[bar] = (h[bar] + l[bar]) / 2, changed = true;
  // Moving open or close into the range doesn't count as a change, as the mean depends on high and
  // low alone.
  o[bar] = std::fmin(std::fmax(o[bar], l[bar]), h[bar]);
  c[bar] = std::fmin(std::fmax(c[bar], l[bar]), h[bar]);
  if (changed && a->MeanArray) a->MeanArray[bar] = (h[bar] + l[bar]) / 2;
  return changed ? 1 : 0;
}

void insertBar(AssetRecord* a, int bar, double time) {
  // Both neighbours are touched, so bar - 1 must exist and bar + 1 must lie below MaxBars.
  if (!a || !a->MeanArray || bar < 1 || bar + 1 >= g->MaxBars) return;
  double* arrays[] = {a->OpenArray, a->CloseArray, a->HighArray, a->LowArray, a->MeanArray};
  for (double* v : arrays)
    if (v) v[bar + 1] = v[bar - 1];
  double barTime = g->BarTimes ? g->BarTimes[bar].time : 0;
  // The function gets pointers into the arrays, so it can change the bar's prices in place.
  int result = assetServices().callBarFunction(&a->OpenArray[bar], &a->HighArray[bar],
                                               &a->LowArray[bar], &a->CloseArray[bar],
                                               &a->MeanArray[bar], barTime, time);
  g->UserBarMode = result;
  if (result & (1 | 4)) g->RunState |= kRunBarContinued;
}

void storeMarketValues(AssetRecord* a, int bar, const uint8_t* record) {
  if (!a || bar < 0) return;
  if (g->DataFlags & kDataCandles) {
    const BarRecord* r = reinterpret_cast<const BarRecord*>(record);
    // A value of 0 or NaN counts as absent and leaves the array as it was; the volume is treated
    // alike.
    if (a->ValueArray && r->value != 0 && !std::isnan(r->value)) a->ValueArray[bar] = r->value;
    if (a->VolumeArray && r->volume != 0 && !std::isnan(r->volume)) a->VolumeArray[bar] = r->volume;
  } else if ((g->DataFlags & kDataT8) && a->ValueArray) {
    a->ValueArray[bar] = reinterpret_cast<const PricePairRecord*>(record)->second;
  }
}

void fixCandleRange(BarRecord* r) {
  // Only ever widens the range: open 10, close 12 and high 11 give a high of 12. As fmax and fmin
  // pass over a NaN, a missing high or low is taken from open and close.
  r->high = std::fmax(r->high, std::fmax(r->open, r->close));
  r->low = std::fmin(r->low, std::fmin(r->open, r->close));
}

void invertRecord(uint8_t* record, double f) {
  float* v = reinterpret_cast<float*>(record + 8);
  if (singlePriceRecords()) {
    v[0] = static_cast<float>(f / v[0]);
    return;
  }
  // Inverting turns the order round, so the new high comes from the old low: with f = 1, high 1.25
  // and low 1 become 1 and 0.8. The old high is saved because its place is overwritten first.
  float first = v[0];
  v[0] = static_cast<float>(f / v[1]);
  v[1] = static_cast<float>(f / first);
  if (g->DataFlags & kDataCandles) {
    BarRecord* b = reinterpret_cast<BarRecord*>(record);
    b->open = static_cast<float>(f / b->open);
    b->close = static_cast<float>(f / b->close);
  }
}

void scaleRecord(uint8_t* record, double a, double b) {
  forRecordPrices(record, !singlePriceRecords(),
                  [&](float& v) { v = static_cast<float>(a * v + b); });
}

// Ticks: the price change. Other records: the change of high + low and the
// record's own high - low (candles: likewise close + open and close - open).
void diffRecord(uint8_t* record, const uint8_t* previous) {
  // The previous record must still hold prices, so a series has to be worked through from the
  // newest record to the oldest.
  float* v = reinterpret_cast<float*>(record + 8);
  const float* p = reinterpret_cast<const float*>(previous + 8);
  if (singlePriceRecords()) {
    v[0] -= p[0];
    return;
  }
  float sum = v[0] + v[1], diff = v[0] - v[1];
  // High 12 and low 10 after 11 and 9: the sum 22 - 20 = 2 goes into the first place, the range 2
  // into the second.
  v[0] = sum - (p[0] + p[1]);
  v[1] = diff;
  if (g->DataFlags & kDataCandles) {
    BarRecord* b = reinterpret_cast<BarRecord*>(record);
    const BarRecord* q = reinterpret_cast<const BarRecord*>(previous);
    float s = b->close + b->open, d = b->close - b->open;
    b->close = s - (q->close + q->open);
    b->open = d;
  }
}

// Reverses diffRecord up to float rounding. Here the previous record must already be restored, so
// a series runs from the oldest record to the newest.
void undiffRecord(uint8_t* record, const uint8_t* previous) {
  float* v = reinterpret_cast<float*>(record + 8);
  const float* p = reinterpret_cast<const float*>(previous + 8);
  if (singlePriceRecords()) {
    v[0] += p[0];
    return;
  }
  // With the stored 2 and 2 after 11 and 9 the sum is 22 and the range 2, which gives back 12 and
  // 10.
  float sum = v[0] + p[0] + p[1], diff = v[1];
  v[0] = (sum + diff) / 2;
  v[1] = (sum - diff) / 2;
  if (g->DataFlags & kDataCandles) {
    BarRecord* b = reinterpret_cast<BarRecord*>(record);
    const BarRecord* q = reinterpret_cast<const BarRecord*>(previous);
    float s = b->close + q->close + q->open, d = b->open;
    b->close = (s + d) / 2;
    b->open = (s - d) / 2;
  }
}

void roundUpToMinutes(double* date, int minutes) {
  if (minutes == 0 || !date) return;
  double day = std::floor(*date);
  double elapsed = (*date - day) * 1440;
  // Steps count from midnight: 10:07 with 15 minutes is 40.47 steps, rounded up to 41, or 10:15.
  // The small deduction keeps a time already on a step from moving to the next one through
  // rounding error.
  double steps = std::ceil(elapsed / minutes - 1e-9);
  *date = day + steps * minutes / 1440;
}

namespace {
double marketMinutes() { return g->MarketMinutes > 0 ? g->MarketMinutes : 360; }
}  // namespace

// 100 bars of 60 minutes with 360 market minutes: 100 * 60 * 1.75 = 10500, times 1440 / 360 =
// 42000, plus 4320 = 46320. Bars of a day or longer aren't stretched by the market hours.
int historyMinutesForBars(int n) {
  if (n == 0) return static_cast<int>(g->BarPeriod);
  double m = n * g->BarPeriod * 1.75;
  if (g->BarPeriod < 1440) m *= 1440 / marketMinutes();
  return static_cast<int>(m) + 4320;
}

// A rough counterpart of historyMinutesForBars, not its exact inverse: the 46320 minutes of 100
// hourly bars give 772 * 5 / 7.5 / 4, cut to 128.
int barsForHistoryMinutes(int minutes) {
  if (g->BarPeriod <= 0) return 0;
  double n = minutes / g->BarPeriod * 5 / 7.5;
  if (g->BarPeriod < 1440) n /= 1440 / marketMinutes();
  return static_cast<int>(n);
}

int historyResolution(int code) {
  // Only a code with this bit is adapted to the bar period; the bit stays set in the result.
  // Periods up to 60 minutes and those below a day also leave a flag in DataFlags, so the call
  // isn't a mere query.
  if (!(code & 0x400)) return code;
  if (g->BarPeriod >= 1440) {
    code &= ~3;
  } else if (g->BarPeriod <= 60) {
    code |= 1;
    g->DataFlags |= kDataMinutePeriod;
  } else {
    code |= 2;
    g->DataFlags |= kDataHourPeriod;
  }
  return code;
}

// Exact comparisons: 1 is a placeholder, 1.0001 is a price.
int isPlaceholderPrice(double v) { return std::isnan(v) || v == 0 || v == 1 || v == 50 ? 1 : 0; }

void swapBarRecords(BarRecord* a, BarRecord* b) {
  BarRecord t = *a;
  *a = *b;
  *b = t;
}

}  // namespace engine
