#include "platform/numerics.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

TEST(NumericsTest, DefaultFpuState) {
  unsigned short odd = 0x0C7F;  // 24-bit precision, round toward zero
  __asm__ volatile("fldcw %0" : : "m"(odd));
  _mm_setcsr(0x7F80);
  platform::setDefaultFpuState();
  EXPECT_EQ(platform::fpuControlWord(), 0x027F);
  EXPECT_EQ(_mm_getcsr(), 0x1F80u);
}

TEST(NumericsTest, NumbersUseThePointWhateverTheEnvironment) {
  // Take the first installed locale that writes a decimal comma, if any.
  bool commaLocale = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (setlocale(LC_ALL, name)) {
      commaLocale = true;
      break;
    }
  }
  platform::useCLocaleForNumbers();
  EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
  char buf[32];
  snprintf(buf, sizeof(buf), "%.2f", 1234.5);
  EXPECT_STREQ(buf, "1234.50");
  double parsed = 0;
  EXPECT_EQ(sscanf("2.75", "%lf", &parsed), 1);
  EXPECT_EQ(parsed, 2.75);
  if (!commaLocale) std::printf("no locale with a decimal comma installed; checked the C locale only\n");
  setlocale(LC_ALL, "C");
}

}  // namespace
