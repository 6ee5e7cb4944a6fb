// The hand formatter of the log's lines against the C library: every format
// and value gives the bytes and the result that snprintf gives, the cut at
// the buffer's end included, for the conversions done by hand and for those
// left to the library.
#include "engine/messages/text_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace engine {
namespace {

// Both texts into buffers filled alike beforehand: the whole buffers must be
// the same, so nothing is written behind the text either. Cut texts are among
// the cases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
template <typename... Args>
void expectAsSnprintf(size_t size, const char* format, Args... args) {
  char expected[1200], got[1200];
  std::memset(expected, 'x', sizeof expected);
  std::memset(got, 'x', sizeof got);
  const int expectedLength = std::snprintf(expected, size, format, args...);
  const int length = formatText(got, size, format, args...);
  EXPECT_EQ(length, expectedLength) << format << " size " << size;
  EXPECT_EQ(std::string(got, sizeof got), std::string(expected, sizeof expected)) << format << " size " << size;
}
#pragma GCC diagnostic pop

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(TextFormat, LineFormatsGiveTheBytesOfSnprintf) {
  const char* const names[] = {"[EUR/USD:TR:L1234]", "", nullptr, "Short"};
  const int ints[] = {0, 7, -1, 1234567, INT_MAX, INT_MIN};
  for (const char* name : names)
    for (int i : ints) {
      expectAsSnprintf(1024, "\n%s %s %s%i@%s", name, "Long", "%", i, "1.08567");
      expectAsSnprintf(1024, "%d|%u|%c|%%|%s", i, static_cast<unsigned>(i), 'A' + (i & 7), name);
    }
  expectAsSnprintf(1024, "%c%c", 0, 'z');  // a zero character is written and counted
  expectAsSnprintf(1024, "no conversion at all");
  expectAsSnprintf(1024, "");
  expectAsSnprintf(1024, "%u", UINT_MAX);
}

TEST(TextFormat, FixedNumbersGiveTheBytesOfSnprintf) {
  const double values[] = {
      0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, -0.125, 0.375,  // binary ties: to even
      2.675, 1.005, 1.015, 0.045, 99.995, 999.9995, 1.00005, -1.07055,  // decimal near-ties
      1.08567, -30.66, 1234.5, -1234.6, 1e-12, 0.1 + 0.2, 1.0 / 3, -2.0 / 3,
      4294967295.5, 562949953421311.5, 1e15, 1e17, 1e20, -1e300, DBL_MAX, -DBL_MAX, DBL_MIN,
      kNaN, -kNaN, kInf, -kInf,
  };
  const char* const formats[] = {"%.0f", "%.1f", "%.2f", "%.4f", "%.5f", "%.9f", "%.12f", "%f",
                                 "Risk %.0f at", "%.2f,%s,%.2f"};
  for (double v : values)
    for (const char* f : formats) expectAsSnprintf(1024, f, v, "x", -v);
}

// Conversions with flags, widths or other letters go to the library whole.
TEST(TextFormat, OtherConversionsGoToTheLibrary) {
  expectAsSnprintf(1024, "%5.2f|%s", 3.14159, "after");
  expectAsSnprintf(1024, "%-10s|%i", "left", 42);
  expectAsSnprintf(1024, "%x %X %o", 255, 255, 8);
  expectAsSnprintf(1024, "%g %e", 0.0001234, 12345.678);
  expectAsSnprintf(1024, "%.3s|%+d|%05i", "abcdef", 5, 42);
  expectAsSnprintf(1024, "%.f|%.123f", 2.5, 1.0 / 3);
  expectAsSnprintf(1024, "%s %i then %lld", "x", 1, 1234567890123LL);
}

// A text longer than the buffer is cut as snprintf cuts it, with the length
// it would have had.
TEST(TextFormat, TextsThatDoNotFitAreCutAsSnprintfCuts) {
  const std::string longText(1100, 'L');
  for (size_t size = 0; size <= 24; ++size) {
    expectAsSnprintf(size, "\n%s Long %i@%s", "[EUR/USD:TR:L1234]", 12345, "1.08567");
    expectAsSnprintf(size, "%.2f%%|%c", -1234.5678, 'c');
    expectAsSnprintf(size, "%.5f", 1.0 / 3);
  }
  expectAsSnprintf(1024, "%s|%s", longText.c_str(), "tail");
  expectAsSnprintf(1024, "%.9f%s", 1e15, longText.c_str());
}

}  // namespace
}  // namespace engine
