// Mean-variance portfolio optimisation: `markowitz` traces the efficient
// frontier of N assets (weights summing to 1, each between 0 and its cap) by
// the critical line method and keeps its turning points (corner portfolios);
// `markowitzReturn` and `markowitzVariance` then give any point between them.
//
// Owns the optimiser state: one per program, replaced by every `markowitz`
// call; its matrices are MatrixRecords and its blocks come from the run-time
// heap. Covariances are annualised (x 252) on entry, so every variance here is
// annual. A memory fault prints "VecMat error: out of memory" and the call
// returns 0; a size fault of the optimiser's vectors cannot come from a
// script's input and ends the program (failVecMat, matrices.h). Session thread only.
#pragma once

namespace scriptlib {

// The frontier of N assets from their N x N covariance matrix (row-major) and
// mean returns, each weight capped by Caps[i] (null: no caps; a cap at most 0
// keeps the asset out). Returns the variance of the turning point with the
// best return / sqrt(variance); 0 without a frontier (N below 3, infeasible
// caps, fewer than two turning points); 1 when Covariance or Means is missing,
// after storing equal weights (lowered to the caps, renormalised) as the one
// point.
double markowitz(double* Covariance, double* Means, int N, double* Caps);
// The same with one Cap for all assets: 0 means no caps, a cap below 1/N is
// raised to 1/N.
double markowitz(double* Covariance, double* Means, int N, double Cap);

// The frontier point of the given variance: fills Weights (N values; may be
// null) with the mix of the two neighbouring turning points that has that
// variance and returns its return. At or above the largest variance of the
// turning points it is the best-ratio point, at or below the smallest the
// minimum-variance point. 0 without turning points.
double markowitzReturn(double* Weights, double Variance);
// The same keyed by the return; returns the variance of the point.
double markowitzVariance(double* Weights, double Return);

// The turning points of the last `markowitz`, for tests: their count, and
// point i's weights (null for a bad i) with its return and variance.
int markowitzPoints();
const double* markowitzPoint(int i, double* ret, double* variance);

}  // namespace scriptlib
