// Price distributions: the distribution of the underlying at expiry from the
// fixture chain's call prices against the Black-Scholes probability
// N(-d2); the volume distribution of an order book by hand; buffer caps.
#include "scriptlib/contracts/price_distribution.h"

#include <gtest/gtest.h>

#include <cmath>

#include "contract_fixture.h"
#include "scriptlib/contracts/contract_chain.h"

namespace {

using namespace contracts_test;
using namespace scriptlib;

class PriceDistributionTest : public ContractTest {};

TEST_F(PriceDistributionTest, ChainDistributionIsTheModelsProbability) {
  writeRows("History/SPY_2020.t8", fixtureChain());
  ASSERT_GT(contractUpdate("", 0, 0), 0);
  engine::ContractEntry* selected = contract(1, 40, 120);
  const int points = contractCPD(10);
  EXPECT_EQ(points, 101);  // strikes 50 to 150 of the nearest expiry
  EXPECT_EQ(g->CurrentContract, selected);  // restored

  const BlackScholes bs{100, 15.5 / 365};
  double worst = 0;
  for (double k = 60; k <= 140; k += 0.5) {
    const double expected = 100 * bs.cdf(k);
    worst = std::max(worst, std::fabs(cpd(k) - expected));
    EXPECT_NEAR(cpd(k), expected, 1.0) << k;
  }
  RecordProperty("worst_cpd_error_percent", std::to_string(worst));
  EXPECT_NEAR(cpd(10), 0, 1e-9);     // below the lowest strike
  EXPECT_NEAR(cpd(1000), 100, 0.5);  // above the highest
  // Quantiles: the price where the model's probability reaches the percent.
  const double sd = kSigma * std::sqrt(15.5 / 365);
  for (double percent : {10.0, 25.0, 50.0, 75.0, 90.0}) {
    // N(-d2) = p  =>  k = s exp(-sd z + sd^2/2) with N(-z) = p; solved by bisection.
    double lo = 50, hi = 150;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (100 * bs.cdf(mid) < percent ? lo : hi) = mid;
    }
    EXPECT_NEAR(cpdv(percent), lo, 0.02 * 100 * sd * 4) << percent;
  }
}

TEST_F(PriceDistributionTest, ChainWithOneCallWarns) {
  std::vector<ChainRow> rows = {optionRow(kNewest, 100, kExpiries[0], 0, 1, 100),
                                optionRow(kOlder, 100, kExpiries[0], 1, 1, 100)};
  writeRows("History/SPY_2020.t8", rows);
  ASSERT_EQ(contractUpdate("", 0, 0), 1);
  EXPECT_LE(contractCPD(10), 1);
  EXPECT_EQ(messages(), "\nWarning 011: contractCPD - no contracts at bar #5!");
}

// Bids 1.10 (5), 1.09 (10), 1.08 (20), a far bid 0.50 (100); asks 1.11 (4),
// 1.12 (8), a far ask 2.00 (50).
std::vector<BookRow> book() {
  return {{kJan2, -1.10f, 5},  {kJan2, 1.12f, 8},   {kJan2, -1.09f, 10}, {kJan2, -0.50f, 100},
          {kJan2, 1.11f, 4},   {kJan2, -1.08f, 20}, {kJan2, 2.00f, 50},  {kJan2 - 1, 1.5f, 1}};
}

TEST_F(PriceDistributionTest, OrderBookVolumeFromTheCentreOutwards) {
  std::vector<BookRow> rows = book();
  EXPECT_EQ(orderCVD(rows.data(), 0, 0.1), 5);  // the far quotes are out of range
  const double scale = 100.0 / 35;             // the bids' total is 100 %
  // The quotes' prices are floats: 1e-3 percent covers their rounding.
  EXPECT_NEAR(cpd(-1.10), 5 * scale, 1e-3);
  EXPECT_NEAR(cpd(-1.09), 15 * scale, 1e-3);
  EXPECT_NEAR(cpd(-1.085), 25 * scale, 1e-3);
  EXPECT_NEAR(cpd(-1.0), 35 * scale, 1e-4);   // beyond the last bid
  EXPECT_NEAR(cpd(-1.2), 5 * scale, 1e-4);    // before the first bid
  EXPECT_NEAR(cpd(1.115), 8 * scale, 1e-3);
  EXPECT_NEAR(cpd(1.5), 12 * scale, 1e-4);
  EXPECT_NEAR(cpdv(-50), 1.09 - 0.01 * 2.5 / 20, 1e-5);
  EXPECT_NEAR(cpdv(20), 1.11 + 0.01 * (20 / scale - 4) / 8, 1e-5);
  EXPECT_NEAR(cpdv(0), 1.105, 1e-6);

  // Without a range all quotes of the moment count.
  EXPECT_EQ(orderCVD(rows.data(), 0, 0), 7);
  EXPECT_NEAR(cpd(-0.5), 100, 1e-4);
  EXPECT_NEAR(cpd(2.0), 62 * 100.0 / 135, 1e-4);
}

TEST_F(PriceDistributionTest, CountsAreCappedAtTheBuffers) {
  std::vector<BookRow> rows(6000, BookRow{kJan2, 1.2f, 1});
  rows[0].price = -1.0f;
  EXPECT_EQ(orderCVD(rows.data(), 6000, 0), 5000);
  EXPECT_EQ(orderCVD(rows.data(), 0, 0), 5000);  // rows of one moment, at most 5000
  EXPECT_NEAR(cpd(5.0), 4999 * 100.0, 1e-6);
  EXPECT_EQ(orderCVD(nullptr, 3, 0), 0);
  EXPECT_EQ(messages(), "\nError 011: quoteCVD - no quotes at bar #5!");
}

}  // namespace
