// The preprocessor (see preprocessor.h): conditionals, definitions, includes,
// pragmas, macro expansion and the end of each input.
#include "preprocessor.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "backend_links.h"
#include "char_source.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/back/program_services.h"
#include "compiler_object.h"
#include "macro_reader.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "scanner_input.h"

int32_t g_skipFlag = 0;
int32_t g_pragmaFlags = 0;

namespace {

// What an include or an expansion interrupted, restored when it ends.
struct SavedInput {
  int32_t line;
  bool isFile;               // an included file, not a macro expansion
  size_t conditionalDepth;   // open conditionals when the file began
};

std::vector<int32_t> g_conditionals;  // 1 true, 0 false; innermost last
std::vector<SavedInput> g_savedInputs;
bool g_expansionStopped = false;  // set by a recursive or unterminated use

constexpr size_t kMaxStackedInputs = 100;

void failCompile(const std::string& message) {
  g_compiler->errorAtSource(message);
  g_compiler->errorFlag = 1;
}

void recomputeSkipFlag() {
  g_skipFlag = 0;
  for (int32_t truth : g_conditionals)
    if (!truth) g_skipFlag = 1;
}

bool isDefined(const std::string& name) {
  return g_compiler->symbols.defineMap.count(name) != 0;
}

void callPragmaHook(const std::string& name, const std::string& value) {
  if (compiler::hostCallbacks.onPragma)
    compiler::hostCallbacks.onPragma(name.c_str(), value.c_str());
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

void eraseAll(std::string& text, char c) { std::erase(text, c); }

std::string programFolder() { return compiler::getProgramFolder().str(); }

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The existing regular file that the path names, found as the script's own
// system would: path separators of either kind, letter case ignored where the
// exact spelling does not exist. Empty when there is none.
std::string findFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path wanted(platform::convertPath(path));
  if (fs::is_regular_file(wanted, error)) return wanted.string();
  fs::path found = wanted.is_absolute() ? wanted.root_path() : fs::path(".");
  for (const fs::path& part : wanted.relative_path()) {
    if (fs::exists(found / part, error)) {
      found /= part;
      continue;
    }
    bool matched = false;
    for (const auto& entry : fs::directory_iterator(found, error)) {
      if (equalsIgnoringCase(entry.path().filename().string(), part.string())) {
        found = entry.path();
        matched = true;
        break;
      }
    }
    if (!matched) return "";
  }
  if (!fs::is_regular_file(found, error)) return "";
  return wanted.is_absolute() ? found.string() : found.lexically_normal().string();
}

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The candidate paths of an include name, in search order.
std::vector<std::string> includeCandidates(std::string name, bool angleForm) {
  std::vector<std::string> candidates;
  if (angleForm) {
    std::string current =
        frontlink::fileManager().getFileInfo(g_compiler->currentFileIndex)._strPathName.str();
    candidates.push_back(folderOf(current) + name);
    candidates.push_back(programFolder() + "include\\" + name);
    return candidates;
  }
  replaceAll(name, "%exe_dir%", programFolder());
  candidates.push_back(name);
  for (const std::string& folder : g_compiler->includePaths)
    candidates.push_back(folder + "\\" + name);
  candidates.push_back(programFolder() + "strategy\\" + name);
  return candidates;
}

bool readWholeFile(const std::string& path, std::string& text) {
  return platform::readRegularFile(path, &text);  // never waits on a pipe
}

// Keeps what the new input interrupts and makes the text the scanner's input.
void pushInput(const std::string& text, bool isFile) {
  pushScannerInput(text);
  g_compiler->savedFileIndexes.push_back(g_compiler->currentFileIndex);
  g_savedInputs.push_back({g_sourceLine, isFile, g_conditionals.size()});
}

// An input file that leaves a conditional open fails the compilation; its
// conditionals are closed so that the including text is read as written.
void checkConditionalsClosed(size_t depthAtStart) {
  if (g_conditionals.size() <= depthAtStart) return;
  failCompile("missing #endif");
  g_conditionals.resize(depthAtStart);
  recomputeSkipFlag();
}

}  // namespace

int PreCompile(const std::string& directive, int kind) {
  std::string text = trimWhitespace(stripComments(directive));
  switch (kind) {
    case kDirectiveIfdef:
      g_conditionals.push_back(isDefined(text) ? 1 : 0);
      break;
    case kDirectiveIfndef:
      g_conditionals.push_back(isDefined(text) ? 0 : 1);
      break;
    case kDirectiveUndef:
      g_compiler->symbols.defineMap.erase(text);
      return 0;
    case kDirectiveInclude:
      return PreprocessInclude(text);
    case kDirectiveDefine:
      return HandleDirective(text);
    case kDirectiveElse:
      if (!g_conditionals.empty()) g_conditionals.back() = !g_conditionals.back();
      break;
    case kDirectiveEndif:
      if (!g_conditionals.empty()) g_conditionals.pop_back();
      break;
    case kDirectivePragma:
      return handlePragma(text);
    default: {
      char head[32];
      std::snprintf(head, sizeof head, "PreCompile(%d)", kind);
      g_compiler->messageHook(head + text);
      return 0;
    }
  }
  recomputeSkipFlag();
  return 0;
}

int HandleDirective(const std::string& text) {
  std::string name, definition;
  int result = parseDefinition(text, name, definition);
  if (result == kNotADefinition) {
    failCompile("define error");
    return 0;
  }
  if (name == "PRAGMA_ZERO") {
    g_pragmaFlags |= kPragmaZero;
  } else if (name == "PRAGMA_POINTER") {
    g_pragmaFlags |= kPragmaPointer;
  } else if (name == "PRAGMA_DEFAULT") {
    g_pragmaFlags |= kPragmaDefault;
  } else if (name == "PRAGMA_API") {
    frontlink::addApiDefinition(definition);
  } else if (name == "PRAGMA_PATH") {
    callPragmaHook(name, definition);
    std::string folder = definition;
    eraseAll(folder, ';');
    replaceAll(folder, "\\\\", "\\");
    eraseAll(folder, '"');
    replaceAll(folder, "%EXE_DIR%\\", programFolder());
    g_compiler->includePaths.push_back(folder);
  } else if (name.compare(0, 7, "PRAGMA_") == 0) {
    callPragmaHook(name, definition);
  } else {
    g_compiler->symbols.defineMap[name] = definition;
  }
  return 0;
}

int handlePragma(const std::string& text) {
  std::string name, value;
  if (parseDefinition(text, name, value) == kNotADefinition) return 0;
  if (name == "ZERO")
    g_pragmaFlags |= kPragmaZero;
  else if (name == "API")
    frontlink::addApiDefinition(value);
  else
    callPragmaHook(name, value);
  return 0;
}

int PreprocessInclude(const std::string& text) {
  std::string name = text;
  bool angleForm = false;
  size_t open = text.find('"'), close = text.rfind('"');
  if (open != std::string::npos && close > open) {
    name = text.substr(open + 1, close - open - 1);
  } else {
    open = text.find('<');
    close = text.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      name = text.substr(open + 1, close - open - 1);
      angleForm = true;
    }
  }
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  std::string path, filePath;
  for (const std::string& candidate : includeCandidates(name, angleForm)) {
    filePath = findFile(candidate);
    if (!filePath.empty()) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    failCompile("Include file " + name + " not found");
    return 0;
  }
  std::string record = "[" + path + "]";
  if (g_compiler->includedFiles.find(record) != std::string::npos) return 0;
  g_compiler->includedFiles += record;

  std::string contents;
  if (!readWholeFile(filePath, contents)) {
    failCompile("Include file " + name + " not found");
    return 0;
  }
  pushInput(contents + "\n", true);
  g_compiler->currentFileIndex = frontlink::fileManager().addFile(filePath, "");
  g_sourceLine = 1;
  return 1;
}

bool CCompiler::expandDefinedName(const std::string& name) {
  if (g_skipFlag || g_expansionStopped) return false;
  auto found = symbols.defineMap.find(name);
  if (found == symbols.defineMap.end()) return false;
  std::string expansion = found->second;
  if (expansion.compare(0, 2, "{$") == 0) {
    // A function-like name is a macro use only when "(" follows.
    CSourceLexer source;
    std::string passed;
    int c = source.input();
    for (; c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = source.input()) passed += char(c);
    source.unput(c);
    if (c != '(') {
      for (auto it = passed.rbegin(); it != passed.rend(); ++it)
        source.unput(static_cast<unsigned char>(*it));
      return false;
    }
    expansion = substituteMacroArguments(expansion, source);
    // Arguments that the input ends in: expanding would read the expansion's
    // own text as the next use's arguments, for ever.
    if (source.atEnd()) {
      failCompile("'" + name + "' : unterminated argument list");
      g_expansionStopped = true;
      return false;
    }
  }
  if (scannerInputDepth() > kMaxStackedInputs) {
    failCompile("'" + name + "' : Recursive definition");
    g_expansionStopped = true;
    return false;
  }
  pushInput(expansion, false);
  return true;
}

void CCompiler::setDefine(const std::string& name, const std::string& value, int flag) {
  if (!flag) {
    predefinedSymbols.erase(name);
    return;
  }
  std::string parsedName, definition;
  int result = parseDefinition(name + " " + value, parsedName, definition);
  if (result == kObjectLike || result == kFunctionLike) predefinedSymbols[name] = definition;
}

int preprocessorEndOfInput() {
  size_t depthAtStart = g_savedInputs.empty() ? 0 : g_savedInputs.back().conditionalDepth;
  bool isFile = g_savedInputs.empty() || g_savedInputs.back().isFile;
  if (isFile) checkConditionalsClosed(depthAtStart);
  if (!popScannerInput()) return 1;
  if (!g_compiler->savedFileIndexes.empty()) {
    g_compiler->currentFileIndex = g_compiler->savedFileIndexes.back();
    g_compiler->savedFileIndexes.pop_back();
  }
  if (!g_savedInputs.empty()) {
    g_sourceLine = g_savedInputs.back().line;
    g_savedInputs.pop_back();
  }
  return 0;
}

void resetPreprocessorState() {
  releaseScannerBuffers();
  g_savedInputs.clear();
  g_conditionals.clear();
  g_skipFlag = 0;
  g_expansionStopped = false;
}
