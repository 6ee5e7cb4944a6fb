// Test support for the math functions: a fresh global state outside the
// set-up call with a LookBack of 200, recorded messages, and a small
// deterministic generator for random inputs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/lookback.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"

namespace math_test {

using engine::g;

class Lcg {
 public:
  explicit Lcg(uint64_t seed = 0x5EED5EEDULL) : state_(seed) {}
  double uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  double symmetric() { return 2 * uniform() - 1; }

 private:
  uint64_t state_;
};

class MathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::initGlobalState(0);  // run active, set-up call
    g->RunState &= ~engine::kRunSetup;
    g->LookBack = 200;
    g->CurrentBar = 250;
    g->OptionFlags = 2;
    engine::requireLookBack(engine::kLookBackResetRequest, "");
    engine::recordMessages(true);
    engine::clearRecordedMessages();
  }
  void TearDown() override { engine::recordMessages(false); }

  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& m : engine::recordedMessages()) out.push_back(m.text);
    return out;
  }
};

}  // namespace math_test
