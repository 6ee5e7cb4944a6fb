// The floating-point control words and the number locale of the process.
// Never touches any other locale category.
#include "platform/numerics.h"

#include <clocale>

namespace platform {

void setDefaultFpuState() {
  unsigned short cw = 0x027F;  // 53-bit precision, round to nearest, all masked
  unsigned int csr = 0x1F80;   // all SSE exceptions masked, round to nearest
  __asm__ volatile("fldcw %0" : : "m"(cw));
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
}

unsigned short fpuControlWord() {
  unsigned short cw = 0;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void useCLocaleForNumbers() { setlocale(LC_NUMERIC, "C"); }

}  // namespace platform
