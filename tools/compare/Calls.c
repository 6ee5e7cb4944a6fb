// FLOAT and DOUBLE results of script and host calls met every way the code
// can meet them: dropped (alone and before a jump), in conditions, loops and
// short-circuits, nested, returned at once, as arguments, stored into a float,
// a double and an int; values -0, the smallest subnormal, NaN, inf, huge and
// tiny.
var same(var x) { return x; }
float halff(float x) { return x/2; }
float fsame(var x) { return x; }
var ret2(var x) { return same(same(x)); }
int asint(var x) { return same(x); }
var cond(var x) { if(same(x) > 0) return sqrt(x); else return -same(-x); }
var loopy(var x) { int n = 0; while(same(x) > 1 && n < 50) { x = same(x)/2; n++; } return n + x; }
var pick(var x) { return ifelse(same(x) > 0.5, same(x), fsame(x)); }
var shortc(var x) { if(same(x) > 0 && sqrt(x) > 1 || fabs(x) > 3) return 1; return 0; }
void drop(var x) { same(x); sqrt(x); fsame(x); halff(x); }
var dropthenjump(var x) { int i; var s = 0; for(i = 0; i < 3; i++) { same(x); if(i == 1) continue; s += x; } return s; }
function run()
{
  BarPeriod = 1440;
  StartDate = 20240101;
  EndDate = 20240110;
  LookBack = 0;
  if(!is(RUN_SETUP)) return;
  var zero = 0;
  var v[9];
  v[0] = -zero; v[1] = 4.9406564584124654e-324; v[2] = sqrt(-1); v[3] = 1/zero; v[4] = 2.5;
  v[5] = -7.25; v[6] = 1e300; v[7] = 3.4e38; v[8] = 1e-40;
  int i;
  for(i = 0; i < 9; i++) {
    var x = v[i];
    drop(x);
    printf("\n%i: %g %g %g %i %g %g %g %g %g %g", i, same(x), halff(x), fsame(x), asint(x), ret2(x), cond(x), loopy(x), pick(x), shortc(x), dropthenjump(x));
    printf("\n%i: %g %g %g %g", i, same(x) + halff(x) * fsame(x), (var)halff(fsame(x)), max(same(x), sqrt(x)), same(same(same(x))));
    float f = same(x); var d = halff(x); int k = fsame(x);
    printf("\n%i: %g %g %i", i, (var)f, d, k);
  }
}
