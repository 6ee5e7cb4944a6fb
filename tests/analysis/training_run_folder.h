// A program folder of its own for Train and Test runs of the built program:
// the program, the script headers, the asset list and generated EUR/USD
// history (of 2022-2023 unless asked for other years), with settings and locks in folders of their own.
// Runs go through the command line without a display; the output of the last
// run is kept. Removed with the object.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/program_folder.h"

namespace analysis_test {

namespace fs = std::filesystem;

class TrainingRunFolder : public tavro_test::ProgramFolder {
 public:
  // history: a folder that holds the generated history files (shared by runs).
  explicit TrainingRunFolder(const fs::path& history) : ProgramFolder("tavro_cores_test") {
    copyHistory(history);
    copyAssetList();
  }

  // Writes 1-minute EUR/USD bars of the years ("2022-2023") into the folder;
  // false on failure.
  static bool generateHistory(const fs::path& folder, const std::string& years = "2022-2023") {
    return ProgramFolder::generateHistory(folder, "EUR/USD", years);
  }
};

// A moving-average cross over hourly bars with two optimised parameters, on
// the given number of cores and walk-forward cycles. Each test cycle prints
// "Values <cycle> <fast> <slow>" once: the values read from that cycle's file.
// modes: what training asks for; barPeriod: the bar period in minutes;
// startDate: the first day of the run.
inline std::string crossScript(int cores, int cycles, int endDate,
                               const std::string& modes = "MODE_TRAIN_PARAMETERS", int barPeriod = 60,
                               int startDate = 20220101) {
  std::ostringstream s;
  s << "int shownCycle = -1;\n"
       "function run()\n{\n  BarPeriod = "
    << barPeriod << ";\n  StartDate = " << startDate << ";\n  EndDate = " << endDate << ";\n  LookBack = 60;\n  Slippage = 0;\n  NumWFOCycles = " << cycles
    << ";\n  NumCores = " << cores
    << ";\n  set(" << modes << ");\n"
       "  var fast = optimize(10, 5, 20, 5, 0);\n"
       "  var slow = optimize(40, 30, 60, 10, 0);\n"
       "  if(!is(RUN_SETUP) && WFOCycle != shownCycle) {\n"
       "    printf(\"\\nValues %i %.4f %.4f\", WFOCycle, fast, slow);\n    shownCycle = WFOCycle;\n  }\n"
       "  vars Price = series(priceClose(0), 0);\n"
       "  vars Fast = series(SMA(Price, fast), 0);\n"
       "  vars Slow = series(SMA(Price, slow), 0);\n"
       "  if(crossOver(Fast, Slow)) enterLong(0);\n"
       "  if(crossUnder(Fast, Slow)) enterShort(0);\n}\n";
  return s.str();
}

}  // namespace analysis_test
