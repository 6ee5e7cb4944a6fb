// Portfolio: two algorithms on three assets, each asset and algorithm a
// component of its own with its own trades and statistics.
//   "TRND" follows the trend of the hourly closes with a smoothed slope;
//   "REV" fades closes far outside their recent band.
// `asset` selects the asset for the calls that follow, `algo` the algorithm;
// every series is created in the same order on every bar. Trade settings
// such as Stop, Trail and ExitBars hold until they are set again, so each
// algorithm sets all of those it uses.
// Run: Tavro -run Portfolio

string assetName(int i)
{
  if(i == 0) return "EUR/USD";
  if(i == 1) return "GBP/USD";
  return "GER40";
}

// Trend: enter in the direction of a turn of the smoothed closes.
function tradeTrend()
{
  vars Price = series(priceClose(0), 0);
  vars Smoothed = series(LowPass(Price, 100), 0);
  var Range = ATR(100);     // once: both distances use the same range
  Stop = 4*Range;
  Trail = 3*Range;
  ExitBars = 0;             // no time limit: the trend trade ends by its stop
  if(valley(Smoothed)) enterLong(0);
  if(peak(Smoothed)) enterShort(0);
}

// Reversal: fade a close beyond two standard deviations of its 50-bar mean.
function tradeReversal()
{
  vars Price = series(priceClose(0), 0);
  var Mean = SMA(Price, 50);
  var Band = 2*StdDev(Price, 50);
  Stop = 3*ATR(50);
  Trail = 0;
  ExitBars = 12;
  if(Price[0] < Mean - Band) enterLong(0);
  if(Price[0] > Mean + Band) enterShort(0);
}

function run()
{
  BarPeriod = 60;
  StartDate = 2022;
  EndDate = 2024;
  LookBack = 200;    // set before asset(): after it the set-up call raises LookBack no more
  set(MODE_LOGS);

  int i;
  for(i = 0; i < 3; i++) {
    asset(assetName(i));
    algo("TRND");
    tradeTrend();
    algo("REV");
    tradeReversal();
  }
}
