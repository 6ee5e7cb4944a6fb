// The signal copies of open trades: every open trade keeps its own copy until
// it closes, also when more trades are open than a block has slots; closing
// gives the room back; the end of a cycle frees everything.
#include <set>

#include "analysis/learning/signal_buffers.h"
#include "learning_fixture.h"

namespace analysis {
namespace {

using SignalBufferTest = LearningTest;

TEST_F(SignalBufferTest, OpenTradesNeverShareACopy) {
  // 1500 trades open at once, more than the 1000 slots of the first block.
  const int n = 4;
  std::vector<double*> copies;
  for (int t = 0; t < 1500; ++t) {
    double* copy = allocSignalBuffer(n);
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < n; ++i) copy[i] = t * 10 + i;
    copies.push_back(copy);
  }
  EXPECT_EQ(signalSlotsInUse(), 1500);
  std::set<double*> distinct(copies.begin(), copies.end());
  EXPECT_EQ(distinct.size(), copies.size());
  // Every trade still finds its own signals.
  for (int t = 0; t < 1500; ++t)
    for (int i = 0; i < n; ++i) ASSERT_EQ(copies[t][i], t * 10 + i) << t;
}

TEST_F(SignalBufferTest, ClosedTradesGiveTheirRoomBack) {
  std::vector<double*> copies;
  for (int t = 0; t < kSignalSlots; ++t) copies.push_back(allocSignalBuffer(3));
  // Counting down from the top of the block.
  EXPECT_EQ(copies[1], copies[0] - 3);
  releaseSignalBuffer(copies[500]);
  EXPECT_EQ(signalSlotsInUse(), kSignalSlots - 1);
  // The ring comes round and finds the one free slot.
  EXPECT_EQ(allocSignalBuffer(3), copies[500]);
  // Now full: a new block.
  double* next = allocSignalBuffer(3);
  EXPECT_TRUE(next < copies.back() || next > copies.front());
  freeSignalBuffers();
  EXPECT_EQ(signalSlotsInUse(), 0);
}

TEST_F(SignalBufferTest, LargerRequestsGetRoomOfTheirSize) {
  double* small = allocSignalBuffer(2);
  double* large = allocSignalBuffer(21);
  ASSERT_NE(large, nullptr);
  for (int i = 0; i < 21; ++i) large[i] = i;
  small[0] = small[1] = -1;
  for (int i = 0; i < 21; ++i) EXPECT_EQ(large[i], i);
  EXPECT_EQ(allocSignalBuffer(0), nullptr);
}

TEST_F(SignalBufferTest, ClosingTradeRecordsItsOwnSignals) {
  component("EUR/USD", "X");
  ruleTraining();
  engine::ComponentStatus* s = g->LongStatus;
  // The advise call lets the trades through; each trade copies the signals of its bar.
  std::vector<double*> trades;
  for (int bar = 0; bar < 1200; ++bar) {
    double signals[2] = {double(bar), bar * 0.5};
    ASSERT_EQ(adviseLong(kAdvisePerceptron, 0, signals, 2), 100);
    double* copy = allocSignalBuffer(s->SignalCount + 1);
    for (int i = 0; i < s->SignalCount; ++i) copy[i] = adviseSignals().signals[i];
    trades.push_back(copy);
  }
  // The first trade closes last, after 1199 others opened behind it.
  exportTrainingSamples(trades[1], s, -2);
  exportTrainingSamples(trades[0], s, 3);
  EXPECT_EQ(sampleText(s), "1.00000,0.50000,-1\n0.00000,0.00000,1\n");
  EXPECT_EQ(signalSlotsInUse(), 1198);
}

}  // namespace
}  // namespace analysis
