// The LookBack gate: every function that reads past bars (series, prices,
// indicators, bar lookups) asks requireLookBack for the depth it needs. In the
// set-up call of `run` this raises the run's LookBack; afterwards the first
// request beyond it prints "Error 046" once per run. Also builds the context
// text that such messages name. GUI thread only; not re-entrant.
#pragma once

namespace engine {

// Request codes of requireLookBack.
constexpr int kLookBackResetRequest = 777777;  // clear the request record
constexpr int kLookBackReadRequest = 888888;   // read the request record back

// The gate. n: bars needed; name: the caller's word for messages ("Series",
// "price", "IDX" or ""). Returns the request record (the last value to which
// a request raised LookBack), or 0 when n < 1, LookBack < 1, LookBack checks
// are off (RunState end of bars) or n is the reset code. A request beyond
// LookBack raises it during the set-up call while the script has not loaded
// prices yet; otherwise the first one of the run prints
// "Error 046: <context> LookBack exceeded by <n - LookBack> bars (<n>)" and
// leaves LookBack alone, and every later one raises it silently.
int requireLookBack(int n, const char* name);

// Once per cycle, when the script has set LookBack below the value to which
// its set-up call raised it (a script that sets LookBack on every call of
// `run` undoes the raise from the first bar on): prints "Warning 046: the
// script lowered LookBack to <LookBack> after its set-up had set it to
// <record>", so that the "needs LookBack" and "LookBack exceeded" messages that
// follow it are read against the value the run now has. Called where a
// history reader finds LookBack too short.
void reportLoweredLookBack();

// Script function `checkLookBack`: TimePeriod = n, then requireLookBack of
// n * max(1, TimeFrame) with an empty name.
int checkLookBack(int n);

// Context text of messages: the algorithm name (one asset) or the component or
// asset name (several assets), then a blank and the function text when one is
// given; with one asset and no algorithm the function text alone. The text is
// rebuilt on every call and stays valid until the next one.
const char* contextName(const char* function);

}  // namespace engine
