// Reads its own trade list in its cleanup, after the run wrote it.
function run()
{
  BarPeriod = 60;
  StartDate = 2024;
  EndDate = 2024;
  LookBack = 10;
  set(MODE_LOGS);
  vars P = series(priceClose(0), 0);
  if(P[0] > P[1]) enterLong(0); else enterShort(0);
}
function cleanup()
{
  printf("\ncleanup: list %i bytes", file_length("Log\\testtrades.csv"));
}
