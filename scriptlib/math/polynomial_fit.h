// Weighted polynomial fits to the newest values of a series (`polyfit`), the
// value of a fitted or given polynomial (`polynom`), and the zero crossing
// that such a fit predicts (`predict`). x is the bar offset: 0 for the newest
// value, 1 for the one before, negative offsets lie in the future.
//
// Owns the fit state: one per program, replaced by every fit, read by
// `polynom` (null coefficients) and `predict`. Session thread only; not
// re-entrant; never throws.
#pragma once

namespace scriptlib {

// Highest order and most points of a fit.
constexpr int kPolyMaxOrder = 7;
constexpr int kPolyMaxPoints = 1024;

// Fits a polynomial of order min(Order, 7) to the newest n = min(n, LookBack)
// values (1..1024) by weighted least squares; the newest point weighs about
// 2 Weight / (1 + Weight), the oldest 2 / (1 + Weight) (0 means 1: equal
// weights). Coeff (may be null) receives c0..c(order). Returns the fit
// quality, the correlation of the weighted values with the weighted fit (0
// when not finite); -1 when no fit exists (fewer points than coefficients, a
// negative weight factor). In the set-up call it only asks for n bars of
// LookBack and returns 0; a plain number instead of a series gives 0.
double polyfit(double* Coeff, double* Data, int TimePeriod, int Order, double Weight);

// Sum of Coeff[i] x^i up to the last non-zero of Coeff[0..7]; with null
// coefficients the last fit's. 0 in the set-up call.
double polynom(double* Coeff, double X);

// The offset (0 or negative) at which the fitted curve p crosses zero upwards
// by at least Threshold / quality within n bars ahead, else -n. Mode bits:
// none of 0x400000 and 0x800000: p is the fit of order 2 (0x100000) or 1 to
// the n values; 0x100000 otherwise: p is the derivative of their order 2 fit;
// else: p is the line fitted to the n - 1 differences Data[i + 1] - Data[i].
// At each offset i, X = p(i - 1) and Y = p(i) (0x800000: swapped); X - Y is
// stored in rMomentum and i is returned when Y < 0 < X and X - Y reaches the
// limit. -n without a fit (quality 0) and in the set-up call.
int predict(int Mode, double* Data, int TimePeriod, double Threshold);

}  // namespace scriptlib
