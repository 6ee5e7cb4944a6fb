// Benchmark of the code that the script compiler generates (not a test:
// ctest label "bench"). It runs the compute loop of compute_loop.c (two
// smoothed averages over an array of prices, a crossing count, a sum of
// products and an integer checksum; 255 inner iterations a round) compiled
// through the library's entries, and the same C compiled by `tcc` when it is
// installed, and prints for each:
// - instructions per inner iteration, the difference between a run of 240
//   rounds and one of 40, so that start-up and compilation drop out: counted
//   by callgrind (when valgrind is installed) where the machine runs i386
//   code itself, and by the emulator's own trace where qemu-user runs it
//   (callgrind can't run i386 code there);
// - the best user CPU time of three runs of 20,000 rounds;
// and the ratio of the script's instructions to tcc's against the goal of
// 1.5 (a ratio to the goal of 1 or more meets it).
// `generated_code_bench --script ROUNDS` runs the compiled script alone (what
// the benchmark counts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "compiler/back/compiler_library.h"
#include "compiler/back/host_callbacks.h"
#include "tests/instruction_count.h"

namespace {

constexpr int kInnerIterations = 255;  // a round of compute_loop.c
constexpr int kFewRounds = 40;
constexpr int kManyRounds = 240;
constexpr int kTimedRounds = 20000;
constexpr double kGoal = 1.5;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int32_t TAVRO_STDCALL printText(const char* text) {
  std::fputs(text, stdout);
  return 0;
}

void* TAVRO_STDCALL noFunction(const char*) { return nullptr; }

// Compiles the compute loop, sets its Rounds and runs its main.
int runScript(int rounds) {
  const std::string source = readFile(std::string(GENERATED_CODE_BENCH_DIR) + "/prelude_script.h") +
                             readFile(std::string(GENERATED_CODE_BENCH_DIR) + "/compute_loop.c");
  ResetCompiler();
  SetHostCallbacks(printText, noFunction, printText, nullptr);
  const char* icode = CompileScript(source.c_str());
  uint8_t* image = nullptr;
  uint32_t size = 1048576;
  if (!*icode || !LoadCompiledCode(icode, &image, &size)) {
    std::fprintf(stderr, "the compute loop did not compile\n");
    return -1;
  }
  LinkImage(image);
  auto* roundsSlot = static_cast<int32_t*>(RegisterApiVariable(image, "Rounds", nullptr, nullptr, 0, nullptr));
  auto main = reinterpret_cast<int (*)()>(FindExport(image, "main"));
  if (!roundsSlot || !main) return -1;
  *roundsSlot = rounds;
  const int result = main();
  FreeImage(image);
  ShutdownCompiler();
  return result;
}

double instructions(const std::string& command) {
  return tavro_test::countInstructions(tavro_test::countingPrefix() + command);
}

double perInnerIteration(const std::string& command) {
  const double few = instructions(command + " " + std::to_string(kFewRounds));
  const double many = instructions(command + " " + std::to_string(kManyRounds));
  if (few <= 0 || many <= few) return 0;
  return (many - few) / (double(kManyRounds - kFewRounds) * kInnerIterations);
}

// User CPU time of the child processes so far.
double childUserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
}

// CPU time, not wall time: a shared machine's load moves the latter most.
double bestTime(const std::string& command) {
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    const double start = childUserSeconds();
    if (std::system((command + " " + std::to_string(kTimedRounds) + " > /dev/null").c_str()) != 0) return 0;
    const double seconds = childUserSeconds() - start;
    if (run == 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--script") == 0) return runScript(std::atoi(argv[2])) < 0 ? 1 : 0;

  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  const std::string script = std::string(self) + " --script";

  std::string tccProgram;
  if (tavro_test::installed("tcc")) {
    char folder[] = "/tmp/tavro_codegen_bench_XXXXXX";
    if (mkdtemp(folder)) {
      const std::string wrapper = std::string(folder) + "/loop.c";
      std::ofstream(wrapper) << "#include <stdio.h>\n#include <stdlib.h>\n#define main script_main\n#include \""
                             << GENERATED_CODE_BENCH_DIR << "/compute_loop.c\"\n#undef main\n"
                             << "int main(int argc, char** argv) { Rounds = atoi(argv[1]); script_main(); return 0; }\n";
      tccProgram = std::string(folder) + "/loop";
      if (std::system(("tcc -o " + tccProgram + " " + wrapper).c_str()) != 0) tccProgram.clear();
    }
  }

  std::printf("Generated code on a compute loop (compute_loop.c, %d inner iterations a round)\n", kInnerIterations);
  const bool counting = tavro_test::counterInstalled();
  const double ours = counting ? perInnerIteration(script) : 0;
  const double theirs = counting && !tccProgram.empty() ? perInnerIteration(tccProgram) : 0;
  const double ourTime = bestTime(script);
  const double theirTime = tccProgram.empty() ? 0 : bestTime(tccProgram);
  const auto figure = [](double count, bool present) {
    char text[32];
    std::snprintf(text, sizeof text, count > 0 ? "%.1f" : present ? "(not counted)" : "(not installed)", count);
    return std::string(text);
  };
  if (counting)
    std::printf("  instructions per inner iteration (%s): script %s, tcc %s\n", tavro_test::instructionCountKind(),
                figure(ours, true).c_str(), figure(theirs, !tccProgram.empty()).c_str());
  else
    std::printf("  instructions: %s is not installed\n", tavro_test::instructionCounter());
  char number[32];
  std::snprintf(number, sizeof number, theirTime > 0 ? "%.3f s" : "(not installed)", theirTime);
  std::printf("  %d rounds, user CPU time, best of 3: script %.3f s, tcc %s\n", kTimedRounds, ourTime, number);
  if (ours > 0 && theirs > 0)
    std::printf("  goal: script : tcc in instructions %.2f (goal %.1f), ratio to the goal %.2f%s\n", ours / theirs,
                kGoal, kGoal / (ours / theirs), ours / theirs <= kGoal ? " (met)" : "");
  if (ourTime > 0 && theirTime > 0)
    std::printf("  script : tcc in time %.2f (the time includes compiling and, for the script, the library's start)\n",
                ourTime / theirTime);
  if (!tccProgram.empty()) std::system(("rm -rf " + tccProgram.substr(0, tccProgram.rfind('/'))).c_str());
  return 0;
}
