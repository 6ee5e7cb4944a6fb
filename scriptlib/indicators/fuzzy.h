// Fuzzy logic: comparisons and signal tests that return a degree of truth
// between 0 and 1, with a transition zone of FuzzyRange around the crisp
// decision, the fuzzy operators, and the conversions back to crisp values at
// FuzzyLevel. No state. Session thread only.
#pragma once

namespace scriptlib {

// Degree of x below (above) y: 1 when more than FuzzyRange / 2 below, 0 when
// more than that above, linear in between; crisp for a FuzzyRange of 0.
double belowF(double x, double y);
double aboveF(double x, double y);
// 1 for equal values, falling linearly to 0 at a distance of FuzzyRange.
double equalF(double x, double y);
double risingF(double* a);
double fallingF(double* a);
double peakF(double* a);
double valleyF(double* a);
double crossOverF(double* a, double* b);
double crossOverF(double* a, double v);
double crossUnderF(double* a, double* b);
double crossUnderF(double* a, double v);
// min / max / complement, clamped to 0..1.
double andF(double x, double y);
double orF(double x, double y);
double notF(double x);
// x above lo and below hi; for lo > hi (a wrapped range) either.
double betweenF(double x, double lo, double hi);
// 1 when x is above FuzzyLevel.
int fuzzy(double x);
// 1 when equalF(x, y) is above 0.
int eq(double x, double y);

}  // namespace scriptlib
