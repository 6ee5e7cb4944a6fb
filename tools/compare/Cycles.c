// Hourly bars, several cycles without a bar function, no offset.
function run()
{
  BarPeriod = 60;
  StartDate = 2024;
  EndDate = 2024;
  LookBack = 80;
  NumTotalCycles = 3;
  set(MODE_LOGS);
  vars Price = series(priceClose(0), 0);
  Stop = 2*ATR(20); Trail = ATR(20);
  if(Price[0] > Price[1 + TotalCycle]) enterLong(0);
  if(Price[0] < Price[1 + TotalCycle]) enterShort(0);
}
