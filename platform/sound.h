// Sounds of the run (".wav" files in the program folder), played asynchronously
// through a player found on the machine (aplay, paplay); silent when none exists.
#pragma once
#include <string>

namespace platform {

// Returns true when a player was started.
bool playSound(const std::string& wavFile);

}  // namespace platform
