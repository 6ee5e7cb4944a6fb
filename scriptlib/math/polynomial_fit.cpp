// Weighted polynomial fits and their predictions. The least-squares solve
// works on the offsets scaled to 0..1 (so that x^7 of offsets up to 1023 does
// not swamp the lower powers) by Householder reflections, and scales the
// coefficients back to whole bar offsets.
#include "scriptlib/math/polynomial_fit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/lookback.h"
#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

constexpr int kCoefficients = kPolyMaxOrder + 1;

// The fit state.
struct Fit {
  int count = 0;
  int order = 0;
  const double* data = nullptr;
  double factor = 1;
  double c[kCoefficients] = {};
  float quality = 0;
};
Fit fit;

// Work area of the solve: the weighted design matrix and right-hand side.
double design[kPolyMaxPoints][kCoefficients];
double target[kPolyMaxPoints];
// The differences that `predict` fits in its third mode.
double differences[kPolyMaxPoints];

// Weight of point i of n with weight factor f.
double weightAt(int i, int n, double f) { return 2 * ((f - 1) * (n - i) / n + 1) / (1 + f); }

double evaluate(const double* c, int order, double x) {
  double sum = 0;
  for (int i = order; i >= 0; i--) sum = sum * x + c[i];
  return sum;
}

// Weighted least squares of the polynomial of the given order through
// (i, y[i]), i < n, into c. False when the points do not determine it.
bool leastSquares(const double* y, int n, int order, double f, double* c) {
  const int k = order + 1;
  if (n < k) return false;
  const double scale = n > 1 ? n - 1 : 1;
  double columnNorm[kCoefficients] = {};
  for (int i = 0; i < n; i++) {
    const double root = std::sqrt(weightAt(i, n, f));
    const double t = i / scale;
    double power = root;
    for (int j = 0; j < k; j++, power *= t) {
      design[i][j] = power;
      columnNorm[j] += power * power;
    }
    target[i] = root * y[i];
  }
  // Householder: column j of rows j.. becomes (-sign norm, 0, ...).
  for (int j = 0; j < k; j++) {
    double norm = 0;
    for (int i = j; i < n; i++) norm += design[i][j] * design[i][j];
    norm = std::sqrt(norm);
    if (!(norm > 1e-12 * std::sqrt(columnNorm[j]))) return false;
    const double alpha = design[j][j] > 0 ? -norm : norm;
    const double v0 = design[j][j] - alpha;  // v = (v0, design[j+1..][j])
    const double vv = v0 * v0 + (norm * norm - design[j][j] * design[j][j]);
    design[j][j] = alpha;
    auto reflect = [&](auto at) {
      double s = v0 * at(j);
      for (int i = j + 1; i < n; i++) s += design[i][j] * at(i);
      s = 2 * s / vv;
      at(j) -= s * v0;
      for (int i = j + 1; i < n; i++) at(i) -= s * design[i][j];
    };
    for (int col = j + 1; col < k; col++) reflect([&](int i) -> double& { return design[i][col]; });
    reflect([&](int i) -> double& { return target[i]; });
  }
  for (int j = k - 1; j >= 0; j--) {
    double sum = target[j];
    for (int q = j + 1; q < k; q++) sum -= design[j][q] * c[q];
    c[j] = sum / design[j][j];
  }
  for (int j = 1; j < k; j++) c[j] /= std::pow(scale, j);
  return std::all_of(c, c + k, [](double x) { return std::isfinite(x); });
}

// Correlation of the weighted values with the weighted fit.
double fitQuality(const double* y, int n, double f) {
  double sumW = 0, sumA = 0, sumF = 0;
  for (int i = 0; i < n; i++) {
    const double w = weightAt(i, n, f);
    sumW += w;
    sumA += w * y[i];
    sumF += w * evaluate(fit.c, fit.order, i);
  }
  const double meanA = sumA / sumW, meanF = sumF / sumW;
  double sxy = 0, sxx = 0, syy = 0;
  for (int i = 0; i < n; i++) {
    const double w = weightAt(i, n, f);
    const double a = w * y[i] - meanA, p = w * evaluate(fit.c, fit.order, i) - meanF;
    sxy += a * p;
    sxx += a * a;
    syy += p * p;
  }
  const double q = sxy / (std::sqrt(sxx) * std::sqrt(syy));
  return std::isfinite(q) ? q : 0.0;
}

}  // namespace

double polyfit(double* Coeff, double* Data, int TimePeriod, int Order, double Weight) {
  if (engine::isSetupCall()) {
    engine::checkLookBack(TimePeriod);
    return 0;
  }
  if (!seriesInput("polyfit", Data)) return 0;
  const int n = std::clamp(std::min(TimePeriod, g->LookBack), 1, kPolyMaxPoints);
  const int order = std::clamp(Order, 0, kPolyMaxOrder);
  const double f = Weight == 0 ? 1.0 : Weight;
  fit = Fit{};
  fit.count = n;
  fit.data = Data;
  fit.factor = f;
  double c[kCoefficients] = {};
  if (!(f > 0) || !std::isfinite(f) || !leastSquares(Data, n, order, f, c)) return -1;
  fit.order = order;
  std::copy(c, c + kCoefficients, fit.c);
  if (isSeries(Coeff)) std::copy(c, c + order + 1, Coeff);
  fit.quality = static_cast<float>(fitQuality(Data, n, f));
  return fit.quality;
}

double polynom(double* Coeff, double X) {
  if (engine::isSetupCall()) return 0;
  if (!isSeries(Coeff)) return evaluate(fit.c, fit.order, X);
  int order = kPolyMaxOrder;
  while (order > 0 && Coeff[order] == 0) order--;
  return evaluate(Coeff, order, X);
}

int predict(int Mode, double* Data, int TimePeriod, double Threshold) {
  const int n = TimePeriod;
  fit = Fit{};
  if (engine::isSetupCall()) {
    engine::checkLookBack(n);
    return -n;
  }
  if (!seriesInput("predict", Data)) return -n;
  double quality;
  if (!(Mode & 0xC00000)) {
    quality = polyfit(nullptr, Data, n, (Mode & 0x100000) ? 2 : 1, 1);
  } else if (Mode & 0x100000) {
    quality = polyfit(nullptr, Data, n, 2, 1);
    fit.c[0] = fit.c[1];  // the slope of the parabola
    fit.c[1] = 2 * fit.c[2];
    fit.c[2] = 0;
    fit.order = 1;
  } else {
    const int values = std::clamp(std::min(n, g->LookBack), 2, kPolyMaxPoints + 1);
    for (int i = 0; i + 1 < values; i++) differences[i] = Data[i + 1] - Data[i];
    quality = polyfit(nullptr, differences, values - 1, 1, 1);
  }
  if (quality == 0) return -n;
  const double limit = Threshold / quality;
  for (int i = 0; i > -n; i--) {
    double x = evaluate(fit.c, fit.order, i - 1), y = evaluate(fit.c, fit.order, i);
    if (Mode & 0x800000) std::swap(x, y);
    g->rMomentum = x - y;
    if (y < 0 && 0 < x && x - y >= limit) return i;
  }
  return -n;
}

}  // namespace scriptlib
