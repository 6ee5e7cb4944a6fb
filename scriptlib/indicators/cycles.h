// Cycle analysis and generated test signals: the dominant cycle period and
// phase of a series by a Hilbert-transform discriminator, the band-pass
// spectrum at a period, and sine, chirp and square waves over the bar number.
// The cycle functions keep internal series and must be called once per bar,
// in the same order. Session thread only.
#pragma once

namespace scriptlib {

// Dominant cycle period of the series in bars (high-pass cutoff Period, 0
// selects 30), smoothed; also in rDominantPeriod. Starts at 40.
double DominantPeriod(double* Data, int Period);
// Phase of the dominant cycle in radians, 0..2 pi (also in rDominantPhase);
// runs DominantPeriod.
double DominantPhase(double* Data, int Period);
// Amplitude of the series' band-pass output at Period relative to the
// series' range, both over n bars (2 Period in the second form).
double Spectrum(double* Data, int Period, int TimePeriod);
double Spectrum(double* Data, int Period);

// 0.5 + 0.5 sin of the bar number: period Period1 (at least 1); with Period2
// not 0 a chirp whose period moves from Period1 to Period2 over the run.
double genSine(double Period1, double Period2);
// 1 while genSine is at least 0.5, else 0.
double genSquare(double Period1, double Period2);

}  // namespace scriptlib
