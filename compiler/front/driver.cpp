// The front end's driver (see driver.h): one compilation from start to end, the
// label check after the parse, and the frame of the intermediate-code text.
#include "driver.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backend_links.h"
#include "compiler/back/file_manager.h"
#include "compiler/back/host_callbacks.h"
#include "compiler_object.h"
#include "icode_text.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "preprocessor.h"
#include "scanner.h"
#include "scanner_input.h"
#include "symbol_table.h"

namespace {

// The script's name of a label from its stored name ("@name_00012").
std::string scriptLabelName(const std::string& stored) {
  size_t underscore = stored.rfind('_');
  if (stored.size() > 7 && stored[0] == '@' && underscore == stored.size() - 6)
    return stored.substr(1, underscore - 1);
  return stored;
}

// Position of the first goto of a label's pending chain (the head is the
// newest; each goto's target field names the one before it).
int32_t firstGotoOf(const CCompiler& compiler, const std::string& head) {
  int32_t position = std::atoi(head.c_str());
  for (int32_t steps = 0; steps < compiler.quadrupleCounter; ++steps) {
    const std::string previous = compiler.quadrupleField(position, 3);
    const int32_t older = std::atoi(previous.c_str());
    if (previous.empty() || older <= 0 || older >= position) break;
    position = older;
  }
  return position;
}

// Reports every label that a goto names and nothing defines, each at the line
// of its first goto. Returns false when there was one.
bool checkUserLabels(CCompiler& compiler) {
  bool found = false;
  for (const auto& [label, entry] : compiler.symbols.labelMap) {
    if (entry.empty() || entry[0] != '#') continue;
    found = true;
    const auto source = frontlink::fileManager().sourceOfICode(firstGotoOf(compiler, entry.substr(1)));
    compiler::reportCompileError(frontlink::fileManager().getFileInfo(source.first), source.second,
                                 "Label:" + scriptLabelName(label) + " not found!");
  }
  return !found;
}

int parse(CCompiler& compiler, const std::string& source, int32_t firstLine) {
  compiler.sourceLine = firstLine;
  compiler.preprocessor.pragmaFlags = 0;
  compiler::abortFlag = 0;
  releaseScannerBuffers();
  resetScannerPosition();
  startScannerOnText(source);
  compiler.quadrupleCounter = 1;
  compiler.nestingIndex = 0;
  compiler.errorFlag = 0;
  int result = runParser();
  compiler.freeKeptNames();
  releaseScannerBuffers();
  return result;
}

}  // namespace

std::string CompileToICode(std::string source, std::string fileName, int32_t firstLine) {
  CCompiler& compiler = *g_compiler;
  source += "\n";
  frontlink::clearCompileRecords();
  if (isICodeText(source)) return source;
  compiler.reset();
  frontlink::fileManager().clearFiles();
  compiler.currentFileIndex = frontlink::fileManager().addFile(fileName, source, firstLine);

  int result = parse(compiler, source, firstLine);
  if (result != 0 || parserErrorCount() > 0 || compiler.errorFlag || scannerStoppedByHost()) {
    compiler.reset();
    return "";
  }
  return buildICodeText(compiler);
}

std::string buildICodeText(CCompiler& compiler) {
  if (!checkUserLabels(compiler)) {
    compiler.reset();
    return "";
  }
  compiler.resolveLocalCalls();
  // The zero pragma of the whole compilation travels with its text.
  const bool zeroFrames = (compiler.preprocessor.pragmaFlags & kPragmaZero) != 0;
  std::string symbolBlock = WriteSymbolTable(compiler.symbols, zeroFrames);
  std::string codeBlock = writeCodeBlock(compiler.quadruples, compiler.quadrupleCounter);
  // Struct names for the program database: each map inverted, the typedefs
  // first, the structure tags after them.
  for (const NameMap* names : {&compiler.symbols.typedefs, &compiler.symbols.structTags})
    for (const auto& [key, value] : *names) frontlink::setStructName(value, key);
  compiler.reset();
  return assembleICodeText(symbolBlock, codeBlock);
}

std::string compileLoadedSource(const std::string& path) {
  // Far more than any script; the scanner takes it whole.
  constexpr int64_t kMaxSourceSize = int64_t{64} << 20;
  std::string contents;
  if (!platform::readRegularFile(platform::convertPath(path), &contents, kMaxSourceSize)) {
    compiler::WriteMessage(("\nCan not open '" + path + "'").c_str());
    return "";
  }
  return CompileToICode(contents, path);
}
