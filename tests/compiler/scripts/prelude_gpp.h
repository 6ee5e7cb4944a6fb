// What g++ sees before a corpus script: the C run-time's own headers, the
// script language's spellings as C++, and the host functions (corpus_host.cpp
// defines them for both builds).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#define _sizeof sizeof
#define __stdcall __attribute__((stdcall))
int __stdcall hostScale(int n, double factor);
double hostMean(double a, double b, int weight);
int hostCount(int step);
