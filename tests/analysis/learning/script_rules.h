// Generated rule source compiled by Tavro's own script compiler the way a
// rule-training cycle's rules file is: the rules are written as a rules file
// (head line and, when they need them, the fuzzy declarations) into `Data`,
// compiled, loaded and linked by the script linkage (compileScriptFile) with
// the rule functions of the registration table (`eqF`, `eq0`, `belowF` are
// the engine's hosts), and their functions are found through the compiler
// library's FindExport. The compiler's messages reach the fixture's recorded
// messages. One rules image at a time (the linkage keeps one); built for the
// tests of the learning code only, inside a LearningTest (working folder with
// `Data`).
#pragma once

#include <fstream>
#include <string>

#include "analysis/learning/rules_files.h"
#include "bindings/compiler_library_services.h"
#include "bindings/script_function_hosts.h"
#include "engine/linkage/script_linkage.h"
#include "engine/messages/message_printer.h"
#include "engine/state/compiler_services.h"

namespace analysis {

class ScriptRules {
 public:
  using Rule = int (*)(double* signals);

  ScriptRules() {
    engine::attachScriptFunctions();
    engine::attachCompilerLibrary();
    engine::fillRuntimeFunctionTable(1);
  }
  ~ScriptRules() {
    engine::releaseCompiledScript(0);
    engine::setCompilerServices(nullptr);
  }
  ScriptRules(const ScriptRules&) = delete;
  ScriptRules& operator=(const ScriptRules&) = delete;

  // Writes the rules as the rules file and compiles it; false with what the
  // compiler printed in errors(). The file text is kept in file().
  bool compile(const std::string& rules) {
    file_ = rulesFileText(rules.c_str());
    std::ofstream("Data/ScriptRules.c", std::ios::binary) << file_;
    const size_t before = engine::recordedMessages().size();
    image_ = engine::compileScriptFile("Data\\ScriptRules.c");
    errors_.clear();
    const auto& messages = engine::recordedMessages();
    for (size_t i = before; i < messages.size(); ++i) errors_ += messages[i].text;
    return image_ != nullptr;
  }

  // The rule of that name through the compiler's export lookup, or null.
  Rule find(const char* name) const {
    return image_ ? reinterpret_cast<Rule>(engine::compilerServices().FindExport(image_, name)) : nullptr;
  }
  const std::string& errors() const { return errors_; }
  const std::string& file() const { return file_; }

 private:
  engine::CodeImage* image_ = nullptr;
  std::string errors_;
  std::string file_;
};

}  // namespace analysis
