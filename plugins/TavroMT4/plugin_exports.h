// What TavroMT4 exports, in both of its roles. The host side implements the
// broker plug-in interface of engine/broker/broker_plugin.h; the terminal side
// is called by the expert advisor inside the trading terminal, which loads
// the same library: the types below are the ones it calls through.
#pragma once
#include <cstdint>

#define MT4_EXPORT extern "C" __attribute__((visibility("default")))

namespace mt4 {

// MT4Init (demo flag, terminal name, account): opens the account's bridge
// file and marks the terminal side up; 1, or 0 when the file can't be opened.
using MT4InitFunction = int (*)(int demo, const char* terminal, const char* account);
// MT4Command (text out of 256 bytes, values out of 10 doubles): the next
// thing for the terminal to do, as a code with its text and values; 0 when
// there is nothing.
using MT4CommandFunction = int (*)(char* text, double* values);
// MT4Respond (code, unused, values in): the terminal's answer: a quote (170),
// the account report (171), one history bar (173), or the results of the
// command with that code. 1, or 0 without a bridge.
using MT4RespondFunction = int (*)(int code, int unused, const double* values);
// MT4DeInit (): marks the terminal side down, unmaps and deletes the bridge
// file; 1 when the file was deleted.
using MT4DeInitFunction = int (*)();

}  // namespace mt4
