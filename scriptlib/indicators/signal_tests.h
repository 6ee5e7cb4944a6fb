// Crisp signal tests on series (crossings, touches, rising and falling, peaks
// and valleys, curvature) and the overloaded scalar functions that scripts use
// (max, min, sign, abs, ifelse, clamp, between, modf). The tests keep no state;
// each leaves a strength in rMomentum (0 when it defines none). Series point
// to doubles, newest first. Session thread only.
#pragma once

namespace scriptlib {

// ---- crisp tests: 1 true, 0 false

// a crosses b (or the value v) upwards / downwards on this bar; both
// comparisons strict.
int crossOver(double* a, double* b);
int crossOver(double* a, double v);
int crossUnder(double* a, double* b);
int crossUnder(double* a, double v);
// a touches b (or v): a cross towards it on this bar, or equality now.
int touch(double* a, double* b);
int touch(double* a, double v);
int rising(double* a);
int falling(double* a);
// a[1] above (below) both neighbours.
int peak(double* a);
int valley(double* a);
// Curvature (a0 - 2 a1 + a2) in percent of a1 (x 50).
double concave(double* a);

// ---- scalar functions

// The larger / smaller; the second on equality (so a NaN second wins).
double max(double a, double b);
int max(int a, int b);
double min(double a, double b);
int min(int a, int b);
// 1, -1 or 0.
double sign(double a);
int sign(int a);
double abs(double a);
int abs(int a);
double ifelse(int c, double a, double b);
// a truncated to int when chosen.
int ifelse(int c, double a, int b);
int ifelse(int c, int a, int b);
double clamp(double x, double lo, double hi);
int clamp(int x, int lo, int hi);
// lo <= x <= hi; for lo > hi (a wrapped range) x >= lo or x <= hi.
int between(double x, double lo, double hi);
int between(int x, int lo, int hi);
// The fractional part of x; the integer part goes to *ip when ip is given.
double modf(double x, double* ip);
double xtest(double x);

}  // namespace scriptlib
