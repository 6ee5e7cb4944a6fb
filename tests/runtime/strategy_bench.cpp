// Benchmark of strategies, not a test (ctest label "bench", `make bench`):
// prints figures and makes no timing assertions. In a temporary program folder
// with ten years (2015-2024) of synthetic 1-minute history of EUR/USD, GBP/USD
// and GER40 (tools/synthetic_history, seed 1) it measures, in one run:
//   - bars per second of the bundled "Trend" as a compiled script on 1-minute
//     bars of one asset, of the same script without its strategy (the engine
//     and the history alone; its bar loop alone: the run less the same run
//     stopped after 200 bars), and of the same strategy as a plain C++ loop
//     over the same bars, the ceiling; and the ratios;
//   - the same for a portfolio of the three assets (the script selects each
//     with `asset`; while `asset` is not built, it is reported as such);
//   - compile, load and link time of the bundled scripts and of a long
//     generated script;
//   - the time per call of SMA, EMA, RSI and ATR called from a script, from
//     runs over one year of 1-minute bars with 20 calls a bar against a run
//     without the calls;
//   - a compute loop compiled by the script compiler and by tcc (a shared
//     library loaded here), each called in a process of its own;
//   - Trend on one year run on up to eight processors at once, each run held
//     to its own: how unequal the processors are under full load (a training
//     on that many processes waits for its slowest);
//   - MeanRevert trained with eight walk-forward cycles on one core and on up
//     to eight, twice each in turn, with the parameter files of all compared;
//   - the figures that the program's speed and memory goals name, each with
//     its ratio to the goal: the engine alone, the engine (history load and
//     bar loop: the bare run less a run that ends in its set-up call) against
//     a C++ program that only reads the files, Trend against a fair C++
//     program (the same files read, the same TA-Lib functions called per bar
//     over the same windows), the cost of Trend's log, generated code against
//     tcc's, training per core, and the peak memory of a run against the
//     history it reads; and whether i386 code ran natively or emulated;
//   - instructions a bar of Trend, of the fair C++ program and of the script
//     without its strategy, counted over the bars between runs stopped at
//     two bars (callgrind where i386 code runs natively, the emulator's
//     trace where qemu-user runs it): counts that don't move with the
//     machine's load, beside the times that do.
// Script runs are timed from outside as whole runs of the program (start,
// compile, history load, bars, report); the best of a few runs counts, and
// the peak resident memory of each run is read from the kernel. The C++
// figures the goals compare them with (the reader, the fair program, the
// compute loops) are taken the same way: the benchmark runs itself with
// --measure, three times each, and the best run counts. A process's speed
// follows the processor it lands on (on a shared machine some run slower
// than others while the host is busy) and, where i386 code is emulated, where
// the emulator placed its code; figures of one process all share its luck.
//
// The benchmark also compares outputs byte for byte and fails when they
// differ: Trend on one year with and without its log must write the same
// summary, trade list, report and profit curve.
//   strategy_bench [--quick] [--program PATH]
//     --quick: one year instead of ten; --program: runs that build of the
//     program instead of this tree's (figures of an older build).
//   strategy_bench --measure reader|fair|fair-stopped|compute-script|compute-tcc FOLDER FIRST-YEAR ASSETS
//     one C++ figure over the history in FOLDER (ASSETS: "EURUSD,GBPUSD" for
//     the reader, one for the fair program, "EURUSD 2200" for the fair
//     program stopped at that bar, "" for the compute loops), printed as
//     "measured SECONDS A B"; what the benchmark runs itself with.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ta_libc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compiler/back/compiler_library.h"
#include "compiler/back/host_callbacks.h"
#include "tests/instruction_count.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void replaceLine(std::string& text, const std::string& start, const std::string& with) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return;
  const size_t end = text.find('\n', at);
  text.replace(at, end - at, with);
}

// ---- the program folder and script runs

fs::path app;
int firstYear = 2015;
const int kLastYear = 2024;

struct RunResult {
  double seconds = 0;  // best wall time
  long bars = 0;       // NumBars as the script printed it
  long peakKiB = 0;    // the largest peak resident memory of the runs
  std::string output;  // of the last run
  bool ok = false;
};

// Runs a shell command whose last step execs the program; its output and
// exit status, and the program's peak resident memory (wait4).
int runCommand(const std::string& command, std::string* output, long* peakKiB) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  *peakKiB = usage.ru_maxrss;
  return status;
}

// The command that runs "Tavro <verb> <name>" in the program folder, through
// `wrapper` (a command that runs its arguments: taskset, the instruction
// counter) when one is given.
std::string programCommand(const std::string& name, const char* verb, const std::string& wrapper = "") {
  // Settings of its own: what other runs of the user stored can't change the asset.
  return "cd '" + app.string() + "' && exec env -u DISPLAY XDG_CONFIG_HOME='" +
         (app.parent_path() / "config").string() + "' XDG_RUNTIME_DIR='" + app.parent_path().string() + "' " +
         wrapper + "./Tavro " + verb + " " + name + " -a EUR/USD";
}

// Runs "Tavro -run <name>" (or another verb, such as -train) `times` times; the script prints "Bars <n>" in its
// cleanup. A run that prints "not available yet" is not repeated.
RunResult runScript(const std::string& name, const std::string& source, int times, const char* verb = "-run") {
  std::ofstream(app / "Strategy" / (name + ".c")) << source;
  RunResult r;
  r.seconds = 1e30;
  for (int i = 0; i < times; ++i) {
    const std::string command = programCommand(name, verb);
    const Clock::time_point start = Clock::now();
    r.output.clear();
    long peak = 0;
    const int status = runCommand(command, &r.output, &peak);
    r.seconds = std::min(r.seconds, secondsSince(start));
    r.peakKiB = std::max(r.peakKiB, peak);
    r.ok = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const size_t at = r.output.find("\nBars ");
    r.bars = at == std::string::npos ? 0 : std::atol(r.output.c_str() + at + 6);
    if (r.output.find("not available yet") != std::string::npos) break;
  }
  return r;
}

// best becomes the faster of itself and r (the first run, when best has none);
// the peak is the higher of both.
void keepFaster(RunResult& best, const RunResult& r) {
  const long peak = std::max(best.peakKiB, r.peakKiB);
  if (best.seconds <= 0 || r.seconds < best.seconds) best = r;
  best.peakKiB = peak;
}

bool unavailable(const RunResult& r) { return r.output.find("not available yet") != std::string::npos; }

// The trade count of the run's summary line "Trades <n> ...", 0 without one.
long tradeCount(const RunResult& r) {
  const size_t at = r.output.find("\nTrades ");
  return at == std::string::npos ? 0 : std::atol(r.output.c_str() + at + 8);
}

std::string firstErrorLine(const std::string& output) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Error", 0) == 0) return line;
  return "";
}

const char* const kBarsLine = "function cleanup() { printf(\"\\nBars %d\", NumBars); }\n";

// The bundled Trend on 1-minute bars over the benchmark's years, without the
// log, the chart and the plots, which cost time that has nothing to do with
// the strategy.
std::string trendOnMinutes() {
  std::string s = readFile(fs::path(TAVRO_RUNTIME_DIR) / "Strategy" / "Trend.c");
  replaceLine(s, "  BarPeriod =", "  BarPeriod = 1;");
  replaceLine(s, "  StartDate =", "  StartDate = " + std::to_string(firstYear) + ";");
  replaceLine(s, "  EndDate =", "  EndDate = " + std::to_string(kLastYear) + ";");
  replaceLine(s, "  set(MODE_LOGS", "");
  replaceLine(s, "  PlotBars", "");
  replaceLine(s, "  plot(\"Fast\"", "");
  replaceLine(s, "  plot(\"Slow\"", "");
  return s + kBarsLine;
}

std::string settings(int first, int last) {
  return "  BarPeriod = 1;\n  StartDate = " + std::to_string(first) + ";\n  EndDate = " + std::to_string(last) +
         ";\n  LookBack = 100;\n";
}

// Trend as it ships on 1-minute bars of one year, with its log or without it,
// without chart and plots.
std::string trendOfYear(bool withLog) {
  std::string s = readFile(fs::path(TAVRO_RUNTIME_DIR) / "Strategy" / "Trend.c");
  replaceLine(s, "  BarPeriod =", "  BarPeriod = 1;");
  replaceLine(s, "  StartDate =", "  StartDate = " + std::to_string(kLastYear) + ";");
  replaceLine(s, "  EndDate =", "  EndDate = " + std::to_string(kLastYear) + ";");
  replaceLine(s, "  set(MODE_LOGS", withLog ? "  set(MODE_LOGS);" : "");
  replaceLine(s, "  PlotBars", "");
  replaceLine(s, "  plot(\"Fast\"", "");
  replaceLine(s, "  plot(\"Slow\"", "");
  return s + kBarsLine;
}

// The engine and the history without a strategy: the same settings, one series.
// With stopAfter, `quit` ends the bars after that many: start, compile and
// history load, which a whole run less this one leaves out (the bar loop).
std::string bareScript(int first, int last, int stopAfter = 0) {
  const std::string stop =
      stopAfter > 0 ? "  if(CurrentBar >= " + std::to_string(stopAfter) + ") quit(\"\");\n" : "";
  return "function run()\n{\n" + settings(first, last) + "  vars Price = series(priceClose(0), 0);\n" + stop +
         "}\n" + kBarsLine;
}

// Trend as it ships on 1-minute bars of one year, without log, chart and
// plots, ended by `quit` at bar `stopAfter` (the lookback's 100 bars
// included), for the instructions of its bars.
std::string trendStoppedAfter(int stopAfter) {
  std::string s = trendOfYear(false);
  replaceLine(s, "  Stop =", "  if(CurrentBar >= " + std::to_string(stopAfter) + ") quit(\"\");\n  Stop = 3*Range;");
  return s;
}

// Start-up alone: the program starts, compiles the script and runs it
// without history (NumYears -1: no prices are loaded, no bars built). The
// bare run less this one is the engine's part that a program reading the
// files has to match; its peak memory is the program's own.
std::string startOnlyScript() {
  return "function main() { NumYears = -1; }\nfunction run()\n{\n  BarPeriod = 1;\n  LookBack = 100;\n}\n";
}

// Trend's rules per asset, for the three assets that `asset` selects.
std::string trendPortfolio(bool withStrategy) {
  std::string s =
      "string assetName(int i)\n{\n  if(i == 0) return \"EUR/USD\";\n  if(i == 1) return \"GBP/USD\";\n"
      "  return \"GER40\";\n}\n"
      "function trend()\n{\n  vars Price = series(priceClose(0), 0);\n";
  if (withStrategy)
    s += "  vars Fast = series(EMA(Price, 15), 0);\n  vars Slow = series(EMA(Price, 60), 0);\n"
         "  var Range = ATR(30);\n  Stop = 3*Range;\n  Trail = 2*Range;\n"
         "  if(crossOver(Fast, Slow) && Price[0] > Slow[0]) { exitShort(\"\", 0, 0); enterLong(0); }\n"
         "  if(crossUnder(Fast, Slow) && Price[0] < Slow[0]) { exitLong(\"\", 0, 0); enterShort(0); }\n";
  s += "}\nfunction run()\n{\n" + settings(firstYear, kLastYear) +
       "  int i;\n  for(i = 0; i < 3; i++) {\n    asset(assetName(i));\n    trend();\n  }\n}\n";
  return s + kBarsLine;
}

std::string indicatorScript(const std::string& call, int first, int last) {
  return "function run()\n{\n" + settings(first, last) +
         "  vars Price = series(priceClose(0), 0);\n  var x = 0;\n  int i;\n"
         "  for(i = 0; i < 20; i++) x += " + call + ";\n}\n" + kBarsLine;
}

// ---- the same strategy in C++

struct Record {
  double time;
  float high, low, open, close, spread, volume;
};
static_assert(sizeof(Record) == 32);

// The 1-minute records of the years, oldest first.
std::vector<Record> loadRecords(const std::string& asset) {
  std::vector<Record> all;
  for (int year = firstYear; year <= kLastYear; ++year) {
    const fs::path file = app / "History" / (asset + "_" + std::to_string(year) + ".t6");
    std::vector<Record> r(fs::exists(file) ? fs::file_size(file) / sizeof(Record) : 0);
    std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(r.data()), r.size() * sizeof(Record));
    all.insert(all.end(), r.rbegin(), r.rend());
  }
  return all;
}

// Trend's rules on one asset, bar by bar: two exponential averages, the
// average true range, entries on a cross with the close beyond the slow
// average, a stop 3 ranges away that trails behind the price from 2 ranges in
// profit on.
struct TrendState {
  double fast = 0, slow = 0, range = 0, previousClose = 0;
  double previousFast = 0, previousSlow = 0;
  int direction = 0;  // 1 long, -1 short
  double entry = 0, stop = 0, distance = 0, trailLevel = 0, profit = 0;
  long bars = 0, trades = 0;

  void close(double price) {
    profit += direction * (price - entry);
    direction = 0;
  }
  void open(int side, double price) {
    direction = side;
    entry = price;
    distance = 3 * range;
    stop = price - side * distance;
    trailLevel = price + side * 2 * range;
    trades++;
  }
  void step(const Record& r) {
    const double c = r.close;
    if (bars == 0) fast = slow = previousClose = c;
    const double trueRange =
        std::max<double>(r.high, previousClose) - std::min<double>(r.low, previousClose);
    range = bars < 30 ? (range * bars + trueRange) / (bars + 1) : (range * 29 + trueRange) / 30;
    previousFast = fast;
    previousSlow = slow;
    fast += (c - fast) * (2.0 / 16);
    slow += (c - slow) * (2.0 / 61);
    previousClose = c;
    bars++;
    if (direction == 1) {
      if (r.low <= stop) close(stop);
      else if (r.high > trailLevel) stop = std::max(stop, r.high - distance);
    } else if (direction == -1) {
      if (r.high >= stop) close(stop);
      else if (r.low < trailLevel) stop = std::min(stop, r.low + distance);
    }
    if (bars < 100) return;
    if (previousFast <= previousSlow && fast > slow && c > slow) {
      if (direction == -1) close(c);
      if (direction != 1) open(1, c);
    }
    if (previousFast >= previousSlow && fast < slow && c < slow) {
      if (direction == 1) close(c);
      if (direction != -1) open(-1, c);
    }
  }
};

struct LoopResult {
  double loopSeconds = 0;
  long bars = 0, trades = 0;
  double profit = 0;
};

// One asset, or several stepped together on the first asset's bar times
// (an asset without a record at a time keeps its last one).
LoopResult cppTrend(const std::vector<std::string>& assets) {
  LoopResult result;
  std::vector<std::vector<Record>> records;
  for (const std::string& a : assets) records.push_back(loadRecords(a));
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const Clock::time_point start = Clock::now();
    std::vector<TrendState> state(assets.size());
    std::vector<size_t> cursor(assets.size(), 0);
    const std::vector<Record>& master = records[0];
    for (const Record& bar : master) {
      state[0].step(bar);
      for (size_t k = 1; k < assets.size(); ++k) {
        const std::vector<Record>& own = records[k];
        size_t& c = cursor[k];
        while (c + 1 < own.size() && own[c + 1].time <= bar.time + 1e-9) ++c;
        if (!own.empty()) state[k].step(own[c]);
      }
    }
    best = std::min(best, secondsSince(start));
    result.bars = static_cast<long>(master.size());
    result.trades = 0;
    result.profit = 0;
    for (const TrendState& s : state) result.trades += s.trades, result.profit += s.profit;
  }
  result.loopSeconds = best;
  return result;
}

// The fair C++ program: Trend's rules as a C++ program that reads the same
// history files and calls the same TA-Lib functions per bar as the script
// does, over the same windows (the function's look-back with TA-Lib's
// unstable period of 40, as the script's settings leave it): EMA(15) and
// EMA(60) of the closes, ATR(30) of the bars. Timed whole, reading included.
struct FairResult {
  double seconds = 0;
  long bars = 0, trades = 0;
};

// With endBar, the bars end there (the lookback's included), as they end for
// the script stopped at that bar.
FairResult fairTrend(const std::string& asset, int endBar = 0) {
  const Clock::time_point start = Clock::now();
  const std::vector<Record> records = loadRecords(asset);
  const size_t n = records.size();
  std::vector<double> high(n), low(n), close(n);
  for (size_t i = 0; i < n; ++i) high[i] = records[i].high, low[i] = records[i].low, close[i] = records[i].close;
  TA_SetUnstablePeriod(TA_FUNC_UNST_ALL, 40);
  const int fastLb = TA_EMA_Lookback(15), slowLb = TA_EMA_Lookback(60), rangeLb = TA_ATR_Lookback(30);
  const int first = std::max({fastLb, slowLb, rangeLb, 100});
  FairResult result;
  double fast = 0, slow = 0, previousFast = 0, previousSlow = 0;
  int direction = 0;
  double stop = 0, distance = 0, trailLevel = 0;
  const int end = endBar > 0 ? std::min(endBar, static_cast<int>(n)) : static_cast<int>(n);
  for (int b = first; b < end; ++b) {
    int begin, count;
    double range = 0;
    previousFast = fast;
    previousSlow = slow;
    TA_EMA(fastLb, fastLb, close.data() + b - fastLb, 15, &begin, &count, &fast);
    TA_EMA(slowLb, slowLb, close.data() + b - slowLb, 60, &begin, &count, &slow);
    TA_ATR(rangeLb, rangeLb, high.data() + b - rangeLb, low.data() + b - rangeLb, close.data() + b - rangeLb, 30,
           &begin, &count, &range);
    const double c = close[b];
    if (direction == 1 && low[b] <= stop) direction = 0;
    else if (direction == -1 && high[b] >= stop) direction = 0;
    else if (direction == 1 && high[b] > trailLevel) stop = std::max(stop, high[b] - distance);
    else if (direction == -1 && low[b] < trailLevel) stop = std::min(stop, low[b] + distance);
    const int side = previousFast <= previousSlow && fast > slow && c > slow    ? 1
                     : previousFast >= previousSlow && fast < slow && c < slow ? -1
                                                                               : 0;
    if (side != 0 && side != direction) {
      direction = side;
      distance = 3 * range;
      stop = c - side * distance;
      trailLevel = c + side * 2 * range;
      result.trades++;
    }
  }
  result.bars = static_cast<long>(n);
  result.seconds = secondsSince(start);
  return result;
}

// ---- outputs compared byte for byte

// What a run printed (but the chart's lines) and the files it left in the Log
// folder (but its log), for comparison; the folder is emptied for the next run.
std::map<std::string, std::string> runOutputs(const RunResult& r) {
  std::map<std::string, std::string> out;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Chart", 0) != 0) out["printed lines"] += line + "\n";
  for (const auto& entry : fs::directory_iterator(app / "Log"))
    if (entry.path().extension() != ".log") out[entry.path().filename().string()] = readFile(entry.path());
  for (const auto& entry : fs::directory_iterator(app / "Log")) fs::remove_all(entry.path());
  return out;
}

// Compares the outputs that both runs wrote; the required ones must be there
// in both. Prints and returns the missing and the differing ones.
int differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b,
                const std::vector<std::string>& required) {
  int n = 0;
  for (const std::string& name : required) {
    if (a.count(name) && b.count(name)) continue;
    std::printf("  OUTPUT MISSING: %s\n", name.c_str());
    ++n;
  }
  for (const auto& [name, text] : a) {
    const auto other = b.find(name);
    if (other == b.end() || other->second == text) continue;
    std::printf("  OUTPUTS DIFFER: %s\n", name.c_str());
    ++n;
  }
  return n;
}

// ---- the goals

// One goal: the figure, the goal and their ratio (figure / goal where more is
// better, goal / figure where less is); 1 or more meets the goal.
void printGoal(const char* what, double figure, double goal, bool moreIsBetter, const char* unit) {
  const double ratio = figure > 0 ? (moreIsBetter ? figure / goal : goal / figure) : 0;
  const int digits = goal >= 1000 ? 0 : 2;
  std::printf("  %-40s %12.*f %-7s goal %10.*f  ratio %5.2f  %s\n", what, digits, figure, unit, digits, goal,
              ratio, ratio >= 1 ? "met" : "not met");
}

long fileBytes(const std::string& asset, int first, int last) {
  long bytes = 0;
  for (int year = first; year <= last; ++year) {
    const fs::path file = app / "History" / (asset + "_" + std::to_string(year) + ".t6");
    if (fs::exists(file)) bytes += static_cast<long>(fs::file_size(file));
  }
  return bytes;
}

// ---- compile times through the compiler library

int32_t TAVRO_STDCALL quiet(const char*) { return 0; }

// Compile, load and link of a source that the program would compile (the
// default include in front), best of 5; negative when it did not compile.
double compileMilliseconds(const std::string& body) {
  const std::string source = "#include <default.c>\n" + body + "\n";
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    ResetCompiler();
    SetHostCallbacks(quiet, nullptr, nullptr, nullptr);
    const Clock::time_point start = Clock::now();
    const char* icode = CompileScript(source.c_str());
    uint8_t* image = nullptr;
    uint32_t size = 0x100000;
    const bool loaded = icode && icode[0] && LoadCompiledCode(icode, &image, &size);
    if (loaded) LinkImage(image);
    const double ms = secondsSince(start) * 1000;
    if (image) FreeImage(image);
    ShutdownCompiler();
    if (!loaded) return -1;
    best = std::min(best, ms);
  }
  return best;
}

// A long strategy: many small rule functions over series and indicators, and
// a run that calls them all.
std::string longStrategy(int rules) {
  std::string s;
  for (int i = 0; i < rules; ++i) {
    const std::string n = std::to_string(i), p = std::to_string(5 + i % 40);
    s += "var rule" + n + "(vars Price)\n{\n  var Fast = EMA(Price, " + p + ");\n  var Slow = SMA(Price, " +
         std::to_string(20 + i % 60) + ");\n  var Score = 0;\n  if(Fast > Slow) Score = 1;\n"
         "  else if(Fast < Slow) Score = -1;\n  if(RSI(Price, 14) > 70) Score -= 0.5;\n"
         "  if(RSI(Price, 14) < 30) Score += 0.5;\n  return Score * (1 + " + n + " % 3);\n}\n";
  }
  s += "function run()\n{\n  BarPeriod = 60;\n  vars Price = series(priceClose(0), 0);\n  var Sum = 0;\n";
  for (int i = 0; i < rules; ++i) s += "  Sum += rule" + std::to_string(i) + "(Price);\n";
  s += "  if(Sum > 0) enterLong(0);\n  if(Sum < 0) enterShort(0);\n}\n";
  return s;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// ---- generated code against tcc

// A compute loop that is C and script alike: integer arithmetic, shifts and
// a global array, called with the number of rounds.
const char* const kComputeLoop =
    "int ComputeData[1024];\n"
    "int compute(int rounds)\n{\n"
    "  int r, i, sum = 0;\n"
    "  for(i = 0; i < 1024; i++) ComputeData[i] = (i*7) % 1000;\n"
    "  for(r = 0; r < rounds; r++)\n"
    "    for(i = 1; i < 1024; i++)\n"
    "      sum += ComputeData[i]*3 + (ComputeData[i-1] ^ r) - (sum >> 3);\n"
    "  return sum;\n}\n";
constexpr int kComputeRounds = 20000;

struct ComputeResult {
  double seconds = -1;  // best of 3; negative when it could not be run
  int value = 0;
};

ComputeResult timeCompute(int (*compute)(int)) {
  ComputeResult r;
  r.seconds = 1e30;
  for (int run = 0; run < 3; ++run) {
    const Clock::time_point start = Clock::now();
    r.value = compute(kComputeRounds);
    r.seconds = std::min(r.seconds, secondsSince(start));
  }
  return r;
}

// The loop compiled by the script compiler as the program compiles a script
// for a run (the code position kept current for the crash report).
ComputeResult scriptCompute() {
  ResetCompiler();
  SetHostCallbacks(quiet, nullptr, nullptr, nullptr);
  CompilerOption(2);
  const char* icode = CompileScript(kComputeLoop);
  uint8_t* image = nullptr;
  uint32_t size = 0x100000;
  ComputeResult r;
  if (icode && icode[0] && LoadCompiledCode(icode, &image, &size) && LinkImage(image)) {
    if (void* entry = FindExport(image, "compute")) r = timeCompute(reinterpret_cast<int (*)(int)>(entry));
  }
  if (image) FreeImage(image);
  ShutdownCompiler();
  return r;
}

// The same loop compiled by tcc into a shared library and loaded.
ComputeResult tccCompute(const fs::path& folder) {
  ComputeResult r;
  const fs::path source = folder / "compute.c", library = folder / "compute.so";
  std::ofstream(source) << kComputeLoop;
  const std::string command = "tcc -shared -o '" + library.string() + "' '" + source.string() + "' 2> /dev/null";
  if (std::system(command.c_str()) != 0) return r;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return r;
  if (void* entry = dlsym(handle, "compute")) r = timeCompute(reinterpret_cast<int (*)(int)>(entry));
  dlclose(handle);
  return r;
}

// ---- C++ figures, each in a process of its own

// The reader: the records of the assets (a comma-separated list) read whole.
double readerSeconds(const std::string& assets) {
  const Clock::time_point start = Clock::now();
  std::istringstream list(assets);
  size_t records = 0;
  for (std::string asset; std::getline(list, asset, ',');) records += loadRecords(asset).size();
  return records > 0 ? secondsSince(start) : -1;
}

// The benchmark run with --measure: one figure of this process, printed as
// "measured SECONDS A B" (A and B: the fair program's bars and trades, the
// compute loop's value). A negative time: not measured.
int measureHere(const std::string& what, const std::string& argument) {
  double seconds = -1;
  long a = 0, b = 0;
  if (what == "reader") {
    seconds = readerSeconds(argument);
  } else if (what == "fair") {
    const FairResult r = fairTrend(argument);
    seconds = r.bars > 0 ? r.seconds : -1, a = r.bars, b = r.trades;
  } else if (what == "fair-stopped") {  // the argument: "ASSET BAR"
    const size_t space = argument.find(' ');
    const FairResult r = fairTrend(argument.substr(0, space), std::atoi(argument.c_str() + space + 1));
    seconds = r.bars > 0 ? r.seconds : -1, a = r.bars, b = r.trades;
  } else if (what == "compute-script" || what == "compute-tcc") {
    const ComputeResult r = what == "compute-script" ? scriptCompute() : tccCompute(app.parent_path());
    seconds = r.seconds, a = r.value;
  }
  std::printf("measured %.6f %ld %ld\n", seconds, a, b);
  return seconds < 0 ? 1 : 0;
}

struct Measured {
  double seconds = -1;  // the best of the runs; negative when a run failed
  long a = 0, b = 0;
};

// The best of three runs of this benchmark with --measure, each a process.
Measured measureApart(const std::string& what, const std::string& argument = "") {
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  Measured best;
  for (int run = 0; run < 3; ++run) {
    const std::string command = "exec '" + self + "' --measure " + what + " '" + app.string() + "' " +
                                std::to_string(firstYear) + " '" + argument + "'";
    std::string output;
    long peak = 0;
    Measured m;
    if (runCommand(command, &output, &peak) != 0 ||
        std::sscanf(output.c_str(), "measured %lf %ld %ld", &m.seconds, &m.a, &m.b) != 3)
      return Measured{};
    if (best.seconds < 0 || m.seconds < best.seconds) best = m;
  }
  return best;
}

// ---- instructions a bar

// The instructions of a bar are counted over runs of the last year stopped at
// bar 200 and at bar 2,200: the difference over the 2,000 bars between
// (start, history load and the end of the run drop out).
constexpr int kFewBars = 200, kManyBars = 2200;

double perBar(double few, double many) { return few > 0 && many > few ? (many - few) / (kManyBars - kFewBars) : 0; }

// The counted command of a script that stops at a bar (source(bar)), in a file
// of its own for each bar.
template <typename Source>
std::string countedScript(const std::string& name, int bar, Source source) {
  const std::string file = name + std::to_string(bar);
  std::ofstream(app / "Strategy" / (file + ".c")) << source(bar);
  return programCommand(file, "-run", tavro_test::countingPrefix());
}

std::string countedFair(int bar) {
  return tavro_test::countingPrefix() + "'" + fs::read_symlink("/proc/self/exe").string() + "' --measure fair-stopped '" +
         app.string() + "' " + std::to_string(kLastYear) + " 'EURUSD " + std::to_string(bar) + "'";
}

// The counts of the commands, run side by side: a count doesn't depend on
// the machine's load, and under the emulator's trace (every block run is
// written out) a run of the program takes minutes.
std::vector<double> countAll(const std::vector<std::string>& commands) {
  std::vector<double> counts(commands.size());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < commands.size(); ++i)
    runs.emplace_back([&counts, &commands, i] { counts[i] = tavro_test::countInstructions(commands[i]); });
  for (std::thread& run : runs) run.join();
  return counts;
}

// ---- the processors under full load

// Trend on 1-minute bars of the last year, one run held to each processor
// (taskset), all at once: each run's seconds, negative where it failed. A
// training on several processes waits for its slowest one; on a shared or
// virtual machine some processors run such work slower than others while all
// are busy.
std::vector<double> runOnEachProcessor(int processors) {
  std::ofstream(app / "Strategy" / "BenchEach.c") << trendOfYear(false);
  std::vector<double> seconds(static_cast<size_t>(processors), -1);
  std::vector<std::thread> runs;
  for (int k = 0; k < processors; ++k)
    runs.emplace_back([k, &seconds] {
      const std::string command = programCommand("BenchEach", "-run", "taskset -c " + std::to_string(k) + " ");
      const Clock::time_point start = Clock::now();
      std::string output;
      long peak = 0;
      if (runCommand(command, &output, &peak) == 0) seconds[static_cast<size_t>(k)] = secondsSince(start);
    });
  for (std::thread& run : runs) run.join();
  return seconds;
}

// ---- training on several cores

// The bundled MeanRevert with eight walk-forward cycles trained on `cores`
// processes; its parameter files are compared between the runs.
std::string meanRevertOnCores(int cores) {
  std::string s = readFile(fs::path(TAVRO_RUNTIME_DIR) / "Strategy" / "MeanRevert.c");
  replaceLine(s, "    NumWFOCycles =", "    NumWFOCycles = 8;\n    NumCores = " + std::to_string(cores) + ";");
  return s;
}

// The trained files of the last training (Data/), by name.
std::map<std::string, std::string> trainedFiles() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(app / "Data"))
    if (entry.path().extension() == ".par") files[entry.path().filename().string()] = readFile(entry.path());
  for (const auto& entry : fs::directory_iterator(app / "Data")) fs::remove_all(entry.path());
  return files;
}

// ---- the machine

std::string cpuModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

void printRate(const char* what, long bars, double seconds) {
  std::printf("  %-44s %9.2f s  %12.0f bars/s\n", what, seconds, seconds > 0 ? bars / seconds : 0.0);
}

// A C++ figure taken with --measure: its time, or that it could not be taken.
void printMeasured(const char* what, const Measured& m, const char* end = "\n") {
  if (m.seconds < 0) std::printf("  %-44s not measured%s", what, end);
  else std::printf("  %-44s %9.2f s%s", what, m.seconds, end);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  if (argc == 6 && std::strcmp(argv[1], "--measure") == 0) {
    app = argv[3];
    firstYear = std::atoi(argv[4]);
    return measureHere(argv[2], argv[5]);
  }
  std::string program = TAVRO_BINARY;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) firstYear = kLastYear;
    else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) program = argv[++i];
  }
  // A 32-bit program sees "x86_64" where the kernel runs it, "i686" (or
  // "i386") where qemu-user emulates it: times there are several times
  // longer, and only the ratios compare with a native run.
  utsname host{};
  const bool emulated = uname(&host) == 0 && std::strcmp(host.machine, "x86_64") != 0;
  std::printf("Machine: %s, %u cores (nproc), i386 code %s\n", cpuModel().c_str(),
              std::thread::hardware_concurrency(), emulated ? "emulated by qemu-user" : "run natively");
  std::printf("History: synthetic 1-minute bars %d-%d, seed 1\n\n", firstYear, kLastYear);

  char pattern[] = "/tmp/tavro_strategy_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path root = pattern;
  app = root / "app";
  for (const char* folder : {"Strategy", "Log", "Data", "History", "Source"}) fs::create_directories(app / folder);
  fs::create_directories(root / "config");
  fs::copy_file(program, app / "Tavro");
  fs::copy(fs::path(TAVRO_APP_DIR) / "include", app / "include", fs::copy_options::recursive);
  fs::copy_file(fs::path(TAVRO_RUNTIME_DIR) / "History" / "AssetsFix.csv", app / "History" / "AssetsFix.csv");
  const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + (app / "History").string() +
                               "' EUR/USD,GBP/USD,GER40 " + std::to_string(firstYear) + "-" +
                               std::to_string(kLastYear) + " 1 > /dev/null";
  if (std::system(generate.c_str()) != 0) {
    std::printf("the history could not be generated\n");
    fs::remove_all(root);
    return 1;
  }

  // ---- one asset
  std::printf("Trend, one asset (EUR/USD), 1-minute bars %d-%d\n", firstYear, kLastYear);
  // Each timed script run is the best of three: whole runs of one build differ
  // by up to a third where i386 code is emulated (the emulator's own code and
  // the memory it gives the program lie elsewhere at every start), and one
  // slow run on a busy machine should not make a figure either. The loop is the
  // difference of two whole runs.
  const RunResult trend = runScript("BenchTrend", trendOnMinutes(), 3);
  const RunResult bare = runScript("BenchBare", bareScript(firstYear, kLastYear), 3);
  const RunResult bareStart = runScript("BenchBareStart", bareScript(firstYear, kLastYear, 200), 3);
  const double bareLoop = bare.seconds - bareStart.seconds;
  const RunResult startOnly = runScript("BenchStartOnly", startOnlyScript(), 3);
  const double bareEngine = bare.seconds - startOnly.seconds;  // history load and bar loop
  if (!trend.ok || trend.bars == 0) std::printf("  the script run failed:\n%s\n", trend.output.c_str());
  const LoopResult cpp = cppTrend({"EURUSD"});
  const Measured reader = measureApart("reader", "EURUSD");
  printRate("script, whole run", trend.bars, trend.seconds);
  printRate("script without the strategy (engine, history)", bare.bars, bare.seconds);
  std::printf("  %-44s %9.2f s\n", "the same stopped after 200 bars (start, load)", bareStart.seconds);
  printRate("the same, bar loop only (difference)", bare.bars, bareLoop);
  std::printf("  %-44s %9.2f s\n", "start and compile alone (no history read)", startOnly.seconds);
  printRate("the same, load and bar loop (difference)", bare.bars, bareEngine);
  const double logic = trend.seconds - bare.seconds;
  printRate("the strategy's share of the script run", trend.bars, logic);
  printRate("C++ loop (bars in memory)", cpp.bars, cpp.loopSeconds);
  printMeasured("C++ reading the history files", reader);
  if (trend.seconds > 0 && cpp.loopSeconds > 0 && logic > 0)
    std::printf("  ratio C++ loop : script, whole run %.0f : 1; strategy share only %.0f : 1\n",
                (cpp.bars / cpp.loopSeconds) / (trend.bars / trend.seconds),
                (cpp.bars / cpp.loopSeconds) / (trend.bars / logic));
  std::printf("  trades: script %ld, C++ loop %ld (the loop has no spread, slippage or entry delay)\n",
              tradeCount(trend), cpp.trades);
  const Measured fair = measureApart("fair", "EURUSD");
  if (fair.seconds < 0) printMeasured("fair C++ (files read, TA-Lib calls per bar)", fair);
  else printRate("fair C++ (files read, TA-Lib calls per bar)", fair.a, fair.seconds);
  std::printf("  %-44s %9.0f MiB peak resident, history files %.0f MiB\n", "script, whole run",
              trend.peakKiB / 1024.0, fileBytes("EURUSD", firstYear, kLastYear) / 1048576.0);
  std::printf("  %-44s %9.0f MiB peak resident (the program without history)\n\n", "start and compile alone",
              startOnly.peakKiB / 1024.0);

  // ---- instructions a bar
  std::printf("Instructions a bar (%s), 1-minute bars %d: runs stopped at bar 200 and at bar 2,200, the "
              "difference\n",
              tavro_test::instructionCountKind(), kLastYear);
  double trendCount = 0, fairCount = 0;
  if (tavro_test::counterInstalled()) {
    const auto bareStopped = [](int bar) { return bareScript(kLastYear, kLastYear, bar); };
    const std::vector<double> c = countAll({countedScript("BenchTrendStopped", kFewBars, trendStoppedAfter),
                                            countedScript("BenchTrendStopped", kManyBars, trendStoppedAfter),
                                            countedFair(kFewBars), countedFair(kManyBars),
                                            countedScript("BenchBareStopped", kFewBars, bareStopped),
                                            countedScript("BenchBareStopped", kManyBars, bareStopped)});
    trendCount = perBar(c[0], c[1]);
    fairCount = perBar(c[2], c[3]);
    const double bareCount = perBar(c[4], c[5]);
    const auto print = [](const char* what, double count) {
      if (count > 0) std::printf("  %-44s %9.0f\n", what, count);
      else std::printf("  %-44s not counted\n", what);
    };
    print("script", trendCount);
    print("fair C++ (files read, TA-Lib calls per bar)", fairCount);
    print("script without the strategy (engine)", bareCount);
    if (trendCount > 0 && fairCount > 0)
      std::printf("  %-44s %9.2f : 1\n", "script : fair C++", trendCount / fairCount);
  } else {
    std::printf("  not counted: %s is not installed\n", tavro_test::instructionCounter());
  }
  std::printf("\n");


  // ---- three assets
  std::printf("Trend, three assets (EUR/USD, GBP/USD, GER40), 1-minute bars %d-%d\n", firstYear, kLastYear);
  const RunResult portfolio = runScript("BenchPortfolio", trendPortfolio(true), 1);
  const LoopResult cpp3 = cppTrend({"EURUSD", "GBPUSD", "GER40"});
  const Measured reader3 = measureApart("reader", "EURUSD,GBPUSD,GER40");
  if (unavailable(portfolio)) {
    std::printf("  script: not measured, %s\n", firstErrorLine(portfolio.output).c_str());
  } else {
    const RunResult portfolioBare = runScript("BenchPortfolioBare", trendPortfolio(false), 1);
    const double share = portfolio.seconds - portfolioBare.seconds;
    printRate("script, whole run", portfolio.bars, portfolio.seconds);
    printRate("script without the strategy (engine, history)", portfolioBare.bars, portfolioBare.seconds);
    printRate("the strategy's share of the script run", portfolio.bars, share);
    printRate("C++ loop (bars in memory, 3 assets a bar)", cpp3.bars, cpp3.loopSeconds);
    printMeasured("C++ reading the history files", reader3);
    if (portfolio.seconds > 0 && cpp3.loopSeconds > 0 && share > 0)
      std::printf("  ratio C++ loop : script, whole run %.0f : 1; strategy share only %.0f : 1\n",
                  (cpp3.bars / cpp3.loopSeconds) / (portfolio.bars / portfolio.seconds),
                  (cpp3.bars / cpp3.loopSeconds) / (portfolio.bars / share));
    std::printf("  trades: script %ld, C++ loop %ld\n\n", tradeCount(portfolio), cpp3.trades);
  }
  if (unavailable(portfolio)) {
    printRate("C++ loop (bars in memory, 3 assets a bar)", cpp3.bars, cpp3.loopSeconds);
    printMeasured("C++ reading the history files", reader3, "\n\n");
  }

  // ---- compile times
  std::printf("Compile, load and link (compiler library, best of 5)\n");
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(fs::path(TAVRO_RUNTIME_DIR) / "Strategy"))
    if (entry.path().extension() == ".c") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  for (const fs::path& p : scripts) {
    const std::string text = readFile(p);
    std::printf("  %-20s %5d lines  %8.1f ms\n", p.filename().c_str(), lineCount(text), compileMilliseconds(text));
  }
  const std::string longText = longStrategy(300);
  std::printf("  %-20s %5d lines  %8.1f ms\n\n", "generated strategy", lineCount(longText),
              compileMilliseconds(longText));

  // ---- indicators called from a script
  std::printf("Indicators called from a script, 20 calls a bar, 1-minute bars %d\n", kLastYear);
  const RunResult base = runScript("BenchBase", bareScript(kLastYear, kLastYear), 2);
  std::printf("  %-12s %9.2f s  (%ld bars, no calls)\n", "no calls", base.seconds, base.bars);
  const char* calls[][2] = {{"SMA", "SMA(Price, 20)"}, {"EMA", "EMA(Price, 20)"}, {"RSI", "RSI(Price, 14)"},
                            {"ATR", "ATR(20)"}};
  for (const auto& c : calls) {
    const RunResult r = runScript(std::string("Bench") + c[0], indicatorScript(c[1], kLastYear, kLastYear), 2);
    const std::string error = firstErrorLine(r.output);
    const double perCall = r.bars > 0 ? (r.seconds - base.seconds) / (20.0 * r.bars) : 0;
    std::printf("  %-12s %9.2f s  %8.0f ns a call%s%s\n", c[1], r.seconds, perCall * 1e9,
                error.empty() ? "" : "  ", error.c_str());
  }

  // ---- generated code against tcc
  std::printf("\nGenerated code: a compute loop (%d rounds of 1,023 steps), best of 3 processes\n", kComputeRounds);
  const Measured ours = measureApart("compute-script");
  const Measured theirs = measureApart("compute-tcc");
  if (ours.seconds < 0) std::printf("  the script compiler's loop could not be compiled or run\n");
  else std::printf("  %-44s %9.3f s\n", "script compiler", ours.seconds);
  if (theirs.seconds < 0) std::printf("  tcc: not measured (not installed, or the library did not load)\n");
  else std::printf("  %-44s %9.3f s\n", "tcc", theirs.seconds);
  const bool computeCompared = ours.seconds > 0 && theirs.seconds > 0;
  if (computeCompared && ours.a != theirs.a)
    std::printf("  RESULTS DIFFER: script %ld, tcc %ld\n", ours.a, theirs.a);

  // ---- the processors, then training on several cores
  const int cores = std::max(2, std::min(8, static_cast<int>(std::thread::hardware_concurrency())));
  std::printf("\nProcessors under full load: Trend %d on each of %d at once, each run held to its processor\n",
              kLastYear, cores);
  const std::vector<double> eachProcessor = runOnEachProcessor(cores);
  double fastest = 1e30, slowest = 0;
  std::string times;
  for (size_t k = 0; k < eachProcessor.size(); ++k) {
    char item[32];
    std::snprintf(item, sizeof item, "%s%zu: %.2f s", k ? ", " : "  ", k, eachProcessor[k]);
    times += item;
    fastest = std::min(fastest, eachProcessor[k]);
    slowest = std::max(slowest, eachProcessor[k]);
  }
  const bool processorsMeasured = fastest > 0;
  if (processorsMeasured)
    std::printf("%s\n  slowest : fastest %.2f : 1 (a training on %d processes waits for its slowest)\n",
                times.c_str(), slowest / fastest, cores);
  else
    std::printf("  not measured (a run failed, or taskset is missing)\n");
  std::printf("\nTraining: MeanRevert, 8 walk-forward cycles, on 1 and on %d cores\n", cores);
  fs::create_directories(app / "Data");
  for (const auto& entry : fs::directory_iterator(app / "Data")) fs::remove_all(entry.path());
  // One core and many in turn, twice, each the best of its runs, as the
  // other figures are taken: a single one-core run took from 30 s to 44 s
  // from one benchmark to the next on one machine. Every training's files
  // are compared with the first one-core training's.
  RunResult trainOne, trainMany;
  std::map<std::string, std::string> oneCoreFiles;
  bool trained = true, filesDiffer = false;
  std::string failedOutput;
  for (int round = 0; round < 2 && trained; ++round) {
    const RunResult one = runScript("BenchTrain", meanRevertOnCores(1), 1, "-train");
    const auto oneFiles = trainedFiles();
    const RunResult many = runScript("BenchTrain", meanRevertOnCores(cores), 1, "-train");
    const auto manyFiles = trainedFiles();
    if (round == 0) oneCoreFiles = oneFiles;
    trained = one.ok && many.ok && !oneCoreFiles.empty();
    filesDiffer = filesDiffer || oneFiles != oneCoreFiles || manyFiles != oneCoreFiles;
    std::printf("  in turn, %d: 1 core %.2f s, %d cores %.2f s\n", round + 1, one.seconds, cores, many.seconds);
    keepFaster(trainOne, one);
    keepFaster(trainMany, many);
    if (!trained) failedOutput = many.ok ? one.output : many.output;
  }
  std::printf("  %-44s %9.2f s\n", "1 core, the faster", trainOne.seconds);
  std::printf("  %-44s %9.2f s  (%.2f times faster)\n", (std::to_string(cores) + " cores, the faster").c_str(),
              trainMany.seconds, trainMany.seconds > 0 ? trainOne.seconds / trainMany.seconds : 0.0);
  if (!trained) std::printf("  a training failed or stored no parameters:\n%s\n", failedOutput.c_str());
  else if (filesDiffer) std::printf("  PARAMETER FILES DIFFER between the trainings on 1 and %d cores\n", cores);
  else std::printf("  the %zu parameter files the same byte for byte\n", oneCoreFiles.size());

  // ---- the log, and outputs compared byte for byte
  std::printf("\nTrend with and without its log, 1-minute bars %d (outputs compared byte for byte)\n", kLastYear);
  for (const auto& entry : fs::directory_iterator(app / "Log")) fs::remove_all(entry.path());
  // The two in turn, three times, each the best of its runs: a machine that
  // grows busier during the runs slows both alike. Each pair's outputs are
  // compared.
  RunResult withoutLog, withLog;
  int differing = 0;
  for (int round = 0; round < 3; ++round) {
    const RunResult without = runScript("BenchYear", trendOfYear(false), 1);
    const auto withoutOutputs = runOutputs(without);
    const RunResult with = runScript("BenchYear", trendOfYear(true), 1);
    const auto withOutputs = runOutputs(with);
    keepFaster(withoutLog, without);
    keepFaster(withLog, with);
    differing += differences(withoutOutputs, withOutputs, {"printed lines", "BenchYear_EURUSD.txt"});
  }
  printRate("without log", withoutLog.bars, withoutLog.seconds);
  printRate("with log", withLog.bars, withLog.seconds);
  if (differing == 0)
    std::printf("  summary and report the same byte for byte (%ld trades)\n", tradeCount(withLog));

  // ---- the goals
  std::printf("\nGoals (ratio 1 or more meets the goal; three assets: half the 32-bit address space; i386 code %s)\n",
              emulated ? "emulated by qemu-user: compare the ratios, not the times" : "run natively");
  printGoal("engine alone, 1-minute bars (bars/s)", bare.seconds > 0 ? bare.bars / bare.seconds : 0, 5e6, true,
            "bars/s");
  printGoal("engine alone, in the bar loop (bars/s)", bareLoop > 0 ? bare.bars / bareLoop : 0, 5e6, true, "bars/s");
  printGoal("Trend on 1-minute bars, whole run", trend.seconds > 0 ? trend.bars / trend.seconds : 0, 1.2e6, true,
            "bars/s");
  printGoal("engine : C++ reading the files (times)", reader.seconds > 0 ? bareEngine / reader.seconds : 0, 2.5,
            false, ": 1");
  printGoal("Trend script : fair C++ (times)", fair.seconds > 0 ? trend.seconds / fair.seconds : 0, 1.5, false,
            ": 1");
  if (trendCount > 0 && fairCount > 0)
    std::printf("    in instructions a bar %.2f : 1 (%.0f : %.0f)\n", trendCount / fairCount, trendCount, fairCount);
  printGoal("Trend with log : without (times)", withoutLog.seconds > 0 ? withLog.seconds / withoutLog.seconds : 0,
            1.3, false, "x");
  printGoal("generated code : tcc (compute loop, times)", computeCompared ? ours.seconds / theirs.seconds : 0, 1.5,
            false, ": 1");
  printGoal(("training per core (" + std::to_string(cores) + " cores)").c_str(),
            trained && trainMany.seconds > 0 ? trainOne.seconds / trainMany.seconds / cores : 0, 0.8, true, "x");
  if (processorsMeasured)
    std::printf("    with equal cycles about %.2f a core while the slowest processor under load takes %.2f times "
                "the fastest's time\n",
                fastest / slowest, slowest / fastest);
  const double history = static_cast<double>(fileBytes("EURUSD", firstYear, kLastYear));
  printGoal("memory: Trend's peak : history read", history > 0 ? trend.peakKiB * 1024.0 / history : 0, 2.0, false,
            "x");
  printGoal("  the same less the program's own", history > 0 ? (trend.peakKiB - startOnly.peakKiB) * 1024.0 / history : 0,
            2.0, false, "x");
  if (!unavailable(portfolio))
    printGoal("memory: three assets' peak resident", portfolio.peakKiB / 1024.0, 4096 / 2.0, false, "MiB");
  std::printf("  (compile time against tcc and gcc -O0: script_scaling_bench)\n");

  fs::remove_all(root);
  if (differing > 0) {
    std::printf("\nOUTPUTS DIFFER: the benchmark fails\n");
    return 1;
  }
  return 0;
}
