// Distribution functions, rounding, random walks and the weight distribution.
#include "scriptlib/indicators/distributions.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/checks.h"
#include "engine/state/global_state.h"
#include "platform/random15.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

// Slightly below one half, so that an exact half rounds down: 2.5 gives 2.
constexpr double kRound = 0.499999999;

// A polynomial c[0] + c[1] r + ... + c[7] r^7.
double poly(const double (&c)[8], double r) {
  // Horner's scheme, starting from the highest power.
  double sum = c[7];
  for (int i = 6; i >= 0; i--) sum = sum * r + c[i];
  return sum;
}

// A draw of the engine's generator scaled to int(rand() x range / 32767) + 1.
int drawIndex(int range) {
  // The result runs from 1 to range + 1, and only the largest draw, 32767, reaches the top.
  // Callers therefore pass one less than the highest index they want, and element 0 is never
  // drawn.
  return static_cast<int>(platform::random15() * static_cast<double>(range) / 32767 + 1);
}

}  // namespace

double cdf(double z) {
  // The approximation holds for arguments from 0 up, so it is evaluated for |z| and mirrored by
  // the sign below. For negative z the result reduces to erfc / 2.
  const double a = std::fabs(z) / std::sqrt(2.0);
  const double t = 1 / (1 + 0.3275911 * a);
  const double erfc =
      t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) *
      std::exp(-a * a);
  const double sign = z < 0 ? -1.0 : 1.0;
  return (1 + sign * (1 - erfc)) / 2;
}

double qnorm(double p) {
  static const double a[8] = {3.3871328727963666080e0, 1.3314166789178437745e+2,
                              1.9715909503065514427e+3, 1.3731693765509461125e+4,
                              4.5921953931549871457e+4, 6.7265770927008700853e+4,
                              3.3430575583588128105e+4, 2.5090809287301226727e+3};
  static const double b[8] = {1.0,
                              4.2313330701600911252e+1, 6.8718700749205790830e+2,
                              5.3941960214247511077e+3, 2.1213794301586595867e+4,
                              3.9307895800092710610e+4, 2.8729085735721942674e+4,
                              5.2264952788528545610e+3};
  static const double c[8] = {1.42343711074968357734e0, 4.63033784615654529590e0,
                              5.76949722146069140550e0, 3.64784832476320460504e0,
                              1.27045825245236838258e0, 2.41780725177450611770e-1,
                              2.27238449892691845833e-2, 7.74545014278341407640e-4};
  static const double d[8] = {1.0,
                              2.05319162663775882187e0, 1.67638483018380384940e0,
                              6.89767334985100004550e-1, 1.48103976427480074590e-1,
                              1.51986665636164571966e-2, 5.47593808499534494600e-4,
                              1.05075007164441684324e-9};
  static const double e[8] = {6.65790464350110377720e0, 5.46378491116411436990e0,
                              1.78482653991729133580e0, 2.96560571828504891230e-1,
                              2.65321895265761230930e-2, 1.24266094738807843860e-3,
                              2.71155556874348757815e-5, 2.01033439929228813265e-7};
  static const double f[8] = {1.0,
                              5.99832206555887937690e-1, 1.36929880922735805310e-1,
                              1.48753612908506148525e-2, 7.86869131145613259100e-4,
                              1.84631831751005468180e-5, 1.42151175831644588870e-7,
                              2.04426310338993978564e-15};
  // Written as a negated test so that a NaN, which fails every comparison, is also turned away.
  if (!(p >= 0 && p <= 1)) return 0.0;
  const double q = p - 0.5;
  // The centre, p from 0.075 to 0.925, uses a polynomial ratio in 0.425 squared minus q squared.
  // The tails work on the logarithm of the smaller tail probability instead.
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * poly(a, r) / poly(b, r);
  }
  double r = q < 0 ? p : 1 - p;
  // For p of exactly 0 or 1 the logarithm below would be infinite.
  if (r <= 0) return 0.0;
  r = std::sqrt(-std::log(r));
  // The two tail fits meet at r = 5, a tail probability of about 1.4e-11. For p = 0.01, r is
  // 2.146, the first fit applies, and the sign of q makes the result about -2.33.
  const double x = r <= 5 ? poly(c, r - 1.6) / poly(d, r - 1.6) : poly(e, r - 5) / poly(f, r - 5);
  return q < 0 ? -x : x;
}

double dnorm(double x, double mu, double sigma) {
  return std::exp(-(x - mu) * (x - mu) / (2 * sigma * sigma)) / (std::sqrt(6.2831853) * sigma);
}

double roundto(double x, double step) {
  if (step == 0) step = g->RoundStep;
  if (step == 0) return x;
  g->RoundStep = step;
  if (step == 1) return std::floor(x + kRound);
  // With step 5, 12.6 becomes floor(2.52 + 0.5) x 5 = 15.
  if (step > kRound) return std::floor(x / step + kRound) * step;
  // The whole part is split off so that whole numbers always lie on the grid. Step 0.3 gives k =
  // 3, hence thirds: 7.4 becomes 7.333.
  const double k = std::floor(1 / step), whole = std::floor(x);
  return std::floor((x - whole) * k + kRound) / k + whole;
}

double random(double max) {
  const double r = platform::random15() * max / 32767;
  return r < max ? r : max;
}

double genNoise() { return random(1.0); }

double randomize(int method, double* out, double* in, int n) {
  if (n < 2 || !isSeries(in)) return 0.0;
  // The test for n < 2 above keeps this divisor at 1 or more.
  const double trend = (method & 4) ? (in[n - 1] - in[0]) / (n - 1) : 0.0;
  const bool hasOut = isSeries(out);
  if (hasOut) out[0] = in[0];
  if ((method & 32) && hasOut) {
    // Out holds the bare steps until they are summed up again, with the start value left in
    // out[0]. Out and In must be different arrays here, because in[i - 1] is read after out[i - 1]
    // was written.
    for (int i = 1; i < n; i++) out[i] = in[i] - in[i - 1] - trend;
    // Fisher-Yates shuffle from the top: the partner lies in 1..i, so the start value in out[0]
    // never moves.
    for (int i = n - 1; i >= 2; i--) std::swap(out[i], out[drawIndex(i - 1)]);
    // Shuffling keeps the sum of the steps, so apart from rounding the walk ends at in[n - 1], or
    // at in[0] when the trend was removed.
    for (int i = 1; i < n; i++) out[i] += out[i - 1];
    return out[n - 1];
  }
  double v = in[0];
  for (int i = 1; i < n; i++) {
    // A drawn j lies in 1..n - 1, so in[j - 1] exists. Flag 32 without Out also ends up in this
    // loop and keeps the original step order unless flag 64 is set.
    const int j = (method & 64) ? drawIndex(n - 2) : i;
    v += in[j] - in[j - 1] - trend;
    if (hasOut) out[i] = v;
  }
  return v;
}

double distribute(double* weights, double* values, int n, int m, double* caps) {
  if (m < 1 || n < 1 || !isSeries(weights) || !isSeries(values)) {
    engine::reportInvalidParameter("distribute0");
    return 0.0;
  }
  m = std::min(m, n);
  // All n weights are cleared before the values are read, so Weights and Values must not share
  // memory. The later returns of 0 leave every weight at 0.
  std::fill(weights, weights + n, 0.0);
  // The loops below take the first m entries of order as the largest values.
  const int* order = sortIndexes(values, -n);
  if (!order) return 0.0;
  double total = 0.0;
  for (int p = 0; p < m; p++) total += std::max(values[order[p]], 0.0);
  if (total == 0) return 0.0;
  for (int p = 0; p < m; p++) weights[order[p]] = std::max(values[order[p]], 0.0) / total;
  if (!isSeries(caps)) return 1.0;

  // U: the weights within their caps; T: U plus the excess above the caps.
  double within = 0.0, excess = 0.0;
  // Weights 0.5, 0.3, 0.2 with caps of 0.4 give within 0.5, excess 0.1 and target 0.6. The first
  // is cut to 0.4 and the others grow by 1.2 to 0.36 and 0.24.
  for (int p = 0; p < m; p++) {
    const int i = order[p];
    if (weights[i] <= caps[i])
      within += weights[i];
    else
      excess += weights[i] - caps[i];
  }
  double target = within + excess;
  if (within == target) return 1.0;
  // Capped weights are cut; the others grow by T / U, and one that then
  // passes its cap is cut too and leaves U and T.
  double sum = 0.0;
  for (int p = 0; p < m; p++) {
    const int i = order[p];
    double& w = weights[i];
    if (w > caps[i]) {
      w = caps[i];
    } else if (w > 0) {
      w *= target / within;
      if (w > caps[i]) {
        // w x within / target is the weight before it grew. With caps of 0.35 in the same example,
        // the second grows to 0.39 and is cut, leaving within 0.2 and target 0.3, so the third
        // becomes 0.3.
        within -= w * within / target;
        target -= caps[i];
        w = caps[i];
      }
    }
    sum += w;
  }
  // Weights already passed are not raised again, so the sum can stay below 1: caps of 0.3 on 0.5,
  // 0.3, 0.2 end at 0.9.
  return sum;
}

double distribute(double* weights, double* values, int n, int m, double cap) {
  if (cap == 0 || n < 1) return distribute(weights, values, n, m, static_cast<double*>(nullptr));
  // Caps are looked up by element index, not by rank, so the array needs n entries and not m.
  std::vector<double> caps(static_cast<size_t>(n), cap);
  return distribute(weights, values, n, m, caps.data());
}

}  // namespace scriptlib
