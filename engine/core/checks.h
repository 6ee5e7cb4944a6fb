// Argument checks and rate-limited reports shared by the script functions:
// invalid numbers, the plain-number-or-series test, and the "Error 011" and
// "Error 063" reports. GUI thread only.
#pragma once
#include <cmath>
#include <cstdint>

namespace engine {

// Reports of invalid parameters left in this run; the TA-Lib buffer set-up sets
// it to 2 at each run start, and the TA-Lib binding's own errors share it.
extern int errorBudget;

// 1 for NaN or an infinite value (inline: every price read asks it).
inline int isInvalidNumber(double value) { return std::isnan(value) || std::isinf(value) ? 1 : 0; }

// For an argument that is a series pointer or a plain number: 1 when w, as an
// unsigned number, is below 99999 (a plain value). Otherwise w points to a
// double x: 1 when x is exactly 0, 0 when |x| <= 0.000001 or x is NaN, 1 when
// |x| < 9999, else 0.
int isPlainNumber(uintptr_t w);

// Below verbosity 2 nothing. Otherwise takes one from the error budget and,
// while the budget was at least 1, prints "\nError 011: <function> invalid
// parameters" ("Function" when null). Returns 0.
double reportInvalidParameter(const char* function);

// "\nError 063: <name> not available".
void reportNotAvailable(const char* name);

}  // namespace engine
