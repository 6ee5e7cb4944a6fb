// Bar lines at verbosity 2 and 3 (open, high, low, close and spread) with
// amounts from below a cent to millions: tiny and huge lot counts on a
// currency and an index, hourly bars.
function run()
{
  BarPeriod = 60;
  StartDate = 20240101;
  EndDate = 20240229;
  LookBack = 60;
  set(MODE_LOGS);
  OptionFlags = (OptionFlags & ~OPT_VERBOSITY) | 2;
  if(CurrentBar > 600) OptionFlags = (OptionFlags & ~OPT_VERBOSITY) | 3;
  while(asset(loop("EUR/USD", "GER40"))) {
    vars P = series(priceClose(0), 0);
    Lots = 1;
    if(CurrentBar % 3 == 0) Lots = 20000;
    Stop = 2*ATR(5);
    if(P[0] > P[1]) enterLong(0);
    if(P[0] < P[1]) enterShort(0);
  }
}
