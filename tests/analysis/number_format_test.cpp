// Number formatting: every formatter as a table of cases with the texts they must give.
#include "analysis/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "tests/analysis/analysis_fixture.h"

namespace analysis {
namespace {

class NumberFormat : public AnalysisFixture {};

double inf() { return std::numeric_limits<double>::infinity(); }

struct SftoaCase {
  double value;
  int digits;
  const char* text;
};

TEST_F(NumberFormat, SftoaGivesSignificantDigitsOrDecimals) {
  const SftoaCase cases[] = {
      {0, 0, "0"},           {0, 3, "0.0"},          {0, -2, "0.0"},
      {1234.5, 3, "1234"},   {1234.56, 5, "1234.6"}, {123.456, 3, "123"},
      {12.3456, 3, "12.3"},  {1.23456, 3, "1.23"},   {0.5, 3, "0.500"},
      {5, 3, "5.00"},        {5, -2, "5.00"},        {0.00012345, 3, "0.000123"},
      {0.002, -2, "0.0020"}, {-0.0003, 2, "-0.00030"}, {-1234.5, 2, "-1234"},
      {1e-12, 2, "0.000000000"}, {1.5, 0, "2"},      {0.25, 0, "0"},
  };
  for (const SftoaCase& c : cases)
    EXPECT_EQ(std::string(sftoa(c.value, c.digits)), c.text) << c.value << " digits " << c.digits;
}

// writeFixed against the C library's "%.*f": the same bytes and length for
// every value and precision, the cut at the buffer's size included.
void expectFixedAsSnprintf(double value, int decimals, int size) {
  char expected[600], got[600];
  const int expectedLength = snprintf(expected, size, "%.*f", decimals, value);
  std::memset(got, 'x', sizeof got);
  const int length = writeFixed(got, size, value, decimals);
  ASSERT_EQ(length, expectedLength) << value << " %." << decimals << "f size " << size;
  ASSERT_STREQ(got, expected) << value << " %." << decimals << "f size " << size;
}

TEST_F(NumberFormat, WriteFixedGivesTheBytesOfSnprintf) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {
      0, -0.0, 1, -1, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, -0.625,  // binary ties: to even
      1.0705, 1.07055, 1.00005, 2.675, 1.005, 1.015, 0.045, 99.994, 99.995, 999.9995,  // decimal near-ties
      -0.001, -0.0049, 0.0049999, 0.005, 0.0001263, -30.66, 1234.5, 1500, -1234.6, 10705.5,
      0.1 + 0.2, 1.0 / 3, -2.0 / 3, 1e-12, 4.9e-10, 5e-10, 5.1e-10, 123456789.125, 4294967295.5,
      4294967296.25, 562949953421311.5, 4503599627370495.5, 1e15, 1e17, 1e20, -1e300, DBL_MAX,
      -DBL_MAX, DBL_MIN, DBL_MIN / 8, nan, -nan, inf, -inf,
  };
  for (double v : values)
    for (int decimals = 0; decimals <= 12; ++decimals) expectFixedAsSnprintf(v, decimals, 512);
  for (int size = 1; size <= 8; ++size) {  // cut short as snprintf cuts
    expectFixedAsSnprintf(-1234.5678, 2, size);
    expectFixedAsSnprintf(0.5, 0, size);
  }
}

// A sweep of many values of the kinds the log prints: prices and amounts
// whose last digit lands on or next to a decimal half, and values over the
// whole range of magnitudes.
TEST_F(NumberFormat, WriteFixedMatchesSnprintfOverASweep) {
  uint64_t state = 12345;
  auto next = [&]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 32);
  };
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(next() % 10);
    const double unit = std::pow(10.0, -decimals);
    const double sign = next() % 2 ? -1 : 1;
    const double units = static_cast<double>(next() % 2000000);
    const double nearHalf = sign * (units + 0.5) * unit;  // a decimal tie, rounded to binary
    expectFixedAsSnprintf(nearHalf, decimals, 512);
    expectFixedAsSnprintf(std::nextafter(nearHalf, 0.0), decimals, 512);
    expectFixedAsSnprintf(std::nextafter(nearHalf, sign * inf()), decimals, 512);
    const double magnitude = std::ldexp(1.0 + next() / 4294967296.0, static_cast<int>(next() % 120) - 60);
    expectFixedAsSnprintf(sign * magnitude, decimals, 512);
    expectFixedAsSnprintf(std::ldexp(static_cast<double>(next() % 4096) + 0.5, -static_cast<int>(next() % 12)),
                          decimals, 512);  // exact binary ties
  }
}

TEST_F(NumberFormat, FormatNumberByMagnitude) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {7, "7"},        {-250, "-250"}, {1.23456, "1.235"}, {-1.5, "-1.500"},
      {12.346, "12.35"}, {123.46, "123.5"}, {1234.5, "1234"}, {199.96, "200.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(formatNumber(c.value)), c.text) << c.value;
}

TEST_F(NumberFormat, FormatAmountByMagnitudeOrSetDigits) {
  const struct {
    double value;
    int amountDigits;
    const char* text;
  } cases[] = {
      {0, 0, "0000"},          {0.005, 0, "0.0050000"}, {-0.005, 0, "-0.0050000"},
      {0.05, 0, "0.0500"},     {0.5, 0, "0.50"},        {99.994, 0, "99.99"},
      {1500, 0, "1500"},       {-1234.6, 0, "-1235"},   {1500, 3, "1500.000"},
      {0.05, 1, "0.1"},        {0, 3, "0000"},
  };
  for (const auto& c : cases) {
    g->AccountDigit = c.amountDigits;
    EXPECT_EQ(std::string(formatAmount(c.value)), c.text) << c.value << " digits " << c.amountDigits;
  }
}

TEST_F(NumberFormat, SignedAmountAndMoney) {
  g->AccountSymbol = '$';
  EXPECT_STREQ(formatSignedAmount(0), "0");
  EXPECT_STREQ(formatSignedAmount(25.5), "+25.50");
  EXPECT_STREQ(formatSignedAmount(-25.5), "-25.50");
  EXPECT_STREQ(formatSignedAmount(1500), "+1500");
  EXPECT_STREQ(formatMoney(0), "0$");
  EXPECT_STREQ(formatMoney(1234.5), "1234$");
  EXPECT_STREQ(formatMoney(-12.5), "-12.50$");
  g->AccountSymbol = 'E';
  EXPECT_STREQ(formatMoney(0.05), "0.0500E");
}

TEST_F(NumberFormat, PriceRemembersItsPrecision) {
  g->OptionFlags = 1;  // verbosity 1
  const struct {
    double value;
    int mode;
    const char* text;
  } cases[] = {
      {1.123456, 0, "1.1235"},  // 5 significant digits
      {2.5, -1, "2.5000"},      // the remembered 5
      {1.123456, 1, "1.12346"}, // 6 significant digits
      {0.5, -1, "0.500000"},
      {1234.567, 0, "1235"},    // 4 significant digits
      {1234.567, 1, "1234.57"}, // two decimals
      {98.7654, -1, "98.77"},
      {1.123456, 2, "1.123"},   // verbosity 1: 4 significant digits
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::string(formatPrice(c.value, c.mode)), c.text) << c.value << " mode " << c.mode;
  g->OptionFlags = 2;
  EXPECT_STREQ(formatPrice(1.123456, 2), "1.1235");
}

// The bar line's close: formatPrice(value, 0) written into a buffer, its
// text kept while the value stays the same to the bit. Each text is the one
// snprintf gives with the decimals of the precision rule; a value repeated,
// changed and repeated again, a negative zero and the precision remembered
// for mode -1 included.
TEST_F(NumberFormat, WrittenPriceIsTheFormattedOne) {
  g->OptionFlags = 1;
  const struct {
    double value;
    int decimals;  // what five significant digits (four from 10 on) give
  } cases[] = {
      {1.0706, 4},  {1.0706, 4},   {0.91732, 5},   {1.0706, 4},  {1.07064999, 4}, {1.07065, 4},
      {9.99996, 4}, {10.00004, 2}, {123.456, 1},   {1234.56, 0}, {0.0123, 6},     {0.5, 5},
      {-1.25, 4},   {0.0, 1},      {1e-12, 9},     {0.91732, 5},
  };
  for (const auto& c : cases) {
    char out[kTempStringSize + 1];
    const int n = writePrice(out, c.value);
    char reference[64];
    snprintf(reference, sizeof reference, "%.*f", c.decimals, c.value);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), reference) << c.value;
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), formatPrice(c.value, 0)) << c.value;
  }
  char out[kTempStringSize + 1];
  writePrice(out, 0.91732);  // five decimals remembered for mode -1
  EXPECT_STREQ(formatPrice(0.0002, -1), "0.00020000");
  writePrice(out, 123.456);  // four significant digits remembered
  EXPECT_STREQ(formatPrice(0.0002, -1), "0.0002000");
  writePrice(out, 0.0);
  EXPECT_EQ(std::string(out, static_cast<size_t>(writePrice(out, -0.0))), "0.0") << "zero of either sign";
  const double nan = std::nan("");
  const int n = writePrice(out, nan);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), formatPrice(nan, 0));
}

TEST_F(NumberFormat, DurationsByMagnitude) {
  const struct {
    int minutes;
    const char* text;
  } cases[] = {
      {0, "0 minutes"},     {179, "179 minutes"}, {180, "3 hours"},   {4319, "71 hours"},
      {4320, "3 days"},     {43199, "29 days"},   {43200, "4 weeks"}, {525960, "52 weeks"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(formatDuration(c.minutes)), c.text) << c.minutes;
}

TEST_F(NumberFormat, BarsDurationStretchesTradingTimeAboveOneWeek) {
  g->BarPeriod = 60;
  EXPECT_STREQ(barsDuration(2), "120 minutes");
  EXPECT_STREQ(barsDuration(168), "7 days");  // 10080 minutes: not stretched
  // 252 daily bars are a trading year: 362880 minutes become 525960, 52 weeks.
  g->BarPeriod = 1440;
  EXPECT_STREQ(barsDuration(252), "52 weeks");
  // 30 days of trading minutes (43200) are 62614 calendar minutes, 6 weeks.
  EXPECT_STREQ(barsDuration(30), "6 weeks");
  // Ten years of one-minute bars must not overflow.
  g->BarPeriod = 1;
  EXPECT_STREQ(barsDuration(3628800), "521 weeks");
  g->BarPeriod = 0.5;
  EXPECT_STREQ(barsDuration(7), "3 minutes");
}

TEST_F(NumberFormat, PeriodUnits) {
  const struct {
    double minutes;
    int count;
    const char* unit;
  } cases[] = {
      {0.25, 15, "sec"}, {1.0 / 60, 1, "sec"}, {1, 1, "min"},     {15, 15, "min"},
      {60, 1, "hour"},   {240, 4, "hours"},    {90, 90, "min"},   {1440, 24, "hours"},
  };
  for (const auto& c : cases) {
    PeriodUnit u = periodUnit(c.minutes);
    EXPECT_EQ(u.count, c.count) << c.minutes;
    EXPECT_STREQ(u.unit, c.unit) << c.minutes;
  }
}

TEST_F(NumberFormat, RingHoldsTenTexts) {
  const char* first = formatDuration(1);
  const char* texts[9];
  for (int i = 0; i < 9; i++) texts[i] = formatDuration(i + 2);
  EXPECT_STREQ(first, "1 minutes");  // still valid after nine further texts
  for (int i = 0; i < 9; i++) EXPECT_NE(texts[i], first);
  formatDuration(99);  // the eleventh text takes the first buffer again
  EXPECT_STREQ(first, "99 minutes");
}

}  // namespace
}  // namespace analysis
