// Generated rule source compiled by the system's C compiler into a shared
// library of the test's own (32-bit) kind, loaded, and its functions looked
// up by name, as the rules image would export them: the independent check of
// what the script compiler makes of the same source. Doubles are compared in
// double precision (SSE), as scripts compute: the x87 unit's excess precision
// would turn a constant such as 0.45 into a different number than the 0.45
// the signals hold. The fuzzy functions that
// rule code declares (eqF, eq0, belowF) are defined in a separate unit of the
// library that calls the test's functions, so the rules file itself must
// declare what it uses. Built for the tests of the learning code only.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace analysis {

using RuleCall = int (*)(double* signals);

class CompiledRules {
 public:
  CompiledRules() {
    char pattern[] = "/tmp/tavro-rules-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~CompiledRules() {
    if (handle_) dlclose(handle_);
    std::filesystem::remove_all(dir_);
  }
  CompiledRules(const CompiledRules&) = delete;
  CompiledRules& operator=(const CompiledRules&) = delete;

  // Compiles the source; false with the compiler's output in errors().
  bool compile(const std::string& source, int (*eqF)(double) = nullptr, double (*eq0)(double) = nullptr,
               double (*belowF)(double, double) = nullptr) {
    write(dir_ / "rules.c", source);
    write(dir_ / "fuzzy.c",
          "static int (*eqFHook)(double);\n"
          "static double (*eq0Hook)(double);\n"
          "static double (*belowFHook)(double, double);\n"
          "void setFuzzyHooks(void* a, void* b, void* c) { eqFHook = a; eq0Hook = b; belowFHook = c; }\n"
          "int eqF(double x) { return eqFHook(x); }\n"
          "double eq0(double x) { return eq0Hook(x); }\n"
          "double belowF(double x, double y) { return belowFHook(x, y); }\n");
    const std::filesystem::path library = dir_ / "rules.so";
    const std::string command = std::string(TAVRO_C_COMPILER) +
                                " -m32 -msse2 -mfpmath=sse -std=c11 -shared -fPIC -O1"
                                " -Werror=implicit-function-declaration"
                                " -o " + library.string() + " " + (dir_ / "rules.c").string() + " " +
                                (dir_ / "fuzzy.c").string() + " > " + (dir_ / "out.txt").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) {
      errors_ = read(dir_ / "out.txt");
      return false;
    }
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      errors_ = dlerror();
      return false;
    }
    auto set = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(handle_, "setFuzzyHooks"));
    set(reinterpret_cast<void*>(eqF), reinterpret_cast<void*>(eq0), reinterpret_cast<void*>(belowF));
    return true;
  }

  // Points the fuzzy functions of the library at these hosts.
  void setHooks(void* eqF, void* eq0, void* belowF) {
    auto set = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(handle_, "setFuzzyHooks"));
    if (set) set(eqF, eq0, belowF);
  }

  // The function of that name, or null.
  RuleCall find(const char* name) const {
    return handle_ ? reinterpret_cast<RuleCall>(dlsym(handle_, name)) : nullptr;
  }
  void* handle() const { return handle_; }
  const std::string& errors() const { return errors_; }

 private:
  static void write(const std::filesystem::path& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
  void* handle_ = nullptr;
  std::string errors_;
};

}  // namespace analysis
