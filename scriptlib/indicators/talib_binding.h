// The binding of the TA-Lib indicator family. TA-Lib's functions are
// enumerated once through its abstract interface into a table that keeps each
// function's options (TA-Lib's defaults at first), and each script function
// finds its TA-Lib function by name, so that functions added by a newer TA-Lib
// change nothing; the script functions' TA-Lib functions are bound once, by
// the same names, to their entry points (talib_direct.h), which every call and
// look-back query uses. One script call computes exactly one value, for the
// current bar: options are set in the table, a series is copied, reversed,
// into preallocated input buffers at every call (the script may have written
// any of its elements since the last), the asset's prices are handed over by
// pointer, and the results are read from fixed output cells.
//
// Owns the function table, the input buffers ("TA1", "TA2" and four price
// buffers) and the output cells. Session thread only; the buffers and cells are
// shared by all wrappers, so a wrapper reads its cells right after its call.
// Nothing here throws; failures are reported within the shared error budget.
#pragma once

struct TA_FuncInfo;

namespace scriptlib {

// The candle patterns: script name and TA-Lib name, in the order of the script
// library's table. P: the pattern takes a Penetration option.
#define TAVRO_TA_CANDLES(C, P)                                                                  \
  C(CDL2Crows, CDL2CROWS) C(CDL3BlackCrows, CDL3BLACKCROWS) C(CDL3Inside, CDL3INSIDE)           \
  C(CDL3LineStrike, CDL3LINESTRIKE) C(CDL3Outside, CDL3OUTSIDE)                                 \
  C(CDL3StarsInSouth, CDL3STARSINSOUTH) C(CDL3WhiteSoldiers, CDL3WHITESOLDIERS)                 \
  P(CDLAbandonedBaby, CDLABANDONEDBABY) C(CDLAdvanceBlock, CDLADVANCEBLOCK)                     \
  C(CDLBeltHold, CDLBELTHOLD) C(CDLBreakaway, CDLBREAKAWAY)                                     \
  C(CDLClosingMarubozu, CDLCLOSINGMARUBOZU) C(CDLConcealBabysWall, CDLCONCEALBABYSWALL)         \
  C(CDLCounterAttack, CDLCOUNTERATTACK) P(CDLDarkCloudCover, CDLDARKCLOUDCOVER)                 \
  C(CDLDoji, CDLDOJI) C(CDLDojiStar, CDLDOJISTAR) C(CDLDragonflyDoji, CDLDRAGONFLYDOJI)         \
  C(CDLEngulfing, CDLENGULFING) P(CDLEveningDojiStar, CDLEVENINGDOJISTAR)                       \
  P(CDLEveningStar, CDLEVENINGSTAR) C(CDLGapSideSideWhite, CDLGAPSIDESIDEWHITE)                 \
  C(CDLGravestoneDoji, CDLGRAVESTONEDOJI) C(CDLHammer, CDLHAMMER)                               \
  C(CDLHangingMan, CDLHANGINGMAN) C(CDLHarami, CDLHARAMI) C(CDLHaramiCross, CDLHARAMICROSS)     \
  C(CDLHignWave, CDLHIGHWAVE) C(CDLHikkake, CDLHIKKAKE) C(CDLHikkakeMod, CDLHIKKAKEMOD)         \
  C(CDLHomingPigeon, CDLHOMINGPIGEON) C(CDLIdentical3Crows, CDLIDENTICAL3CROWS)                 \
  C(CDLInNeck, CDLINNECK) C(CDLInvertedHammer, CDLINVERTEDHAMMER) C(CDLKicking, CDLKICKING)     \
  C(CDLKickingByLength, CDLKICKINGBYLENGTH) C(CDLLadderBottom, CDLLADDERBOTTOM)                 \
  C(CDLLongLeggedDoji, CDLLONGLEGGEDDOJI) C(CDLLongLine, CDLLONGLINE)                           \
  C(CDLMarubozu, CDLMARUBOZU) C(CDLMatchingLow, CDLMATCHINGLOW) P(CDLMatHold, CDLMATHOLD)       \
  P(CDLMorningDojiStar, CDLMORNINGDOJISTAR) P(CDLMorningStar, CDLMORNINGSTAR)                   \
  C(CDLOnNeck, CDLONNECK) C(CDLPiercing, CDLPIERCING) C(CDLRickshawMan, CDLRICKSHAWMAN)         \
  C(CDLRiseFall3Methods, CDLRISEFALL3METHODS) C(CDLSeperatingLines, CDLSEPARATINGLINES)         \
  C(CDLShootingStar, CDLSHOOTINGSTAR) C(CDLShortLine, CDLSHORTLINE)                             \
  C(CDLSpinningTop, CDLSPINNINGTOP) C(CDLStalledPattern, CDLSTALLEDPATTERN)                     \
  C(CDLStickSandwhich, CDLSTICKSANDWICH) C(CDLTakuri, CDLTAKURI) C(CDLTasukiGap, CDLTASUKIGAP)  \
  C(CDLThrusting, CDLTHRUSTING) C(CDLTristar, CDLTRISTAR) C(CDLUnique3River, CDLUNIQUE3RIVER)   \
  C(CDLUpsideGap2Crows, CDLUPSIDEGAP2CROWS) C(CDLXSideGap3Methods, CDLXSIDEGAP3METHODS)

// The other TA-Lib functions that script functions forward to, by TA-Lib name.
#define TAVRO_TA_INDICATORS(X)                                                                 \
  X(ADX) X(ADXR) X(APO) X(AROON) X(AROONOSC) X(ATR) X(AVGPRICE) X(BBANDS) X(BETA) X(BOP)        \
  X(CCI) X(CMO) X(DEMA) X(DX) X(EMA) X(HT_DCPERIOD) X(HT_DCPHASE) X(HT_PHASOR) X(HT_SINE)       \
  X(HT_TRENDLINE) X(HT_TRENDMODE) X(KAMA) X(LINEARREG) X(LINEARREG_ANGLE)                       \
  X(LINEARREG_INTERCEPT) X(LINEARREG_SLOPE) X(MA) X(MACD) X(MACDEXT) X(MACDFIX) X(MAMA)         \
  X(MAVP) X(MAX) X(MAXINDEX) X(MEDPRICE) X(MIDPOINT) X(MIDPRICE) X(MIN) X(MININDEX) X(MINMAX)   \
  X(MINMAXINDEX) X(MINUS_DI) X(MINUS_DM) X(MOM) X(NATR) X(PLUS_DI) X(PLUS_DM) X(PPO) X(ROC)     \
  X(ROCP) X(ROCR) X(ROCR100) X(RSI) X(SMA) X(STDDEV) X(STOCH) X(STOCHF) X(STOCHRSI) X(SUM)      \
  X(T3) X(TEMA) X(TRANGE) X(TRIMA) X(TRIX) X(TSF) X(TYPPRICE) X(ULTOSC) X(VAR) X(WCLPRICE)      \
  X(WILLR) X(WMA)

// Each bound TA-Lib function: ta<TA-Lib name>.
enum TaFunction : int {
#define TAVRO_TA_ENUM(name) ta##name,
#define TAVRO_TA_CANDLE_ENUM(script, name) ta##name,
  TAVRO_TA_INDICATORS(TAVRO_TA_ENUM)
  TAVRO_TA_CANDLES(TAVRO_TA_CANDLE_ENUM, TAVRO_TA_CANDLE_ENUM)
#undef TAVRO_TA_ENUM
#undef TAVRO_TA_CANDLE_ENUM
  kTaFunctionCount
};

// The most entries of the function table, and the output cells per kind.
constexpr int kTaMaxEntries = 256;
constexpr int kTaRealCells = 3;
constexpr int kTaIntegerCells = 8;

// ---- life cycle

// Program start: initialises TA-Lib and enumerates its functions into the
// table (taDescribeFunction), then finds each bound function by name and binds
// it to its entry point; a function whose entry point does not take what the
// table describes stays unbound. Does nothing when the table exists.
void taInit();

// The enumeration callback: accepts a function with at most 2 inputs whose hint
// does not begin with "Vec", whose first input is a price or real input and
// does not ask for volume, open interest or timestamps; an accepted function
// gets the next table entry, with TA-Lib's defaults of its options.
void taDescribeFunction(const TA_FuncInfo* info, void* opaque);

// Session start: allocates the input buffers (LookBack + 1 values each), sets
// the error budget to 2 and the unstable period of all functions to
// UnstablePeriod.
// Does nothing when the buffers exist.
void taAllocBuffers();

// Frees the six input buffers and clears the allocated mark (freeTaBuffers).
void taFreeBuffers();

// Program exit: empties the table and shuts TA-Lib down.
void taExit();

// ---- the table, for the wrappers and tests
int taEntryCount();
const TA_FuncInfo* taEntryInfo(int index);
// The table index of a bound function, -1 when this TA-Lib lacks it.
int taEntryOf(TaFunction function);
const char* taFunctionName(TaFunction function);
// Capacity of the input buffers in values, 0 when they are not allocated.
int taBufferSize();

// ---- one call, for the current bar

// Output cells of the last call: double cell j, integer cell j.
double taResult(int j);
int taIntResult(int j);

// One call of a bound function. A wrapper sets its options, hands over its
// inputs and ends with one of the two calls; every step after a failure does
// nothing. The output cells are cleared when the call object is made, so a
// wrapper whose call did not happen reads 0.
class TaCall {
 public:
  explicit TaCall(TaFunction function);

  // Integer option (taSetPeriod): 0 selects TA-Lib's default, any other value
  // is also stored in TimePeriod. In the set-up call it asks requireLookBack
  // for the function's look-back x max(1, TimeFrame), named by the function.
  TaCall& option(int number, int value);
  // Real option (taSetRealOption): 0 selects TA-Lib's default; skipped in the
  // set-up call.
  TaCall& realOption(int number, double value);

  // One or two script series as inputs, oldest first, over the look-back of
  // this call: a reversed copy in "TA1" (and "TA2"). Skipped in the set-up
  // call.
  // False after the "no series" report when an argument is a plain number.
  bool series(double* x);
  bool series(double* x, double* y);

  // The call on the current asset's bars (taPriceCall); series wrappers end
  // with it too. In the set-up call it only requests the look-back.
  // False when no value was computed.
  bool onAssetPrices();
  // The call on four script price series (taPricesCall); "no prices" when one
  // is missing.
  bool onScriptPrices(double* open, double* high, double* low, double* close);

  // The look-back used by this call (checkTaLookBack): TA-Lib's look-back for
  // the options set, capped at LookBack with "Error 014" when LookBack is set.
  int lookBack();

  // Whether this call may bind its site: it ran outside the set-up call on a
  // bound function, reported nothing and its look-back was not capped.
  bool bindable() const;

 private:
  bool fillSeries(double* x, double* y, bool two);
  bool call(const double* open, const double* high, const double* low, const double* close);
  void setupCall();
  void fail(const char* reason);

  TaFunction function_;
  int entry_;
  int lookBack_ = -1;
  bool failed_ = false;
  bool capped_ = false;
  // The real inputs, oldest first: the copies in "TA1" and "TA2".
  const double* reals_[2] = {nullptr, nullptr};
};

// The two shapes of most calls: option 0 set to period, then the series x or
// the asset's prices; double cell 0, or 0 when nothing was computed. Each is
// bound to its call site: site is where the script called the script
// function (its return address), and a site keeps, per series it is handed,
// the table entry and the look-back from one call to the next, so that a
// call of a bound site sets the option, copies the series' values and calls
// TA-Lib's entry point, with no look-back query and no adapter. A bound call leaves everything as
// the full call does; any change of what a binding was made of (the function,
// the period, the series, LookBack, the unstable period, the run's buffers
// or series) binds the site anew, and a call that reports anything or whose
// look-back is capped at LookBack goes the full way every time.
double taSeriesWithPeriod(TaFunction function, double* x, int period, const void* site);
double taPricesWithPeriod(TaFunction function, int period, const void* site);

// The error report of the binding (reportTaError), within the shared error
// budget: "Error 011: <TA-Lib name> <asset> invalid parameters (<reason>)".
void reportTaError(TaFunction function, const char* reason);

}  // namespace scriptlib
