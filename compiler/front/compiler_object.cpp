// The compiler object (see compiler_object.h): reset, error reports, kept
// names, lookups for the parser's actions, structure types, type-text helpers,
// the nesting window and the quadruple store.
#include "compiler_object.h"

#include <cstdio>
#include <cstring>

#include "backend_links.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/back/text_utils.h"
#include "preprocessor.h"
#include "scanner_input.h"

// Gives the parser and the semantic routines their shared services around one global instance.
// Lookups work on std::string inside and hand their answers out as char pointers, each backed by a
// buffer in keptNames, so those pointers last until freeKeptNames runs or the object is destroyed.
// Errors set errorFlag and return to the caller, so a compile can go on after one. Labels are
// quadruple positions written as text, which lets jumps be emitted before their targets exist.
CCompiler* g_compiler = nullptr;

CCompiler::CCompiler() { reset(); }

CCompiler::~CCompiler() = default;

// Leaves keptNames alone, so pointers handed out earlier stay valid across a reset.
int CCompiler::reset() {
  symbols.clear();
  // A copy, so definitions made by a script change the working map and not predefinedSymbols.
  symbols.defineMap = predefinedSymbols;
  overloads.clear();
  quadruples.clear();
  interfaceTypes.clear();
  includedFiles.clear();
  memberAccessMap.clear();
  functionLabels.clear();
  arrayOfPointer.clear();
  interfaceMark = errorFlag = quadrupleCounter = nestingIndex = 0;
  for (auto& level : nesting)
    for (std::string& field : level) field.clear();
  for (auto* stack : {&argumentStack, &breakChains, &continueTargets, &switchValues,
                      &fallThroughChains, &caseSkips, &defaultTargets})
    stack->clear();
  savedFileIndexes.clear();
  declarationSites.clear();
  currentFileIndex = -1;
  resetPreprocessorState(*this);
  includePaths.clear();
  return 0;
}

int CCompiler::errorAtSource(const std::string& message) {
  // Every reported error fails the compile at its end: a script with an
  // error never loads.
  errorFlag = 1;
  compiler::FileInfo file = frontlink::fileManager().getFileInfo(currentFileIndex);
  return compiler::reportCompileError(file, sourceLine, message);
}

int CCompiler::parserError(const char* message) {
  errorAtSource(message ? message : "");
  return 1;
}

int CCompiler::messageHook(const std::string& text) {
  compiler::WriteMessage(text.c_str());
  return 0;
}

// Pads the counter with zeros: 42 gives "00042". The counter does not move here, so two calls with
// no quadruple emitted between them give the same label.
char* CCompiler::newLabelName() {
  char label[16];
  std::snprintf(label, sizeof label, "%05d", quadrupleCounter);
  return keepName(label);
}

// Null gives an empty string, not null. Each text has its own heap block, so growth of the vector
// moves the owners but not the characters callers point to.
char* CCompiler::keepName(const char* text) {
  size_t length = text ? std::strlen(text) : 0;
  auto copy = std::make_unique<char[]>(length + 1);
  if (length) std::memcpy(copy.get(), text, length);
  copy[length] = '\0';
  keptNames.push_back(std::move(copy));
  return keptNames.back().get();
}

char* CCompiler::keep(const std::string& text) { return keepName(text.c_str()); }

void CCompiler::freeKeptNames() { keptNames.clear(); }

char* CCompiler::storedNameOf(const std::string& name) { return keep(symbols.resolveName(name)); }

bool CCompiler::isTypeName(const std::string& name) const { return symbols.isTypedefName(name); }

char* CCompiler::typedefTypeOf(const std::string& name) {
  return keep(symbols.resolveTypedef(name));
}

char* CCompiler::typeTextOf(const std::string& name) { return keep(symbols.lookupType(name)); }

int CCompiler::markStructsOf(const std::string& name) { return symbols.markSymbolStructsUsed(name); }

char* CCompiler::defineStructType(const std::string& tag, const std::string& fieldList) {
  std::string name = symbols.defineStruct(tag, fieldList);
  if (interfaceMark) {
    interfaceMark = 0;
    // The brackets make the search exact: "[STRUCT@1]" is not found inside "[STRUCT@12]".
    if (interfaceTypes.find("[" + name + "]") == std::string::npos)
      interfaceTypes += "[" + name + "]";
  }
  return keep(name);
}

std::string CCompiler::typeOfSymbol(const std::string& name) const {
  return symbols.lookupType(name);
}

// At most one loop runs: with n = 2, LONG becomes "POINTER(POINTER(LONG))"; with n = -1 one level
// comes off again. A text that does not split stays as it is.
std::string CCompiler::adjustPointerLevel(const std::string& type, int n) {
  std::string text = type;
  for (int i = 0; i < n; ++i) text = "POINTER(" + text + ")";
  for (int i = 0; i < -n; ++i) {
    std::string head, inner;
    if (splitAtBrackets(text, "()", head, inner)) text = inner;
  }
  return text;
}

char* CCompiler::signatureType(const std::string& function, int n) {
  symbols.markSymbolStructsUsed(function);
  std::vector<std::string> fields = splitToVector(symbols.lookup(function), ";");
  if (fields.size() < 3) return keep("");
  std::vector<std::string> pieces = splitToVector(fields[2], ",");
  // Two pieces stand before the result type, so n = 0 reads pieces[2] and the first parameter
  // pieces[3].
  int index = n + 2;
  if (index < 0 || index >= static_cast<int>(pieces.size())) return keep("");
  return keep(pieces[index]);
}

char* CCompiler::addressTemporary(const std::string& symbol, int mode) {
  std::string type = typeOfSymbol(symbol);
  if (mode == 1) {
    type = "POINTER(" + type + ")";
  } else {
    std::string head, inner;
    splitAtBrackets(type, "()", head, inner);
    type = inner;
  }
  return keep(symbols.makeConstant("temp", type, 0));
}

bool CCompiler::openLoop() {
  // Level 0 is the state outside loops, so levels 1 to 99 serve loops. The test comes before any
  // change, so a refused loop leaves no level or break chain to undo.
  if (nestingIndex >= kNestingLevels - 1) {
    errorAtSource("Loops nested deeper than 99 levels");
    return false;
  }
  ++nestingIndex;
  // A level may have served an earlier loop: its fields start empty, so that
  // a loop without an exit jump finds none.
  for (std::string& field : nesting[nestingIndex]) field.clear();
  // Paired with the pop in closeLoop; leaveLoop alone does not remove it.
  breakChains.push_back("");
  return true;
}

void CCompiler::leaveLoop() {
  if (nestingIndex > 0) --nestingIndex;
}

void createCompiler() {
  delete g_compiler;  // one instance at a time; none leaks
  g_compiler = new CCompiler();
  compiler::abortFlag = 0;
}

void deleteCompiler() {
  delete g_compiler;
  g_compiler = nullptr;
}
