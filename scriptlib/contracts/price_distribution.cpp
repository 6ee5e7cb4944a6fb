// The price distributions of a chain and of an order book, and their readers.
#include "scriptlib/contracts/price_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/contract_entry.h"
#include "engine/assets/price_access.h"
#include "engine/core/memory.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_operations.h"
#include "scriptlib/contracts/contract_chain.h"
#include "scriptlib/contracts/contract_selection.h"
#include "scriptlib/data/datasets.h"
#include "scriptlib/indicators/statistics.h"

namespace scriptlib {

using engine::AssetRecord;
using engine::ContractEntry;
using engine::g;

namespace {

// Builds one cumulative distribution at a time, as parallel arrays of prices and values, and
// interpolates in it. contractCPD and orderCVD both refill the arrays through add and replace the
// previous result, so one of them has to run before cpd or cpdv, which return 0 while there are no
// points. For a chain, the calls are walked from the lowest strike up and back down, the two
// estimates are averaged, and the curve is smoothed. An order book puts its bids, as negative
// prices, ahead of the asks, and the readers pick their range by that sign.
constexpr int kMessageMode = engine::kPrintWindowLog;
constexpr double kMaxStep = 0.2;  // largest growth of the distribution between two strikes

struct OrderRow {  // one quote of an order book
  double time;
  float price;
  float volume;
};
// orderCVD casts the caller's block straight to these rows, so the layout must match byte for
// byte.
static_assert(sizeof(OrderRow) == 16, "order-book rows are 16 bytes");

double* prices = nullptr;
double* values = nullptr;
int points = 0;
int secondSide = 0;  // first point of the second side (the asks)
// Factor from a stored value to percent: 100 for a chain, 100 / volume of the first side for a
// book. At 0, cpdv returns 0 instead of dividing by it.
double scale = 0;

bool allocBuffers() {
  releaseDistributionBuffers = &endContractSession;
  const uint64_t size = kDistributionPoints * sizeof(double);
  if (!prices) prices = static_cast<double*>(engine::allocZeroed(size, "CPD"));
  if (!values) values = static_cast<double*>(engine::allocZeroed(size, "CPD"));
  points = 0;
  return prices && values;
}

double mid(const ContractEntry* c) { return (static_cast<double>(c->ask) + c->bid) / 2; }
bool quoted(const ContractEntry* c) { return c->ask != 0 && c->bid != 0; }

// Has no bounds check; callers must keep points below kDistributionPoints.
void add(double price, double value) {
  prices[points] = price;
  values[points] = value;
  ++points;
}

// Forward walk over the calls from the lowest strike: the estimate of the
// distribution at each quoted strike from the slope of the call prices. The
// last contract used.
const ContractEntry* walkUp(const ContractEntry* first, int expiry) {
  const ContractEntry* previous = first;
  const ContractEntry* c = first;
  double p = 0;
  for (int step = 0; step < kDistributionPoints && points < kDistributionPoints; ++step) {
    c = contractNext(1, expiry, c->strike);
    if (!c) break;
    if (engine::isTradeRun() && step % 10 == 9) engine::printMessage(engine::kPrintWindow, ".");
    contractQuote(const_cast<ContractEntry*>(c), nullptr, nullptr);
    // An unquoted strike gets no point, and previous stays where it is, so the next slope spans
    // the gap.
    if (!quoted(c)) continue;
    const double d = mid(c) - mid(previous);
    const double w = (c->strike - previous->strike) + d;
    // Moves p so that the mean of its old and new value equals 1 + d / strike gap, unless the
    // clamp cuts the step. Strikes 100 and 105 with mids 8 and 5 give d = -3 and w = 2; from p =
    // 0.35 the step is (2 - 1.75) / 2.5 = 0.1, and the mean of 0.35 and 0.45 is 0.4 = 1 - 3/5.
    // Prices that don't fall, or fall by the whole gap or more, leave p unchanged.
    if (d < 0 && 0 < w) p += std::clamp((w - (w - d) * p) / (w - (w + d) * 0.5), 0.0, kMaxStep);
    add(c->strike, std::min(1.0, p));
    previous = c;
  }
  return previous;
}

// Backward walk from the last contract used: the estimate from above, which
// each point's value is averaged with.
void walkDown(const ContractEntry* last, int expiry) {
  // Needs at least one point; contractCPD adds the lowest strike before either walk.
  int k = points - 1;
  double q = 0;
  values[k] = std::max(0.0, (values[k] + 1 - q) / 2);
  const ContractEntry* upper = last;
  for (const ContractEntry* c = last; k > 0;) {
    c = contractNext(1, expiry, -c->strike);
    if (!c) break;
    if (!quoted(c)) continue;
    const double d = mid(upper) - mid(c);
    const double w = (upper->strike - c->strike) + d;
    double step = 0;
    // Mirror of the step in walkUp, for the share q above the strike: the mean of old and new q
    // becomes -d / strike gap. With the same two calls and q = 0.55 the step is (-3 + 2.75) / -2.5
    // = 0.1.
    if (d < 0 && 0 < w) step = std::clamp((d - (d - w) * q) / (d - (w + d) * 0.5), 0.0, kMaxStep);
    q += step;
    // k moves only for quoted contracts, in step with the points that walkUp stored.
    --k;
    values[k] = std::max(0.0, (values[k] + 1 - q) / 2);
    upper = c;
  }
}

void smooth() {
  // The weights are normalized over the first five entries; the sixth stays 0, and filter is
  // passed no kernel length.
  double kernel[6] = {1, 2, 3, 2, 1, 0};
  renorm(kernel, 5, 1);
  filter(values, points, kernel);
}

// The first and one-past-last point of the side a sign selects.
void sideOf(double sign, int* first, int* end) {
  // Without bids in front, a negative sign selects an empty range and a positive one all points,
  // which is how a chain's distribution is read.
  const bool negativeSide = points > 0 && prices[0] < 0;
  if (sign < 0) {
    *first = 0;
    *end = negativeSide ? std::min(secondSide, points) : 0;
  } else {
    *first = negativeSide ? std::min(secondSide, points) : 0;
    *end = points;
  }
}

}  // namespace

void releaseDistributionPoints() {
  engine::freeMemory(prices);
  engine::freeMemory(values);
  prices = values = nullptr;
  // With points at 0 the readers return before they touch the freed arrays.
  points = secondSide = 0;
  scale = 0;
}

int contractCPD(int days) {
  AssetRecord* a = g->CurrentAsset;
  // The searches below change CurrentContract, so the caller's selection is put back at the end.
  ContractEntry* saved = g->CurrentContract;
  points = 0;
  if (a && a->ContractCount > 0 && a->ContractChain && allocBuffers()) {
    const ContractEntry* chain = static_cast<const ContractEntry*>(a->ContractChain);
    double underlying = chain[0].underlying;
    if (underlying <= 0 && a->CloseArray) underlying = engine::currentBarPrice(a, a->CloseArray);
    const ContractEntry* atm = contract(1, days, underlying);
    // The search at the underlying price only settles the expiry; strike 0 then yields the lowest
    // call of that expiry as the start.
    const ContractEntry* first = atm ? contractNext(1, atm->expiry, 0) : nullptr;
    if (first) {
      const int expiry = atm->expiry;
      scale = 100;
      secondSide = 1;
      contractQuote(const_cast<ContractEntry*>(first), nullptr, nullptr);
      add(first->strike, 0);
      const ContractEntry* last = walkUp(first, expiry);
      walkDown(last, expiry);
      smooth();
    }
  }
  g->CurrentContract = saved ? saved : engine::emptyContract();
  if (points < 2 && (g->OptionFlags & engine::kOptVerbosity) >= 2)
    engine::printMessage(kMessageMode, "\nWarning 011: contractCPD - no contracts at bar #%i!",
                         g->CurrentBar);
  return points;
}

int orderCVD(void* block, int count, double range) {
  const OrderRow* rows = static_cast<const OrderRow*>(block);
  if (rows && count <= 0) {
    // Takes the leading rows that share the first row's time, so the block must hold a row with
    // another time or the full 5000 rows.
    count = 1;
    while (count < kDistributionPoints &&
           std::fabs(rows[count].time - rows[0].time) < kHalfMillisecond)
      ++count;
  }
  count = std::min(count, kDistributionPoints);
  points = 0;
  if (!rows || count <= 0 || !allocBuffers()) {
    engine::printMessage(kMessageMode, "\nError 011: quoteCVD - no quotes at bar #%i!", g->CurrentBar);
    return 0;
  }
  double highestBid = 0, lowestAsk = 0;
  for (int i = 0; i < count; ++i) {
    const double p = rows[i].price;
    if (p < 0 && -p > highestBid) highestBid = -p;
    if (p > 0 && (lowestAsk == 0 || p < lowestAsk)) lowestAsk = p;
  }
  // With quotes on one side only, the centre becomes the best quote of that side.
  if (highestBid == 0) highestBid = lowestAsk;
  if (lowestAsk == 0) lowestAsk = highestBid;
  const double center = (highestBid + lowestAsk) / 2;
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Ascending signed prices put the highest bid first and the lowest ask first on their sides,
  // e.g. -99, -97, 101, 103, so each running sum grows away from the centre.
  std::stable_sort(order.begin(), order.end(),
                   [rows](int x, int y) { return rows[x].price < rows[y].price; });
  double sum = 0;
  int sign = 0;
  scale = 0;
  secondSide = 0;
  for (int i : order) {
    const double p = rows[i].price;
    const bool inRange = range <= 0 || std::fabs(std::fabs(p) - center) <= range;
    // Drops bids above the centre and asks below it, as in a crossed book, besides quotes out of
    // range.
    if (!inRange || p < -center || (p > 0 && p < center) || p == 0) continue;
    const int s = p < 0 ? -1 : 1;
    // The sign changes at most once in sorted order. The scale comes from the bid volume and holds
    // for the asks too: with 300 bid and 450 ask volume, the asks end at 150 percent.
    if (points > 0 && s != sign) {
      scale = sum > 0 ? 100 / sum : 0;
      secondSide = points;
      sum = 0;
    }
    sign = s;
    sum += rows[i].volume;
    add(p, sum);
  }
  // No change of side occurred, so the only side sets the scale from its own volume.
  if (points > 0 && secondSide == 0) {
    scale = sum > 0 ? 100 / sum : 0;
    secondSide = points;
  }
  return points;
}

double cpd(double price) {
  if (points <= 0) return 0;
  int first, end;
  sideOf(price, &first, &end);
  if (first >= end) return 0;
  const double x = std::fabs(price);
  double value = values[end - 1];
  // Bids are stored with falling absolute prices; the factor -1 lets the same comparisons work for
  // both sides. Prices before the first point get its value, those past the last point the last
  // value.
  const double direction = std::fabs(prices[end - 1]) >= std::fabs(prices[first]) ? 1 : -1;
  if ((x - std::fabs(prices[first])) * direction <= 0) {
    value = values[first];
  } else {
    for (int i = first; i + 1 < end; ++i) {
      const double a = std::fabs(prices[i]), b = std::fabs(prices[i + 1]);
      if ((x - b) * direction <= 0) {
        // With bids of cumulative volume 10 at 99 and 30 at 97, a price of -98 gives 10 + 20 *
        // (-1) / (-2) = 20, or 66.7 percent at a scale of 100 / 30.
        value = b == a ? values[i + 1] : values[i] + (values[i + 1] - values[i]) * (x - a) / (b - a);
        break;
      }
    }
  }
  return value * scale;
}

double cpdv(double percent) {
  if (points <= 0 || scale == 0) return 0;
  if (percent == 0) {
    // secondSide equals points for a book with one side; the limit keeps the index on the last
    // point.
    const int second = std::min(secondSide, points - 1);
    return (std::fabs(prices[0]) + std::fabs(prices[second])) / 2;
  }
  int first, end;
  sideOf(percent, &first, &end);
  if (first >= end) return 0;
  // Back from percent to the stored unit, then the first segment that reaches it is interpolated.
  // For the bids 10 at 99 and 30 at 97, -50 percent becomes 15 and the price 99 - 2 * 5 / 20 =
  // 98.5, returned without the bid sign. A percent beyond the last value gives the last price.
  const double v = std::fabs(percent) / scale;
  if (v <= values[first]) return std::fabs(prices[first]);
  for (int i = first; i + 1 < end; ++i) {
    if (values[i + 1] >= v) {
      const double a = values[i], b = values[i + 1];
      const double pa = std::fabs(prices[i]), pb = std::fabs(prices[i + 1]);
      return b == a ? pb : pa + (pb - pa) * (v - a) / (b - a);
    }
  }
  return std::fabs(prices[end - 1]);
}

}  // namespace scriptlib
