// The program's version texts: the title shows "2.03", the banner and the
// trading log add ".4"; the script function `version` returns the number.
#pragma once
#include <cstdlib>

namespace engine {

inline constexpr const char* kVersionText = "2.03";
inline constexpr const char* kSubVersionText = ".4";

// The version as a number: the version text plus 0.01 times the sub-version
// text's value plus 0.0004 (2.0344).
inline double version() {
  return std::atof(kVersionText) + 0.01 * std::atof(kSubVersionText) + 0.0004;
}

}  // namespace engine
