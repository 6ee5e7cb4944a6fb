// The front end's symbol table: every name a script declares (globals, function
// statics, locals and parameters, structure types, typedefs, generated
// temporaries and constants, block scopes) as pairs of a name and a definition
// text whose first ";" field is the type text. At the end of a compile
// WriteSymbolTable turns it into the symbol-table block of the intermediate-code
// text. The table reports nothing itself: callers judge missing names.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Ordered by bytes (std::string compares like memcmp), which gives the writer
// its ascending name order without a sort step.
using NameMap = std::map<std::string, std::string>;

class CSymbolTable {
 public:
  CSymbolTable();
  virtual ~CSymbolTable();

  // Flags, cleared together by clear().
  int32_t skipNextScope = 0;       // the function body's brace opens no second scope
  int32_t staticDeclaration = 0;   // declarations inside a function are static
  int32_t pointerDeclaration = 0;  // declarations become global pointers (extern)
  int32_t inFunction = 0;

  std::string functionBlocks;  // "#name" ... "##FunctionEnd" blocks of ended functions
  std::string staticText;      // static lines of ended functions

  NameMap labelMap;        // script labels (goto and label routines)
  NameMap localFunctions;  // functions defined by the script -> label of BeginFunction
  NameMap defineMap;       // working definitions of the preprocessor
  NameMap pointerNames;    // names entered as pointers -> "YES"
  NameMap dereferenceMap;  // temporary loaded through a pointer -> that pointer
  std::map<std::string, std::vector<int32_t>> dimensionMap;

  NameMap globals;
  NameMap locals;   // automatic variables and parameters of the current function
  NameMap statics;  // statics of the current function
  // Constants among the statics, by definition -> the first of their names
  // in name order (makeConstant shares a constant of equal definition).
  std::unordered_map<std::string, std::string> staticConstants;
  std::deque<std::unique_ptr<NameMap>> scopes;  // innermost block last

  std::map<int32_t, std::string> structs;  // structure number -> field list
  std::string usedStructMarkers;           // "[STRUCT@n]..." of written structures
  std::string typedefMarkers;              // "[name]..." of typedef names
  int32_t nameCounter = 0;
  int32_t structCounter = 0;
  NameMap typedefs;    // typedef name -> type text
  NameMap structTags;  // structure tag -> "STRUCT@n"

  // Enters a declaration. Returns 1 for a global, a static or a pointer entry,
  // 0 for an automatic local.
  int addSymbol(const std::string& name, const std::string& definition, int isStatic);
  // Local, then static, then global map; empty when absent.
  std::string lookup(const std::string& name) const;
  // The definition cut before its first ";".
  std::string lookupType(const std::string& name) const;
  // "@" + base + "_" + five-digit counter; advances the counter.
  std::string makeUniqueName(const std::string& base);
  // A generated temporary or constant; kind 0 automatic, 1 static, 2 shareable
  // static (reuses an equal "@const_" static of the same function).
  std::string makeConstant(const std::string& base, const std::string& definition, int kind);

  int pushScope();
  int popScope();
  std::string resolveName(const std::string& name) const;
  int bindName(const std::string& name, const std::string& storedName);

  int defineTypedef(const std::string& name, const std::string& type);
  std::string resolveTypedef(const std::string& name) const;
  bool isTypedefName(const std::string& name) const;

  // Makes the next structure "STRUCT@n", records the tag and stores the field
  // list. Returns the structure name.
  std::string defineStruct(const std::string& tag, const std::string& fieldList);
  // Stores a structure's member list under its structure name ("STRUCT@n");
  // array members of several dimensions are stored with their element count
  // and their dimensions are entered under "STRUCT@n.member".
  void storeStructDefinition(const std::string& structName, const std::string& fieldList);
  std::string findStructTag(const std::string& tag) const;
  std::string declaredStructName(const std::string& structName) const;
  std::string memberDefinition(const std::string& typeText, const std::string& member) const;
  void markStructUsed(const std::string& structName);
  int markSymbolStructsUsed(const std::string& name);

  int beginFunction(const std::string& name);
  // Moves the function's statics into the static text and its parameters (the
  // stored names each followed by ";") and locals into its function block.
  void endFunction(const std::string& name, const std::string& parameterList);

  static int32_t parseNumber(const std::string& text);
  int clear();
};

// The symbol-table block of the intermediate-code text; with zeroFrames every
// function the script defines carries the zero-frame field. Removes the local
// functions from the global map as it writes them: call once per compile.
std::string WriteSymbolTable(CSymbolTable& table, bool zeroFrames = false);

// One symbol line: name ";" definition CR LF.
std::string symbolLine(const std::string& name, const std::string& definition);
