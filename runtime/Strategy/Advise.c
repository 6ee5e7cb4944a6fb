// Advise: lets a trained rule decide which breakouts to take.
// A close beyond the highest high or lowest low of the last day is a
// breakout; whether to trade it is asked of `adviseLong` and `adviseShort`
// with three signals that describe the market before it: the momentum of the
// closes, the position of the close in its day's range and the volatility
// against its longer mean. Train records these signals with the result of the
// trade that follows each breakout and fits a perceptron per side and asset;
// Test and Trade then take only the breakouts with a positive prediction.
// Until the rules are trained (Data/Advise_<asset>.c, such as
// Data/Advise_EURUSD.c) every breakout is advised (100).
// Run: Tavro -train Advise, then Tavro -run Advise

#define ADVISE_PERCEPTRON 0x400000  // the perceptron method of the advise functions

int TrainedRules = 0;

function run()
{
  BarPeriod = 60;
  StartDate = 2021;
  EndDate = 2024;
  LookBack = 200;
  set(MODE_LOGS);
  // Rules are trained in Train and used once Train has stored them; their
  // file name carries the asset. Looked for once, in the set-up call: ||
  // evaluates both of its sides, so the folder would otherwise be searched on
  // every bar.
  if(is(RUN_SETUP)) TrainedRules = is(RUN_TRAIN) || file_next("Data/Advise_*.c");
  if(TrainedRules) set(MODE_TRAIN_RULES);

  vars Price = series(priceClose(0), 0);
  vars Highs = series(priceHigh(0), 0);
  vars Lows = series(priceLow(0), 0);
  var Top = MaxVal(Highs+1, 24);        // the range of the previous 24 bars
  var Bottom = MinVal(Lows+1, 24);
  var Span = Top - Bottom;

  // the signals, each roughly in -100..100
  var Momentum = RSI(Price, 14) - 50;
  var Position = 0;
  if(Span > 0) Position = 200*(Price[0] - Bottom)/Span - 100;
  var Volatility = 0;
  var Longer = ATR(100);
  if(Longer > 0) Volatility = 100*(ATR(10)/Longer - 1);

  var DayRange = ATR(24);   // once: both distances use the same range
  Stop = 2*DayRange;
  TakeProfit = 3*DayRange;
  ExitBars = 48;

  // The advise calls go on every bar, so that training sees every breakout.
  var Long = adviseLong(ADVISE_PERCEPTRON, 0, Momentum, Position, Volatility);
  var Short = adviseShort(ADVISE_PERCEPTRON, 0, Momentum, Position, Volatility);

  if(Price[0] > Top && Long > 0) enterLong(0);
  if(Price[0] < Bottom && Short > 0) enterShort(0);
}
