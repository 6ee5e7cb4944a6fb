// Script random numbers on the engine's 15-bit generator.
#include "engine/core/random.h"

#include "platform/random15.h"

namespace engine {

double random() { return (platform::random15() - 16383) / 16383.0; }

void seed(int s) { platform::seedRandom15(static_cast<unsigned>(s)); }

}  // namespace engine
