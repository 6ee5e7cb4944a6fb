// SIGINT and SIGTERM of a run as the run's Stop. While a run is armed, the
// first of these signals is only noted, and the main window takes it at its
// next pump as a press of the running run's Stop; a second one ends the
// program at once, as does any of them while no run is armed (the system's
// default), after an action that the program may set for it. The signals
// are taken by a thread of their own, never by a handler that interrupts
// the program.
#pragma once

namespace platform {

// Takes SIGINT and SIGTERM from now on (once; later calls do nothing). Called
// first in the program, before it starts any thread.
void catchStopSignals();

// Arms (a run starts) or disarms (the run is over) the stop signals. Arming
// forgets a stop taken by an earlier run.
void armStopSignals(bool armed);

// SIGINT is ignored from now on (a process whose runs another process
// stops, which receives the interrupt of the terminal as well).
void ignoreInterrupts();

// True once for a stop signal received while armed.
bool takeStopSignal();

// The action that the signals' thread takes when a signal is about to end
// the program at once, before it ends it (null for none): it runs beside the
// program's other threads, which go on meanwhile, so it guards what it
// shares with them. The last one set holds.
void setEndAtOnceAction(void (*action)());

}  // namespace platform
