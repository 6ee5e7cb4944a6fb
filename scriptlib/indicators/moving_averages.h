// The library's own moving averages and smoothers: the alpha form of EMA, the
// zero-lag average, Hull, the adaptive KAMA2, the Arnaud Legoux and Gaussian
// windows, the Coral average and the finite impulse response smoothers. Each
// takes a series (newest first) and returns the value of the current bar; the
// recursive ones keep an internal series and must be called on every bar.
// Session thread only.
#pragma once

namespace scriptlib {

// Alpha at most 1: the exponential average y = Alpha x + (1 - Alpha) y1
// (TimePeriod 0). Above 1: TA-Lib's EMA with the period int(Alpha).
double EMA(double* Data, double Alpha);
// Zero-lag EMA whose error-correcting gain (-5 to 4.9 in steps of 0.1) is the
// one that brings the value closest to Data[0]. Writes ZmaEma and
// ZmaLeastError; TimePeriod = max(1, Period).
double ZMA(double* Data, int Period);
// Hull average: WMA over sqrt(Period) bars of 2 WMA(Period / 2) - WMA(Period).
double HMA(double* Data, int Period);
// Adaptive average whose smoothing moves between FastPeriod and SlowPeriod by
// the efficiency ratio over ERPeriod bars.
double KAMA2(double* Data, int ERPeriod, int FastPeriod, int SlowPeriod);
// Arnaud Legoux average over Period bars (at least 2) with a Gaussian of
// width Period / Sigma (Sigma 0 selects 6) placed at Offset (0 selects 0.85)
// of the window, counted from its oldest bar.
double ALMA(double* Data, int Period, int Sigma, double Offset);
double ALMA(double* Data, int Period);
// Gaussian-weighted average over Period bars, centred on element Period / 2.
double Gauss(double* Data, int Period);
// T3 with period 60 and volume factor 0.4.
double Coral(double* Data);
// Finite impulse response smoothers over 3, 4 and 6 bars.
double FIR3(double* Data);
double FIR4(double* Data);
double FIR6(double* Data);

}  // namespace scriptlib
