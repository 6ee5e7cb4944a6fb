// Oscillators and market-state measures that the library computes itself, from
// its own filters and statistics or from TA-Lib averages. Each takes a series
// (newest first) or reads the current asset's bars and returns its value for
// the current bar; those that keep internal series must be called once per
// bar, in the same order. Session thread only.
#pragma once

namespace scriptlib {

// ---- oscillators

// Centre of gravity of n elements: (n + 1) / 2 - sum((i + 1) x_i) / sum(x_i);
// 0 when the sum is not positive.
double CGOsc(double* Data, int TimePeriod);
// RSI of simple sums: 100 x rises / (rises + falls) over n bars; 50 when flat.
double RSIS(double* Data, int TimePeriod);
// Mean of the RSI (period 0 selects 3), the RSI of the rise/fall streak (0
// selects 2) and the percent rank of the last return among RankPeriod returns
// (0 selects 100).
double ConnorsRSI(double* Data, int RSIPeriod, int StreakPeriod, int RankPeriod);
// Awesome oscillator: SMA(5) - SMA(34).
double AO(double* Data);
// Accelerator oscillator: AO minus its 5-bar average.
double AC(double* Data);
// Smoothed rate of change: the EMA (m, 0 selects 13) against its value n bars
// back, in percent.
double SIROC(double* Data, int TimePeriod, int EMAPeriod);
// Detrended price oscillator: Data[0] minus the SMA n / 2 + 1 bars back.
double DPO(double* Data, int TimePeriod);
// Trend strength: the n-bar move over the ATR, averaged over n and 10 n bars.
double TSI(double* Data, int TimePeriod);
// Relative vigour: the averaged, smoothed close - open over high - low.
double RVI(int TimePeriod);
// Stochastic of the roofing-filtered series over n bars (0 selects 20),
// smoothed by Butterworth filters (PLow, 0 selects 10; PHigh, 0 selects PLow).
double StochEhlers(double* Data, int TimePeriod, int PeriodLow, int PeriodHigh);
// Butterworth-smoothed n-bar momentum.
double SMom(double* Data, int TimePeriod, int CutoffPeriod);
// Data[0] within the Bollinger bands, in percent; 50 when they coincide.
double BBOsc(double* Data, int TimePeriod, double NbDev, int MAType);
// Data[0] within the Donchian channel, in percent; 50 when it is flat.
double DCOsc(double* Data, int TimePeriod);
// Internal bar strength: (close - low) / (high - low); 1 for high = low.
double IBS();
// Accumulation/distribution of the bar: (2 close - high - low) / range, the
// range at least 0.0001.
double ADO();
// Williams' sentiment: averaged close above the true low over the true range,
// in percent (n, 0 selects 9).
double SentimentLW(int TimePeriod);
// The price normalised over n bars, mapped to 0..100.
double SentimentG(int TimePeriod);

// ---- market state

// Market meanness index: the percentage of the newest n (at most 1000) values
// that revert towards their median; 75 with fewer than 2 values.
double MMI(double* Data, int TimePeriod);
// Efficiency ratio over Period bars (0 selects 10): the net move divided by
// the sum of the bar-to-bar moves; 0 when the sum is 0. 1 for a straight
// line, 0 for a flat series.
double ER(double* Data, int Period);
// Fractal dimension of n bars (1 for a straight line, 2 for noise).
double FractalDimension(double* Data, int TimePeriod);
// Hurst exponent: 2 - fractal dimension over n (at least 20) bars, smoothed
// and clamped to 0..1.
double Hurst(double* Data, int TimePeriod);
// Choppiness index of n bars.
double CI(int TimePeriod);
// Range volatility: the change of the EMA (m, 0 selects 10) of high - low over
// n bars (0 selects 10), in percent.
double VolatilityC(int TimePeriod, int EMAPeriod);

}  // namespace scriptlib
