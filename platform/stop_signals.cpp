// SIGINT and SIGTERM of a run as the run's Stop.
#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

namespace platform {
namespace {

volatile sig_atomic_t armedRun = 0;   // a run takes the signals as its Stop
volatile sig_atomic_t received = 0;   // stop signals of the armed run
volatile sig_atomic_t untaken = 0;    // one of them not yet taken by the window
bool installed = false;

// The signal's own default action: the program ends as if no handler existed.
void endAsByDefault(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only when the default action returned (it never should)
}

void stopSignalHandler(int sig) {
  if (!armedRun || received > 0) endAsByDefault(sig);
  received = 1;
  untaken = 1;
}

}  // namespace

void catchStopSignals() {
  if (installed) return;
  installed = true;
  struct sigaction sa = {};
  sa.sa_handler = stopSignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void armStopSignals(bool armed) {
  if (armed) {
    received = 0;
    untaken = 0;
  }
  armedRun = armed ? 1 : 0;
}

void ignoreInterrupts() { signal(SIGINT, SIG_IGN); }

bool takeStopSignal() {
  if (!untaken) return false;
  untaken = 0;
  return true;
}

}  // namespace platform
