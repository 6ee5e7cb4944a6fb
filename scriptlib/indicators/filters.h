// The library's own digital filters: two-pole low-pass and high-pass filters,
// the super smoother, the three-pole Butterworth filter, band-pass, roofing,
// decycler, universal oscillator, automatic gain control and the Laguerre
// filter. Each takes a series (newest first) and returns its output for the
// current bar; each recursive filter keeps its own past outputs in an internal
// series, so it must be called the same number of times, in the same order, on
// every bar. They set LastSeries to the input and TimePeriod to 0.
// A period of 0 selects the default named below. Session thread only.
#pragma once

namespace scriptlib {

// Two-pole low-pass with a = 2 / (Period + 1). Asks for 3 bars of LookBack.
double LowPass(double* Data, int Period);
// The same filter outside the bar loop: State holds y0, y1, y2, x1, x2 and is
// filled with Value on the first call (State[0] 0, Value not 0).
double LowPass(double* State, double Value, int Period);
// Two-pole high-pass over the FIR4-smoothed input (default 20). Asks for 7 bars.
double HighPass(double* Data, int Period);
// One-pole high-pass (default 20).
double HighPass1(double* Data, int Period);
// Two-pole high-pass with the 0.707 cutoff (default 48).
double HighPass2(double* Data, int Period);
// Data[0] minus HighPass2.
double Decycle(double* Data, int Period);
// Two-pole super smoother (default 10).
double Smooth(double* Data, int Period);
// Three-pole Butterworth (default 8).
double Butterworth(double* Data, int Period);
// Band-pass around Period (default 20) with relative Width (default 0.1); the
// result is scaled by 0.2 / Width, the internal series keeps the raw output.
double BandPass(double* Data, int Period, double Width);
// Super smoother (PLow) of the HighPass2 (PHigh) of the data.
double Roof(double* Data, int PLow, int PHigh);
// Universal oscillator: AGC of the smoothed half two-bar difference.
double UO(double* Data, int Period);
// Automatic gain control: Data[0] over its decaying peak (Alpha at most 1);
// an Alpha above 1 is taken as a period.
double AGC(double* Data, double Alpha);
// AGC with Alpha = 0.841^(2 / Period), or 0.991 for Period <= 0.
double AGC(double* Data, int Period);
// Four-element Laguerre filter; an Alpha above 1 is a period: 2 / (Period + 1).
double Laguerre(double* Data, double Alpha);

}  // namespace scriptlib
