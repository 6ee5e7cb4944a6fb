// Floating-point and number-format environment of the process: the x87 control
// word at 53-bit precision, round to nearest, all exceptions masked, and the C
// locale for every number that is formatted or parsed.
#pragma once

namespace platform {

void setDefaultFpuState();      // x87 control word 0x027F and MXCSR 0x1F80
unsigned short fpuControlWord();
void useCLocaleForNumbers();    // LC_NUMERIC "C" for the process

}  // namespace platform
