// The diagnostics log switched on by the script for a part of the run only,
// with trades, trailing stops and TA-Lib calls on both sides of it.
function run()
{
  BarPeriod = 60;
  StartDate = 20240101;
  EndDate = 20240131;
  LookBack = 100;
  set(MODE_LOGS);
  if(CurrentBar == 250) OptionFlags |= OPT_DIAGNOSTICS;
  if(CurrentBar == 330) OptionFlags &= ~OPT_DIAGNOSTICS;
  vars Price = series(priceClose(0), 0);
  var R = ATR(20);
  var E = EMA(Price, 10);
  Stop = 2*R; Trail = R;
  if(Price[0] > E) enterLong(0);
  if(Price[0] < E) enterShort(0);
  if(CurrentBar % 50 == 0) printf("\n%i %.5f %.5f", CurrentBar, R, E);
}
