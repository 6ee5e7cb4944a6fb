// Four-hour bars with tick replay, a bar offset, trailing stops, entry and
// exit limits.
function run()
{
  BarPeriod = 240;
  BarOffset = 60;
  StartDate = 20240101;
  EndDate = 20240331;
  LookBack = 100;
  set(MODE_LOGS|MODE_TICKS);
  vars Price = series(priceClose(0), 0);
  var R = ATR(20);
  Stop = 2*R; Trail = R; TrailStep = 10; TakeProfit = 4*R;
  LifeTime = 30;
  if(Price[0] > Price[3]) enterLong(0);
  if(Price[0] < Price[3]) enterShort(0);
}
