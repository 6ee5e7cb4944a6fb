// The script functions of the TA-Lib family: each forwards to one TA-Lib
// function through the binding (talib_binding.h) and computes the value of
// the current bar. Series arguments are pointers to doubles, newest first;
// "prices" functions read the current asset's bars. A period or real option of
// 0 selects TA-Lib's default. Multi-output functions write their secondary
// results to the GlobalState result fields and return the first. Bad input
// gives 0 after an "Error 011" report within the error budget.
// Session thread only.
#pragma once

#include "scriptlib/indicators/talib_binding.h"

namespace scriptlib {

// ---- on the current asset's prices, with a period
double ADX(int TimePeriod);
double ADXR(int TimePeriod);
double AroonOsc(int TimePeriod);
double CCI(int TimePeriod);
double DX(int TimePeriod);
double MidPrice(int TimePeriod);
double MinusDI(int TimePeriod);
double MinusDM(int TimePeriod);
double NATR(int TimePeriod);
double PlusDI(int TimePeriod);
double PlusDM(int TimePeriod);
double WillR(int TimePeriod);
// rAroonDown and rAroonUp; returns rAroonDown.
double Aroon(int TimePeriod);
// TA-Lib's ATR of the asset's bars; the script's `ATR` uses it with a time
// frame of 1, and so do `TSI` and the Chandelier exits. site: the script's
// call site that it is bound to (see taPricesWithPeriod), by default the
// return address of the function that calls it.
inline double atrOnPrices(int TimePeriod, const void* site = __builtin_return_address(0)) {
  return taPricesWithPeriod(taATR, TimePeriod, site);
}
double UltOsc(int TimePeriod1, int TimePeriod2, int TimePeriod3);
// rSlowK and rSlowD; returns rSlowK.
double Stoch(int FastK_Period, int SlowK_Period, int SlowK_MAType, int SlowD_Period,
             int SlowD_MAType);
// rFastK and rFastD; returns rFastK.
double StochF(int FastK_Period, int FastD_Period, int FastD_MAType);

// ---- on the current asset's prices, no period
double AvgPrice();
double BOP();
double MedPrice();
double TrueRange();
double TypPrice();
double WCLPrice();

// ---- on four script price series
double ATR(double* Open, double* High, double* Low, double* Close, int TimePeriod);
double MinusDI(double* Open, double* High, double* Low, double* Close, int TimePeriod);
double PlusDI(double* Open, double* High, double* Low, double* Close, int TimePeriod);
double MinusDM(double* Open, double* High, double* Low, double* Close, int TimePeriod);
double PlusDM(double* Open, double* High, double* Low, double* Close, int TimePeriod);
double Stoch(double* Open, double* High, double* Low, double* Close, int FastK_Period,
             int SlowK_Period, int SlowK_MAType, int SlowD_Period, int SlowD_MAType);
// ATR with the one series as open, high, low and close.
double Amplitude(double* Data, int TimePeriod);

// ---- on a series, with a period
double CMO(double* Data, int TimePeriod);
double DEMA(double* Data, int TimePeriod);
double EMA(double* Data, int TimePeriod);
double KAMA(double* Data, int TimePeriod);
double LinearReg(double* Data, int TimePeriod);
double LinearRegAngle(double* Data, int TimePeriod);
double LinearRegIntercept(double* Data, int TimePeriod);
double LinearRegSlope(double* Data, int TimePeriod);
double MidPoint(double* Data, int TimePeriod);
double Mom(double* Data, int TimePeriod);
double ROC(double* Data, int TimePeriod);
double ROCP(double* Data, int TimePeriod);
double ROCR(double* Data, int TimePeriod);
double ROCR100(double* Data, int TimePeriod);
double RSI(double* Data, int TimePeriod);
double TEMA(double* Data, int TimePeriod);
double Trima(double* Data, int TimePeriod);
double Trix(double* Data, int TimePeriod);
double TSF(double* Data, int TimePeriod);
double WMA(double* Data, int TimePeriod);
// Period 1 returns Data[0] without a call.
double SMA(double* Data, int TimePeriod);
double MaxVal(double* Data, int TimePeriod);
double MinVal(double* Data, int TimePeriod);
// Bar offset of the extreme (0 = this bar); period 1 returns 0.
int MaxIndex(double* Data, int TimePeriod);
int MinIndex(double* Data, int TimePeriod);
// Period below 2 returns Data[0].
double Sum(double* Data, int TimePeriod);
// rMin and rMax; returns rMin.
double MinMax(double* Data, int TimePeriod);
// rMinIdx and rMaxIdx as bar offsets; returns rMinIdx.
int MinMaxIndex(double* Data, int TimePeriod);
// Deviation factor 1.
double StdDev(double* Data, int TimePeriod);
double Variance(double* Data, int TimePeriod);
// Natural logarithm of ROCR (0 when ROCR is not positive).
double ROCL(double* Data, int TimePeriod);
double MovingAverage(double* Data, int TimePeriod, int MAType);
double T3(double* Data, int TimePeriod, double VFactor);
double APO(double* Data, int FastPeriod, int SlowPeriod, int MAType);
double PPO(double* Data, int FastPeriod, int SlowPeriod, int MAType);
double Beta(double* Data, double* Data2, int TimePeriod);
// rRealUpperBand, rRealMiddleBand, rRealLowerBand; returns rRealUpperBand.
double BBands(double* Data, int TimePeriod, double NbDevUp, double NbDevDn, int MAType);
// rMACD, rMACDSignal, rMACDHist; return rMACD. MACD raises a FastPeriod of 1
// to 2.
double MACD(double* Data, int FastPeriod, int SlowPeriod, int SignalPeriod);
double MACDExt(double* Data, int FastPeriod, int FastMAType, int SlowPeriod, int SlowMAType,
               int SignalPeriod, int SignalMAType);
double MACDFix(double* Data, int SignalPeriod);
// rMAMA and rFAMA; returns rMAMA.
double MAMA(double* Data, double FastLimit, double SlowLimit);
double MovingAverageVariablePeriod(double* Data, double* Periods, int MinPeriod, int MaxPeriod,
                                   int MAType);
// rFastK and rFastD; returns rFastK.
double StochRSI(double* Data, int TimePeriod, int FastK_Period, int FastD_Period,
                int FastD_MAType);

// ---- on a series, no period
double HTDcPeriod(double* Data);
double HTDcPhase(double* Data);
double HTTrendline(double* Data);
int HTTrendMode(double* Data);
// rInPhase and rQuadrature; returns rInPhase.
double HTPhasor(double* Data);
// rSine and rLeadSine; returns rSine.
double HTSine(double* Data);

// ---- candle patterns on the current asset's prices
#define TAVRO_CANDLE_DECLARE(script, name) int script();
#define TAVRO_CANDLE_DECLARE_P(script, name) int script(double Penetration);
TAVRO_TA_CANDLES(TAVRO_CANDLE_DECLARE, TAVRO_CANDLE_DECLARE_P)
#undef TAVRO_CANDLE_DECLARE
#undef TAVRO_CANDLE_DECLARE_P

}  // namespace scriptlib
