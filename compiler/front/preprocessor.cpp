// The preprocessor (see preprocessor.h): conditionals, definitions, includes,
// pragmas, macro expansion and the end of each input.
#include "preprocessor.h"

#include <cerrno>
#include <cstdint>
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
#include "scanner.h"
#include "scanner_input.h"

namespace {

// Compared with the depth before an expansion is pushed: at depth 100 one more still goes on, at
// 101 the use is refused. A definition such as "A" for A, which stacks a new input at each use,
// ends there.
constexpr size_t kMaxStackedInputs = 100;

// Only reports and sets the flag; control comes back, so a caller must itself return or end the
// input.
void failCompile(CCompiler& compiler, const std::string& message) {
  compiler.errorAtSource(message);
  compiler.errorFlag = 1;
}

// Any false level skips, not just the innermost: with the stack 0, 1 a true conditional inside a
// false one stays skipped. Call it after every change to the stack.
void recomputeSkipFlag(PreprocessorState& state) {
  state.skipFlag = 0;
  for (int32_t truth : state.conditionals)
    if (!truth) state.skipFlag = 1;
}

bool isDefined(const CCompiler& compiler, const std::string& name) {
  return compiler.symbols.defineMap.count(name) != 0;
}

// The host gets pointers into the caller's strings, which are gone once the directive is done; a
// hook that keeps the text must copy it.
void callPragmaHook(const std::string& name, const std::string& value) {
  if (compiler::hostCallbacks.onPragma)
    compiler::hostCallbacks.onPragma(name.c_str(), value.c_str());
}

// The search goes on behind the inserted text, so a replacement is not itself searched: four
// backslashes with two-to-one become two, not one. `from` must not be empty.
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
  // The exact path failed, so it is walked part by part from the root, or from the working folder
  // for a relative path.
  fs::path found = wanted.is_absolute() ? wanted.root_path() : fs::path(".");
  for (const fs::path& part : wanted.relative_path()) {
    // An exact spelling wins at each level; the folder is listed only when there is none.
    if (fs::exists(found / part, error)) {
      found /= part;
      continue;
    }
    bool matched = false;
    // A folder that can't be opened gives an empty listing through the error code, which ends as
    // "no match".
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
  // Normalising drops the "." that the walk of a relative path began with.
  return wanted.is_absolute() ? found.string() : found.lexically_normal().string();
}

// The separator stays on the result, so a name can be appended directly. A path without a folder
// gives an empty string, and the name is then looked up from the working folder.
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Looks up just the last path component in the include folder and compares the result with the
// whole path, so a file of the same name in another folder gives false. The comparison is by text:
// pass the path as findFile spells it, which is how PreprocessInclude registers files.
bool isProgramHeader(const std::string& path) {
  if (path.empty()) return false;
  const size_t separator = path.find_last_of("\\/");
  const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
  return findFile(programFolder() + "include\\" + name) == path;
}

namespace {

// The candidate paths of an include name, in search order.
std::vector<std::string> includeCandidates(const CCompiler& compiler, std::string name, bool angleForm) {
  std::vector<std::string> candidates;
  if (angleForm) {
    std::string current =
        frontlink::fileManager().getFileInfo(compiler.currentFileIndex)._strPathName.str();
    candidates.push_back(folderOf(current) + name);
    candidates.push_back(programFolder() + "include\\" + name);
    return candidates;
  }
  // PreprocessInclude has already put the name in lower case, so this spelling also matches a
  // script's %EXE_DIR%.
  replaceAll(name, "%exe_dir%", programFolder());
  candidates.push_back(name);
  for (const std::string& folder : compiler.includePaths)
    candidates.push_back(folder + "\\" + name);
  candidates.push_back(programFolder() + "strategy\\" + name);
  return candidates;
}

// The most an include file can hold: far more than any header; the
// scanner takes it whole.
constexpr int64_t kMaxIncludeSize = int64_t{64} << 20;

// False when the file can't be read, or (errno EFBIG) is larger than any
// include file.
bool readWholeFile(const std::string& path, std::string& text) {
  return platform::readRegularFile(path, &text, kMaxIncludeSize);  // never waits on a pipe
}

// Keeps what the new input interrupts and makes the text the scanner's input.
void pushInput(CCompiler& compiler, const std::string& text, bool isFile) {
  // Three stacks grow together here and shrink together in preprocessorEndOfInput. The current
  // file index and line are saved as they stand, so a caller must change them only after this
  // call.
  pushScannerInput(text);
  compiler.savedFileIndexes.push_back(compiler.currentFileIndex);
  PreprocessorState& state = compiler.preprocessor;
  state.savedInputs.push_back({compiler.sourceLine, isFile, state.conditionals.size()});
}

// An input file that leaves a conditional open fails the compilation; its
// conditionals are closed so that the including text is read as written.
void checkConditionalsClosed(CCompiler& compiler, size_t depthAtStart) {
  PreprocessorState& state = compiler.preprocessor;
  if (state.conditionals.size() <= depthAtStart) return;
  failCompile(compiler, "missing #endif");
  state.conditionals.resize(depthAtStart);
  recomputeSkipFlag(state);
}

}  // namespace

int PreCompile(CCompiler& compiler, const std::string& directive, int kind) {
  std::string text = trimWhitespace(stripComments(directive));
  std::vector<int32_t>& conditionals = compiler.preprocessor.conditionals;
  switch (kind) {
    case kDirectiveIfdef:
      conditionals.push_back(isDefined(compiler, text) ? 1 : 0);
      break;
    case kDirectiveIfndef:
      conditionals.push_back(isDefined(compiler, text) ? 0 : 1);
      break;
    case kDirectiveUndef:
      compiler.symbols.defineMap.erase(text);
      return 0;
    case kDirectiveInclude:
      return PreprocessInclude(compiler, text);
    case kDirectiveDefine:
      return HandleDirective(compiler, text);
    case kDirectiveElse:
      // Flipping the innermost level is enough even inside a false block, since recomputeSkipFlag
      // looks at the outer levels too. An #else or #endif with nothing open is ignored.
      if (!conditionals.empty()) conditionals.back() = !conditionals.back();
      break;
    case kDirectiveEndif:
      if (!conditionals.empty()) conditionals.pop_back();
      break;
    case kDirectivePragma:
      return handlePragma(compiler, text);
    default: {
      char head[32];
      // The longest number has 11 characters, so the text needs 24 bytes at most.
      std::snprintf(head, sizeof head, "PreCompile(%d)", kind);
      compiler.messageHook(head + text);
      return 0;
    }
  }
  recomputeSkipFlag(compiler.preprocessor);
  return 0;
}

int HandleDirective(CCompiler& compiler, const std::string& text) {
  std::string name, definition;
  int result = parseDefinition(text, name, definition);
  if (result == kNotADefinition) {
    failCompile(compiler, "define error");
    return 0;
  }
  int32_t& pragmaFlags = compiler.preprocessor.pragmaFlags;
  if (name == "PRAGMA_ZERO") {
    pragmaFlags |= kPragmaZero;
  } else if (name == "PRAGMA_POINTER") {
    pragmaFlags |= kPragmaPointer;
  } else if (name == "PRAGMA_DEFAULT") {
    pragmaFlags |= kPragmaDefault;
  } else if (name == "PRAGMA_API") {
    frontlink::addApiDefinition(definition);
  } else if (name == "PRAGMA_PATH") {
    callPragmaHook(name, definition);
    std::string folder = definition;
    // The order matters: doubled backslashes are folded before the placeholder is looked for, and
    // the program folder goes in last, so its own text is not altered. "%EXE_DIR%\\lib"; becomes
    // %EXE_DIR%\lib and then the program folder followed by lib. The hook above got the text
    // unchanged.
    eraseAll(folder, ';');
    replaceAll(folder, "\\\\", "\\");
    eraseAll(folder, '"');
    replaceAll(folder, "%EXE_DIR%\\", programFolder());
    compiler.includePaths.push_back(folder);
  } else if (name.compare(0, 7, "PRAGMA_") == 0) {
    callPragmaHook(name, definition);
  } else {
    compiler.symbols.defineMap[name] = definition;
  }
  return 0;
}

int handlePragma(CCompiler& compiler, const std::string& text) {
  std::string name, value;
  if (parseDefinition(text, name, value) == kNotADefinition) return 0;
  if (name == "ZERO")
    compiler.preprocessor.pragmaFlags |= kPragmaZero;
  else if (name == "API")
    frontlink::addApiDefinition(value);
  else
    callPragmaHook(name, value);
  return 0;
}

int PreprocessInclude(CCompiler& compiler, const std::string& text) {
  std::string name = text;
  bool angleForm = false;
  size_t open = text.find('"'), close = text.rfind('"');
  // The first and last quote delimit the name. Text with neither a quoted nor an angle pair is
  // taken whole as the name and searched like the quoted form.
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

  // `path` keeps the candidate as composed, for the include-once record; `filePath` is the
  // spelling found on disk, used for reading and registering.
  std::string path, filePath;
  for (const std::string& candidate : includeCandidates(compiler, name, angleForm)) {
    filePath = findFile(candidate);
    if (!filePath.empty()) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    // What follows would fail on the names the file should have declared.
    failCompile(compiler, "Include file " + name + " not found");
    endInputAfterError();
    return 0;
  }
  // The brackets keep a short path from matching inside a longer one. The record is made before
  // the file is read, so a file that includes itself is passed over the second time.
  std::string record = "[" + path + "]";
  if (compiler.includedFiles.find(record) != std::string::npos) return 0;
  compiler.includedFiles += record;

  std::string contents;
  if (!readWholeFile(filePath, contents)) {
    // Read at once, since the error report below may change errno.
    const bool tooLarge = errno == EFBIG;
    failCompile(compiler, "Include file " + name + (tooLarge ? " too large" : " not found"));
    // Unread, as one not found: what follows would fail on its names.
    if (tooLarge) endInputAfterError();
    return 0;
  }
  // The added line feed ends a last line that has none. The push comes first because it saves the
  // including file's index and line, which the next two lines overwrite.
  pushInput(compiler, contents + "\n", true);
  compiler.currentFileIndex = frontlink::fileManager().addFile(filePath, "");
  compiler.sourceLine = 1;
  return 1;
}

// True means the expansion is now the scanner's input and the name is used up; false leaves the
// name to be taken as it stands.
bool CCompiler::expandDefinedName(const std::string& name) {
  if (preprocessor.skipFlag || preprocessor.expansionStopped) return false;
  auto found = symbols.defineMap.find(name);
  if (found == symbols.defineMap.end()) return false;
  std::string expansion = found->second;
  if (expansion.compare(0, 2, "{$") == 0) {
    // A function-like name is a macro use only when "(" follows.
    CSourceLexer source(sourceLine);
    std::string passed;
    int c = source.input();
    for (; c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = source.input()) passed += char(c);
    source.unput(c);
    if (c != '(') {
      // Put back last character first, behind the one that ended the blanks, so that the input
      // reads as before: for blank, line feed, ";" the order is ";", line feed, blank.
      for (auto it = passed.rbegin(); it != passed.rend(); ++it)
        source.unput(static_cast<unsigned char>(*it));
      return false;
    }
    expansion = substituteMacroArguments(expansion, source);
    // Arguments that the input ends in: expanding would read the expansion's
    // own text as the next use's arguments, for ever.
    if (source.atEnd()) {
      failCompile(*this, "'" + name + "' : unterminated argument list");
      // Stays set until resetPreprocessorState, so no later name expands and the error is not
      // repeated for each use.
      preprocessor.expansionStopped = true;
      return false;
    }
  }
  if (scannerInputDepth() > kMaxStackedInputs) {
    failCompile(*this, "'" + name + "' : Recursive definition");
    preprocessor.expansionStopped = true;
    return false;
  }
  pushInput(*this, expansion, false);
  return true;
}

// Changes the host's predefined symbols, not the working define map. The value goes through the
// same parser as a script's #define, so it is stored in the same form; if it does not parse, an
// earlier value stays.
void CCompiler::setDefine(const std::string& name, const std::string& value, int flag) {
  if (!flag) {
    predefinedSymbols.erase(name);
    return;
  }
  std::string parsedName, definition;
  int result = parseDefinition(name + " " + value, parsedName, definition);
  if (result == kObjectLike || result == kFunctionLike) predefinedSymbols[name] = definition;
}

int preprocessorEndOfInput(CCompiler& compiler) {
  std::vector<SavedInput>& savedInputs = compiler.preprocessor.savedInputs;
  // With nothing saved, the input is the script itself: it counts as a file that began with no
  // open conditionals.
  size_t depthAtStart = savedInputs.empty() ? 0 : savedInputs.back().conditionalDepth;
  bool isFile = savedInputs.empty() || savedInputs.back().isFile;
  // Must come before the pop, while file index and line still belong to the input that ended, so
  // that the error is reported there. Expansions are not checked.
  if (isFile) checkConditionalsClosed(compiler, depthAtStart);
  if (!popScannerInput()) return 1;
  if (!compiler.savedFileIndexes.empty()) {
    compiler.currentFileIndex = compiler.savedFileIndexes.back();
    compiler.savedFileIndexes.pop_back();
  }
  if (!savedInputs.empty()) {
    compiler.sourceLine = savedInputs.back().line;
    savedInputs.pop_back();
  }
  return 0;
}

void resetPreprocessorState(CCompiler& compiler) {
  releaseScannerBuffers();
  PreprocessorState& state = compiler.preprocessor;
  state.savedInputs.clear();
  state.conditionals.clear();
  state.skipFlag = 0;
  state.expansionStopped = false;
}
