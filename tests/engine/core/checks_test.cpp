// Argument checks and the rate-limited "Error 011" report.
#include "engine/core/checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace engine {
namespace {

// Checks how numbers are told from addresses and from NaN or infinity, and how failing calls are
// reported. The first two tests need no state. The report tests start from a fresh global state
// with a small error budget and read the printed text back from the recorded messages.
TEST(ChecksTest, PlainNumbersAndSeriesPointersAreTold) {
  EXPECT_EQ(isPlainNumber(5), 1);
  EXPECT_EQ(isPlainNumber(0), 1);
  EXPECT_EQ(isPlainNumber(99998), 1);
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {{12000.0, 0}, {1.2345, 1}, {0.0, 1},     {-0.0, 1},  {1e-7, 0},
                        {-1e-6, 0},   {2e-6, 1},   {-5000.0, 1}, {9999.0, 0}, {9998.9, 1},
                        {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    double x = c.value;
    // The address of x goes in as an integer, and the value stored there decides: 2e-6 and 9998.9
    // pass, 1e-7 and 9999.0 do not.
    EXPECT_EQ(isPlainNumber(reinterpret_cast<uintptr_t>(&x)), c.expected) << c.value;
  }
}

TEST(ChecksTest, InvalidNumbersAreNanAndInfinities) {
  EXPECT_EQ(isInvalidNumber(std::nan("")), 1);
  EXPECT_EQ(isInvalidNumber(INFINITY), 1);
  EXPECT_EQ(isInvalidNumber(-INFINITY), 1);
  EXPECT_EQ(isInvalidNumber(1e308), 0);
  EXPECT_EQ(isInvalidNumber(0.0), 0);
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initGlobalState(0);
    // Set anew for each test, because reports use the budget up and it lives outside the fixture.
    errorBudget = 2;
    recordMessages(true);
    clearRecordedMessages();
  }
  void TearDown() override { recordMessages(false); }
};

TEST_F(ReportTest, InvalidParameterReportsStopAfterTheBudget) {
  g->OptionFlags = 2;
  EXPECT_EQ(reportInvalidParameter("EMA"), 0.0);
  EXPECT_EQ(reportInvalidParameter(nullptr), 0.0);
  // The budget of 2 is spent by now: the call still returns 0.0 but adds no third message.
  EXPECT_EQ(reportInvalidParameter("RSI"), 0.0);
  ASSERT_EQ(recordedMessages().size(), 2u);
  EXPECT_EQ(recordedMessages()[0].text, "\nError 011: EMA invalid parameters");
  EXPECT_EQ(recordedMessages()[0].printMode, 0x80005);
  EXPECT_EQ(recordedMessages()[1].text, "\nError 011: Function invalid parameters");
}

TEST_F(ReportTest, InvalidParameterIsSilentBelowVerbosityTwo) {
  // Level 1 together with kOptDiagnostics shows that this flag does not raise the verbosity.
  g->OptionFlags = 1 | kOptDiagnostics;
  reportInvalidParameter("EMA");
  EXPECT_TRUE(recordedMessages().empty());
  EXPECT_EQ(errorBudget, 2) << "a silent call spends nothing";
}

TEST_F(ReportTest, NotAvailableReport) {
  reportNotAvailable("BrokerTrade");
  ASSERT_EQ(recordedMessages().size(), 1u);
  EXPECT_EQ(recordedMessages()[0].text, "\nError 063: BrokerTrade not available");
  EXPECT_EQ(recordedMessages()[0].printMode, 0x20005);
}

}  // namespace
}  // namespace engine
