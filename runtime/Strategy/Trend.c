// Trend: follows the trend of the 4-hour bars of one asset.
// A fast and a slow exponential average of the closes mark the trend; a cross
// of the two with the price on the right side of the slow one enters a trade
// in the trend's direction, and a cross back reverses it. Every trade gets a
// stop three average bar ranges away, which starts to trail behind the price
// once the trade is two ranges in profit.
// Run: Tavro -run Trend   (report, chart, trade list and log go to Log/)

function run()
{
  BarPeriod = 240;          // 4-hour bars
  StartDate = 2019;         // the bundled history: 2019 to 2024
  EndDate = 2024;
  LookBack = 100;
  set(MODE_LOGS|MODE_SHOW_CHART);
  PlotBars = -500;          // the chart shows the last 500 bars as candles

  vars Price = series(priceClose(0), 0);
  vars Fast = series(EMA(Price, 15), 0);
  vars Slow = series(EMA(Price, 60), 0);
  var Range = ATR(30);

  Stop = 3*Range;           // distances in price units
  Trail = 2*Range;          // the stop trails from two ranges in profit on

  if(crossOver(Fast, Slow) && Price[0] > Slow[0]) {
    exitShort("", 0, 0);
    enterLong(0);
  }
  if(crossUnder(Fast, Slow) && Price[0] < Slow[0]) {
    exitLong("", 0, 0);
    enterShort(0);
  }

  plot("Fast", Fast[0], 0, 0x0000C0);
  plot("Slow", Slow[0], 0, 0xC08000);
}
