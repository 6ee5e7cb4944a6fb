#include "platform/numerics.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>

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

// floorToInt against the library's floor, on and around whole numbers, for
// negative values and at the ends of the int range.
TEST(NumericsTest, FloorToIntAgreesWithFloor) {
  const double values[] = {0.0,  -0.0, 0.5,  -0.5, 1.0, -1.0, 1 - 1e-16, -1 + 1e-16, 45351.0,
                           45351.999999999, 45352.0 - 1e-11, -45351.25, 1e-300, -1e-300, 2147483647.0,
                           2147483646.5, -2147483648.0, -2147483647.5};
  for (double v : values)
    EXPECT_EQ(platform::floorToInt(v), static_cast<int>(std::floor(v))) << std::setprecision(17) << v;
  for (double v = -3e6; v < 3e6; v += 1234.567)
    ASSERT_EQ(platform::floorToInt(v), static_cast<int>(std::floor(v))) << std::setprecision(17) << v;
  // Outside the int range and NaN: the lowest int, as the converted floor reads on this machine.
  for (double v : {2147483648.0, -2147483648.5, -2147483649.0, 1e300, -1e300, double(NAN), double(INFINITY)})
    EXPECT_EQ(platform::floorToInt(v), INT_MIN) << v;
}
