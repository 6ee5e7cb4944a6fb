// Numbers in log lines and doubles through script and host functions.
var same(var x) { return x; }
var twice(var x, var y) { return x + y; }
var pass(var a, int i, var b) { return a*i - b; }
function run()
{
  BarPeriod = 1440;
  StartDate = 20240101;
  EndDate = 20240120;
  LookBack = 0;
  set(MODE_LOGS);
  if(is(RUN_SETUP)) {
    var zero = 0;
    var negz = -zero;
    var nan = sqrt(-1);
    var inf = 1/zero;
    var sub = 4.9406564584124654e-324;
    var vals[14];
    vals[0] = -1.5; vals[1] = 1e-300; vals[2] = 1.5e300; vals[3] = nan; vals[4] = inf;
    vals[5] = -inf; vals[6] = negz; vals[7] = sub; vals[8] = 123456789.987654321;
    vals[9] = -0.000049999; vals[10] = 0.5; vals[11] = 2.5; vals[12] = -2.5; vals[13] = 1e15+0.3;
    int i;
    for(i = 0; i < 14; i++) {
      var v = vals[i];
      printf("\n%i: %f %.5f %g %.15g %e %.0f %.1f %10.3f %-12g|", i, v, v, v, v, v, v, v, v, v);
      printf("\n%i: s %g %g %g %g", i, same(v), twice(v, 0), twice(negz, v), pass(v, 1, zero));
      printf("\n%i: h %g %g %g %g %g %g %g %g", i, abs(v), max(v, 0), min(v, 0), roundto(v, 0.01), fabs(v), sign(v), floor(v), fmod(v, 0.7), pow(v, 1));
      print(4, "\n%i: log %f %.5f %g", i, v, v, v);
    }
    printf("\nneg zero sign %i %i", sign(negz) < 0, same(negz) == 0);
    char text[600];
    strcpy(text, "");
    for(i = 0; i < 30; i++) strcat(text, "long text ");
    printf("\n%s|%s|%s", text, "", "x");
    printf("\n%.5s|%10s|%-10s|", text, "ab", "cd");
    printf("\n%s %s %s %s %s %s", "a", "b", "c", "d", "e", "f");
    printf("\n%d %i %x %o %c %u %%", -42, 42, 255, 8, 65, 7);
    print(4, "\nplain %s", text);
  }
  printf("\nbar %i %.5f %.2f %g", CurrentBar, priceClose(0), -priceClose(0)*1e10, priceClose(0)/1e20);
}
// The bits of doubles that pass through script and host functions: a
// signalling NaN, a NaN with a payload, -0 and the smallest subnormal.
function cleanup()
{
  int bits[8];
  bits[0] = 1; bits[1] = 0x7FF00000;   // signalling NaN
  bits[2] = 0x1234; bits[3] = 0xFFF80000;  // negative quiet NaN with a payload
  bits[4] = 0; bits[5] = 0x80000000;   // -0
  bits[6] = 1; bits[7] = 0;            // smallest subnormal
  int i;
  for(i = 0; i < 4; i++) {
    var* v = (var*)(bits + 2*i);
    var r[3];
    r[0] = same(*v);
    r[1] = twice(*v, 0);
    r[2] = fabs(*v);
    int* b = (int*)r;
    printf("\nbits %i: %x %x | %x %x | %x %x", i, b[1], b[0], b[3], b[2], b[5], b[4]);
  }
}
