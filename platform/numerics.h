// Floating-point and number-format environment of the process: the x87 control
// word at 53-bit precision, round to nearest, all exceptions masked, and the C
// locale for every number that is formatted or parsed.
#pragma once

namespace platform {

void setDefaultFpuState();      // x87 control word 0x027F and MXCSR 0x1F80
unsigned short fpuControlWord();
void useCLocaleForNumbers();    // LC_NUMERIC "C" for the process

// static_cast<int>(std::floor(x)) without the library call, which on this
// 32-bit build saves and restores the whole x87 environment and costs more
// than the rest of a bar's date arithmetic. Outside the int range and for NaN
// the result is INT_MIN, as the conversion of the library's floor gives.
inline int floorToInt(double x) {
  constexpr int kLowest = -2147483647 - 1;
  if (!(x >= -2147483648.0 && x < 2147483648.0)) return kLowest;
  int i = static_cast<int>(x);  // toward zero
  if (static_cast<double>(i) > x && i != kLowest) --i;
  return i;
}

}  // namespace platform
