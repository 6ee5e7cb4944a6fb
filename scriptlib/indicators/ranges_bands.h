// Indicators of the current asset's bars: highest highs and lowest lows,
// range averages, Keltner and Donchian channels, the parabolic stop-and-
// reverse and chandelier exits, the Alligator lines, fractals, Heikin-Ashi
// prices, Ichimoku lines and volatility measures. Prices are read through the
// price access functions (bar offsets in time frames); secondary results go
// to the GlobalState result fields named below. Functions that keep internal
// series must be called once per bar, in the same order. Session thread only.
#pragma once

#include "engine/state/global_state.h"

namespace scriptlib {

// Highest high of n bars from the offset (0 when none is above 0); rIdx = the
// bar number of that high.
double HH(int TimePeriod, int Offset);
// Lowest low above 0 of n bars from the offset, 0 when none is; rIdxLow = the
// bar number of that low (unchanged when none).
double LL(int TimePeriod, int Offset);
// Average true range: TA-Lib's ATR of the asset's bars when every bar is a
// time frame (TimeFrame 0 or 1), else of high, low and close series of the
// time frames.
double ATR(int TimePeriod);
// True when every bar is a time frame of its own (TimeFrame 0 or 1); a
// synchronised time frame (negative) has frames of varying length.
inline bool barFrames() { return engine::g->TimeFrame == 0 || engine::g->TimeFrame == 1; }
// ATR's way over time frames longer than a bar: TA-Lib's ATR of the frames'
// high, low and close series.
double atrOfFrames(int TimePeriod);
// Mean high - low of n (at least 1) bars.
double ATRS(int TimePeriod);
// SMA of the series (rRealMiddleBand) with bands ATRS x Factor above and below
// (rRealUpperBand, rRealLowerBand); returns the middle.
double Keltner(double* Data, int TimePeriod, double Factor);
// Donchian channel: rRealUpperBand = HH, rRealLowerBand = LL; returns the upper.
double DChannel(int TimePeriod);
// Parabolic stop-and-reverse with acceleration Step from Min to Max; rSign = 1
// long, -1 short. Returns the stop valid for the current bar. Keeps its state
// in an unshifted internal series.
double SAR(double Step, double Min, double Max);
// HH (LL) of n bars (0 selects 22) minus (plus) ATR x Factor (0 selects 3).
double ChandelierLong(int TimePeriod, double Factor);
double ChandelierShort(int TimePeriod, double Factor);
// rJaw, rTeeth, rLips: SMAs of 13, 8 and 5 elements shifted by 5, 2 and 0;
// returns rTeeth.
double Alligator(double* Data);
// The middle element of n when it is the highest (lowest) of them, else 0;
// Data[0] for n < 3.
double FractalHigh(double* Data, int TimePeriod);
double FractalLow(double* Data, int TimePeriod);
// Heikin-Ashi prices of the current bar.
double HAClose();
double HAOpen();
double HAHigh();
double HALow();
// Ichimoku lines (periods 0 select 9, 26 and 52) from Offset bars back:
// rTenkan, rKijun, rSenkouA, rSenkouB; returns rTenkan. Longer time frames
// read series of the frames' highs and lows.
double Ichimoku(int PeriodTenkan, int PeriodKijun, int PeriodSenkou, int Offset);
// Close n bars back.
double Chikou(int Shift);
// Annualised volatility of the log returns of the series over n bars.
double Volatility(double* Data, int TimePeriod);
// Highest minus lowest of n elements, EMA-smoothed over m bars when m > 0.
double VolatilityMM(double* Data, int TimePeriod, int EMAPeriod);
// Consecutive white bars (close above open by more than Body) minus
// consecutive black bars from the offset, each counted up to n.
int NumWhiteBlack(double Body, int Offset, int TimePeriod);
// An internal series of n elements (0 selects LookBack) holding the newest n
// elements of the series in reverse order.
double* rev(double* Data, int Length);

}  // namespace scriptlib
