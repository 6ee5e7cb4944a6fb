// Declarations and functions: the common declaration step with its redefinition
// check, variables with their initial values, function heads (with overloads),
// function bodies from their beginning to their end, return statements, calls,
// and references to identifiers. Errors go through CCompiler::errorAtSource;
// a routine that refuses gives no result and the grammar ends the parse.
#include <cctype>
#include <cmath>
#include <cstring>

#include "backend_links.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/back/text_utils.h"
#include "compiler_object.h"
#include "grammar_actions.h"
#include "preprocessor.h"

int32_t g_functionCounter = 0;

namespace {

// The function being compiled: its name, the stored names of its parameters
// each followed by ";", and the head of the chain of its return jumps. With
// the parameter names of the last header declared, which the function body
// takes, it outlives a compilation.
struct FunctionContext {
  std::string name;
  std::string parameterList;
  std::string returnChain;
};
FunctionContext g_function;
std::string g_headerParameterNames;

constexpr size_t kFunctionPrefixLength = 19;  // "POINTER;0;Function,"

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool endsWith(const std::string& text, const char* suffix) {
  size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The parameter types of an existing function definition, or ":Not:Function"
// for anything that is no function.
std::string existingSignature(const std::string& definition) {
  if (definition.size() <= kFunctionPrefixLength || definition.find("Function") == std::string::npos)
    return ":Not:Function";
  std::string signature = definition.substr(kFunctionPrefixLength);
  size_t first = signature.find(',');
  size_t second = first == std::string::npos ? first : signature.find(',', first + 1);
  return second == std::string::npos ? "" : signature.substr(second + 1);
}

std::string decimal(int64_t value) { return std::to_string(static_cast<int32_t>(value)); }

// Line n of a source file as the error report quotes it; "" when there is none.
std::string sourceLineText(int32_t file, int32_t line) {
  mfc_rep::String position, quoted;
  compiler::FormatErrorPosition(frontlink::fileManager().getFileInfo(file), line, position, quoted);
  const std::string text = quoted.str();  // "< " + line + " >\n"
  return text.size() >= 5 ? text.substr(2, text.size() - 5) : "";
}

// Where the name stands as a whole word followed by "(" (blanks between
// allowed): the position of that "(", or npos.
size_t callParenthesis(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
    size_t after = at + name.size();
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    if (starts && after < text.size() && text[after] == '(') return after;
  }
  return std::string::npos;
}

// The declaration of a function as written: from the line that names it (at
// most four lines above the line of its ")") to the ")" that closes its
// parameters, on one line with blanks collapsed and line comments left out.
// "" when the source can't be read.
std::string prototypeText(const CCompiler::DeclarationSite& site, const std::string& name) {
  std::string text;
  for (int32_t line = site.line; line > 0 && line > site.line - 5; --line) {
    std::string part = sourceLineText(site.file, line);
    part = part.substr(0, part.find("//"));
    text = part + (text.empty() ? "" : " " + text);
    if (callParenthesis(part, name) != std::string::npos) break;
  }
  size_t at = callParenthesis(text, name);
  if (at == std::string::npos) return "";
  for (int depth = 0; at < text.size(); ++at) {
    depth += text[at] == '(' ? 1 : text[at] == ')' ? -1 : 0;
    if (depth == 0) break;
  }
  if (at >= text.size()) return "";
  std::string collapsed;
  for (char c : text.substr(0, at + 1)) {
    const bool blank = c == ' ' || c == '\t';
    if (blank && (collapsed.empty() || collapsed.back() == ' ')) continue;
    collapsed += blank ? ' ' : c;
  }
  return collapsed;
}

// The declared forms of a called function, each on a line of its own after a
// line feed, for the message of a call that doesn't fit them.
std::string declaredPrototypes(const CCompiler& compiler, const std::string& callee) {
  const std::string name = callee.substr(0, callee.find('@'));
  auto sites = compiler.declarationSites.find(name);
  if (sites == compiler.declarationSites.end()) return "";
  std::string lines;
  for (const CCompiler::DeclarationSite& site : sites->second) {
    const std::string text = prototypeText(site, name);
    if (!text.empty()) lines += "\n" + text;
  }
  return lines;
}

}  // namespace

int CCompiler::checkRedefinition(const std::string& name, const std::string& definition,
                                 int isStatic, int noCheck) {
  if (!noCheck && !symbols.inFunction) {
    std::string existing = symbols.lookupType(name);
    if (!existing.empty() && definition.substr(0, definition.find(';')) != existing)
      errorAtSource("Redefined with different type: " + name);
  }
  return symbols.addSymbol(name, definition, isStatic);
}

char* CCompiler::declareFunction(const std::string& name, const std::string& convention,
                                 const std::string& returnType, const std::string& parameterTypes) {
  std::string entered = name;
  std::string existing = symbols.lookup(name);
  if (!existing.empty()) {
    std::string signature = existingSignature(existing);
    if (signature != parameterTypes) {
      if (!overloads.has(name)) overloads.add(name, signature);
      entered = overloads.add(name, parameterTypes);
    }
  }
  std::string definition = "POINTER;0;Function," + convention + "," + returnType;
  if (!parameterTypes.empty()) definition += "," + parameterTypes;
  checkRedefinition(entered, definition, 0, 1);
  std::vector<DeclarationSite>& sites = declarationSites[name];
  bool known = false;
  for (const DeclarationSite& site : sites) known = known || site.form == entered;
  if (!known) sites.push_back({entered, currentFileIndex, sourceLine});
  g_headerParameterNames = grammar::takeParameterNames();
  return keep(entered);
}

void CCompiler::beginFunction(const std::string& name) {
  symbols.pushScope();
  symbols.skipNextScope = 1;
  symbols.beginFunction(name);
  symbols.localFunctions[name] = newLabelName();
  functionLabels.clear();
  emitQuadruple("BeginFunction", "", "", name);
  g_function.parameterList.clear();
  g_function.returnChain.clear();
  g_function.name = name;
  std::vector<std::string> names = splitToVector(g_headerParameterNames, ";");
  if (!names.empty() && names.back().empty()) names.pop_back();
  for (size_t i = 0; i < names.size(); ++i) {
    std::string definition = signatureType(name, static_cast<int>(i) + 1);
    std::string stored;
    if (names[i].empty()) {
      // A parameter without a name still takes its place in the frame.
      stored = symbols.makeUniqueName("arg");
      symbols.locals[stored] = definition;
    } else {
      checkRedefinition(names[i], definition, 0, 1);
      stored = symbols.resolveName(names[i]);
    }
    g_function.parameterList += stored + ";";
  }
  if (++g_functionCounter > 5) {
    g_functionCounter = 0;
    compiler::WriteMessage(".");
  }
}

int CCompiler::endFunction(const std::string& name) {
  g_function.name.clear();
  retargetJumps(g_function.returnChain, newLabelName());
  emitQuadruple("EndFunction", "", "", name);
  symbols.endFunction(name, g_function.parameterList);
  return 0;
}

void CCompiler::returnStatement(const std::string& value) {
  std::string resultType = signatureType(g_function.name, 0);
  std::string type = typeOfSymbol(value);
  if (!type.empty() && resultType != "VOID") {
    std::string returned = value;
    if (resultType != type) {
      returned = newTemporary(resultType);
      emitQuadruple("CONV", value, "", returned);
    }
    emitQuadruple("SETRETV", "", "", returned);
  }
  std::string previous = g_function.returnChain;
  g_function.returnChain = newLabelName();
  emitQuadruple("GOTO", "", "", previous);
}

char* CCompiler::referenceIdentifier(const std::string& name) {
  if (compiler::abortFlag) return nullptr;
  if (symbols.pointerNames.count(name)) {
    symbols.markSymbolStructsUsed(name);
    return keep(name + "[]");
  }
  std::string stored = symbols.resolveName(name);
  if (symbols.lookup(stored).empty()) {
    errorAtSource("'" + name + "' undeclared identifier");
    return nullptr;
  }
  std::string pointer = arrayToPointer(stored);
  if (!pointer.empty()) stored = pointer;
  symbols.markSymbolStructsUsed(stored);
  return keep(stored);
}

char* CCompiler::callFunction(std::string callee) {
  std::string interfacePointer;
  if (endsWith(callee, "[]")) {
    callee.resize(callee.size() - 2);
    symbols.markSymbolStructsUsed(callee);
    auto method = memberAccessMap.find(callee);
    if (method != memberAccessMap.end()) interfacePointer = method->second;
    // The function pointer loaded from the slot takes the slot's signature
    // (the fields after its type; see memberAccess).
    std::string definition = symbols.lookup(callee);
    std::string type = definition.substr(0, definition.find(';'));
    std::string rest = definition.substr(type.size());
    std::string target = newTemporary(adjustPointerLevel(type, -1) + rest);
    emitQuadruple("GETPVALUE", callee, "", target);
    callee = target;
  }

  std::vector<std::string> arguments;
  for (auto it = argumentStack.rbegin(); it != argumentStack.rend() && *it != "#End"; ++it)
    arguments.insert(arguments.begin(), *it);
  std::string argumentTypes;
  for (size_t i = 0; i < arguments.size(); ++i)
    argumentTypes += (i ? "," : "") + typeOfSymbol(arguments[i]);

  std::string variant = overloads.resolve(callee, argumentTypes);
  if (!variant.empty()) callee = variant;
  std::string definition = symbols.lookup(callee);
  if (definition.empty()) {
    errorAtSource("\n" + callee + "(): undeclared identifier");
    return nullptr;
  }
  std::string pieces[4];
  int count = 4;
  splitToArray(definition, ";", pieces, count);
  if (count < 3) {
    errorAtSource("\n" + callee + "(): syntax error");
    return nullptr;
  }
  int expected = static_cast<int>(splitToVector(pieces[2], ",").size()) - 3;
  if (endsWith(definition, ",")) --expected;
  bool variadic = endsWith(definition, "...");
  if (variadic) --expected;
  int given = static_cast<int>(arguments.size()) + (interfacePointer.empty() ? 0 : 1);
  if (expected != given && !variadic) {
    errorAtSource("\n" + callee + "(): wrong number of parameters" + declaredPrototypes(*this, callee));
    return nullptr;
  }
  // Fixed parameters that a variadic call leaves out are passed as zeros, for
  // whichever form the call ends up with, overloaded or not: `enterLong()`
  // then enters with lots 0, the Lots setting.
  if (expected > given)
    for (int i = given + 1; i <= expected; ++i)
      emitQuadruple("PUSH", "", "", signatureType(callee, i) == std::string("DOUBLE") ? "@z8" : "@z4");

  // A refused call leaves its arguments and marker on the stack.
  for (size_t i = arguments.size(); i-- > 0;) {
    int position = static_cast<int>(i) + 1 + (interfacePointer.empty() ? 0 : 1);
    std::string parameter = signatureType(callee, position);
    // A FLOAT in a variable argument list travels as a DOUBLE, as in C, so
    // that printf("%f", f) and the arguments after it are read right.
    if (variadic && position > expected && typeOfSymbol(arguments[i]) == "FLOAT") parameter = "DOUBLE";
    if (!passArgument(callee, arguments[i], parameter)) return nullptr;
  }
  argumentStack.resize(argumentStack.size() - arguments.size());
  if (!argumentStack.empty()) argumentStack.pop_back();  // the "#End" marker
  if (!interfacePointer.empty()) emitQuadruple("PUSH", "", "", interfacePointer);
  symbols.markSymbolStructsUsed(callee);
  emitQuadruple("CALL", callee, "", "");
  return keep(callee);
}

// Converts one argument to its declared parameter type (or takes its address
// when the parameter is a pointer to it) and pushes it. False after the
// pointer-strict refusal.
bool CCompiler::passArgument(const std::string& callee, std::string argument,
                             const std::string& parameter) {
  std::string type = typeOfSymbol(argument);
  if (parameter.empty() || parameter == type || parameter == "...") {
    if (startsWith(type, "ARRAY(CHAR)") && startsWith(argument, "@const_")) {
      std::string pointer = newTemporary("POINTER(CHAR)");
      emitQuadruple("CONV", argument, "", pointer);
      argument = pointer;
    }
  } else if (startsWith(parameter, "POINTER")) {
    bool byAddress = parameter == "POINTER(" + type + ")" ||
                     (type != "LONG" && !startsWith(type, "POINTER") && !startsWith(type, "ARRAY"));
    if (byAddress && (preprocessor.pragmaFlags & kPragmaPointer)) {
      errorAtSource("\n" + callee + "(): Pointer expected");
      return false;
    }
    if (byAddress && argument.find("@const_") == std::string::npos) {
      auto pointer = symbols.dereferenceMap.find(argument);
      if (pointer != symbols.dereferenceMap.end()) {
        argument = pointer->second;
      } else {
        std::string address = newTemporary(parameter);
        emitQuadruple("GETADDR", argument, "", address);
        argument = address;
      }
    } else {
      std::string converted = newTemporary(parameter);
      emitQuadruple("CONV", argument, "", converted);
      argument = converted;
    }
  } else {
    std::string converted = newTemporary(parameter);
    emitQuadruple("CONV", argument, "", converted);
    argument = converted;
  }
  emitQuadruple("PUSH", "", "", argument);
  return true;
}

char* CCompiler::callResult(const std::string& callee) {
  std::string result = newTemporary(signatureType(callee, 0));
  emitQuadruple("GETRETV", "", "", result);
  return keep(result);
}

std::string CCompiler::initialValueText(const std::string& targetType, const std::string& constant) {
  std::string definition = symbols.lookup(constant);
  size_t separator = definition.find(';');
  if (separator == std::string::npos) return "";
  std::string type = definition.substr(0, separator), value = definition.substr(separator + 1);
  std::string target = typeHead(targetType);
  bool integral = target == "LONG" || target == "SHORT" || target == "CHAR" || target == "POINTER";
  bool real = target == "DOUBLE" || target == "FLOAT";
  if (type == "ARRAY(CHAR)") return target == "POINTER" ? "ADDROF:" + constant : "";
  if (startsWith(value, "SIZEOF:") || startsWith(value, "OFFSET:"))
    return integral || target == "FIXED" ? value : "";
  if (type == "LONG") {
    if (value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
      return "";
    return integral || real || target == "FIXED" ? decimal(CSymbolTable::parseNumber(value)) : "";
  }
  double number = 0;
  if (type != "DOUBLE" || !readRealNumber(value, number) || !std::isfinite(number)) return "";
  if (real) return realNumberText(number);
  // The loader reads a FIXED value as real only when it holds a point.
  if (target == "FIXED") return realNumberText(number, 17);
  if (integral && std::fabs(number) < 9.2e18)
    return decimal(static_cast<int64_t>(std::trunc(number)));
  return "";
}

bool CCompiler::declareVariable(const std::string& type, const std::string& name, const char* value) {
  if (!value) {
    checkRedefinition(name, type, 0, 0);
    return true;
  }
  // Every use of an extern pointer's name (the engine's g) reaches the global,
  // so a local of that name could never be read: its initial value would be
  // lost without a word.
  if (symbols.inFunction && symbols.pointerNames.count(name)) {
    errorAtSource("Local " + name + " can't be initialized: " + name + " is a global pointer");
    return false;
  }
  // At file level, and for statics, the value is part of the definition and
  // the loader writes it once; code for it would never run at the right time.
  if (!symbols.inFunction || symbols.staticDeclaration) {
    // A pointer initialised with an array holds the array's address.
    std::string array = takeBackArrayPointer(value);
    if (!array.empty() && typeHead(type) == "POINTER") {
      checkRedefinition(name, type + ";ADDROF:" + array, 0, 0);
      return true;
    }
    bool codeWritten = !symbols.inFunction && quadrupleCounter != statementStart;
    std::string text = startsWith(value, "@const") && !codeWritten ? initialValueText(type, value) : "";
    if (text.empty()) {
      errorAtSource("Not a constant initializer: " + name);
      return false;
    }
    checkRedefinition(name, type + ";" + text, 0, 0);
    return true;
  }
  checkRedefinition(name, type, 0, 0);
  applyOperator(2, "EQU", symbols.resolveName(name), value);
  return true;
}
