// Several assets on 1-minute bars without offset, an asset without prices in
// the first part of the run: the history pages given back during the build.
function run()
{
  BarPeriod = 1;
  StartDate = 20240301;
  EndDate = 20240430;
  LookBack = 100;
  set(MODE_LOGS);
  asset("EUR/USD");
  vars A = series(priceClose(0), 0);
  asset("GER40");
  vars B = series(priceClose(0), 0);
  asset("GBP/USD");
  vars C = series(priceClose(0), 0);
  Stop = 0.002; Trail = 0.001;
  if(A[0] > A[5] && C[0] > C[5]) enterLong(0);
  if(A[0] < A[5] && C[0] < C[5]) enterShort(0);
  if(CurrentBar % 1000 == 0)
    printf("\n%i %.5f %.5f %.5f", CurrentBar, A[0], B[0], C[0]);
}
