// The log flag, the verbosity (0 to 3) and the diagnostics flag switched on
// and off by the script during the run; window, log and both-ways prints,
// printf with %%, watch; two assets with stops, trailing and targets.
function run()
{
  BarPeriod = 60;
  StartDate = 20240101;
  EndDate = 20240215;
  LookBack = 80;
  if(CurrentBar < 100 || (CurrentBar >= 300 && CurrentBar < 500)) reset(MODE_LOGS); else set(MODE_LOGS);
  OptionFlags = (OptionFlags & ~OPT_VERBOSITY) | ((CurrentBar/70) % 4);
  if(CurrentBar == 420) OptionFlags |= OPT_DIAGNOSTICS;
  if(CurrentBar == 440) OptionFlags &= ~OPT_DIAGNOSTICS;
  while(asset(loop("EUR/USD", "GBP/USD"))) {
    vars P = series(priceClose(0), 0);
    var E = EMA(P, 12);
    Stop = 3*ATR(10); Trail = ATR(10); TakeProfit = 5*ATR(10);
    if(P[0] > E && P[1] <= E) enterLong(0);
    if(P[0] < E && P[1] >= E) enterShort(0);
    if(CurrentBar % 37 == 0) {
      print(1, "\nwin %i %s %.5f", CurrentBar, CurrentAsset->_Name, P[0]);
      print(2, "\nlog %i %s %.5f", CurrentBar, CurrentAsset->_Name, E);
      print(3, "\nboth %i %s", CurrentBar, strdate("%Y-%m-%d %H:%M", 0));
      printf("\npf %i %s %g %%", CurrentBar, CurrentAsset->_Name, E - P[0]);
      watch("?w", CurrentBar, P[0], CurrentAsset->_Name);
    }
  }
}
