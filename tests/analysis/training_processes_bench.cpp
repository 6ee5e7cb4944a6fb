// Benchmark, not a test: the time of one walk-forward Train run of the built
// program with 1 core, 2 cores and all processors, over two years of hourly
// generated history. Prints the times; asserts nothing about them.
#include <chrono>
#include <cstdio>
#include <thread>

#include "training_run_folder.h"

int main() {
  using namespace analysis_test;
  char pattern[] = "/tmp/tavro_cores_bench_XXXXXX";
  const fs::path history = mkdtemp(pattern);
  if (!TrainingRunFolder::generateHistory(history)) return 1;
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int cycles = std::max(processors, 4);
  int status = 0;
  {
    TrainingRunFolder folder(history);
    std::printf("Train, %d walk-forward cycles, 2 parameters, hourly bars 2022-2023\n", cycles);
    for (int cores : {1, 2, processors}) {
      folder.writeScript("CrossBench", crossScript(cores, cycles, 20231231));
      const auto start = std::chrono::steady_clock::now();
      const int result = folder.runTavro("-train CrossBench");
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%2d core%s %8.2f s%s\n", cores, cores == 1 ? " " : "s", seconds,
                  result == 0 ? "" : "  (run failed)");
      if (result != 0) {
        std::printf("%s\n", folder.output().c_str());
        status = 1;
      }
    }
  }
  fs::remove_all(history);
  return status;
}
