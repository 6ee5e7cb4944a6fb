// The host side of the command exchange over the bridge block, and the
// conversion between terminal times and OLE dates. The terminal side polls
// the block (there is no message to wake it on this platform), so the host
// only writes the command and waits.
//
// One command, in order: wait until the command word is idle; write the
// parameters, clear the results and the acknowledgement; write the text, the
// command's serial number and then the command word (release); wait until
// the terminal has fetched it and acknowledges it with the same code and the
// same serial (acquire). The whole exchange, from the wait for an idle word
// to the answer, gets one time-out (BrokerCommand 170). A command that the
// terminal never fetched is withdrawn at the time-out, so that it can't be
// carried out later; the late answer of one it fetched carries the old
// serial and is ignored. Host instance only; nothing here throws.
#pragma once
#include <cstdint>

#include "plugins/TavroMT4/bridge_block.h"

namespace mt4 {

// How a command went.
enum class Exchange {
  kAnswered,   // the terminal acknowledged it; the results are its own
  kWithdrawn,  // the terminal never fetched it (or the block was busy or gone): it is not carried out
  kUnanswered, // fetched but not acknowledged in time: the terminal may carry it out or have done so
};

// Waits until the heartbeat differs from the value given, at most the
// time-out; the progress callback gets 1 after each step. False at the
// time-out, when the progress callback answers 0, or when the block is gone.
bool waitHeartbeat(int32_t from);

// Runs one command: the first count parameters (the rest are cleared), the
// text (null: none; at most 255 bytes), the code. The progress callback gets
// 0 while the command waits to be sent or fetched and 1 while it waits for
// the answer; an answer of 0 ends the wait. Unless answered, the results are
// cleared.
Exchange runCommand(int32_t code, const char* text, const double* parameters, int count);

// The result i of the last command.
double result(int i);

// Milliseconds of the plug-in's monotonic clock (time-outs, the heartbeat's
// age).
int64_t monotonicMs();

// Terminal seconds (its own clock) to an OLE date in UTC, with the block's
// time offset, and back (cut toward zero).
double oleFromTerminal(double seconds, int32_t offset);
double terminalFromOle(double date, int32_t offset);

}  // namespace mt4
