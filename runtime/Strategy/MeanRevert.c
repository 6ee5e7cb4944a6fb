// MeanRevert: trades the return of hourly prices to their recent mean.
// The distance of the close from its moving average, in standard deviations
// of the closes, tells how far the price has run away; a run beyond the
// threshold is faded, and the trade ends when the price is back at the mean
// or after a day. A filter keeps it out of strong trends, where prices do
// not come back.
// Two parameters are optimised: the period of the mean and the threshold.
// Train optimises them walk-forward (each cycle trains on the bars before
// its test period); a Test without trained parameters uses the defaults
// (the first argument of `optimize`).
// Run: Tavro -run MeanRevert     Tavro -train MeanRevert

int WalkForward = 0;

function run()
{
  BarPeriod = 60;
  StartDate = 2021;
  EndDate = 2024;
  LookBack = 150;
  set(MODE_LOGS);
  // Walk-forward in Train, and in Test once Train has stored parameters;
  // before that a Test runs over the whole period with the defaults.
  // Found once, in the set-up call: || evaluates both of its sides, so the
  // folder would otherwise be searched on every bar.
  if(is(RUN_SETUP)) WalkForward = is(RUN_TRAIN) || file_next("Data/MeanRevert*.par");
  if(WalkForward) {
    set(MODE_TRAIN_PARAMETERS);
    NumWFOCycles = 5;       // five walk-forward cycles
    DataSplit = 80;         // each trains on 80% and tests on the next 20%
  }

  int Period = optimize(50, 20, 120, 10, 0);
  var Threshold = optimize(2, 1, 3, 0.25, 0);

  vars Price = series(priceClose(0), 0);
  var Mean = SMA(Price, Period);
  var Deviation = StdDev(Price, Period);
  var Distance = 0;
  if(Deviation > 0) Distance = (Price[0] - Mean)/Deviation;
  vars Filter = series(ADX(14), 0);

  ExitBars = 24;            // give up after a day
  Stop = 4*ATR(50);

  if(Filter[0] < 30) {
    if(Distance < -Threshold) enterLong(0);
    if(Distance > Threshold) enterShort(0);
  }
  if(Distance > 0) exitLong("", 0, 0);
  if(Distance < 0) exitShort("", 0, 0);
}
