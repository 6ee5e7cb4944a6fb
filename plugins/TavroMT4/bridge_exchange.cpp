// The host side of the command exchange: waits in poll steps, the command
// hand-over with its withdrawal at the time-out, and time conversion.
#include "plugins/TavroMT4/bridge_exchange.h"

#include <cmath>

#include "platform/clock.h"
#include "plugins/TavroMT4/bridge_file.h"

namespace mt4 {

namespace {

constexpr double kUnixEpochOle = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// Waits until done() holds; one poll step at a time, with the progress
// callback after each, until the steps add up to the time-out.
template <class Done>
bool waitFor(Done done, int progressValue) {
  BridgeState& s = state();
  const int step = s.pollStepMs > 0 ? s.pollStepMs : 1;
  for (int waited = 0;;) {
    if (!s.block) return false;
    if (done(s.block)) return true;
    if (waited >= s.timeoutMs) return false;
    platform::sleepMilliseconds(static_cast<uint32_t>(step));
    waited += step;
    if (s.progress && !s.progress(progressValue)) return done(s.block);
  }
}

void clearResults(BridgeBlock* b) {
  for (double& r : b->results) store(r, 0.0);
}

}  // namespace

bool waitIdle() {
  return waitFor([](BridgeBlock* b) { return commandWord(b) == kCodeIdle; }, 0);
}

bool waitAck(int32_t code) {
  return waitFor([code](BridgeBlock* b) { return acknowledgement(b) == code; }, 1);
}

bool waitHeartbeat(int32_t from) {
  return waitFor([from](BridgeBlock* b) { return load(b->heartbeat, std::memory_order_acquire) != from; }, 1);
}

bool runCommand(int32_t code, const char* text, const double* parameters, int count) {
  if (!waitIdle()) return false;
  BridgeBlock* b = state().block;
  for (int i = 0; i < kParameterCount; ++i) store(b->parameters[i], i < count ? parameters[i] : 0.0);
  clearResults(b);
  store(b->acknowledged, 0);
  writeText(b->commandText, kCommandTextSize, text);
  store(b->command, code, std::memory_order_release);
  if (waitIdle() && waitAck(code)) return true;
  // Not fetched: take the command back, so that the terminal never carries it
  // out late. Fetched but not answered: its results, if they come, are not
  // this call's.
  if (BridgeBlock* still = state().block) {
    int32_t expected = code;
    std::atomic_ref<int32_t>(still->command).compare_exchange_strong(expected, kCodeIdle,
                                                                     std::memory_order_acq_rel);
    clearResults(still);
  }
  return false;
}

double result(int i) {
  const BridgeBlock* b = state().block;
  return b && i >= 0 && i < kResultCount ? load(b->results[i]) : 0.0;
}

double oleFromTerminal(double seconds, int32_t offset) {
  return (seconds + offset) / kSecondsPerDay + kUnixEpochOle;
}

double terminalFromOle(double date, int32_t offset) {
  return std::trunc((date - kUnixEpochOle) * kSecondsPerDay) - offset;
}

}  // namespace mt4
