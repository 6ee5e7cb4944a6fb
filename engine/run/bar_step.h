// TAVRO_BAR_STEP marks a step of a bar that is written into the function that
// takes it (the bar loop's passes, the bar's equity bookkeeping): a call and a
// return less for each step on every bar. Instruction counts of the bar keep
// it (docs/PERFORMANCE.md); nothing else uses it.
#pragma once

#define TAVRO_BAR_STEP __attribute__((always_inline)) inline
