// SIGINT and SIGTERM of a run as the run's Stop. The two signals are blocked
// in every thread of the program (threads inherit the mask of the thread that
// starts them, and the program's first thread blocks them before it starts
// any) and taken by one thread of their own that waits for them: no handler
// ever interrupts the program's code. Child processes start with no signal
// blocked (platform/process.cpp).
#include "platform/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace platform {
namespace {

std::atomic<bool> armedRun{false};        // a run takes the signals as its Stop
std::atomic<bool> received{false};        // a stop signal came for the armed run
std::atomic<bool> untaken{false};         // ... and the window has not taken it yet
std::atomic<bool> interruptsIgnored{false};
std::atomic<void (*)()> endAtOnceAction{nullptr};
bool installed = false;

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// The signal's own default action, taken in this thread: the program ends
// as if the signal had never been caught.
void endAsByDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only when the default action returned (it never does)
}

void takeSignals() {
  const sigset_t set = stopSignals();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (sig == SIGINT && interruptsIgnored.load()) continue;
    if (!armedRun.load() || received.exchange(true)) {
      if (void (*action)() = endAtOnceAction.load()) action();
      endAsByDefault(sig);
    }
    untaken.store(true);
  }
}

}  // namespace

void catchStopSignals() {
  if (installed) return;
  installed = true;
  const sigset_t set = stopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(takeSignals).detach();
}

void armStopSignals(bool armed) {
  if (armed) {
    received.store(false);
    untaken.store(false);
  }
  armedRun.store(armed);
}

void ignoreInterrupts() {
  interruptsIgnored.store(true);
  if (!installed) signal(SIGINT, SIG_IGN);
}

bool takeStopSignal() { return untaken.exchange(false); }

void setEndAtOnceAction(void (*action)()) { endAtOnceAction.store(action); }

}  // namespace platform
