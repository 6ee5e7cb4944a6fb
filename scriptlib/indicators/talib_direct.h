// The direct binding of the TA-Lib family: each bound function, by its TA-Lib
// name, to its entry point TA_<name> and its look-back entry TA_<name>_Lookback.
// A call hands the function's array inputs, options and output cells to the
// entry point as TA-Lib declares its parameters, so one script call costs the
// indicator's own arithmetic and nothing of TA-Lib's abstract interface.
//
// Owns nothing but a constant table. The shape of each entry (how many array
// inputs, options and outputs it takes) is read from the entry point's
// parameter list when this file is compiled, so a binding can be checked
// against what TA-Lib's function table says of the same function.
#pragma once

#include <ta_libc.h>

#include "scriptlib/indicators/talib_binding.h"

namespace scriptlib {

// One option value, as TA-Lib's parameter holder keeps it: an integer option
// (periods and moving-average types) or a real one.
struct TaOption {
  int integer = 0;
  double real = 0.0;
};

// What one direct call reads and writes.
struct TaDirectArgs {
  const double* inputs[4];  // the array inputs in the entry point's order
  const TaOption* options;  // option j is the entry point's j-th option
  double* reals;            // output j of real type goes to reals[j]
  int* integers;            // output j of integer type goes to integers[j]
};

// The entry point of a function of one real input and one integer option
// with one real output: TA_<name>(start, end, in, period, begin, count, out).
using TaSeriesPeriodCall = TA_RetCode (*)(int start, int end, const double* in, int period,
                                          int* begin, int* count, double* out);

// The entry point of a function of the high, low and close prices and one
// integer option with one real output.
using TaHighLowClosePeriodCall = TA_RetCode (*)(int start, int end, const double* high,
                                                const double* low, const double* close, int period,
                                                int* begin, int* count, double* out);

struct TaDirect {
  // TA_<name>(start, end, inputs..., options..., begin, count, outputs...);
  // returns TA-Lib's return code.
  int (*call)(const TaDirectArgs& args, int start, int end, int* begin, int* count);
  // TA_<name>_Lookback(options...).
  int (*lookBack)(const TaOption* options);
  int inputs;   // array inputs
  int options;  // integer, moving-average type and real options
  int outputs;  // output arrays
  // The entry point itself, for a function of one of these shapes; null for
  // any other.
  TaSeriesPeriodCall seriesPeriod;
  TaHighLowClosePeriodCall highLowClosePeriod;
};

// The direct binding of a bound function.
const TaDirect& taDirect(TaFunction function);

}  // namespace scriptlib
