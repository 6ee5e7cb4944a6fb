// The signal copies of open trades ("SIG" blocks): when the trade engine opens
// a trade for a component that takes its objective from the trade result, it
// takes room for the component's signals here and copies them in; the copy
// belongs to the trade until it closes, when exportTrainingSamples records it
// and gives the room back (releaseSignalBuffer does the same for a trade that
// closes without recording). A slot in use is never handed out again, so no
// trade ever sees another trade's signals. freeSignalBuffers ends every copy
// at the end of a cycle, together with the perceptron's sample arrays.
// Memory comes from the engine allocator. GUI thread only.
#pragma once

namespace analysis {

// Slots per block: the first request of n doubles sizes a block of
// n x kSignalSlots doubles.
constexpr int kSignalSlots = 1000;

// Room for n doubles (n >= 1), taken from the top of a block downwards and
// wrapping round, skipping slots in use; a new block when every slot of a
// fitting block is taken or the request is larger than the slots. Null for
// n < 1 or when memory is refused.
double* allocSignalBuffer(int n);
// Gives a slot back; null and blocks not from allocSignalBuffer are ignored.
void releaseSignalBuffer(const double* block);
// Frees every block and the perceptron's arrays; every copy handed out ends.
void freeSignalBuffers();

// Slots in use (test support).
int signalSlotsInUse();

}  // namespace analysis
