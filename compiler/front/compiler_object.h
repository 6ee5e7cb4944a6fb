// The compiler object: the one process-wide CCompiler that holds the state of a
// compilation (nesting window, quadruple store, kept names, symbol table,
// semantic stacks, file indexes, the current source line and the
// preprocessor's state), and its services to the scanner, the
// preprocessor and the semantic routines: reset, error reports at the current
// source position, label names, kept name strings, name lookups, structure
// types and small type-text helpers. Single-threaded: one compilation at a time,
// no locks. Nothing here throws; errors go through the host's message path.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "icode_text.h"
#include "overload_table.h"
#include "preprocessor.h"
#include "symbol_table.h"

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

  // The emitter and the stored code (emitter.cpp).
  // Stores one quadruple at the current position, records its source position
  // and advances the counter. A "CONV" the type rules refuse is reported and
  // sets the error flag, and is stored all the same. Returns 0.
  int emitQuadruple(const std::string& operation, const std::string& operand1,
                    const std::string& operand2, const std::string& result);
  // One field (0 operation .. 3 result) of a stored quadruple; empty when unset.
  std::string quadrupleField(int32_t position, int field) const;
  // Overwrites one field of the quadruple whose position the text gives
  // ("%d"); nothing happens for an unreadable or negative position or a field
  // outside 0..3. Returns 0.
  int setQuadrupleField(const std::string& position, int field, const std::string& value);
  // Gives every jump of the chain that starts at the head position the target
  // label. Returns 0 when either text is empty, else 1.
  int retargetJumps(const std::string& head, const std::string& target);
  // Turns every "CALL" of a function the script defines into "LOCALCALL" to the
  // label of its "BeginFunction".
  void resolveLocalCalls();
  // The type in which an operation on operands of types a and b is carried
  // out; empty when there is none (a structure against a number).
  static std::string commonType(const std::string& a, const std::string& b);

  // Expressions (expressions.cpp). Operands are symbol names; a name ending in
  // "[]" stands for the value where the pointer named by the rest points.
  // Mode 0 arithmetic, 1 comparison, logical and bitwise (result LONG), 2
  // assignment forms (result the target). Folds constant operations, loads,
  // widens, converts and emits; returns the result operand, or null for an
  // unknown mode.
  char* applyOperator(int mode, const std::string& op, std::string a, std::string b);
  // A new constant for an operation on constants, or empty when not folded.
  std::string foldConstants(const std::string& op, const std::string& a, const std::string& b);
  // For a "[]" operand: loads the value into a new temporary (remembered in
  // the dereference map) and returns it; empty for any other operand.
  std::string loadThroughPointer(const std::string& x);
  // For an array operand: a new pointer temporary holding its address (with
  // the array's dimensions); empty for any other operand.
  std::string arrayToPointer(const std::string& x);
  // The array behind a pointer temporary that arrayToPointer made, or empty.
  // An initial value takes the array's address itself, so the conversion
  // that made the temporary, and the temporary, are taken back when that
  // conversion is the last quadruple.
  std::string takeBackArrayPointer(const std::string& x);
  // A FLOAT or DOUBLE used as a truth value becomes a LONG temporary that
  // compares it with zero of its own type; other operands stay as they are.
  std::string conditionValue(const std::string& x);
  // A FLOAT, DOUBLE or SHORT switch value becomes a LONG temporary (floating
  // values truncated).
  std::string switchValue(const std::string& x);
  // The type of an operand; for "p[]" the type p points to.
  std::string operandType(const std::string& x) const;
  std::string newTemporary(const std::string& type);
  // A shareable generated constant with the definition "TYPE;value".
  std::string newConstant(const std::string& definition);
  // Operand actions of the grammar: the operand loaded when it carries "[]";
  // "*x" (null after "illegal indirection"); "&x"; a cast; x++ and x--.
  char* loadedOperand(const std::string& x);
  char* dereference(const std::string& x);
  char* addressOf(const std::string& x);
  char* castTo(const std::string& type, const std::string& x);
  char* postStep(const std::string& op, const std::string& x);

  // Declarations, functions and calls (declarations.cpp).
  // Enters a declaration; at file level (unless noCheck) reports a changed
  // type first. Returns the result of CSymbolTable::addSymbol.
  int checkRedefinition(const std::string& name, const std::string& definition, int isStatic,
                        int noCheck);
  // A plain variable, with or without an initial value. At file level and for
  // statics the value must be a constant and becomes the definition's initial
  // value; elsewhere it is assigned. False after a reported error.
  bool declareVariable(const std::string& type, const std::string& name, const char* value);
  // Enters a function (as an overload when the name has other parameter
  // types) and returns the name it is entered under.
  char* declareFunction(const std::string& name, const std::string& convention,
                        const std::string& returnType, const std::string& parameterTypes);
  // Starts a function body: scope, "BeginFunction", parameters.
  void beginFunction(const std::string& name);
  // Ends a function body: pending returns jump to its "EndFunction".
  int endFunction(const std::string& name);
  // A return statement; value empty for a bare return.
  void returnStatement(const std::string& value);
  // The operand for an identifier in an expression, or null after
  // "undeclared identifier".
  char* referenceIdentifier(const std::string& name);
  // Checks, converts and pushes the arguments above the nearest "#End" and
  // calls the function; returns the name called, or null after an error.
  char* callFunction(std::string callee);
  // "GETRETV" of the last call into a temporary of its result type.
  char* callResult(const std::string& callee);
  // The initial-value text of a constant for a variable of the given type;
  // empty when the constant cannot initialise it.
  std::string initialValueText(const std::string& targetType, const std::string& constant);

  // Labels and control flow (control_flow.cpp). Jumps are written with an
  // empty or chained target and patched when their target is known.
  // A goto (kind "GOTO") or a label definition (kind "DEFINE"); labels are
  // local to the function. Any other kind does nothing.
  void labelStatement(const std::string& kind, const std::string& name);
  // Ends a loop after its backward jump: its exit jump (when it has one) and
  // its break chain go to the next quadruple; the loop's level and stack
  // entries are dropped. Returns 0.
  int closeLoop(bool hasExitJump);
  // The loops' own steps, in source order; conditions arrive loaded.
  bool whileStart();
  void whileCondition(const std::string& condition);
  bool doStart();
  void doConditionStart();
  bool forStart();
  void forCondition(const std::string& condition);  // empty: no condition
  void forBodyStart();
  void whileEnd();
  void doEnd(const std::string& condition);
  void forEnd();
  // break and continue; false after "break outside loop/case" or "continue
  // outside loop".
  bool breakStatement();
  bool continueStatement();
  // switch: the value, the start of a case (before its value), its test, a
  // case without statements, the start of a case's statements, the end of a
  // case, default, the end.
  void switchOpen(const std::string& value);
  void caseStart();
  void caseTest(const std::string& value);
  void caseWithoutStatements();
  void caseStatementsStart();
  void caseEnd(bool hadStatements);
  void defaultStart();
  void switchEnd();

  // Member access (members.cpp): kind 0 for ".", 1 for "->". Returns the
  // member's operand (a pointer-value marker "t[]", or for an array member a
  // pointer to its first element), or null after a reported error or when
  // the host asked to stop.
  char* memberAccess(const std::string& base, const std::string& member, int kind);

  // Checked variables (checked_variables.cpp): pointers to structures whose
  // initialiser the back end's data checker prepares at load time.
  // A checked pointer initialised from a string: declared and recorded, true;
  // anything else is left to the ordinary declaration (false).
  bool declareCheckedString(const std::string& type, const std::string& name,
                            const std::string& value);
  // A checked pointer with a brace list whose structure has a parse function:
  // reads the list as raw text from the input, declares and records the
  // variable, and leaves "^}" for the parser to read. Otherwise nothing.
  void declareCheckedList(const std::string& type, const std::string& name);
  // A list of member initialisers ("member:value" joined by "|", or "(NULL)"
  // after a brace list). Returns 1 when declared or "(NULL)", 0 after an error.
  int initStruct(const std::string& type, const std::string& name, const std::string& list);

  // Arrays and subscripts (arrays.cpp).
  void declareArray(const std::string& elementType, const std::string& name,
                    const std::string& dimensionText, const std::string& initialValues,
                    int isStatic);
  // base[index] or base[i][j]... (indexes joined by ","): the element's
  // address in a new temporary, returned with "[]"; null after an error.
  char* subscript(const std::string& base, const std::string& indexText);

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
  NameMap memberAccessMap;  // method-pointer temporary -> interface pointer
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
  std::deque<std::string> caseSkips;    // per switch: the pending failed test
  std::deque<std::string> defaultTargets;  // per switch: the default label, if any
  OverloadTable overloads;
  int32_t currentFileIndex = -1;
  std::vector<int32_t> savedFileIndexes;
  // The current source line: 1 when a parse starts and when an included file
  // starts; counted by the character sources and the scanner, restored by the
  // preprocessor when an include or an expansion ends.
  int32_t sourceLine = 1;
  // Conditionals, skip flag, pragma flags and saved inputs (preprocessor.h).
  PreprocessorState preprocessor;
  // Labels of the function being compiled: script name -> key of the label
  // map ("@name_nnnnn").
  NameMap functionLabels;
  // Pointer temporaries made from arrays -> the array.
  NameMap arrayOfPointer;
  // The quadruple counter when the last statement at file level ended: code
  // written since then at file level is code outside any function.
  int32_t statementStart = 0;
  // Where each form of a function was declared first, by the name as written
  // (one entry per overload, in declaration order): a refused call quotes the
  // declarations from there.
  struct DeclarationSite {
    std::string form;  // the name the form is entered under
    int32_t file = -1;
    int32_t line = 0;  // the line where the head's ")" stands
  };
  std::map<std::string, std::vector<DeclarationSite>> declarationSites;

 private:
  bool checkConversion(const std::string& source, const std::string& destination);
  std::string assign(const std::string& op, std::string a, std::string b, const std::string& ta,
                     const std::string& tb, const std::string& loaded,
                     const std::string& narrowTarget);
  std::string storeAssigned(std::string a, const std::string& loaded,
                            const std::string& narrowTarget);
  bool passArgument(const std::string& callee, std::string argument,
                    const std::string& parameter);
  std::string longIndex(const std::string& index);
};

// The head of a type text: the text before "(" when a ")" follows it
// ("POINTER(LONG)" gives "POINTER"); else the text itself.
std::string typeHead(const std::string& type);
// True for the types of the arithmetic ranking (CHAR up to LDOUBLE).
bool isArithmeticType(const std::string& type);

// Function bodies begun; every sixth writes a progress dot.
extern int32_t g_functionCounter;

// The process-wide instance; null before createCompiler and after
// deleteCompiler.
extern CCompiler* g_compiler;

// Makes the instance (destroying an earlier one; a new one has source line 1
// and clear pragma and skip flags) and clears the abort flag.
void createCompiler();
void deleteCompiler();
