// The terminal stand-in: a separate program that plays the trading terminal
// and its expert advisor for the tests of TavroMT4. It loads the plug-in
// library, calls MT4Init for an account, reports the account (the heartbeat)
// every 50 ms, polls MT4Command and answers with MT4Respond the way a
// terminal would: quotes of a small table of symbols (one of which it can't
// quote), history bars, orders on an order book of its own, and forwarded
// broker commands. It writes one line to stdout for every command it gets,
// so that tests see what crossed the bridge. It ends at SIGTERM or after its
// lifetime, calling MT4DeInit (which deletes the bridge file).
//
// usage: terminal_standin <library> <account> [--real] [--no-init]
//          [--no-heartbeat] [--clock-minutes N] [--extra-bars N]
//          [--lifetime SECONDS] [--outside-close VOLUME]
//          [--outside-split VOLUME]... [--names-no-rest]
//          [--rest-answer MODE] [--rest-looks MODE N] [--rest-closed]
//          [--held SYMBOL VOLUME]... [--outside-after-logouts N]
// --no-init never initialises the bridge, --no-heartbeat never reports the
// account, --clock-minutes runs the terminal's clock N minutes off UTC,
// --extra-bars reports N bars more than a history request asked for. The
// text command "standin:mute" (BrokerCommand 180) is answered, and from then
// on the stand-in fetches commands but never acknowledges them;
// "standin:late C N" makes the answer of the next command with the code C
// come N ms after it was fetched ("standin:late C N P": the market moves by P
// pips meanwhile, and the command is carried out at the moved price),
// "standin:slow C N" every later command with
// that code take N ms (a terminal waiting for its server; N 0 ends it); the
// stand-in does nothing else meanwhile, as an advisor in the middle of an
// order call. What the trader does at the terminal while the program looks
// elsewhere (a stall of the program, of any length) comes as text commands
// too: "standin:close T" closes ticket T, "standin:split T V" closes V units
// of it as the terminal's close of part of a position does (below), and
// "standin:move P" moves the market by P pips.
// Closes are checked as a terminal's close call checks them: a volume that is
// not above 0, more than the trade holds, or a side other than the trade's is
// refused ("can't close"); a partial close leaves the rest open under a new
// ticket, which is the answer.
// --outside-close closes VOLUME of an open order before the first query of
// it is answered, as the trader's other tool (or a margin call) did while
// the host wasn't looking: the position keeps its ticket, and the query
// answers the volume left.
// --outside-split closes VOLUME of an open order the same way, but as the
// terminal's own close of part of a position does it: the ticket is closed
// with VOLUME, and the rest goes on under a new ticket opened at the split.
// The query of the old ticket answers VOLUME closed. Given again, it splits
// the rest of the previous split the same way when that is first asked for,
// with the next VOLUME. Broker command 302 asks for the ticket of the rest of
// a ticket: an open one of the same symbol and side, opened when the old one
// closed, open or closed since (0 when there is none). --rest-answer says
// how the advisor answers it instead, as one that doesn't know the command
// may: "zero" (also --names-no-rest), "none" (never acknowledged), "echo"
// (the command's code, 302), "other-asset" or "other-side" (the first open
// ticket of another symbol, or of the same symbol and the other side), or
// "other-ticket" (the first ticket of the same symbol and side, open or
// closed, but for the one asked for, its rest and another tool's).
// --rest-looks says how the first N queries of a ticket that is the rest of
// a split are answered: "zero" (0, as for a ticket the terminal doesn't
// know) or "none" (never acknowledged); a line "rest look K of T: ..." for
// each.
// --rest-closed closes the rest of an outside split as well, at once, as
// the trader did afterwards. --held opens a ticket of VOLUME (negative:
// short) of SYMBOL at the start, as another tool's; its tickets count from
// 9001.
// --outside-after-logouts N holds the outside close back until the host has
// logged out N times: it happens while the program is down.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugins/TavroMT4/plugin_exports.h"

namespace {

volatile sig_atomic_t stopRequested = 0;
void onTerm(int) { stopRequested = 1; }

struct Quote {
  double price, spread, pip, pipCost, lotAmount, marginCost, rollLong, rollShort, volume;
};
// The symbols the terminal knows; XAUUSD is listed but has no quotes.
const std::map<std::string, Quote> quotes = {
    {"EURUSD", {1.10000, 0.00020, 0.0001, 0.1, 1000, 30, -0.5, 0.2, 100}},
    {"GBPUSD", {1.25000, 0.00030, 0.0001, 0.1, 1000, 40, -0.7, 0.1, 50}},
    {"USDJPY", {150.000, 0.02000, 0.01, 0.067, 1000, 30, 0.9, -1.8, 75}},
};
const char* const kUnquotable = "XAUUSD";

struct Order {
  std::string symbol;
  double lots = 0, open = 0, stop = 0;
  bool closed = false;
  int outside = 0;  // parts of it (or of the ticket it is the rest of) closed outside the host
  double openedAt = 0, closedAt = 0;  // terminal seconds
  double closePrice = 0;              // the bid (long) or ask (short) it was closed at
  bool isRest = false;                // opened by a split for the rest of another
  int looks = 0;                      // queries of it so far
};

constexpr int kNeverOutside = 1000000;  // the outside closes done of a ticket never closed outside

// How the advisor answers broker command 302 (--rest-answer).
enum class RestAnswer { kTicket, kZero, kNone, kEcho, kOtherAsset, kOtherSide, kOtherTicket };
// How the first queries of a split's rest are answered (--rest-looks).
enum class RestLooks { kAnswered, kZero, kNone };
constexpr int kFirstHeldId = 9001;  // the tickets of another tool's (--held)

double monotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double realSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void pause(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

class Terminal {
 public:
  Terminal(void* library, double clockMinutes, int extraBars, std::vector<double> outsideVolumes,
           bool outsideSplit, RestAnswer restAnswer, bool restClosed, RestLooks restLooks, int restLookCount)
      : command_(reinterpret_cast<mt4::MT4CommandFunction>(dlsym(library, "MT4Command"))),
        respond_(reinterpret_cast<mt4::MT4RespondFunction>(dlsym(library, "MT4Respond"))),
        clockSeconds_(clockMinutes * 60),
        extraBars_(extraBars),
        outsideVolumes_(std::move(outsideVolumes)),
        outsideSplit_(outsideSplit),
        restAnswer_(restAnswer),
        restClosed_(restClosed),
        restLooks_(restLooks),
        restLookCount_(restLookCount) {}

  bool bound() const { return command_ && respond_; }
  void holdOutsideClose(int logouts) { outsideAfterLogouts_ = logouts; }
  // Another tool's ticket, opened at the start.
  void hold(const std::string& symbol, double volume) {
    const Quote& q = quotes.at(symbol);
    // Never closed outside: no outside close is due for it.
    orders_[nextHeldId_++] =
        Order{symbol, volume, volume > 0 ? q.price : q.price - q.spread, 0, false, kNeverOutside, now()};
  }
  double now() const { return realSeconds() + clockSeconds_; }

  void reportAccount() {
    double values[10] = {10000.0, 12.5, 250.0, std::floor(now()), 7.0, 4242.0};
    respond_(171, 0, values);
  }

  // Polls MT4Command once; false when there was nothing to do.
  bool poll() {
    char text[256];
    double v[10] = {};
    const int code = command_(text, v);
    if (code == 0) return false;
    if (code == 170) {
      quote(text);
      return true;
    }
    if (muted_) {
      std::printf("unanswered %i\n", code);
      return true;
    }
    if (code == lateCode_) {
      pause(lateMs_);
      std::printf("late %i\n", code);
      movePips_ += lateMovePips_;
      lateCode_ = 0;
      lateMovePips_ = 0;
    } else if (code == slowCode_) {
      pause(slowMs_);
    }
    switch (code) {
      case 160:
      case 161: text_(code, text); break;
      case 172: history(text, v); break;
      case 174: buy(text, v); break;
      case 175: trade(v); break;
      case 176: sell(v); break;
      case 178: stop(v); break;
      case 179: forwarded(text, v); break;
      default: std::printf("unknown %i\n", code); answer(code, {});
    }
    return true;
  }

 private:
  void answer(int code, std::initializer_list<double> results) {
    double values[10] = {};
    int i = 0;
    for (double r : results) values[i++] = r;
    respond_(code, 0, values);
  }

  void quote(const char* symbol) {
    double row[10] = {-1};
    const auto q = quotes.find(symbol);
    if (q != quotes.end()) {
      const Quote& k = q->second;
      const double values[10] = {ask(k), k.spread, 0, k.pip, k.pipCost, k.lotAmount,
                                 k.marginCost, k.rollLong, k.rollShort, k.volume};
      std::memcpy(row, values, sizeof row);
    }
    const int n = ++quoted_[symbol];
    if (n == 1) std::printf("quote %s %s\n", symbol, row[0] > 0 ? "ok" : "none");
    if (n == 10) std::printf("quote %s 10\n", symbol);
    respond_(170, 0, row);
  }

  void text_(int code, const char* text) {
    std::printf("text %i %s\n", code, text);
    if (std::strcmp(text, "Tavro Disconnected!") == 0) ++logouts_;
    answer(code, {});
    if (std::strcmp(text, "standin:mute") == 0) muted_ = true;
    int c = 0, ms = 0;
    double pips = 0;
    const int late = std::sscanf(text, "standin:late %d %d %lf", &c, &ms, &pips);
    if (late >= 2) lateCode_ = c, lateMs_ = ms, lateMovePips_ = late == 3 ? pips : 0;
    if (std::sscanf(text, "standin:slow %d %d", &c, &ms) == 2) slowCode_ = ms > 0 ? c : 0, slowMs_ = ms;
    traderAt(text);
  }

  // The trader's hand at the terminal: "standin:close T", "standin:split T
  // V", "standin:move P".
  void traderAt(const char* text) {
    int ticket = 0;
    double volume = 0, pips = 0;
    const auto o = [&] { return orders_.find(ticket); };
    if (std::sscanf(text, "standin:close %d", &ticket) == 1 && o() != orders_.end() && !o()->second.closed) {
      close(o()->second);
      std::printf("trader close %i %.0f\n", ticket, std::fabs(o()->second.lots));
    } else if (std::sscanf(text, "standin:split %d %lf", &ticket, &volume) == 2 && o() != orders_.end() &&
               !o()->second.closed && volume > 0 && volume < std::fabs(o()->second.lots)) {
      const int rest = split(ticket, volume);
      std::printf("trader split %i %.0f rest %i %.0f\n", ticket, volume, rest, std::fabs(orders_[rest].lots));
    } else if (std::sscanf(text, "standin:move %lf", &pips) == 1) {
      movePips_ += pips;
      std::printf("market moves %g\n", pips);
    }
  }

  // Bars of the period, newest first, from the end back to the start, at
  // most the count asked for; prices a known function of the bar's number.
  void history(const char* symbol, const double* v) {
    const int period = static_cast<int>(v[0]);
    const double start = v[1], end = v[2];
    const int count = static_cast<int>(v[3]) + extraBars_;
    std::printf("history %s %i %.0f %.0f %i\n", symbol, period, start, end, count - extraBars_);
    int n = 0;
    if (quotes.count(symbol) && period > 0) {
      const double step = period * 60.0;
      const double newest = std::floor(end / step) * step;
      for (; n < count && newest - n * step >= start; ++n) {
        const double close = 1.1 + 0.0001 * (n % 50);
        const double bar[10] = {close - 0.00005, close + 0.0002, close - 0.0002, close, newest - n * step,
                                0.0002, 100.0 + n};
        respond_(173, 0, bar);
      }
    }
    answer(172, {static_cast<double>(n)});
  }

  void buy(const char* symbol, const double* v) {
    std::printf("buy %s %.0f %.5f %.0f %.0f\n", symbol, v[0], v[1], v[2], v[3]);
    const auto q = quotes.find(symbol);
    if (q == quotes.end() || v[0] == 0 || v[3] != 42380) {
      answer(174, {0});
      return;
    }
    const double price = v[0] > 0 ? ask(q->second) : ask(q->second) - q->second.spread;
    const int id = nextId_++;
    orders_[id] = Order{symbol, v[0], price, 0, false, 0, now()};
    answer(174, {static_cast<double>(id), price});
  }

  void trade(const double* v) {
    const int id = static_cast<int>(v[0]);
    std::printf("trade %i\n", id);
    const auto o = orders_.find(id);
    if (o == orders_.end()) {
      answer(175, {0});
      return;
    }
    Order& k = o->second;
    if (k.isRest && restLooks_ != RestLooks::kAnswered && k.looks < restLookCount_) {
      k.looks += 1;
      const bool zero = restLooks_ == RestLooks::kZero;
      std::printf("rest look %i of %i: %s\n", k.looks, id, zero ? "zero" : "unanswered");
      if (zero) answer(175, {0});
      return;
    }
    const size_t done = static_cast<size_t>(k.outside);
    const bool outsideDue = done < outsideVolumes_.size() && logouts_ >= outsideAfterLogouts_ && !k.closed;
    const double volume = outsideDue ? outsideVolumes_[done] : 0;
    if (outsideDue && volume < std::fabs(k.lots)) {
      k.outside += 1;
      if (outsideSplit_) {
        const int rest = split(id, volume);
        std::printf("outside split %i %.0f rest %i %.0f\n", id, volume, rest, std::fabs(orders_[rest].lots));
        if (restClosed_) {
          close(orders_[rest]);
          std::printf("outside close %i %.0f\n", rest, std::fabs(orders_[rest].lots));
        }
      } else {
        k.lots = (k.lots < 0 ? -1 : 1) * (std::fabs(k.lots) - volume);
        std::printf("outside close %i %.0f rest %.0f\n", id, volume, std::fabs(k.lots));
      }
    }
    const double close = k.closed ? k.closePrice : closingPrice(k);
    const double profit = (close - k.open) * k.lots * quotes.at(k.symbol).lotAmount;
    answer(175, {k.closed ? -std::fabs(k.lots) : std::fabs(k.lots), k.open, close, -0.25, profit});
  }

  // Ticket, volume, side (1 long, -1 short).
  void sell(const double* v) {
    const int id = static_cast<int>(v[0]);
    const double volume = v[1], side = v[2];
    std::printf("sell %i %.0f%s\n", id, volume, side < 0 ? " short" : "");
    const auto o = orders_.find(id);
    if (o == orders_.end() || o->second.closed) {
      answer(176, {0});
      return;
    }
    Order& k = o->second;
    const double open = std::fabs(k.lots);
    if (!(volume > 0) || volume > open || (side < 0) != (k.lots < 0)) {
      std::printf("can't close %i %.0f %g of %.0f\n", id, volume, side, k.lots);
      answer(176, {0});
      return;
    }
    int answered = id;
    if (volume < open) {  // the rest goes on under a new ticket
      answered = split(id, volume);
      std::printf("rest %i %.0f\n", answered, orders_[answered].lots);
    } else {
      close(k);
    }
    answer(176, {static_cast<double>(answered)});
  }

  // The price of the moved market (movePips_) at which an order closes: its
  // bid for a long, its ask for a short.
  double ask(const Quote& q) const { return q.price + movePips_ * q.pip; }
  double closingPrice(const Order& k) const {
    const Quote& q = quotes.at(k.symbol);
    return k.lots > 0 ? ask(q) - q.spread : ask(q);
  }
  void close(Order& k) {
    k.closePrice = closingPrice(k);
    k.closed = true;
    k.closedAt = now();
  }

  // Closes volume of an open order and moves the rest to a new ticket opened
  // now, as the terminal's close of part of a position does; the new ticket,
  // which counts the parts closed outside as the old one did.
  int split(int id, double volume) {
    Order& k = orders_[id];
    const double sign = k.lots < 0 ? -1 : 1;
    const int rest = nextId_++;
    const double at = now();
    orders_[rest] = Order{k.symbol, sign * (std::fabs(k.lots) - volume), k.open, k.stop, false, k.outside, at};
    orders_[rest].isRest = true;
    k.lots = sign * volume;
    close(k);
    k.closedAt = at;
    return rest;
  }

  // The ticket of the rest of a ticket closed in part: an order of the same
  // symbol and side, opened when that ticket closed; 0 when none. Other
  // answers as --rest-answer says.
  int restOf(int id) const {
    const auto o = orders_.find(id);
    if (o == orders_.end()) return 0;
    const Order& old = o->second;
    for (const auto& [ticket, k] : orders_) {
      const bool sameSymbol = k.symbol == old.symbol, sameSide = (k.lots < 0) == (old.lots < 0);
      const bool theRest = old.closed && sameSymbol && sameSide && k.openedAt == old.closedAt;
      if (restAnswer_ == RestAnswer::kOtherAsset && !k.closed && !sameSymbol) return ticket;
      if (restAnswer_ == RestAnswer::kOtherSide && !k.closed && sameSymbol && !sameSide) return ticket;
      if (restAnswer_ == RestAnswer::kTicket && theRest) return ticket;
      if (restAnswer_ == RestAnswer::kOtherTicket && ticket != id && ticket < kFirstHeldId && sameSymbol && sameSide &&
          !theRest)
        return ticket;
    }
    return 0;
  }

  void stop(const double* v) {
    const int id = static_cast<int>(v[0]);
    std::printf("stop %i %.5f\n", id, v[1]);
    if (const auto o = orders_.find(id); o != orders_.end()) o->second.stop = v[1];
    answer(178, {orders_.count(id) ? 1.0 : 0.0});
  }

  // Broker commands the terminal understands: 43 bars per history request,
  // 3000-3999 the sum of their eight values, 4000-4999 the length of their
  // text; any other is answered 0.
  void forwarded(const char* text, const double* v) {
    const int code = static_cast<int>(v[0]);
    std::printf("command %i", code);
    for (int i = 1; i < 10; ++i) std::printf(" %g", v[i]);
    std::printf(" '%s'\n", text);
    double result = 0;
    if (code == 43) result = 300;
    if (code == 302 && restAnswer_ == RestAnswer::kNone) {
      std::printf("rest of %.0f: unanswered\n", v[1]);
      return;
    }
    if (code == 302) {
      result = restAnswer_ == RestAnswer::kEcho ? 302 : restOf(static_cast<int>(v[1]));
      std::printf("rest of %.0f: %.0f\n", v[1], result);
    }
    if (code >= 3000 && code <= 3999)
      for (int i = 1; i <= 8; ++i) result += v[i];
    if (code >= 4000 && code <= 4999) result = static_cast<double>(std::strlen(text));
    answer(179, {result});
  }

  mt4::MT4CommandFunction command_;
  mt4::MT4RespondFunction respond_;
  double clockSeconds_;
  int extraBars_;
  std::vector<double> outsideVolumes_;  // of the outside closes of a ticket and its rests, in turn
  bool outsideSplit_;
  RestAnswer restAnswer_;
  bool restClosed_;
  RestLooks restLooks_;
  int restLookCount_;
  int outsideAfterLogouts_ = 0, logouts_ = 0;
  bool muted_ = false;
  int lateCode_ = 0, lateMs_ = 0, slowCode_ = 0, slowMs_ = 0;
  double lateMovePips_ = 0, movePips_ = 0;  // the market's move at the next late answer, and so far
  int nextId_ = 1001, nextHeldId_ = kFirstHeldId;
  std::map<int, Order> orders_;
  std::map<std::string, int> quoted_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <library> <account> [options]\n", argv[0]);
    return 2;
  }
  bool demo = true, init = true, heartbeat = true;
  double clockMinutes = 0, lifetime = 60;
  int extraBars = 0;
  std::vector<double> outsideVolumes;
  bool outsideSplit = false, restClosed = false;
  RestAnswer restAnswer = RestAnswer::kTicket;
  RestLooks restLooks = RestLooks::kAnswered;
  int restLookCount = 0;
  std::vector<std::pair<std::string, double>> held;
  int outsideAfterLogouts = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--real") demo = false;
    else if (a == "--no-init") init = false;
    else if (a == "--no-heartbeat") heartbeat = false;
    else if (a == "--clock-minutes" && i + 1 < argc) clockMinutes = std::atof(argv[++i]);
    else if (a == "--extra-bars" && i + 1 < argc) extraBars = std::atoi(argv[++i]);
    else if (a == "--lifetime" && i + 1 < argc) lifetime = std::atof(argv[++i]);
    else if (a == "--outside-close" && i + 1 < argc) outsideVolumes = {std::atof(argv[++i])};
    else if (a == "--outside-split" && i + 1 < argc)
      outsideVolumes.push_back(std::atof(argv[++i])), outsideSplit = true;
    else if (a == "--names-no-rest") restAnswer = RestAnswer::kZero;
    else if (a == "--rest-answer" && i + 1 < argc) {
      const std::string m = argv[++i];
      const std::map<std::string, RestAnswer> modes = {
          {"ticket", RestAnswer::kTicket}, {"zero", RestAnswer::kZero},
          {"none", RestAnswer::kNone},     {"echo", RestAnswer::kEcho},
          {"other-asset", RestAnswer::kOtherAsset}, {"other-side", RestAnswer::kOtherSide},
          {"other-ticket", RestAnswer::kOtherTicket}};
      if (!modes.count(m)) {
        std::fprintf(stderr, "unknown rest answer %s\n", m.c_str());
        return 2;
      }
      restAnswer = modes.at(m);
    } else if (a == "--rest-looks" && i + 2 < argc) {
      const std::string m = argv[++i];
      if (m != "zero" && m != "none") {
        std::fprintf(stderr, "unknown rest looks %s\n", m.c_str());
        return 2;
      }
      restLooks = m == "zero" ? RestLooks::kZero : RestLooks::kNone;
      restLookCount = std::atoi(argv[++i]);
    } else if (a == "--rest-closed") restClosed = true;
    else if (a == "--held" && i + 2 < argc && quotes.count(argv[i + 1])) {
      held.emplace_back(argv[i + 1], std::atof(argv[i + 2]));
      i += 2;
    }
    else if (a == "--outside-after-logouts" && i + 1 < argc) outsideAfterLogouts = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGTERM, onTerm);
  signal(SIGINT, onTerm);

  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto mt4Init = reinterpret_cast<mt4::MT4InitFunction>(dlsym(library, "MT4Init"));
  auto mt4DeInit = reinterpret_cast<mt4::MT4DeInitFunction>(dlsym(library, "MT4DeInit"));
  Terminal terminal(library, clockMinutes, extraBars, outsideVolumes, outsideSplit, restAnswer, restClosed, restLooks,
                    restLookCount);
  terminal.holdOutsideClose(outsideAfterLogouts);
  for (const auto& [symbol, volume] : held) terminal.hold(symbol, volume);
  if (!mt4Init || !mt4DeInit || !terminal.bound()) {
    std::fprintf(stderr, "terminal exports missing\n");
    return 1;
  }
  int up = 0;
  if (init) up = mt4Init(demo ? 1 : 0, "Stand-in Terminal", argv[2]);
  std::printf("init %i\n", up);

  const double begin = monotonicSeconds();
  double lastReport = -1;
  while (!stopRequested && monotonicSeconds() - begin < lifetime) {
    if (up && heartbeat && monotonicSeconds() - lastReport >= 0.05) {
      terminal.reportAccount();
      lastReport = monotonicSeconds();
    }
    if (!up || !terminal.poll()) pause(2);
  }
  if (up) std::printf("deinit %i\n", mt4DeInit());
  std::printf("end\n");
  return 0;
}
