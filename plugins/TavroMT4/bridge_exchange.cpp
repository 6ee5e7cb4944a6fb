// The host side of the command exchange: waits in poll steps against one
// deadline, the command hand-over with its serial number and its withdrawal
// at the time-out, and time conversion.
#include "plugins/TavroMT4/bridge_exchange.h"

#include <cmath>

#include "plugins/TavroMT4/bridge_file.h"
#include "plugins/common/ole_dates.h"
#include "plugins/common/plugin_clock.h"

namespace mt4 {

namespace {

// Waits until done() holds; one poll step at a time, with the progress
// callback after each, until the plug-in's clock passes the deadline
// (monotonicMs).
template <class Done>
bool waitFor(Done done, int progressValue, int64_t deadline) {
  BridgeState& s = state();
  const int step = s.pollStepMs > 0 ? s.pollStepMs : 1;
  for (;;) {
    if (!s.block) return false;
    if (done(s.block)) return true;
    if (monotonicMs() >= deadline) return false;
    plugin_common::pluginClock().sleepMs(step);
    if (s.progress && !s.progress(progressValue)) return done(s.block);
  }
}

int64_t deadlineFromNow() { return monotonicMs() + state().timeoutMs; }

bool idle(const BridgeBlock* b) { return commandWord(b) == kCodeIdle; }

void clearResults(BridgeBlock* b) {
  for (double& r : b->results) store(r, 0.0);
}

// The serial number of the next command: one above the block's last, never 0,
// so that it goes on across logins and host instances of the same file.
int32_t nextSerial(const BridgeBlock* b) {
  const uint32_t next = static_cast<uint32_t>(load(b->commandSerial)) + 1;
  return next == 0 || next > 0x7fffffffu ? 1 : static_cast<int32_t>(next);
}

}  // namespace

int64_t monotonicMs() { return static_cast<int64_t>(plugin_common::pluginClock().monotonicMs()); }

bool waitHeartbeat(int32_t from) {
  return waitFor([from](BridgeBlock* b) { return load(b->heartbeat, std::memory_order_acquire) != from; }, 1,
                 deadlineFromNow());
}

Exchange runCommand(int32_t code, const char* text, const double* parameters, int count) {
  const int64_t deadline = deadlineFromNow();
  if (!waitFor(idle, 0, deadline)) return Exchange::kWithdrawn;
  BridgeBlock* b = state().block;
  const int32_t serial = nextSerial(b);
  for (int i = 0; i < kParameterCount; ++i) store(b->parameters[i], i < count ? parameters[i] : 0.0);
  clearResults(b);
  store(b->acknowledged, 0);
  writeText(b->commandText, kCommandTextSize, text);
  store(b->commandSerial, serial);
  store(b->command, code, std::memory_order_release);
  // The terminal writes its results, the serial it answers and then the
  // acknowledgement; the serial is read after the acknowledgement.
  const auto answered = [code, serial](BridgeBlock* block) {
    return acknowledgement(block) == code && load(block->answerSerial, std::memory_order_acquire) == serial;
  };
  if (waitFor(idle, 0, deadline) && waitFor(answered, 1, deadline)) return Exchange::kAnswered;
  // Not fetched: take the command back, so that the terminal never carries it
  // out late. Fetched but not answered: its results, if they come, are not
  // this call's, and its serial tells so.
  BridgeBlock* still = state().block;
  if (!still) return Exchange::kWithdrawn;
  int32_t expected = code;
  const bool withdrawn = std::atomic_ref<int32_t>(still->command)
                             .compare_exchange_strong(expected, kCodeIdle, std::memory_order_acq_rel);
  if (!withdrawn && answered(still)) return Exchange::kAnswered;  // just in time
  clearResults(still);
  return withdrawn ? Exchange::kWithdrawn : Exchange::kUnanswered;
}

double result(int i) {
  const BridgeBlock* b = state().block;
  return b && i >= 0 && i < kResultCount ? load(b->results[i]) : 0.0;
}

double oleFromTerminal(double seconds, int32_t offset) {
  return plugin_common::oleFromUnixSeconds(seconds + offset);
}

double terminalFromOle(double date, int32_t offset) {
  return std::trunc(plugin_common::unixSecondsFromOle(date)) - offset;
}

}  // namespace mt4
