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
// zero; a free asset leaves when its weight reaches 0 or its cap. The trace
// starts at the highest-return portfolio, with the shares of assets of tied
// means settled by their variance first.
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
constexpr double kBroken = 1e-12;    // a move or gradient smaller than this is none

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

// The place of a free asset in the free list.
int freePosition(int i) {
  int p = 0;
  while (st.freeList[p] != i) p++;
  return p;
}

// The gradient of a bound asset i as h(lambda) = lambda ci - di, from the
// solution of the free system of f assets.
void gradient(int i, int f, double* ci, double* di) {
  *ci = st.mean.v[i] - st.rhs->row[f][0];
  *di = st.rhs->row[f][1];
  for (int p = 0; p < f; p++) {
    const double s = st.cov->row[i][st.freeList[p]];
    *ci -= s * st.rhs->row[p][0];
    *di += s * st.rhs->row[p][1];
  }
  for (int j = 0; j < st.n; j++)
    if (st.side[j] != kFree) *di += st.cov->row[i][j] * st.weight.v[j];
}

// The lambda below `lambda` at which asset i changes sides, or -1.
// *toUpper: a free asset leaves at its cap. `back` is the bound the asset
// came from when it entered in the step before (kFree: it left then): it may
// not switch straight back, though an asset that entered at 0 may reach its cap.
double candidate(int i, int f, double lambda, int back, bool* toUpper) {
  *toUpper = false;
  double c = -1;
  if (st.side[i] == kFree) {
    const int p = freePosition(i);
    const double a = st.rhs->row[p][0], b = st.rhs->row[p][1];
    if (a > kTiny && back != kLower) {
      c = -b / a;  // the weight falls with lambda and reaches 0
    } else if (a < -kTiny && back != kUpper && std::isfinite(st.cap.v[i])) {
      c = (st.cap.v[i] - b) / a;  // the weight grows and reaches the cap
      *toUpper = true;
    }
  } else if (back != kFree) {
    // The gradient h = lambda ci - di turns positive at 0, or negative at the
    // cap, as lambda falls.
    double ci, di;
    gradient(i, f, &ci, &di);
    if (st.side[i] == kLower ? ci < -kTiny : ci > kTiny) c = di / ci;
  }
  // An event at the current lambda (within rounding) still counts, so that
  // two assets reaching their bounds together both switch.
  return c < lambda * (1 + 1e-9) ? c : -1;
}

// While lambda is infinite only the return counts, so the start portfolio
// fills the assets by their means; among assets whose means tie with the free
// one's, the return leaves the shares open and the variance decides them.
// This settles those shares by active sets, from the start portfolio on and
// always within the bounds: move the free weights towards the solution of
// their system, pinning the first that meets a bound, and when they get there
// free the tied bound asset whose gradient is most broken. False when a
// system is singular.
bool settleTies() {
  for (int step = 0; step < kMaxSteps; step++) {
    const int f = solveFreeSystem();
    if (f < 0) return false;
    double t = 1;
    int blocker = -1;
    for (int p = 0; p < f; p++) {
      const int i = st.freeList[p];
      const double w = st.weight.v[i], move = st.rhs->row[p][1] - w;
      const double bound = move < 0 ? 0.0 : st.cap.v[i];
      if (std::fabs(move) <= kBroken || !std::isfinite(bound)) continue;
      const double reach = std::fmax(0.0, (bound - w) / move);
      if (reach < t) t = reach, blocker = i;
    }
    for (int p = 0; p < f; p++) {
      double& w = st.weight.v[st.freeList[p]];
      w += t * (st.rhs->row[p][1] - w);
    }
    if (blocker >= 0) {
      const bool up = st.rhs->row[freePosition(blocker)][1] > st.weight.v[blocker];
      st.side[blocker] = up ? kUpper : kLower;
      st.weight.v[blocker] = up ? st.cap.v[blocker] : 0.0;
      continue;
    }
    int enter = -1;
    double worst = kBroken;
    for (int i = 0; i < st.n; i++) {
      if (st.side[i] != kLower && st.side[i] != kUpper) continue;
      double ci, di;
      gradient(i, f, &ci, &di);
      const double broken = st.side[i] == kLower ? -di : di;  // h at lower must be <= 0, at the cap >= 0
      if (std::fabs(ci) <= kTiny && broken > worst) worst = broken, enter = i;
    }
    if (enter < 0) return true;
    st.side[enter] = kFree;
  }
  return true;
}

// Traces the critical line from the highest-return portfolio down to lambda
// 0, storing a turning point per step. False after a vector fault.
bool traceFrontier() {
  if (!startPortfolio() || !settleTies()) return true;
  double lambda = HUGE_VAL;
  int last = -1, lastFrom = kOut;  // the asset switched in the step before, and its side then
  for (int step = 0; step < kMaxSteps && st.count < kMaxPoints && lambda > kTiny; step++) {
    const int f = solveFreeSystem();
    if (f < 0) break;
    int chosen = -1;
    double top = -1;
    bool chosenUp = false;
    for (int i = 0; i < st.n; i++) {
      if (st.side[i] == kOut) continue;
      bool up;
      const double c = candidate(i, f, lambda, i == last ? lastFrom : kOut, &up);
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
    last = chosen;
    lastFrom = st.side[chosen];
    if (st.side[chosen] == kFree) {
      st.side[chosen] = chosenUp ? kUpper : kLower;
      st.weight.v[chosen] = chosenUp ? st.cap.v[chosen] : 0.0;
    } else {
      st.side[chosen] = kFree;
    }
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

// The share t of point hi in the mix t hi + (1 - t) lo whose variance is v:
// with d = hi - lo the variance is A t^2 + B t + C, A = d'Cd, B = 2 d'C lo,
// C = lo'C lo, and it grows over 0..1 towards the riskier point.
double varianceShare(int hi, int lo, double v) {
  const double* a = st.points->row[hi];
  const double* b = st.points->row[lo];
  double qa = 0, qb = 0, qc = 0;
  for (int i = 0; i < st.n; i++) {
    double dRow = 0, bRow = 0;
    for (int j = 0; j < st.n; j++) {
      dRow += st.cov->row[i][j] * (a[j] - b[j]);
      bRow += st.cov->row[i][j] * b[j];
    }
    qa += (a[i] - b[i]) * dRow;
    qb += 2 * (a[i] - b[i]) * bRow;
    qc += b[i] * bRow;
  }
  const double e = v - qc;  // solve qa t^2 + qb t = e for the root in 0..1
  const double root = std::sqrt(std::fmax(0.0, qb * qb + 4 * qa * e));
  double t = qb >= 0 ? (qb + root > 0 ? 2 * e / (qb + root) : 0.0) : (qa > 0 ? (root - qb) / (2 * qa) : 0.0);
  return std::fmin(1.0, std::fmax(0.0, t));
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
  if (key[hi] > key[lo]) t = byReturn ? (x - key[lo]) / (key[hi] - key[lo]) : varianceShare(hi, lo, x);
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
