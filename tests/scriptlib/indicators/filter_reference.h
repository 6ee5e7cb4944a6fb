// Test support for the library's own filters and averages: the bar loop runs
// an indicator on a series that the "script" builds from the closes, as
// `series(priceClose(), 0)` does, and the reference recomputes the same
// outputs from the closes by the filter's difference equation.
#pragma once
#include <algorithm>
#include <functional>
#include <vector>

#include "tests/scriptlib/indicators/indicator_fixture.h"

namespace indicators_test {

class FilterTest : public IndicatorTest {
 protected:
  static constexpr int kFirst = 0;
  static constexpr int kLast = 299;

  void SetUp() override {
    IndicatorTest::SetUp();
    g->LookBack = 50;
  }

  // The input series at bar b, k bars back: created on the first bar filled
  // with that bar's close, then shifted once per bar.
  double in(int b, int k) const { return bars.close[std::max(b - k, kFirst)]; }

  // Runs indicator(input series) over the bars kFirst..kLast.
  std::vector<double> run(const std::function<double(double*)>& indicator) {
    return runBars(kFirst, kLast, [&](int b) { return indicator(engine::series(bars.close[b], 0)); });
  }

  // A recursion over the same bars: out[b] = step(b, y), where y(k) is the
  // output k bars back and `init` stands for the outputs before the first bar.
  using Past = std::function<double(int)>;
  static std::vector<double> recurse(double init, const std::function<double(int, const Past&)>& step) {
    std::vector<double> out;
    for (int b = kFirst; b <= kLast; b++) {
      const Past y = [&](int k) { return b - k < kFirst ? init : out[b - k - kFirst]; };
      out.push_back(step(b, y));
    }
    return out;
  }

  // The same outputs, bar by bar.
  static void expectSame(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
      ASSERT_NEAR(got[i], want[i], 1e-12 * (1 + std::fabs(want[i]))) << "bar " << i + kFirst;
  }
};

}  // namespace indicators_test
