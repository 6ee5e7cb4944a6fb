// The critical line method for the efficient frontier with weights between 0
// and a cap, summing to 1. Along the critical line, for a risk-aversion
// parameter lambda from infinity down to 0, the portfolio minimises
// w'Cw / 2 - lambda mu'w; between two turning points the same assets are free
// (strictly inside their bounds) and their weights are linear in lambda. The
// free weights solve the bordered system
//     [ C_FF  1 ] [ w_F   ]   [ lambda mu_F - C_FB w_B ]
//     [ 1'    0 ] [ gamma ] = [ 1 - sum w_B            ]
// so w_F = lambda a + b and gamma = lambda ga + gb. A bound asset i enters when
// its gradient h_i = lambda mu_i - (Cw)_i - gamma = lambda c_i - d_i turns
// zero; a free asset leaves when its weight reaches 0 or its cap.
#include "scriptlib/math/portfolio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scriptlib/indicators/indicator_framework.h"
#include "scriptlib/math/matrices.h"

namespace scriptlib {

namespace {

constexpr int kMaxPoints = 100;
constexpr int kMaxSteps = 1000;      // side switches per trace, zero-length ones included
constexpr double kAnnual = 252.0;    // trading days: covariances are annualised
constexpr double kTiny = 1e-8;       // lambda limit and slope tolerance
constexpr double kFilled = 1e-12;    // budget left over that counts as spent
constexpr int kBisections = 80;

enum Side : int { kLower = 0, kUpper = 1, kFree = 2, kOut = 3 };

struct Optimiser {
  int n = 0;
  MatrixRecord* cov = nullptr;     // n x n, annualised
  Vector mean, cap;                // cap is +inf for an asset without one
  MatrixRecord* points = nullptr;  // kMaxPoints x n: the turning points' weights
  double ret[kMaxPoints] = {}, var[kMaxPoints] = {};
  int count = 0, best = 0, minVar = 0;
  double varMin = 0, varMax = 0;
  // work area
  MatrixRecord* system = nullptr;  // (n + 1) x (n + 1) bordered system
  MatrixRecord* rhs = nullptr;     // (n + 1) x 2: the a and b columns
  Vector weight, mix;
  int* side = nullptr;
  int* freeList = nullptr;
};

Optimiser st;

void release() {
  engine::freeMatrix(st.cov);
  engine::freeMatrix(st.points);
  engine::freeMatrix(st.system);
  engine::freeMatrix(st.rhs);
  freeVector(st.mean);
  freeVector(st.cap);
  freeVector(st.weight);
  freeVector(st.mix);
  std::free(st.side);
  std::free(st.freeList);
  st = Optimiser{};
}

bool allocate(int n) {
  release();
  st.n = n;
  st.side = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
  st.freeList = static_cast<int*>(std::calloc(static_cast<size_t>(n), sizeof(int)));
  if (!st.side || !st.freeList) {
    reportVecMatError("out of memory");
    return false;
  }
  return setMatrix(st.cov, n) && setMatrix(st.points, kMaxPoints, n) && setMatrix(st.system, n + 1) &&
         setMatrix(st.rhs, n + 1, 2) && setVector(st.mean, n) && setVector(st.cap, n) &&
         setVector(st.weight, n) && setVector(st.mix, n);
}

// Return and variance of a weight vector.
bool measure(const Vector& w, double* r, double* v) { return dot(w, st.mean, r) && quadraticForm(w, st.cov, v); }

bool storePoint(const Vector& w) {
  const int p = st.count;
  std::memcpy(st.points->row[p], w.v, static_cast<size_t>(st.n) * sizeof(double));
  if (!measure(vectorAt(st.points->row[p], st.n), &st.ret[p], &st.var[p])) return false;
  st.count++;
  return true;
}

double ratio(double r, double v) {
  if (v > 0) return r / std::sqrt(v);
  return r > 0 ? HUGE_VAL : (r < 0 ? -HUGE_VAL : 0.0);
}

// Best-ratio point, minimum-variance point and the variance bounds.
void summarise() {
  st.best = st.minVar = 0;
  st.varMin = st.varMax = st.count ? st.var[0] : 0.0;
  for (int p = 1; p < st.count; p++) {
    if (ratio(st.ret[p], st.var[p]) > ratio(st.ret[st.best], st.var[st.best])) st.best = p;
    if (st.var[p] < st.var[st.minVar]) st.minVar = p;
    st.varMin = std::fmin(st.varMin, st.var[p]);
    st.varMax = std::fmax(st.varMax, st.var[p]);
  }
}

// Equal weights, lowered to the caps and renormalised, as the one point.
double equalWeights(bool hasCaps) {
  const int n = st.n;
  double sum = 0;
  for (int i = 0; i < n; i++) {
    double w = 1.0 / n;
    if (hasCaps) w = std::fmax(0.0, std::fmin(w, st.cap.v[i]));
    st.weight.v[i] = w;
    sum += w;
  }
  if (sum > 0)
    for (int i = 0; i < n; i++) st.weight.v[i] /= sum;
  if (!storePoint(st.weight)) return 0;
  summarise();
  st.varMin = st.varMax = 0;
  return 1;
}

// The highest-return portfolio: assets by falling mean filled to their caps;
// the last one filled is free. False when the caps leave part of the budget.
bool startPortfolio() {
  const int n = st.n;
  int* order = st.freeList;  // borrowed: the trace rebuilds it
  int k = 0;
  for (int i = 0; i < n; i++) {
    st.weight.v[i] = 0;
    if (st.cap.v[i] <= 0) {
      st.side[i] = kOut;
      continue;
    }
    st.side[i] = kLower;
    int at = k++;  // insertion sort by falling mean, first index first on ties
    while (at > 0 && st.mean.v[order[at - 1]] < st.mean.v[i]) {
      order[at] = order[at - 1];
      at--;
    }
    order[at] = i;
  }
  double rest = 1.0;
  for (int q = 0; q < k; q++) {
    const int i = order[q];
    const double w = std::fmin(st.cap.v[i], rest);
    st.weight.v[i] = w;
    rest -= w;
    if (rest <= kFilled) {
      st.side[i] = kFree;
      return true;
    }
    st.side[i] = kUpper;
  }
  return false;
}

// Fills the bordered system of the free assets and solves it for the a and b
// columns. Returns the number of free assets, or -1 when it is singular.
int solveFreeSystem() {
  const int n = st.n;
  int f = 0;
  for (int i = 0; i < n; i++)
    if (st.side[i] == kFree) st.freeList[f++] = i;
  if (f == 0) return -1;
  MatrixRecord* k = st.system;
  MatrixRecord* b = st.rhs;
  double bound = 0;
  for (int p = 0; p < f; p++) {
    const int i = st.freeList[p];
    for (int q = 0; q < f; q++) k->row[p][q] = st.cov->row[i][st.freeList[q]];
    k->row[p][f] = k->row[f][p] = 1.0;
    double fixedPart = 0;
    for (int j = 0; j < n; j++)
      if (st.side[j] != kFree) fixedPart += st.cov->row[i][j] * st.weight.v[j];
    b->row[p][0] = st.mean.v[i];
    b->row[p][1] = -fixedPart;
  }
  for (int j = 0; j < n; j++)
    if (st.side[j] != kFree) bound += st.weight.v[j];
  k->row[f][f] = 0.0;
  b->row[f][0] = 0.0;
  b->row[f][1] = 1.0 - bound;
  return solveLinear(k, b, f + 1) ? f : -1;
}

// The lambda below `lambda` at which asset i changes sides, or -1.
// *toUpper: a free asset leaves at its cap.
double candidate(int i, int f, double lambda, bool* toUpper) {
  *toUpper = false;
  double c = -1;
  if (st.side[i] == kFree) {
    int p = 0;
    while (st.freeList[p] != i) p++;
    const double a = st.rhs->row[p][0], b = st.rhs->row[p][1];
    if (a > kTiny) {
      c = -b / a;
    } else if (a < -kTiny && std::isfinite(st.cap.v[i])) {
      c = (st.cap.v[i] - b) / a;
      *toUpper = true;
    }
  } else {
    double ci = st.mean.v[i] - st.rhs->row[f][0], di = st.rhs->row[f][1];
    for (int p = 0; p < f; p++) {
      const double s = st.cov->row[i][st.freeList[p]];
      ci -= s * st.rhs->row[p][0];
      di += s * st.rhs->row[p][1];
    }
    for (int j = 0; j < st.n; j++)
      if (st.side[j] != kFree) di += st.cov->row[i][j] * st.weight.v[j];
    if (std::fabs(ci) > kTiny) c = di / ci;
  }
  // An event at the current lambda (within rounding) still counts, so that
  // two assets reaching their bounds together both switch.
  return c < lambda * (1 + 1e-9) ? c : -1;
}

// Traces the critical line from the highest-return portfolio down to lambda
// 0, storing a turning point per step. False after a vector fault.
bool traceFrontier() {
  if (!startPortfolio()) return true;
  double lambda = HUGE_VAL;
  int last = -1;
  for (int step = 0; step < kMaxSteps && st.count < kMaxPoints && lambda > kTiny; step++) {
    const int f = solveFreeSystem();
    if (f < 0) break;
    int chosen = -1;
    double top = -1;
    bool chosenUp = false;
    for (int i = 0; i < st.n; i++) {
      if (st.side[i] == kOut || i == last) continue;
      bool up;
      const double c = candidate(i, f, lambda, &up);
      if (c > top) {
        top = c;
        chosen = i;
        chosenUp = up;
      }
    }
    const double next = top >= 0 ? std::fmin(top, lambda) : 0.0;
    for (int p = 0; p < f; p++)
      st.weight.v[st.freeList[p]] = next * st.rhs->row[p][0] + st.rhs->row[p][1];
    if ((st.count == 0 || next < lambda * (1 - 1e-12)) && !storePoint(st.weight)) return false;
    lambda = next;
    if (lambda <= 0 || chosen < 0) break;
    if (st.side[chosen] == kFree) {
      st.side[chosen] = chosenUp ? kUpper : kLower;
      st.weight.v[chosen] = chosenUp ? st.cap.v[chosen] : 0.0;
    } else {
      st.side[chosen] = kFree;
    }
    last = chosen;
  }
  return true;
}

// The mix t x point hi + (1 - t) x point lo into st.mix.
bool mixPoints(int hi, int lo, double t) {
  return mixVectors(st.mix, vectorAt(st.points->row[hi], st.n), vectorAt(st.points->row[lo], st.n), t);
}

void copyWeights(double* out, const double* w) {
  if (isSeries(out)) std::memcpy(out, w, static_cast<size_t>(st.n) * sizeof(double));
}

// The neighbouring turning points whose keys enclose x (keys: ret or var);
// false when none do.
bool enclosing(const double* key, double x, int* hi, int* lo) {
  for (int p = 0; p + 1 < st.count; p++) {
    const double a = key[p], b = key[p + 1];
    if (std::fmin(a, b) <= x && x <= std::fmax(a, b)) {
      *hi = a >= b ? p : p + 1;
      *lo = a >= b ? p + 1 : p;
      return true;
    }
  }
  return false;
}

// The frontier point where key (ret or var) equals x; writes its weights and
// returns the other measure (variance for a return key, return for a
// variance key).
double frontierPoint(double* weights, double x, bool byReturn) {
  if (st.count == 0) return 0;
  const double* key = byReturn ? st.ret : st.var;
  double lowest = key[0], highest = key[0];
  for (int p = 1; p < st.count; p++) {
    lowest = std::fmin(lowest, key[p]);
    highest = std::fmax(highest, key[p]);
  }
  if (!byReturn) lowest = st.varMin, highest = st.varMax;
  int pick = -1, hi = 0, lo = 0;
  if (x >= highest)
    pick = st.best;
  else if (x <= lowest)
    pick = st.minVar;
  else if (!enclosing(key, x, &hi, &lo))
    pick = st.minVar;
  if (pick >= 0) {
    copyWeights(weights, st.points->row[pick]);
    return byReturn ? st.var[pick] : st.ret[pick];
  }
  double t = 0;
  if (key[hi] > key[lo]) {
    if (byReturn) {
      t = (x - key[lo]) / (key[hi] - key[lo]);  // the return is linear in t
    } else {
      // The variance grows along the segment towards the riskier point.
      double a = 0, b = 1;
      for (int k = 0; k < kBisections; k++) {
        const double m = (a + b) / 2;
        double r, v;
        if (!mixPoints(hi, lo, m) || !measure(st.mix, &r, &v)) return 0;
        (v < x ? a : b) = m;
      }
      t = (a + b) / 2;
    }
  }
  double r, v;
  if (!mixPoints(hi, lo, t) || !measure(st.mix, &r, &v)) return 0;
  copyWeights(weights, st.mix.v);
  return byReturn ? v : r;
}

}  // namespace

double markowitz(double* Covariance, double* Means, int N, double* Caps) {
  release();
  if (N < 1) return 0;
  if (!allocate(N)) {
    release();
    return 0;
  }
  const bool hasCaps = isSeries(Caps);
  for (int i = 0; i < N; i++) {
    st.cap.v[i] = hasCaps ? Caps[i] : HUGE_VAL;
    st.mean.v[i] = isSeries(Means) ? Means[i] : 0.0;
  }
  if (isSeries(Covariance))
    for (int i = 0; i < st.cov->count; i++) st.cov->data[i] = Covariance[i] * kAnnual;
  if (!isSeries(Covariance) || !isSeries(Means)) return equalWeights(hasCaps);
  if (N < 3) return 0;
  if (!traceFrontier()) {
    st.count = 0;
    return 0;
  }
  summarise();
  return st.count < 2 ? 0 : st.var[st.best];
}

double markowitz(double* Covariance, double* Means, int N, double Cap) {
  if (Cap == 0 || N < 1) return markowitz(Covariance, Means, N, static_cast<double*>(nullptr));
  Vector caps;
  if (!setVector(caps, N)) {
    release();
    return 0;
  }
  for (int i = 0; i < N; i++) caps.v[i] = std::fmax(Cap, 1.0 / N);
  const double result = markowitz(Covariance, Means, N, caps.v);
  freeVector(caps);
  return result;
}

double markowitzReturn(double* Weights, double Variance) { return frontierPoint(Weights, Variance, false); }

double markowitzVariance(double* Weights, double Return) { return frontierPoint(Weights, Return, true); }

int markowitzPoints() { return st.count; }

const double* markowitzPoint(int i, double* ret, double* variance) {
  if (i < 0 || i >= st.count) return nullptr;
  if (ret) *ret = st.ret[i];
  if (variance) *variance = st.var[i];
  return st.points->row[i];
}

}  // namespace scriptlib
