// The TA-Lib family of script functions. The shapes below (prices with a
// period, a series with a period, several outputs) hold the shared steps;
// each script function only names its TA-Lib function, options and outputs.
#include "scriptlib/indicators/talib_functions.h"

#include <cmath>

#include "engine/state/global_state.h"
#include "scriptlib/indicators/indicator_framework.h"

namespace scriptlib {

using engine::g;

namespace {

// The call on the asset's prices; double cell 0, or 0 when nothing was computed.
double onPrices(TaCall& call) { return call.onAssetPrices() ? taResult(0) : 0.0; }

// The call on one series; double cell 0 or 0.
double onSeries(TaCall& call, double* x) {
  // A false from series skips onAssetPrices through the short circuit, so double cell 0 is read
  // only after both steps succeed. Multi-output functions ignore this value and read the cells
  // through toFields.
  return call.series(x) && call.onAssetPrices() ? taResult(0) : 0.0;
}

double pricesOnly(TaFunction f) {
  TaCall call(f);
  return onPrices(call);
}

double seriesOnly(TaFunction f, double* x) {
  TaCall call(f);
  return onSeries(call, x);
}

// The call site is the return address of the script function that calls
// these: a default argument is evaluated in the caller.
double pricesWithPeriod(TaFunction f, int period, const void* site = __builtin_return_address(0)) {
  // With ADX as the caller, the default site is the return address of ADX, the spot in the script
  // that called it, so two ADX calls in one script have different sites. Taken in this body
  // instead, the address would point into ADX and be the same for both.
  return taPricesWithPeriod(f, period, site);
}

double seriesWithPeriod(TaFunction f, double* x, int period,
                        const void* site = __builtin_return_address(0)) {
  return taSeriesWithPeriod(f, x, period, site);
}

// option returns the call itself, which allows the chain, and it has to come before
// onScriptPrices, which runs the function with the options set so far.
double onScriptPrices(TaFunction f, double* o, double* h, double* l, double* c, int period) {
  TaCall call(f);
  return call.option(0, period).onScriptPrices(o, h, l, c) ? taResult(0) : 0.0;
}

// Copies the double cells of a multi-output call to their fields; returns the
// first.
double toFields(double* first, double* second, double* third = nullptr) {
  *first = taResult(0);
  *second = taResult(1);
  // Functions with two outputs leave third null, and cell 2 is then not read.
  if (third) *third = taResult(2);
  return *first;
}

// An index output as a bar offset from the current bar.
int barOffset(TaCall& call, int cell) { return call.lookBack() - taIntResult(cell); }

// MaxIndex and MinIndex: period 1 is this bar.
int indexOffset(TaFunction f, double* x, int p) {
  // A window of one bar has its extreme at offset 0. This returns before a TaCall exists, so x is
  // not checked here.
  if (p == 1) return 0;
  TaCall call(f);
  call.option(0, p);
  // TA-Lib reports the extreme as an index counted from the oldest bar, and barOffset turns it
  // round. With period 10 the look-back is 9: index 9 is the current bar and gives 0, index 6
  // gives 3 bars ago. A failed call also gives 0, the same value as an extreme on this bar.
  return call.series(x) && call.onAssetPrices() ? barOffset(call, 0) : 0;
}

// Candle functions have an integer output, hence taIntResult. The 0 of a failed call reads the
// same as TA-Lib's 0 for no pattern.
int candle(TaFunction f) {
  TaCall call(f);
  return call.onAssetPrices() ? taIntResult(0) : 0;
}

int candle(TaFunction f, double penetration) {
  TaCall call(f);
  return call.realOption(0, penetration).onAssetPrices() ? taIntResult(0) : 0;
}

}  // namespace

// ---- on the current asset's prices
double ADX(int p) { return pricesWithPeriod(taADX, p); }
// These wrappers call pricesWithPeriod directly because its default site is evaluated in their own
// body. A helper placed in between would make the site an address inside the wrapper, shared by
// all script calls of it.
double ADXR(int p) { return pricesWithPeriod(taADXR, p); }
double AroonOsc(int p) { return pricesWithPeriod(taAROONOSC, p); }
double CCI(int p) { return pricesWithPeriod(taCCI, p); }
double DX(int p) { return pricesWithPeriod(taDX, p); }
double MidPrice(int p) { return pricesWithPeriod(taMIDPRICE, p); }
double MinusDI(int p) { return pricesWithPeriod(taMINUS_DI, p); }
double MinusDM(int p) { return pricesWithPeriod(taMINUS_DM, p); }
double NATR(int p) { return pricesWithPeriod(taNATR, p); }
double PlusDI(int p) { return pricesWithPeriod(taPLUS_DI, p); }
double PlusDM(int p) { return pricesWithPeriod(taPLUS_DM, p); }
double WillR(int p) { return pricesWithPeriod(taWILLR, p); }

double Aroon(int p) {
  TaCall call(taAROON);
  // The value of onPrices is dropped, as toFields takes both outputs from the cells: TA-Lib puts
  // Aroon down in cell 0 and Aroon up in cell 1.
  onPrices(call.option(0, p));
  return toFields(&g->rAroonDown, &g->rAroonUp);
}

double UltOsc(int p1, int p2, int p3) {
  TaCall call(taULTOSC);
  return onPrices(call.option(0, p1).option(1, p2).option(2, p3));
}

double Stoch(int fastK, int slowK, int slowKType, int slowD, int slowDType) {
  TaCall call(taSTOCH);
  // Option numbers follow TA_STOCH's parameter list, where each moving-average type comes right
  // after its period: slowK is 1 and its type 2, slowD is 3 and its type 4.
  call.option(0, fastK).option(1, slowK).option(2, slowKType).option(3, slowD).option(4, slowDType);
  onPrices(call);
  return toFields(&g->rSlowK, &g->rSlowD);
}

double StochF(int fastK, int fastD, int fastDType) {
  TaCall call(taSTOCHF);
  onPrices(call.option(0, fastK).option(1, fastD).option(2, fastDType));
  return toFields(&g->rFastK, &g->rFastD);
}

double AvgPrice() { return pricesOnly(taAVGPRICE); }
double BOP() { return pricesOnly(taBOP); }
double MedPrice() { return pricesOnly(taMEDPRICE); }
double TrueRange() { return pricesOnly(taTRANGE); }
double TypPrice() { return pricesOnly(taTYPPRICE); }
double WCLPrice() { return pricesOnly(taWCLPRICE); }

// ---- on four script price series
double ATR(double* o, double* h, double* l, double* c, int p) {
  // TA-Lib's ATR uses high, low and close only. The open is passed because onScriptPrices takes
  // four series whatever the function.
  return onScriptPrices(taATR, o, h, l, c, p);
}
double MinusDI(double* o, double* h, double* l, double* c, int p) {
  return onScriptPrices(taMINUS_DI, o, h, l, c, p);
}
double PlusDI(double* o, double* h, double* l, double* c, int p) {
  return onScriptPrices(taPLUS_DI, o, h, l, c, p);
}
double MinusDM(double* o, double* h, double* l, double* c, int p) {
  return onScriptPrices(taMINUS_DM, o, h, l, c, p);
}
double PlusDM(double* o, double* h, double* l, double* c, int p) {
  return onScriptPrices(taPLUS_DM, o, h, l, c, p);
}
// With one series in all four places, high minus low is 0 and the true range shrinks to the
// absolute change from the previous bar. A move from 100 to 103 counts as 3, so the result is a
// smoothed average of such moves.
double Amplitude(double* x, int p) { return ATR(x, x, x, x, p); }

// Writes the same rSlowK and rSlowD as the overload on asset prices, so the later of two calls
// decides what the fields hold.
double Stoch(double* o, double* h, double* l, double* c, int fastK, int slowK, int slowKType,
             int slowD, int slowDType) {
  TaCall call(taSTOCH);
  call.option(0, fastK).option(1, slowK).option(2, slowKType).option(3, slowD).option(4, slowDType);
  call.onScriptPrices(o, h, l, c);
  return toFields(&g->rSlowK, &g->rSlowD);
}

// ---- on a series, with a period
double CMO(double* x, int p) { return seriesWithPeriod(taCMO, x, p); }
double DEMA(double* x, int p) { return seriesWithPeriod(taDEMA, x, p); }
// EMA(double*, int) is with the binding (talib_binding.cpp).
double KAMA(double* x, int p) { return seriesWithPeriod(taKAMA, x, p); }
double LinearReg(double* x, int p) { return seriesWithPeriod(taLINEARREG, x, p); }
double LinearRegAngle(double* x, int p) { return seriesWithPeriod(taLINEARREG_ANGLE, x, p); }
double LinearRegIntercept(double* x, int p) {
  return seriesWithPeriod(taLINEARREG_INTERCEPT, x, p);
}
double LinearRegSlope(double* x, int p) { return seriesWithPeriod(taLINEARREG_SLOPE, x, p); }
double MidPoint(double* x, int p) { return seriesWithPeriod(taMIDPOINT, x, p); }
double Mom(double* x, int p) { return seriesWithPeriod(taMOM, x, p); }
// The four rate-of-change functions scale the same comparison differently. For a rise from 100 to
// 110, ROC gives 10, ROCP 0.1, ROCR 1.1 and ROCR100 110.
double ROC(double* x, int p) { return seriesWithPeriod(taROC, x, p); }
double ROCP(double* x, int p) { return seriesWithPeriod(taROCP, x, p); }
double ROCR(double* x, int p) { return seriesWithPeriod(taROCR, x, p); }
double ROCR100(double* x, int p) { return seriesWithPeriod(taROCR100, x, p); }
double RSI(double* x, int p) { return seriesWithPeriod(taRSI, x, p); }
double TEMA(double* x, int p) { return seriesWithPeriod(taTEMA, x, p); }
double Trima(double* x, int p) { return seriesWithPeriod(taTRIMA, x, p); }
double Trix(double* x, int p) { return seriesWithPeriod(taTRIX, x, p); }
double TSF(double* x, int p) { return seriesWithPeriod(taTSF, x, p); }
double WMA(double* x, int p) { return seriesWithPeriod(taWMA, x, p); }

double SMA(double* x, int p) {
  // TA-Lib accepts no SMA period below 2, while the mean of one bar is simply that bar. isSeries
  // guards the direct read of x[0]. A period of 0 goes on to the binding.
  if (p == 1) return isSeries(x) ? x[0] : 0.0;
  return seriesWithPeriod(taSMA, x, p);
}
double MaxVal(double* x, int p) {
  if (p == 1) return isSeries(x) ? x[0] : 0.0;
  return seriesWithPeriod(taMAX, x, p);
}
double MinVal(double* x, int p) {
  if (p == 1) return isSeries(x) ? x[0] : 0.0;
  return seriesWithPeriod(taMIN, x, p);
}
double Sum(double* x, int p) {
  // Unlike SMA, MaxVal and MinVal, this also catches 0 and negative periods, so 0 gives x[0] here
  // and not TA-Lib's default period.
  if (p < 2) return isSeries(x) ? x[0] : 0.0;
  return seriesWithPeriod(taSUM, x, p);
}

int MaxIndex(double* x, int p) { return indexOffset(taMAXINDEX, x, p); }
int MinIndex(double* x, int p) { return indexOffset(taMININDEX, x, p); }

double MinMax(double* x, int p) {
  TaCall call(taMINMAX);
  onSeries(call.option(0, p), x);
  return toFields(&g->rMin, &g->rMax);
}

int MinMaxIndex(double* x, int p) {
  TaCall call(taMINMAXINDEX);
  call.option(0, p);
  // The outcome is kept because both fields depend on it: the integer cells are read only after
  // success, otherwise both offsets become 0. With period 5 the look-back is 4, so a minimum at
  // index 1 and a maximum at index 4 give rMinIdx 3 and rMaxIdx 0.
  const bool done = call.series(x) && call.onAssetPrices();
  g->rMinIdx = done ? barOffset(call, 0) : 0;
  g->rMaxIdx = done ? barOffset(call, 1) : 0;
  return static_cast<int>(g->rMinIdx);
}

double StdDev(double* x, int p) {
  TaCall call(taSTDDEV);
  // option and realOption share one numbering, so the real deviation factor is option 1, after the
  // period at 0.
  return onSeries(call.option(0, p).realOption(1, 1.0), x);
}
double Variance(double* x, int p) {
  TaCall call(taVAR);
  return onSeries(call.option(0, p).realOption(1, 1.0), x);
}

double ROCL(double* x, int p) {
  const double ratio = ROCR(x, p);
  // A failed ROCR returns 0, whose logarithm would be minus infinity, and a negative ratio would
  // give NaN. Both become 0 here. A ratio of 1.1 gives about 0.0953.
  return ratio > 0 ? std::log(ratio) : 0.0;
}

double MovingAverage(double* x, int p, int type) {
  TaCall call(taMA);
  return onSeries(call.option(0, p).option(1, type), x);
}

double T3(double* x, int p, double vFactor) {
  TaCall call(taT3);
  return onSeries(call.option(0, p).realOption(1, vFactor), x);
}

// APO is the plain difference of the two averages and PPO the same difference in percent of the
// slow one: averages of 55 and 50 give 5 and 10.
double APO(double* x, int fast, int slow, int type) {
  TaCall call(taAPO);
  return onSeries(call.option(0, fast).option(1, slow).option(2, type), x);
}
double PPO(double* x, int fast, int slow, int type) {
  TaCall call(taPPO);
  return onSeries(call.option(0, fast).option(1, slow).option(2, type), x);
}

double Beta(double* x, double* y, int p) {
  TaCall call(taBETA);
  call.option(0, p);
  // Both series must be accepted before the call runs. Their order matters, since swapping x and y
  // gives a different beta.
  return call.series(x, y) && call.onAssetPrices() ? taResult(0) : 0.0;
}

double BBands(double* x, int p, double devUp, double devDn, int type) {
  TaCall call(taBBANDS);
  onSeries(call.option(0, p).realOption(1, devUp).realOption(2, devDn).option(3, type), x);
  return toFields(&g->rRealUpperBand, &g->rRealMiddleBand, &g->rRealLowerBand);
}

double MACD(double* x, int fast, int slow, int signal) {
  // TA-Lib's smallest fast period is 2, so 1 and negative values are raised to it. 0 is left alone
  // because it selects the default.
  if (fast != 0 && fast < 2) fast = 2;
  TaCall call(taMACD);
  onSeries(call.option(0, fast).option(1, slow).option(2, signal), x);
  return toFields(&g->rMACD, &g->rMACDSignal, &g->rMACDHist);
}

double MACDExt(double* x, int fast, int fastType, int slow, int slowType, int signal,
               int signalType) {
  TaCall call(taMACDEXT);
  // Periods and types alternate in TA_MACDEXT's options. The chain can be split over two
  // statements because each option call changes the same TaCall.
  call.option(0, fast).option(1, fastType).option(2, slow).option(3, slowType);
  onSeries(call.option(4, signal).option(5, signalType), x);
  return toFields(&g->rMACD, &g->rMACDSignal, &g->rMACDHist);
}

// TA-Lib fixes the fast and slow periods at 12 and 26 here, which leaves the signal period as
// option 0. The results share their three fields with MACD and MACDExt.
double MACDFix(double* x, int signal) {
  TaCall call(taMACDFIX);
  onSeries(call.option(0, signal), x);
  return toFields(&g->rMACD, &g->rMACDSignal, &g->rMACDHist);
}

double MAMA(double* x, double fastLimit, double slowLimit) {
  TaCall call(taMAMA);
  onSeries(call.realOption(0, fastLimit).realOption(1, slowLimit), x);
  return toFields(&g->rMAMA, &g->rFAMA);
}

double MovingAverageVariablePeriod(double* x, double* periods, int minPeriod, int maxPeriod,
                                   int type) {
  TaCall call(taMAVP);
  call.option(0, minPeriod).option(1, maxPeriod).option(2, type);
  // The second series holds a period for each bar, which TA-Lib limits to the range from minPeriod
  // to maxPeriod: with 2 and 30, a period of 40 is used as 30.
  return call.series(x, periods) && call.onAssetPrices() ? taResult(0) : 0.0;
}

double StochRSI(double* x, int p, int fastK, int fastD, int fastDType) {
  TaCall call(taSTOCHRSI);
  onSeries(call.option(0, p).option(1, fastK).option(2, fastD).option(3, fastDType), x);
  return toFields(&g->rFastK, &g->rFastD);
}

// ---- on a series, no period
double HTDcPeriod(double* x) { return seriesOnly(taHT_DCPERIOD, x); }
double HTDcPhase(double* x) { return seriesOnly(taHT_DCPHASE, x); }
double HTTrendline(double* x) { return seriesOnly(taHT_TRENDLINE, x); }

int HTTrendMode(double* x) {
  TaCall call(taHT_TRENDMODE);
  // The trend mode is an integer output, so onSeries, which reads a double cell, does not fit
  // here.
  return call.series(x) && call.onAssetPrices() ? taIntResult(0) : 0;
}

double HTPhasor(double* x) {
  TaCall call(taHT_PHASOR);
  onSeries(call, x);
  return toFields(&g->rInPhase, &g->rQuadrature);
}

double HTSine(double* x) {
  TaCall call(taHT_SINE);
  onSeries(call, x);
  return toFields(&g->rSine, &g->rLeadSine);
}

// ---- candle patterns
#define TAVRO_CANDLE_DEFINE(script, name) \
  int script() { return candle(ta##name); }
#define TAVRO_CANDLE_DEFINE_P(script, name) \
  int script(double penetration) { return candle(ta##name, penetration); }
// The list applies the first macro to patterns without a penetration and the second to those with
// one. The header's declarations and the table of direct entry points expand the same list, so a
// new pattern belongs in the list and not here.
TAVRO_TA_CANDLES(TAVRO_CANDLE_DEFINE, TAVRO_CANDLE_DEFINE_P)
#undef TAVRO_CANDLE_DEFINE
#undef TAVRO_CANDLE_DEFINE_P

}  // namespace scriptlib
