// The normal distribution (`cdf`, `qnorm`, `dnorm`), rounding to a step,
// uniform random numbers and random walks for Monte Carlo tests, and the
// portfolio weight distribution with caps. Random numbers come from the
// engine's 15-bit generator (platform/random15.h), so a seed repeats a run.
// Session thread only; nothing here keeps state beyond RoundStep and the
// generator.
#pragma once

namespace scriptlib {

// Standard normal distribution function (Abramowitz-Stegun rational
// approximation, error below 1.5e-7).
double cdf(double z);
// Inverse standard normal distribution (Wichura's AS 241); 0 for p outside
// 0..1 and for p exactly 0 or 1.
double qnorm(double p);
// Normal density with mean mu and deviation sigma.
double dnorm(double x, double mu, double sigma);

// x rounded to a multiple of Step (0 takes RoundStep, the step used last;
// the step used is stored there). Steps below 0.5 round the fraction to
// 1 / floor(1 / Step). x unchanged when no step was ever given.
double roundto(double x, double Step);

// A uniform random number in 0..Max: rand() x Max / 32767 with the engine's
// generator, Max when that is not below Max.
double random(double Max);
// random(1.0).
double genNoise();

// A random walk built from the steps of In[0..n-1]: Method flag 4 removes
// the trend (In[n-1] - In[0]) / (n - 1) from every step, flag 32 shuffles
// the steps (needs Out), flag 64 draws them with replacement; without flags
// the walk repeats In. Out (optional) receives the walk, starting at In[0].
// Returns the walk's last value; 0 for n < 2 or no input.
double randomize(int Method, double* Out, double* In, int Length);

// Weights of the M largest of N Values, proportional to their positive parts
// and summing to 1; every other weight 0. With Caps, a weight above its cap
// is cut to it and the excess spread over the uncapped weights in proportion.
// Returns the sum of the weights (1 without caps), 0 when no value is
// positive; reports "distribute0" for M or N of 0 or a missing array.
double distribute(double* Weights, double* Values, int N, int M, double* Caps);
// The same with one Cap for every element; Cap 0 means no caps.
double distribute(double* Weights, double* Values, int N, int M, double Cap);

}  // namespace scriptlib
