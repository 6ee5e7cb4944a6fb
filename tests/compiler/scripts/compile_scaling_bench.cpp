// Benchmark of the script compiler's growth with the size of a script (not a
// test: ctest label "bench"). It generates scripts that are also C (1k, 10k
// and 100k lines of functions, globals and structures, and the texts that
// used to grow faster than their size: one line with a 50,000-term constant
// expression, 30,000 initialised globals, 20,000 strings and 20,000
// constants in one function), compiles and loads each through the library's
// entries and prints the time per line, beside `tcc` and `gcc -O0` compiling
// the same text when they are installed. At 1k, 10k and 40k lines it prints
// lines per second of each and the compile-time goals with their ratios: 40k
// lines within a second, and at most 50 times tcc's time at every size.
//
// Each case also prints a digest of its intermediate-code text and of its
// code image (before linking, so no address of this process is in it):
// `--digests FILE` writes them, `--compare FILE` compares them with a file
// written before, so that a change made for speed can show it keeps every
// byte of the compiled output.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "compiler/back/compiler_library.h"
#include "compiler/back/host_callbacks.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int32_t TAVRO_STDCALL quiet(const char*) { return 0; }

// ---- generated scripts, each C as well

// One function of about twenty lines with a global and a structure of its own.
std::string functionBlock(int n) {
  const std::string i = std::to_string(n);
  std::string s = "int g" + i + " = " + i + ";\n"
                  "struct Rec" + i + " { int a; double b; int c[4]; };\n"
                  "int f" + i + "(int a, double b)\n{\n"
                  "\tint i, s = 0;\n\tdouble t = b;\n\tstruct Rec" + i + " r;\n"
                  "\tfor (i = 0; i < a; i++) {\n"
                  "\t\tif (i % 3 == 0)\n\t\t\ts += i * 2;\n\t\telse\n\t\t\ts -= 1;\n"
                  "\t\tt = t * 0.5 + i;\n\t}\n"
                  "\twhile (s > 100)\n\t\ts = s / 2;\n"
                  "\tswitch (s & 3) {\n\tcase 0: s += 1; break;\n\tcase 1: s += 2; break;\n\tdefault: s += 3;\n\t}\n"
                  "\tr.a = s;\n\tr.c[s & 3] = g" + i + ";\n";
  s += n > 0 ? "\treturn r.a + r.c[0] + f" + std::to_string(n - 1) + "(a - 1, b);\n}\n" : "\treturn r.a;\n}\n";
  return s;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string functionsScript(int lines) {
  std::string s;
  int n = 0;
  while (lineCount(s) < lines - 5) s += functionBlock(n++);
  s += "int main()\n{\n\treturn f" + std::to_string(n - 1) + "(3, 0.5);\n}\n";
  return s;
}

std::string longExpression(int terms) {
  std::string s = "int main()\n{\n\tint x;\n\tx = 1";
  for (int i = 2; i <= terms; ++i) s += " + " + std::to_string(i % 1000);
  return s + ";\n\treturn x;\n}\n";
}

std::string manyGlobals(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  return s + "int main()\n{\n\treturn v" + std::to_string(count - 1) + ";\n}\n";
}

std::string manyStrings(int count) {
  std::string s = "int main()\n{\n\tchar* p;\n";
  for (int i = 0; i < count; ++i) s += "\tp = \"text " + std::to_string(i) + "\";\n";
  return s + "\treturn p[0];\n}\n";
}

std::string manyConstants(int count) {
  std::string s = "int main()\n{\n\tint x;\n";
  for (int i = 0; i < count; ++i) s += "\tx = " + std::to_string(100000 + i) + ";\n";
  return s + "\treturn x;\n}\n";
}

// ---- the compiler library

uint64_t fnv1a(const void* data, size_t size) {
  uint64_t hash = 14695981039346656037ull;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

struct Compiled {
  bool ok = false;
  double seconds = 0;
  std::string digest;  // of the intermediate code and of the image
};

// Compile and load, best of `runs`.
Compiled compileAndLoad(const std::string& source, int runs) {
  Compiled result;
  result.seconds = 1e30;
  for (int run = 0; run < runs; ++run) {
    ResetCompiler();
    SetHostCallbacks(quiet, nullptr, nullptr, nullptr);
    const Clock::time_point start = Clock::now();
    const char* icode = CompileScript(source.c_str());
    uint8_t* image = nullptr;
    uint32_t size = 0x2000000;
    const bool loaded = icode && icode[0] && LoadCompiledCode(icode, &image, &size);
    const double seconds = secondsSince(start);
    if (loaded) {
      char digest[40];
      std::snprintf(digest, sizeof digest, "%016llx %016llx",
                    static_cast<unsigned long long>(fnv1a(icode, std::strlen(icode))),
                    static_cast<unsigned long long>(fnv1a(image, size)));
      result.digest = digest;
    }
    if (image) FreeImage(image);
    ShutdownCompiler();
    result.ok = loaded;
    if (!loaded) break;
    result.seconds = std::min(result.seconds, seconds);
    if (seconds > 1.0) break;  // a slow compile is timed once
  }
  return result;
}

// ---- the C compilers beside it

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// Seconds of the command on the file, best of `runs`; negative when it failed.
double commandSeconds(const std::string& command, int runs) {
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    const Clock::time_point start = Clock::now();
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) return -1;
    best = std::min(best, secondsSince(start));
  }
  return best;
}

std::string perLine(double seconds, int lines) {
  if (seconds < 0) return "failed";
  char text[64];
  std::snprintf(text, sizeof text, "%8.3f s %7.2f us/line", seconds, seconds * 1e6 / lines);
  return text;
}

struct Case {
  std::string name;
  std::string source;
};

}  // namespace

int main(int argc, char** argv) {
  std::string writeDigests, compareDigests;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--digests") == 0) writeDigests = argv[++i];
    else if (std::strcmp(argv[i], "--compare") == 0) compareDigests = argv[++i];
  }
  const std::vector<Case> cases = {
      {"functions, 1k lines", functionsScript(1000)},
      {"functions, 10k lines", functionsScript(10000)},
      {"functions, 40k lines", functionsScript(40000)},
      {"functions, 100k lines", functionsScript(100000)},
      {"one line of 50,000 constant terms", longExpression(50000)},
      {"30,000 initialised globals", manyGlobals(30000)},
      {"20,000 strings in a function", manyStrings(20000)},
      {"20,000 constants in a function", manyConstants(20000)},
  };
  const bool tcc = installed("tcc"), gcc = installed("gcc");
  char folder[] = "/tmp/tavro_compile_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::printf("%-36s %7s  %-26s %-26s %-26s\n", "script", "lines", "Tavro (compile and load)",
              tcc ? "tcc -c" : "tcc -c (not installed)", gcc ? "gcc -O0 -c" : "gcc (not installed)");
  std::map<std::string, std::string> digests;
  // The cases timed against the goals: lines, Tavro, tcc and gcc seconds.
  struct Timed {
    int lines;
    double ours, tcc, gcc;
  };
  std::vector<Timed> timed;
  bool allCompiled = true;
  for (const Case& c : cases) {
    const int lines = lineCount(c.source);
    const int runs = 3;
    const Compiled ours = compileAndLoad(c.source, runs);
    allCompiled = allCompiled && ours.ok;
    digests[c.name] = ours.digest;
    const std::string file = std::string(folder) + "/script.c";
    std::ofstream(file) << c.source;
    const double tccSeconds = tcc ? commandSeconds("tcc -c " + file + " -o " + file + ".o", runs) : -1;
    const double gccSeconds = gcc ? commandSeconds("gcc -m32 -O0 -w -c " + file + " -o " + file + ".o", runs) : -1;
    const std::string tccTime = tcc ? perLine(tccSeconds, lines) : "";
    const std::string gccTime = gcc ? perLine(gccSeconds, lines) : "";
    if (c.name.rfind("functions", 0) == 0 && lines < 50000)
      timed.push_back({lines, ours.ok ? ours.seconds : -1, tccSeconds, gccSeconds});
    std::printf("%-36s %7d  %-26s %-26s %-26s\n", c.name.c_str(), lines,
                ours.ok ? perLine(ours.seconds, lines).c_str() : "did not compile", tccTime.c_str(),
                gccTime.c_str());
    std::fflush(stdout);
  }
  std::system(("rm -rf " + std::string(folder)).c_str());

  // Lines per second, and the goals: the ratio is goal / figure, 1 or more
  // meets the goal.
  std::printf("\n%-8s %14s %14s %14s\n", "lines", "Tavro lines/s", "tcc lines/s", "gcc -O0 lines/s");
  auto rate = [](int lines, double seconds) { return seconds > 0 ? lines / seconds : 0.0; };
  for (const Timed& t : timed)
    std::printf("%-8d %14.0f %14.0f %14.0f\n", t.lines, rate(t.lines, t.ours), rate(t.lines, t.tcc),
                rate(t.lines, t.gcc));
  std::printf("\nGoals (ratio 1 or more meets the goal)\n");
  for (const Timed& t : timed) {
    if (t.lines > 30000 && t.ours > 0)
      std::printf("  %-40s %8.3f s   goal 1 s     ratio %5.2f  %s\n", "compile time of 40k lines", t.ours,
                  1.0 / t.ours, t.ours <= 1.0 ? "met" : "not met");
    if (t.tcc > 0 && t.ours > 0) {
      const double times = t.ours / t.tcc;
      std::printf("  Tavro : tcc at %6d lines %19.1f : 1  goal 50 : 1  ratio %5.2f  %s\n", t.lines, times,
                  50.0 / times, times <= 50.0 ? "met" : "not met");
    }
  }

  if (!writeDigests.empty()) {
    std::ofstream out(writeDigests);
    for (const auto& [name, digest] : digests) out << name << '\t' << digest << '\n';
  }
  int different = 0;
  if (!compareDigests.empty()) {
    std::ifstream in(compareDigests);
    std::map<std::string, std::string> before;
    for (std::string line; std::getline(in, line);) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) before[line.substr(0, tab)] = line.substr(tab + 1);
    }
    for (const auto& [name, digest] : digests) {
      const bool same = before.count(name) && before[name] == digest;
      if (!same) ++different;
      std::printf("%-36s %s\n", name.c_str(), same ? "same code as before" : "CODE DIFFERS FROM BEFORE");
    }
  }
  return allCompiled && different == 0 ? 0 : 1;
}
