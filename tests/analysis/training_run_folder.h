// A program folder of its own for Train and Test runs of the built program:
// the program, the script headers, the asset list and generated EUR/USD
// history of 2022-2023, with settings and locks in folders of their own.
// Runs go through the command line without a display; the output of the last
// run is kept. Removed with the object.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace analysis_test {

namespace fs = std::filesystem;

class TrainingRunFolder {
 public:
  // history: a folder that holds the generated history files (shared by runs).
  explicit TrainingRunFolder(const fs::path& history) {
    char pattern[] = "/tmp/tavro_cores_test_XXXXXX";
    root_ = mkdtemp(pattern);
    app_ = root_ / "app";
    for (const char* folder : {"Strategy", "Log", "Data"}) fs::create_directories(app_ / folder);
    fs::create_directories(root_ / "config");
    fs::copy_file(TAVRO_BINARY, app_ / "Tavro");
    fs::copy(std::string(TAVRO_APP_DIR) + "/include", app_ / "include", fs::copy_options::recursive);
    fs::copy(history, app_ / "History", fs::copy_options::recursive);
    fs::copy_file(std::string(TAVRO_APP_DIR) + "/History/AssetsFix.csv", app_ / "History" / "AssetsFix.csv",
                  fs::copy_options::overwrite_existing);
  }
  ~TrainingRunFolder() { fs::remove_all(root_); }
  TrainingRunFolder(const TrainingRunFolder&) = delete;
  TrainingRunFolder& operator=(const TrainingRunFolder&) = delete;

  // Writes hourly EUR/USD bars of 2022-2023 into the folder; false on failure.
  static bool generateHistory(const fs::path& folder) {
    const std::string generate =
        std::string(SYNTHETIC_HISTORY) + " '" + folder.string() + "' EUR/USD 2022-2023 1 > /dev/null";
    return std::system(generate.c_str()) == 0;
  }

  // Runs the program with the arguments; returns its exit status.
  int run(const std::string& arguments) {
    const std::string command = "cd '" + app_.string() + "' && env -u DISPLAY XDG_CONFIG_HOME='" +
                                (root_ / "config").string() + "' XDG_RUNTIME_DIR='" + root_.string() +
                                "' ./Tavro " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    output_.clear();
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output_.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

  void writeScript(const std::string& name, const std::string& source) {
    std::ofstream(app_ / "Strategy" / (name + ".c")) << source;
  }
  // A file of the program folder; "" when it is missing.
  std::string file(const std::string& name) const {
    std::ifstream in(app_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The files of the Data folder with the extension, by name, with their bytes.
  std::map<std::string, std::string> dataFiles(const std::string& extension) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(app_ / "Data")) {
      if (entry.path().extension() != extension) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      files[entry.path().filename().string()] = s.str();
    }
    return files;
  }
  void removeDataFiles(const std::string& extension) const {
    for (const auto& entry : fs::directory_iterator(app_ / "Data"))
      if (entry.path().extension() == extension) fs::remove(entry.path());
  }

 private:
  fs::path root_, app_;
  std::string output_;
};

// A moving-average cross over hourly bars with two optimised parameters, on
// the given number of cores and walk-forward cycles. Each test cycle prints
// "Values <cycle> <fast> <slow>" once: the values read from that cycle's file.
// modes: what training asks for.
inline std::string crossScript(int cores, int cycles, int endDate,
                               const std::string& modes = "MODE_TRAIN_PARAMETERS") {
  std::ostringstream s;
  s << "int shownCycle = -1;\n"
       "function run()\n{\n  BarPeriod = 60;\n  StartDate = 20220101;\n  EndDate = "
    << endDate << ";\n  LookBack = 60;\n  Slippage = 0;\n  NumWFOCycles = " << cycles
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
