// Benchmark, not a test: bars per second of a Test run of a one-asset
// strategy library (crossover_strategy.cpp: a crossover of two moving
// averages with trades) over ten years of synthetic 1-minute history, against
// a plain C++ loop doing the same arithmetic over the same closes without the
// engine. The history comes from tools/synthetic_history (EURUSD 2015-2024,
// seed 1) in a temporary program folder. Prints the figures and their ratio;
// the exit status is 0 unless the run failed or the two loops disagree on the
// number of crossings.
#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/script_function_hosts.h"
#include "engine/assets/asset_map.h"
#include "engine/assets/asset_record.h"
#include "engine/run/run_session.h"
#include "engine/state/global_state.h"
#include "engine/trades/trade_lists.h"
#include "platform/process.h"
#include "tests/engine/run/recording_window.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kFast = 20;
constexpr int kSlow = 100;

// The library's arithmetic over the closes of bars first..last; returns the
// crossings.
long plainCrossings(const double* close, int first, int last) {
  std::vector<double> ring(kSlow);
  double fastSum = 0, slowSum = 0;
  int lastSide = 0;
  long crossings = 0;
  for (long n = 0; n <= last - first; ++n) {
    const double c = close[first + n];
    slowSum += c - (n >= kSlow ? ring[n % kSlow] : 0);
    fastSum += c - (n >= kFast ? ring[(n - kFast) % kSlow] : 0);
    ring[n % kSlow] = c;
    if (n + 1 < kSlow) continue;
    const int side = fastSum * kSlow > slowSum * kFast ? 1 : -1;
    if (side != lastSide && lastSide != 0) ++crossings;
    lastSide = side;
  }
  return crossings;
}

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main() {
  char pattern[] = "/tmp/tavro_engine_bench_XXXXXX";
  const fs::path root = mkdtemp(pattern);
  for (const char* dir : {"prog/History", "prog/Log", "prog/Data", "prog/Strategy", "locks"})
    fs::create_directories(root / dir);
  setenv("XDG_RUNTIME_DIR", (root / "locks").c_str(), 1);
  fs::copy_file(std::string(TAVRO_SOURCE_DIR) + "/runtime/History/AssetsFix.csv",
                root / "prog/History/AssetsFix.csv");
  fs::copy_file(CROSSOVER_STRATEGY, root / "prog/Strategy/Cross.so");

  Clock::time_point t0 = Clock::now();
  int status = -1;
  const int pid = platform::startProcess(
      {SYNTHETIC_HISTORY, (root / "prog/History").string(), "EURUSD", "2015-2024", "1"});
  if (pid <= 0 || !platform::waitProcess(pid, 600000, &status) || status != 0) {
    std::printf("synthetic_history failed\n");
    fs::remove_all(root);
    return 1;
  }
  std::printf("history: EURUSD 2015-2024, written in %.1f s\n", secondsSince(t0));
  fs::current_path(root / "prog");

  engine::attachScriptFunctions();
  engine_test::RecordingWindow window;
  window.install();
  window.answers.console = false;
  window.answers.title = "Tavro";
  window.answers.runMode = engine::kRunModeTest;
  window.answers.assetName = "EUR/USD";
  window.answers.scriptName = "Cross";
  window.answers.scriptPath = "Strategy/Cross.c";
  // The run opens the same library; this handle keeps it (and its figures).
  void* library = dlopen(fs::absolute("Strategy/Cross.so").c_str(), RTLD_NOW);
  auto figures = library ? reinterpret_cast<void (*)(long*, int*, int*, long*, double*, long*)>(
                               dlsym(library, "benchFigures"))
                         : nullptr;
  if (!figures) {
    std::printf("strategy library not loaded: %s\n", dlerror());
    return 1;
  }

  t0 = Clock::now();
  const int result = engine::runSession();
  const double runSeconds = secondsSince(t0);
  long bars = 0, crossings = 0, timedBars = 0;
  int first = 0, last = 0;
  double barSeconds = 0;
  figures(&bars, &first, &last, &crossings, &barSeconds, &timedBars);
  const engine::AssetRecord* a = engine::findAsset("EUR/USD");
  if (result != 0 || bars < kSlow || !a || !a->CloseArray || barSeconds <= 0) {
    std::printf("the run failed (status %d, %ld bars)\n", result, bars);
    fs::remove_all(root);
    return 1;
  }
  std::printf("engine: %ld bars (%d..%d), %ld crossings, %zu trades\n", bars, first, last, crossings,
              engine::allTrades().size());
  const double engineRate = timedBars / barSeconds;
  std::printf("engine: whole run %.2f s; bar loop %.2f s = %.0f bars/s\n", runSeconds, barSeconds,
              engineRate);

  // The plain loop, repeated until it has run for a while.
  long plain = 0;
  int repeats = 0;
  t0 = Clock::now();
  do {
    plain = plainCrossings(a->CloseArray, first, last);
    ++repeats;
  } while (secondsSince(t0) < 1.0);
  const double plainRate = static_cast<double>(bars) * repeats / secondsSince(t0);
  std::printf("plain loop: %ld crossings, %.0f bars/s\n", plain, plainRate);
  std::printf("ratio plain / engine: %.1f\n", plainRate / engineRate);

  engine::cleanupSession();
  engine::setWindowPort(nullptr);
  dlclose(library);
  fs::current_path(root.parent_path());
  fs::remove_all(root);
  return plain == crossings ? 0 : 1;
}
