// Daily bars built by the script's bar function, with several cycles.
int Calls = 0;
int bar(vars Open, vars High, vars Low, vars Close, vars Price, var Start, var Time)
{
  Calls++;
  if(High[0] - Low[0] >= 0.0060) return 1;
  return 4;
}
function run()
{
  BarPeriod = 1440;
  StartDate = 2023;
  EndDate = 2024;
  LookBack = 80;
  NumTotalCycles = 3;
  set(MODE_LOGS);
  vars Price = series(priceClose(0), 0);
  Stop = 3*ATR(10); Trail = ATR(10);
  if(Price[0] > Price[1]) enterLong(0); else enterShort(0);
  if(is(RUN_END_OF_BARS)) printf("\ncycle %i calls %i", TotalCycle, Calls > 0);
}
