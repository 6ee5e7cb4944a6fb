// Test support for indicators that keep internal series: a per-bar history of
// values as the engine's series hold it (created on the first bar of the loop
// filled with that bar's value, then shifted once per bar), recursions over
// the loop's bars, and one TA-Lib value over a window of such a history.
#pragma once
#include <ta_libc.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {

// Values by bar; element k of the series at bar b is the value of bar b - k,
// the first bar's value for bars before it (or `before` when given, for a
// series created with a value of its own).
struct History {
  int first = 0;
  std::vector<double> byBar;
  bool hasBefore = false;
  double before = 0;

  double operator()(int b, int k) const {
    const int at = b - k;
    if (at < first) return hasBefore ? before : byBar[first];
    return byBar[at];
  }
  // The window of n elements at bar b, newest first.
  std::vector<double> window(int b, int n) const {
    std::vector<double> w;
    for (int k = 0; k < n; k++) w.push_back((*this)(b, k));
    return w;
  }
};

// A history computed bar by bar: value(b) may read the history of earlier
// bars, whose first values are `init` (a recursion's start).
inline History recursion(int first, int last, double init,
                         const std::function<double(int, const History&)>& value) {
  History h{first, std::vector<double>(last + 1), true, init};
  for (int b = first; b <= last; b++) h.byBar[b] = value(b, h);
  return h;
}

// One TA-Lib output for the element at look-back lb of a chronological window
// built from f(k) (k elements back from the newest).
template <class Call>
double taAt(int lb, const std::function<double(int)>& f, Call call) {
  std::vector<double> w(lb + 1);
  for (int i = 0; i <= lb; i++) w[i] = f(lb - i);
  double out = 0;
  int begin = 0, count = 0;
  EXPECT_EQ(call(w.data(), &begin, &count, &out), TA_SUCCESS);
  EXPECT_EQ(count, 1);
  return out;
}

// TA-Lib's EMA and RSI of period p over f, with the unstable period in force.
inline double taEma(int p, const std::function<double(int)>& f) {
  const int lb = TA_EMA_Lookback(p);
  return taAt(lb, f, [&](const double* w, int* begin, int* count, double* out) {
    return TA_EMA(lb, lb, w, p, begin, count, out);
  });
}
inline double taRsi(int p, const std::function<double(int)>& f) {
  const int lb = TA_RSI_Lookback(p);
  return taAt(lb, f, [&](const double* w, int* begin, int* count, double* out) {
    return TA_RSI(lb, lb, w, p, begin, count, out);
  });
}

// The mean of n values f(0..n-1).
inline double meanOf(int n, const std::function<double(int)>& f) {
  double s = 0;
  for (int k = 0; k < n; k++) s += f(k);
  return s / n;
}

// A row of a table of cases: the function and its reference, both at bar b.
struct Case {
  std::string name;
  std::function<double(int)> got;
  std::function<double(int)> want;
  double tolerance;  // relative to 1 + |want|
};

// Compares every case at every bar of the list, with CurrentBar set to it.
inline void checkAtBars(const std::vector<Case>& cases, std::initializer_list<int> at) {
  for (const Case& c : cases)
    for (int b : at) {
      engine::g->CurrentBar = b;
      const double want = c.want(b);
      EXPECT_NEAR(c.got(b), want, c.tolerance * (1 + std::fabs(want))) << c.name << " at bar " << b;
    }
}

// Compares the results of a bar loop (bars first, first + 1, ...) with the
// reference of each bar.
inline void expectBars(const std::string& name, const std::vector<double>& got, int first,
                       const std::function<double(int)>& want, double tolerance) {
  for (size_t i = 0; i < got.size(); i++) {
    const double w = want(first + static_cast<int>(i));
    ASSERT_NEAR(got[i], w, tolerance * (1 + std::fabs(w))) << name << " at bar " << first + i;
  }
}

}  // namespace indicators_test
