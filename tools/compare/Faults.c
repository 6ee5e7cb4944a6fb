// Two faults caught in one process: run overflows the script stack by
// recursion at bar 60 (the run ends there), then cleanup hands a bad
// address to a host function; trades open, log on.
int deep(int n) { int pad[64]; pad[n % 64] = n; return deep(n + 1) + pad[0]; }
function run()
{
  BarPeriod = 60;
  StartDate = 20240102;
  EndDate = 20240120;
  LookBack = 20;
  set(MODE_LOGS);
  vars P = series(priceClose(0), 0);
  if(CurrentBar % 10 == 3) enterLong(0);
  if(CurrentBar % 10 == 8) exitLong("", 0, 0);
  printf("\nbar %i %.5f", CurrentBar, P[0]);
  if(CurrentBar == 60) printf("\n%i", deep(0));
}
function cleanup()
{
  printf("\ncleanup");
  printf("\n%i", strlen((char*)123456));
  printf("\nnot reached");
}
