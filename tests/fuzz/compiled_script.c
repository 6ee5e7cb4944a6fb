// The script of the compiled-code seed (make_code_seed.sh): variables, a
// function and library calls.
var Level = 1.5;
int Count;
function run()
{
  BarPeriod = 60;
  vars Price = series(priceClose(0), 0);
  if(Price[0] > Level) Count++;
  printf("\n%i %.2f", Count, SMA(Price, 10));
}
