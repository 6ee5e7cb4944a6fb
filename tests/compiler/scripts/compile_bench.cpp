// Benchmark of the script compiler (not a test: ctest label "bench"). It
// generates a long script (the default headers that the engine puts in front
// of a script, a block of its own with hundreds of prototypes, structures,
// typedefs and definitions, then a few thousand lines of functions with
// loops, switches, structures and calls) and reports the front end's compile
// time and the time to compile, load and link it through the library's
// entries; then the run time of a compute-heavy script beside the same C++.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "compiler/back/compiler_library.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/front/compiler_object.h"
#include "compiler/front/driver.h"


namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A host callback that prints nothing, so output does not disturb the timings.
int32_t TAVRO_STDCALL quiet(const char*) { return 0; }

// Writes 1140 lines: 200 defines, 40 structures of 11 lines and 500 prototypes. The types rotate
// by index, so field4 of Record3 is types[(3 + 4) % 5], a char*. function() takes its indexes
// modulo 200 and 40 and relies on these counts.
std::string headers() {
  std::string text;
  const char* types[] = {"int", "double", "char*", "long", "double*"};
  for (int i = 0; i < 200; ++i) text += "#define SETTING_" + std::to_string(i) + " " + std::to_string(i * 3) + "\n";
  for (int i = 0; i < 40; ++i) {
    text += "typedef struct Record" + std::to_string(i) + " {\n";
    for (int m = 0; m < 8; ++m)
      text += std::string("\t") + types[(i + m) % 5] + " field" + std::to_string(m) + ";\n";
    text += "\tdouble values[4];\n} Record" + std::to_string(i) + ";\n";
  }
  for (int i = 0; i < 500; ++i)
    text += std::string(types[i % 5]) + (i % 7 == 0 ? " __stdcall" : "") + " api" + std::to_string(i) +
            "(" + types[(i + 1) % 5] + " a, " + types[(i + 2) % 5] + " b, int c);\n";
  return text;
}

// Each function calls the one before it, so they must be written in ascending order; number 0 ends
// the chain. Case 2 has no break and falls into default, which gives the compiler a fall-through
// to translate.
std::string function(int n) {
  std::string i = std::to_string(n);
  return "double work" + i + "(int count, double scale)\n{\n"
         "\tint k, j, total = 0;\n\tdouble sum = 0;\n\tRecord" + std::to_string(n % 40) + " r;\n"
         "\tfor (k = 0; k < count; k++) {\n"
         "\t\tif (k % 3 == 0) continue;\n"
         "\t\tswitch (k & 3) {\n\t\tcase 1: total += k; break;\n\t\tcase 2: total -= k;\n"
         "\t\tdefault: total = total * 2 + SETTING_" + std::to_string(n % 200) + ";\n\t\t}\n"
         "\t\tr.values[k & 3] = sum + k * scale;\n"
         "\t\tsum += r.values[k & 3] / (k + 1);\n"
         "\t}\n"
         "\tj = 0;\n\twhile (j < 10) {\n\t\tj++;\n\t\tif (j > total) break;\n\t}\n"
         "\tdo { j--; } while (j > 0);\n"
         "\treturn sum + total + j" + (n > 0 ? " + work" + std::to_string(n - 1) + "(count - 1, scale)" : "") +
         ";\n}\n";
}

// Needs at least one function, because main calls the last one. The headers come first since the
// functions use their macros and structures.
std::string longScript(int functions) {
  std::string text = "#include <default.c>\n" + headers();
  for (int n = 0; n < functions; ++n) text += function(n);
  text += "int main()\n{\n\treturn work" + std::to_string(functions - 1) + "(10, 0.5);\n}\n";
  return text;
}

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Best of `runs` front-end compiles; the text's size in the result.
double compileTime(const std::string& source, int runs, size_t& icodeSize) {
  // Starts above any real time, so the first run always replaces it.
  double best = 1e30;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point start = Clock::now();
    std::string icode = CompileToICode(source, "bench.c");
    // The time is taken while icode is still alive, so freeing the text is not counted.
    best = std::min(best, millisecondsSince(start));
    icodeSize = icode.size();
  }
  return best;
}

// The array has one item more than a million because the loops run up to and including limit. The
// cast to double comes before the multiplication: k * k as int would overflow long before k
// reaches ten million.
const char* const kComputeScript =
    "char flags[1000001];\n"
    "int primes(int limit)\n{\n\tint i, j, count = 0;\n"
    "\tfor (i = 0; i <= limit; i++) flags[i] = 1;\n"
    "\tfor (i = 2; i <= limit; i++) {\n\t\tif (!flags[i]) continue;\n\t\tcount++;\n"
    "\t\tfor (j = i + i; j <= limit; j += i) flags[j] = 0;\n\t}\n\treturn count;\n}\n"
    "double series(int terms)\n{\n\tint k;\n\tdouble sum = 0;\n"
    "\tfor (k = 1; k <= terms; k++) sum += 1.0 / ((double)k * k);\n\treturn sum;\n}\n"
    "int main()\n{\n\tint n, r;\n\tfor (n = 0; n < 5; n++) r = primes(1000000);\n"
    "\treturn r + series(10000000);\n}\n";

// The same computation in C++, for scale.
char g_flags[1000001];
int cppPrimes(int limit) {
  int count = 0;
  for (int i = 0; i <= limit; i++) g_flags[i] = 1;
  for (int i = 2; i <= limit; i++) {
    if (!g_flags[i]) continue;
    count++;
    for (int j = i + i; j <= limit; j += i) g_flags[j] = 0;
  }
  return count;
}
double cppSeries(int terms) {
  double sum = 0;
  for (int k = 1; k <= terms; k++) sum += 1.0 / (static_cast<double>(k) * k);
  return sum;
}
int cppMain() {
  int r = 0;
  for (int n = 0; n < 5; n++) r = cppPrimes(1000000);
  // The outer r terms cancel, leaving the truncated sum that the script's main returns: 78498
  // primes plus about 1.64 gives 78499.
  return r + static_cast<int>(r + cppSeries(10000000)) - r;
}

}  // namespace

// Times the front end alone first, then the library's whole path, then the running code. Only a
// front end that produces nothing gives exit code 1; later failures are just printed.
int main() {
  SetHostCallbacks(quiet, nullptr, nullptr, nullptr);
  createCompiler();
  // With 250 functions of 23 lines this makes 6895 lines: 5750, the 1140 of headers(), the include
  // and four for main.
  std::string script = longScript(250);
  size_t icodeSize = 0;
  double front = compileTime(script, 5, icodeSize);
  // An empty result is how a failed compile shows itself.
  if (icodeSize == 0) {
    std::printf("the long script did not compile (are the headers in include/ beside the program?)\n");
    return 1;
  }
  std::printf("long script: %d lines and the default headers, %zu bytes of intermediate code\n",
              lines(script), icodeSize);
  std::printf("front end compile: %.1f ms (best of 5)\n", front);
  // The compiler made for the direct calls is deleted before the library's entries take over, and
  // the callbacks are set again after the reset.
  deleteCompiler();
  ResetCompiler();
  SetHostCallbacks(quiet, nullptr, nullptr, nullptr);
  // The clock starts after the setup, so only compiling, loading and linking are measured.
  Clock::time_point start = Clock::now();
  std::string icode = CompileScript(script.c_str());
  uint8_t* image = nullptr;
  uint32_t size = 1048576;
  int32_t loaded = LoadCompiledCode(icode.c_str(), &image, &size);
  if (loaded) LinkImage(image);
  std::printf("compile, load and link: %.1f ms%s\n", millisecondsSince(start), loaded ? "" : " (load failed)");
  FreeImage(image);
  ShutdownCompiler();

  ResetCompiler();
  SetHostCallbacks(quiet, nullptr, nullptr, nullptr);
  icode = CompileScript(kComputeScript);
  image = nullptr;
  // The size is passed by address and may have been changed by the first load, so it is set
  // afresh.
  size = 1048576;
  if (!icode.empty() && LoadCompiledCode(icode.c_str(), &image, &size)) {
    LinkImage(image);
    // The address is looked up after linking, and the image must stay allocated until scriptMain
    // has returned.
    auto scriptMain = reinterpret_cast<int (*)()>(FindExport(image, "main"));
    start = Clock::now();
    int result = scriptMain();
    double scriptTime = millisecondsSince(start);
    start = Clock::now();
    int expected = cppMain();
    double cppTime = millisecondsSince(start);
    // Both results are printed side by side for the reader; nothing here compares them.
    std::printf("compute script: %.1f ms (result %d); the same in C++: %.1f ms (result %d)\n", scriptTime,
                result, cppTime, expected);
  } else {
    std::printf("compute script: did not build\n");
  }
  FreeImage(image);
  ShutdownCompiler();
  return 0;
}
