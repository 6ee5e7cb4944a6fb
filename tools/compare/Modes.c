// Trades under the modes that value them on other paths: virtual hedging, a
// capital with leverage (the margin check, a margin call), binary mode in the
// second cycle, fill mode and slippage; longs and shorts of varying lots on
// two assets, bar lines at verbosity 2.
function run()
{
  BarPeriod = 60;
  StartDate = 20240102;
  EndDate = 20240301;
  LookBack = 60;
  NumTotalCycles = 2;
  set(MODE_LOGS);
  if(TotalCycle == 2) set(MODE_BINARY); else reset(MODE_BINARY);
  TradeMode = TRADE_MODE_VIRTUAL_HEDGING;
  Capital = 300;
  FillMode = 1;
  Slippage = 5;
  OptionFlags = (OptionFlags & ~OPT_VERBOSITY) | 2;
  while(asset(loop("EUR/USD", "GBP/USD"))) {
    vars P = series(priceClose(0), 0);
    Stop = 4*ATR(10); TakeProfit = 6*ATR(10); Trail = 2*ATR(10);
    Lots = 1 + CurrentBar % 7;
    if(CurrentBar % 9 == 0) enterLong(0);
    if(CurrentBar % 13 == 0) enterShort(0);
    if(CurrentBar % 50 == 0) printf("\n%i %s %.5f", CurrentBar, CurrentAsset->_Name, P[0]);
  }
}
