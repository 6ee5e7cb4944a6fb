// Benchmark, not a test: walk-forward Train runs of the built program with 1
// core, 2 cores and all processors, over generated history, for two jobs: a
// short one on hourly bars of 2022-2023, where the start of each process
// (compile, history load) weighs, and a long one, "CrossMinute6", on 1-minute
// bars of 2018-2023 (over 30 s on one core), where the training itself does.
// Prints each time, the load average before the run, the speed-up against
// one core and the speed-up per core (goal 0.8 on the long job), and checks
// that the parameter files are the same with any number of cores. Asserts
// nothing about the times.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "training_run_folder.h"

namespace {

struct Job {
  const char* title;
  const char* script;
  int barPeriod;
  int startDate;
  const char* years;
};

// The load average of the last minute, -1 when unknown.
double loadAverage() {
  double load[1];
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main() {
  using namespace analysis_test;
  char pattern[] = "/tmp/tavro_cores_bench_XXXXXX";
  const fs::path history = mkdtemp(pattern);
  if (!TrainingRunFolder::generateHistory(history, "2018-2023")) return 1;
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int cycles = std::max(processors, 4);
  const Job jobs[] = {{"hourly bars", "CrossHourly", 60, 20220101, "2022-2023"},
                      {"1-minute bars", "CrossMinute6", 1, 20180101, "2018-2023"}};
  int status = 0;
  {
    TrainingRunFolder folder(history);
    for (const Job& job : jobs) {
      std::printf("Train %s: %d walk-forward cycles, 2 parameters, %s %s\n", job.script, cycles, job.title,
                  job.years);
      double oneCore = 0;
      std::map<std::string, std::string> oneCoreFiles;
      for (int cores : {1, 2, processors}) {
        folder.removeDataFiles(".par");
        folder.writeScript(job.script, crossScript(cores, cycles, 20231231, "MODE_TRAIN_PARAMETERS", job.barPeriod,
                                                   job.startDate));
        const double load = loadAverage();
        const auto start = std::chrono::steady_clock::now();
        const int result = folder.runTavro(std::string("-train ") + job.script);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::map<std::string, std::string> files = folder.dataFiles(".par");
        if (cores == 1) oneCore = seconds, oneCoreFiles = files;
        const double speedUp = oneCore / seconds;
        std::printf("%2d core%s %8.2f s  %5.2f x  %4.2f per core  (load %.1f)%s%s\n", cores, cores == 1 ? " " : "s",
                    seconds, speedUp, speedUp / cores, load, files == oneCoreFiles ? "" : "  (parameter files differ)",
                    result == 0 ? "" : "  (run failed)");
        if (result != 0) std::printf("%s\n", folder.output().c_str());
        if (result != 0 || files != oneCoreFiles || files.empty()) status = 1;
      }
    }
  }
  fs::remove_all(history);
  return status;
}
