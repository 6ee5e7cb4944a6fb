// The engine's 15-bit random generator. One state for the process; the GUI
// thread is its only user.
#include "platform/random15.h"

#include <cstdint>

namespace platform {

namespace {
uint32_t randomState = 1;
}

void seedRandom15(unsigned seed) { randomState = seed; }

int random15() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}

}  // namespace platform
