// The front end's driver (see driver.h): one compilation from start to end, the
// label check after the parse, and the frame of the intermediate-code text.
#include "driver.h"

#include <fstream>
#include <sstream>

#include "backend_links.h"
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

// Reports every label that a goto names and nothing defines, in one message.
// Returns false when there was one.
bool checkUserLabels(CCompiler& compiler) {
  std::string message;
  for (const auto& [label, entry] : compiler.symbols.labelMap) {
    if (entry.empty() || entry[0] != '#') continue;
    if (!message.empty()) message += "\n";
    message += "Label:" + scriptLabelName(label) + " not found!";
  }
  if (message.empty()) return true;
  compiler.errorAtSource(message);
  return false;
}

int parse(CCompiler& compiler, const std::string& source) {
  g_sourceLine = 1;
  g_pragmaFlags = 0;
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

std::string CompileToICode(std::string source, std::string fileName) {
  CCompiler& compiler = *g_compiler;
  source += "\n";
  frontlink::clearCompileRecords();
  if (isICodeText(source)) return source;
  compiler.reset();
  frontlink::fileManager().clearFiles();
  compiler.currentFileIndex = frontlink::fileManager().addFile(fileName, source);

  int result = parse(compiler, source);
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
  std::string symbolBlock = WriteSymbolTable(compiler.symbols);
  std::string codeBlock = writeCodeBlock(compiler.quadruples, compiler.quadrupleCounter);
  // Struct names for the program database: each map inverted, the typedefs
  // first, the structure tags after them.
  for (const NameMap* names : {&compiler.symbols.typedefs, &compiler.symbols.structTags})
    for (const auto& [key, value] : *names) frontlink::setStructName(value, key);
  compiler.reset();
  return assembleICodeText(symbolBlock, codeBlock);
}

std::string compileLoadedSource(const std::string& path) {
  std::string contents;
  if (!platform::readRegularFile(platform::convertPath(path), &contents)) {
    compiler::WriteMessage(("\nCan not open '" + path + "'").c_str());
    return "";
  }
  return CompileToICode(contents, path);
}
