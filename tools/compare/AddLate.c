// Assets with prices first selected in the middle of a run on hourly bars,
// with trades on each of them once selected.
function trade()
{
  vars P = series(priceClose(0), 0);
  var R = priceClose(0)*0.001;
  Stop = 2*R; Trail = R;
  if(P[0] > P[2]) enterLong(0);
  if(P[0] < P[2]) enterShort(0);
}
function run()
{
  BarPeriod = 60;
  StartDate = 2023;
  EndDate = 2024;
  LookBack = 10;
  set(MODE_LOGS);
  asset("EUR/USD");
  trade();
  if(NumBars > 2000) { asset("GBP/USD"); trade(); }
  if(NumBars > 4000) { asset("GER40"); trade(); }
  if(CurrentBar % 211 == 0)
    printf("\n%i %s %.5f %.5f", CurrentBar, CurrentAsset->_Name, priceClose(0), priceClose(1));
}
