// The script functions `random` and `seed`. Every random number of the engine
// and the script library comes from the platform's 15-bit generator
// (platform/random15.h), never from rand(), so that a seed gives the same
// sequence on every machine.
#pragma once

namespace engine {

// (r - 16383) / 16383.0 with r from 0..32767: a value in -1 .. 1.00006.
double random();
void seed(int s);

}  // namespace engine
