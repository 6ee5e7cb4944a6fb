// Several assets on hourly bars with a bar offset: an asset loop, an asset
// whose history starts a year into the run, an asset first selected in the
// middle of the run, trailing stops and many trades.
function run()
{
  BarPeriod = 60;
  BarOffset = 30;
  StartDate = 2023;
  EndDate = 2024;
  LookBack = 100;
  set(MODE_LOGS);
  while(asset(loop("EUR/USD", "GBP/USD", "GER40"))) {
    vars Price = series(priceClose(0), 0);
    vars Fast = series(SMA(Price, 5), 0);
    vars Slow = series(SMA(Price, 20), 0);
    Stop = 2*ATR(20);
    Trail = ATR(20);
    TrailLock = 20;
    if(crossOver(Fast, Slow)) enterLong(0);
    if(crossUnder(Fast, Slow)) enterShort(0);
  }
  if(NumBars > 3000) {
    asset("USD/JPY");
    vars P = series(priceClose(0), 0);
    if(P[0] > P[1]) enterLong(0);
  }
  if(CurrentBar % 97 == 0)
    printf("\nbar %i %s %.5f %f %g", CurrentBar, CurrentAsset->_Name, priceClose(0), priceHigh(0), priceLow(0));
}
