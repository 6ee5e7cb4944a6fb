// The host side of the command exchange over the bridge block, and the
// conversion between terminal times and OLE dates. The terminal side polls
// the block (there is no message to wake it on this platform), so the host
// only writes the command and waits.
//
// One command, in order: wait until the command word is idle; write the
// parameters, clear the results and the acknowledgement; write the text and
// then the command word (release); wait until the terminal has fetched it and
// acknowledges it with the same code (acquire). A command that the terminal
// never fetched is withdrawn at the time-out, so that it can't be carried out
// later. Host instance only; nothing here throws.
#pragma once
#include <cstdint>

#include "plugins/TavroMT4/bridge_block.h"

namespace mt4 {

// Waits, in poll steps, until the command word is idle; the progress callback
// gets 0 after each step. False at the time-out, when the progress callback
// answers 0, or when the block is gone.
bool waitIdle();

// Waits until the terminal acknowledges code; the progress callback gets 1
// after each step. False as waitIdle.
bool waitAck(int32_t code);

// Waits until the heartbeat differs from the value given; the progress
// callback gets 1 after each step. False as waitIdle.
bool waitHeartbeat(int32_t from);

// Runs one command: the first count parameters (the rest are cleared), the
// text (null: none; at most 255 bytes), the code. True when the terminal
// acknowledged it; the results are then those of this command. False when the
// block wasn't idle, the terminal didn't fetch or didn't acknowledge the
// command in time, or the wait was stopped; the results are then cleared.
bool runCommand(int32_t code, const char* text, const double* parameters, int count);

// The result i of the last command.
double result(int i);

// Terminal seconds (its own clock) to an OLE date in UTC, with the block's
// time offset, and back (cut toward zero).
double oleFromTerminal(double seconds, int32_t offset);
double terminalFromOle(double date, int32_t offset);

}  // namespace mt4
