// The compiler object: the one process-wide CCompiler that holds the state of a
// compilation (nesting window, quadruple store, kept names, symbol table,
// semantic stacks, file indexes), and its services to the scanner, the
// preprocessor and the semantic routines: reset, error reports at the current
// source position, label names, kept name strings, name lookups, structure
// types and small type-text helpers. Single-threaded: one compilation at a time,
// no locks. Nothing here throws; errors go through the host's message path.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "icode_text.h"
#include "symbol_table.h"

// The current source line of the front end: 1 when a parse starts and when an
// included file starts; counted by the character sources and the scanner.
extern int32_t g_sourceLine;

class CCompiler {
 public:
  static constexpr int kNestingLevels = 100;

  CCompiler();
  virtual ~CCompiler();
  CCompiler(const CCompiler&) = delete;
  CCompiler& operator=(const CCompiler&) = delete;

  // Empties everything of a compilation except the predefined symbols, which
  // become the symbol table's working definitions again. Returns 0.
  int reset();

  // Reports a compile error at the current file and source line through the
  // host's message path ("Error in '..." and the message).
  int errorAtSource(const std::string& message);
  // The parser's error routine: reports the text and returns 1.
  int parserError(const char* message);
  // Hands a text to the host's message path; returns 0.
  int messageHook(const std::string& text);

  // The label of the next quadruple's position ("%05d"), as a kept copy.
  char* newLabelName();
  // Copies a text into the kept names (freed after the parse) and returns it.
  char* keepName(const char* text);
  char* keep(const std::string& text);
  void freeKeptNames();

  // Lookups for the parser's actions, answered as kept copies.
  char* storedNameOf(const std::string& name);
  bool isTypeName(const std::string& name) const;
  char* typedefTypeOf(const std::string& name);
  char* typeTextOf(const std::string& name);
  int markStructsOf(const std::string& name);

  // Defines a structure type and returns "STRUCT@n" as a kept copy; while the
  // interface mark is set, the structure is entered as an interface type and
  // the mark is cleared.
  char* defineStructType(const std::string& tag, const std::string& fieldList);

  // The definition of a symbol up to its first ";".
  std::string typeOfSymbol(const std::string& name) const;
  // n > 0 wraps the type n times in "POINTER(...)"; n < 0 takes -n levels off.
  static std::string adjustPointerLevel(const std::string& type, int n);
  // The declared type of parameter n of a function (n = 0: its result type), as
  // a kept copy; empty when unknown.
  char* signatureType(const std::string& function, int n);
  // A new temporary for taking a symbol's address (mode 1) or for going
  // through its pointer (mode 2); returns its name as a kept copy.
  char* addressTemporary(const std::string& symbol, int mode);

  // Opens a nesting level for a loop and pushes an empty break-chain head.
  // Returns false, after reporting the error, when the window is full.
  bool openLoop();
  // Steps back one nesting level (never below 0).
  void leaveLoop();
  // String n (0..3) of the current nesting level.
  std::string& quadField(int n) { return nesting[nestingIndex][n]; }

  // Stores one quadruple at the current position, records its source position
  // and advances the counter. Returns 0.
  int emitQuadruple(const std::string& operation, const std::string& operand1,
                    const std::string& operand2, const std::string& result);
  // Turns every "CALL" of a function the script defines into "LOCALCALL" to the
  // label of its "BeginFunction".
  void resolveLocalCalls();

  // Preprocessor services (preprocessor.cpp).
  // Predefines (flag non-zero) or erases (flag 0) a symbol for every
  // following compilation.
  void setDefine(const std::string& name, const std::string& value, int flag);
  // When the name has a definition, makes its expansion the scanner's input
  // and returns true.
  bool expandDefinedName(const std::string& name);

  // Fields, in the order of the compilation's life.
  std::string nesting[kNestingLevels][4];
  int32_t nestingIndex = 0;
  std::string interfaceTypes;  // "[STRUCT@n]" per interface structure
  std::string includedFiles;   // "[path]" per included file
  int32_t interfaceMark = 0;
  NameMap memberAccess;
  NameMap predefinedSymbols;  // survives reset
  std::vector<std::string> includePaths;
  int32_t errorFlag = 0;
  int32_t quadrupleCounter = 0;
  QuadrupleStore quadruples;
  std::vector<std::unique_ptr<char[]>> keptNames;
  CSymbolTable symbols;
  std::deque<std::string> argumentStack;
  std::deque<std::string> breakChains;
  std::deque<std::string> continueTargets;
  std::deque<std::string> switchValues;
  std::deque<std::string> fallThroughChains;
  std::deque<std::string> caseSkips;
  std::deque<std::string> spareStack;
  int32_t currentFileIndex = -1;
  std::vector<int32_t> savedFileIndexes;
};

// The process-wide instance; null before createCompiler and after
// deleteCompiler.
extern CCompiler* g_compiler;

// Makes the instance (destroying an earlier one), sets the source line to 1
// and clears the abort flag, the pragma flags and the skip flag.
void createCompiler();
void deleteCompiler();
