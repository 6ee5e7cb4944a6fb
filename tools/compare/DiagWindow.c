// Run with "-diag": the window's diagnostics switch on for the whole run,
// the script's own flag switched on and off as well; bars with trades open
// and bars without.
function run()
{
  BarPeriod = 60;
  StartDate = 20240102;
  EndDate = 20240112;
  LookBack = 30;
  set(MODE_LOGS);
  if(CurrentBar == 100) OptionFlags |= OPT_DIAGNOSTICS;
  if(CurrentBar == 150) OptionFlags &= ~OPT_DIAGNOSTICS;
  vars P = series(priceClose(0), 0);
  Stop = 0.002;
  if(CurrentBar % 40 == 10) enterLong(1);
  if(CurrentBar % 40 == 30) exitLong("", 0, 0);
  if(CurrentBar % 25 == 0) printf("\n%i %.5f", CurrentBar, P[0]);
}
