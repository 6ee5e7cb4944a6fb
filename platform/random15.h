// The engine's own random generator: 15-bit values 0..32767 from a linear
// congruential generator (multiplier 214013, increment 2531011, bits 16..30),
// which the engine's random functions and sampling rely on.
#pragma once

namespace platform {

void seedRandom15(unsigned seed);
int random15();

}  // namespace platform
