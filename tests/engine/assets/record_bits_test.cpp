// The integer answers of the history load's record checks against the
// floating-point arithmetic they stand for, over tables of times and prices
// that include -0, NaN, infinities, subnormals, binade edges, minute steps,
// weekend gaps and differences a unit either side of the limit; and the
// record check itself (checkRecord) against its rule, pair by pair.
#include "engine/assets/record_bits.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/assets/asset_record.h"
#include "engine/assets/history_checks.h"
#include "engine/assets/price_access.h"
#include "tests/engine/assets/assets_test_support.h"

namespace engine {
namespace {

using assets_test::AssetsTest;
using RecordBitsTest = AssetsTest;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMonday = 45299.5;  // 2024-01-08 12:00

std::vector<double> timesAround(double t) {
  std::vector<double> out = {t, -t, std::nextafter(t, 0.0), std::nextafter(t, kInf)};
  for (int k = 1; k <= 90; ++k) out.push_back(t - k / 1440.0);
  for (double d : {1.0 / 24, 2.0, 2.5, 3.0, 1.0 / 86400000})
    for (double u = t - d, n = 0; n < 4; ++n, u = std::nextafter(u, kInf)) out.push_back(u);
  return out;
}

// Every answer given must be the subtraction's; the count of answers given.
int checkDifferences(double limit, const std::vector<double>& times) {
  record_bits::DifferenceBelow below(limit);
  int answered = 0;
  for (double newer : times)
    for (double older : times) {
      const int answer = below(newer, older);
      if (answer < 0) continue;
      ++answered;
      EXPECT_EQ(answer == 1, newer - older < limit) << std::hexfloat << newer << " - " << older << " < " << limit;
    }
  return answered;
}

TEST_F(RecordBitsTest, DifferenceBelowAnswersAsTheSubtraction) {
  std::vector<double> times = {0.0,  -0.0, kNan, -kNan, kInf, -kInf, DBL_MIN, DBL_MIN / 4, DBL_MAX,
                               1e-300, 1.0, 32768.0, std::nextafter(32768.0, 0.0), 65536.0,
                               std::nextafter(65536.0, 0.0), -43000.0};
  for (double t : timesAround(kMonday)) times.push_back(t);
  for (double t : timesAround(32768.0 + 1.0 / 48)) times.push_back(t);  // across a binade edge
  for (double limit : {1.0 / 24, 1.0 / 1440, 1.5, 3e-9, 1e10, DBL_MIN}) checkDifferences(limit, times);

  // The common questions are answered, not handed back: a minute, a weekend.
  record_bits::DifferenceBelow hour(1.0 / 24);
  EXPECT_EQ(hour(kMonday, kMonday - 1 / 1440.0), 1);
  EXPECT_EQ(hour(kMonday, kMonday - 2.0), 0);
  EXPECT_EQ(hour(kMonday - 2.0, kMonday), 1) << "a negative difference";
  EXPECT_GT(checkDifferences(1.0 / 24, timesAround(kMonday)), 8000);
}

TEST_F(RecordBitsTest, DifferenceBelowOverRandomTimesNearTheLimit) {
  std::mt19937_64 random(55);
  std::uniform_real_distribution<double> day(33000, 65000), exponent(-12, 2);
  record_bits::DifferenceBelow hour(1.0 / 24);
  int answered = 0;
  for (int i = 0; i < 200000; ++i) {
    const double older = day(random);
    double newer = older + (i % 2 ? std::pow(10.0, exponent(random)) : 1.0 / 24);
    for (int k = static_cast<int>(random() % 5); k > 0; --k) newer = std::nextafter(newer, i % 3 ? kInf : 0.0);
    const int answer = hour(newer, older);
    if (answer < 0) continue;
    ++answered;
    ASSERT_EQ(answer == 1, newer - older < 1.0 / 24) << std::hexfloat << newer << " - " << older;
  }
  EXPECT_EQ(answered, 200000) << "times of one binade are always answered";
}

float floatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Whenever withinSteps says a pair is within the ratio, the outlier test
// passes it; and a price that moved a little is within for a usual ratio.
TEST_F(RecordBitsTest, WithinStepsOnlyWherePricesPassTheOutlierTest) {
  const std::vector<float> specials = {0.0f,    -0.0f,   FLT_MIN, FLT_MIN / 8, FLT_MAX, INFINITY, -INFINITY,
                                       NAN,     -1.1f,   1.1f,    1.1001f,     1.0f,    2.0f,     0.5f,
                                       1e-30f,  1e30f};
  std::mt19937 random(7);
  for (double r : {2.0, 1.0001, 1.00009, 1.2, 1.5, 10.0, 1e6, 1.0, 0.5, 0.0, -2.0, kNan, kInf}) {
    g->OutlierRatio = r;
    const int32_t steps = record_bits::ratioSteps(r);
    auto check = [&](float a, float b) {
      if (record_bits::withinSteps(record_bits::bitsOf(a), record_bits::bitsOf(b), steps))
        ASSERT_EQ(isPriceOutlier(a, b), 0) << std::hexfloat << a << " " << b << " ratio " << r;
    };
    for (float a : specials)
      for (float b : specials) check(a, b);
    // Pairs at and around the steps allowed, and at the ratio itself.
    for (int i = 0; i < 20000; ++i) {
      const uint32_t a = 0x00800000u + random() % (0x7F7FFFFFu - 0x00800000u);
      const int32_t reach = steps < 0 ? 4 : steps;
      const uint32_t apart = static_cast<uint32_t>(reach) + random() % 5 - 2;
      const uint32_t b = random() % 2 && a > apart ? a - apart : a + apart;
      check(floatOf(a), floatOf(b));
      check(floatOf(a), static_cast<float>(floatOf(a) * (std::isfinite(r) ? r : 2.0)));
    }
  }
  g->OutlierRatio = 2;
  const int32_t steps = record_bits::ratioSteps(2);
  EXPECT_TRUE(record_bits::withinSteps(record_bits::bitsOf(1.1000f), record_bits::bitsOf(1.1050f), steps));
  EXPECT_FALSE(record_bits::withinSteps(record_bits::bitsOf(1.1f), record_bits::bitsOf(3.4f), steps));
}

// checkRecord damps a record's price towards its newer neighbour's exactly
// when the two lie less than an hour apart and the outlier test fails.
TEST_F(RecordBitsTest, CheckRecordDampsAsTheRuleSays) {
  g->DataFlags = kDataCandles;
  g->GapDays = 0;
  struct Case {
    double distance;  // days from cur back to... prev.time - cur.time
    float high, previousHigh;
    double ratio;
  };
  const double justUnderHour = std::nextafter(kMonday, 0.0) - (kMonday - 1.0 / 24);
  const std::vector<Case> cases = {
      {1 / 1440.0, 1.10f, 1.11f, 2.0},   {1 / 1440.0, 3.40f, 1.10f, 2.0},  {1 / 1440.0, 3.40f, 1.10f, 4.0},
      {1 / 1440.0, 1.10f, 1.11f, 1.001}, {30 / 1440.0, 0.40f, 1.10f, 1.5}, {1.0 / 24, 3.40f, 1.10f, 1.5},
      {justUnderHour, 3.4f, 1.1f, 1.5},  {2.0, 3.40f, 1.10f, 1.5},         {-1 / 1440.0, 3.40f, 1.10f, 1.5},
      {1 / 1440.0, NAN, 1.10f, 1.5},     {1 / 1440.0, 0.0f, 1.10f, 1.5},   {1 / 1440.0, -0.0f, 1.10f, 1.5},
      {1 / 1440.0, 1.1f, FLT_MIN / 8, 1.5}, {1 / 1440.0, 1.10f, 1.12f, 0.0},  {1 / 1440.0, 1.10f, 1.12f, kNan},
  };
  for (const Case& c : cases) {
    g->OutlierRatio = c.ratio;
    BarRecord prev = {kMonday, c.previousHigh, 1.0f, 1.05f, 1.05f, 0, 0};
    BarRecord cur = {kMonday - c.distance, c.high, 0.5f, 0.6f, 0.6f, 0, 0};
    const bool near = prev.time - cur.time < 1.0 / 24;
    const float expected = near && isPriceOutlier(cur.high, prev.high) ? 0.1f * cur.high + 0.9f * prev.high : cur.high;
    checkRecord(reinterpret_cast<uint8_t*>(&cur), reinterpret_cast<const uint8_t*>(&prev));
    uint32_t got, want;
    std::memcpy(&got, &cur.high, sizeof got);
    std::memcpy(&want, &expected, sizeof want);
    EXPECT_EQ(got, want) << "distance " << c.distance << " high " << c.high << " ratio " << c.ratio;
  }
}

}  // namespace
}  // namespace engine
