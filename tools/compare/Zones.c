// Bar zones with and without daylight saving, one per cycle, on hourly and
// daily bars: the hours, days and switches that scripts read, and the bars
// built in the zone's days.
int Zones[6];
function run()
{
  Zones[0] = 0; Zones[1] = -5; Zones[2] = 1; Zones[3] = 10; Zones[4] = 22; Zones[5] = 13;
  BarPeriod = 60;
  if(TotalCycle > 3) BarPeriod = 1440;
  StartDate = 20230301;
  EndDate = 20231115;
  LookBack = 0;
  NumTotalCycles = 6;
  BarZone = Zones[TotalCycle - 1];
  set(MODE_LOGS);
  if(is(RUN_SETUP)) return;
  printf("\n%i %i z%i %i %i %i %i %i d%i %i %i m%i %i %i %i %s %.5f %.5f", TotalCycle, CurrentBar, BarZone,
    hour(0), minute(0), lhour(-5, 0), lhour(1, 0), lhour(10, 0), dow(0), ldow(-5, 0), ldow(10, 0),
    dst(-5, 0), dst(1, 0), dst(10, 0), market(-5, 0), strdate("%Y-%m-%d %H:%M", 0), priceOpen(0), priceClose(0));
}
