// Test support of the script linkage: a compiler double that records every
// call as a short text and hands out what a scenario gives it (an image to
// load, exports, the function at the recorded position), and a fixture that
// runs each test in a fresh program folder with a recording window and the
// double registered.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/state/compiler_services.h"
#include "engine/state/global_state.h"
#include "tests/engine/run/recording_window.h"
#include "tests/engine/service_doubles.h"
#include "tests/ui/ui_test_support.h"

namespace linkage_test {

struct Registration {
  std::string name;
  void* address;
  int overload;
};

class ScenarioCompiler : public service_doubles::RecordingCompilerServices {
 public:
  void SetHostCallbacks(const engine::HostCallbacks& c) override {
    calls.push_back("SetHostCallbacks");
    service_doubles::RecordingCompilerServices::SetHostCallbacks(c);
  }
  int CompilerOption(int value) override {
    calls.push_back("CompilerOption " + std::to_string(value));
    return service_doubles::RecordingCompilerServices::CompilerOption(value);
  }
  void SetDebugFlag(int on) override { calls.push_back("SetDebugFlag " + std::to_string(on)); }
  void DefineSymbol(const char* name, const char* value) override {
    calls.push_back(std::string("DefineSymbol ") + name + " " + value);
  }
  void ResetCompiler() override { calls.push_back("ResetCompiler"); }
  engine::ICodeText* CompileScript(const char* source) override {
    calls.push_back("CompileScript");
    sources.push_back(source ? source : "(null)");
    return compiles ? reinterpret_cast<engine::ICodeText*>(&codeText) : nullptr;
  }
  int LoadCompiledCode(engine::ICodeText*, engine::CodeImage** out, uint32_t* size) override {
    calls.push_back("LoadCompiledCode " + std::to_string(*size));
    if (image.empty()) return 0;
    *out = reinterpret_cast<engine::CodeImage*>(image.data());
    *size = static_cast<uint32_t>(image.size());
    return 1;
  }
  int RegisterApiFunction(const char* name, void* address, int overload) override {
    registrations.push_back({name, address, overload});
    return 1;
  }
  void** RegisterApiVariable(engine::CodeImage*, const char* name) override {
    calls.push_back(std::string("RegisterApiVariable ") + name);
    return std::string(name) == "g" && hasG ? &gSlot : nullptr;
  }
  int LinkImage(engine::CodeImage* linked) override {
    calls.push_back(std::string("LinkImage ") +
                    (linked == reinterpret_cast<engine::CodeImage*>(image.data()) ? "loaded"
                                                                                 : "other"));
    return 1;
  }
  void* FindExport(engine::CodeImage*, const char* name) override {
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
  }
  int FindFunctionAt(engine::CodeImage*, uintptr_t address, const char** functionName) override {
    calls.push_back("FindFunctionAt " + std::to_string(address));
    if (functionAtPosition.empty()) return 0;
    *functionName = functionAtPosition.c_str();
    return 1;
  }
  void FreeImage(engine::CodeImage*) override { calls.push_back("FreeImage"); }
  void ShutdownCompiler() override { calls.push_back("ShutdownCompiler"); }
  void LoadApiDef() override { calls.push_back("LoadApiDef"); }

  // The installed callbacks, as the compiler would call them.
  const engine::HostCallbacks& callbacks() const { return callbacks_; }

  std::vector<std::string> calls;
  std::vector<std::string> sources;
  std::vector<Registration> registrations;
  // Scenario: whether CompileScript succeeds, the image LoadCompiledCode
  // hands out (none: the load fails), whether the image has `g`, the exports
  // and the function at the recorded position.
  bool compiles = true;
  std::vector<unsigned char> image;
  bool hasG = true;
  std::map<std::string, void*> exports;
  std::string functionAtPosition;
  void* gSlot = nullptr;

 private:
  char codeText[4] = "IC";
};

class LinkageTest : public ui_test::TempFolderTest {
 protected:
  // A lock folder of its own, so that other tests and running programs don't
  // share the "TAVRO_MSG" lock with these.
  static void SetUpTestSuite() {
    const std::string dir = std::string(TAVRO_TEST_BIN_DIR) + "/locks-linkage";
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const char* folder : {"Strategy", "Log", "Data"}) std::filesystem::create_directories(folder);
    window.install();
    engine::resetMessagePrinter();
    engine::initGlobalState(0);
    engine::g->RunState = engine::kRunActive | engine::kRunTest;
    engine::setCompilerServices(&compiler);
    engine::releaseCompiledScript(1);
    engine::fillRuntimeFunctionTable(1);
    compiler.calls.clear();
  }
  void TearDown() override {
    engine::releaseCompiledScript(1);
    engine::setCompilerServices(nullptr);
    engine::closeSessionLog();
    engine::resetMessagePrinter();
    engine::initGlobalState(0);
    TempFolderTest::TearDown();
  }

  engine_test::RecordingWindow window;
  ScenarioCompiler compiler;
};

}  // namespace linkage_test
