// The scripts of the plug-ins' live Trade runs, written once in their common
// frame: globals, then run() with its bar period, 3 bars of lookback and no
// weekend, the run's own settings, nothing more while the lookback runs, and
// then what the run does on its live bars. Only text: the tests write the
// script into their program folder.
#pragma once

#include <string>

namespace plugin_test {

// What a live script differs in.
struct LiveScript {
  std::string globals = "";         // before run(), each line ending in "\n"
  std::string settings = "";        // lines after WeekendMode, before the lookback returns
  std::string body = "";            // lines for the live bars
  std::string barPeriod = "1./12";  // BarPeriod as the script writes it (minutes)
};

inline std::string liveScript(const LiveScript& s) {
  return s.globals +
         "function run()\n"
         "{\n"
         "  BarPeriod = " + s.barPeriod + ";\n"
         "  LookBack = 3;\n"
         "  WeekendMode = 0;\n" +
         s.settings +
         "  if(RunState & RUN_LOOK_BACK) return;\n" +
         s.body +
         "}\n";
}

}  // namespace plugin_test
