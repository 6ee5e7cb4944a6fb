// The host functions of the corpus scripts (corpus_host.cpp), as the test that
// registers them with the compiler library sees them.
#pragma once

#define __stdcall __attribute__((stdcall))

int __stdcall hostScale(int n, double factor);
double hostMean(double a, double b, int weight);
int hostCount(int step);
void resetHostCount();
void* hostCalculator(int base);
int compareStrings(const char* a, const char* b);
