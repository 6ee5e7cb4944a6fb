// Expressions: the one routine for every unary, binary and assignment operator
// (CCompiler::applyOperator), constant folding, loads through pointers, arrays
// used as pointers, truth values of floating operands, and the small operand
// actions of the grammar (dereference, address, cast, postfix steps). Code is
// written only through the emitter; results are operand names kept by the
// compiler object.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "compiler/back/text_utils.h"
#include "compiler_object.h"

namespace {

bool endsWithMarker(const std::string& x) {
  return x.size() >= 2 && x.compare(x.size() - 2, 2, "[]") == 0;
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool isNarrow(const std::string& type) { return type == "CHAR" || type == "SHORT"; }

bool isFloating(const std::string& type) { return type == "FLOAT" || type == "DOUBLE"; }

// The operations whose operands count as truth values.
bool isLogical(const std::string& op) { return op == "NOT" || op == "ANDAND" || op == "OROR"; }

// The value text of a constant: its definition after the first ";".
std::string constantValue(const std::string& definition) {
  size_t separator = definition.find(';');
  return separator == std::string::npos ? "" : definition.substr(separator + 1);
}

// A LONG constant's text ("0x" hexadecimal, else decimal) as a number; false
// for texts the back end resolves itself (sizes, offsets, addresses).
bool readInteger(const std::string& text, int32_t& value) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
    return false;
  value = CSymbolTable::parseNumber(text);
  return true;
}

std::string hexText(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// 32-bit integer folding with the machine's wrap-around; false for an
// operation that folding does not support; `fault` for a division fault.
bool foldInteger(const std::string& op, int32_t x, int32_t y, uint32_t& value, bool& fault) {
  uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  fault = false;
  if (op == "ADD") value = ux + uy;
  else if (op == "SUB") value = ux - uy;
  else if (op == "MUL") value = ux * uy;
  else if (op == "DIV" || op == "MOD") {
    if (y == 0 || (x == std::numeric_limits<int32_t>::min() && y == -1)) {
      fault = true;
      return false;
    }
    value = static_cast<uint32_t>(op == "DIV" ? x / y : x % y);
  } else if (op == "NEG") value = 0u - ux;
  else if (op == "NOT") value = x == 0;
  else if (op == "BITNOT") value = ~ux;
  else if (op == "RIGHT") value = static_cast<uint32_t>(x >> (y & 31));
  else if (op == "LEFT") value = ux << (y & 31);
  else if (op == "AND") value = ux & uy;
  else if (op == "OR") value = ux | uy;
  else if (op == "XOR") value = ux ^ uy;
  else if (op == "ANDAND") value = x != 0 && y != 0;
  else if (op == "OROR") value = x != 0 || y != 0;
  else if (op == "NE") value = x != y;
  else if (op == "EQ") value = x == y;
  else if (op == "GT") value = x > y;
  else if (op == "GE") value = x >= y;
  else if (op == "LT") value = x < y;
  else if (op == "LE") value = x <= y;
  else return false;
  return true;
}

bool foldReal(const std::string& op, double x, double y, double& value) {
  if (op == "ADD") value = x + y;
  else if (op == "SUB") value = x - y;
  else if (op == "MUL") value = x * y;
  else if (op == "DIV") value = x / y;
  else if (op == "NEG") value = -x;
  else return false;
  return true;
}

}  // namespace

std::string CCompiler::newTemporary(const std::string& type) {
  return symbols.makeConstant("temp", type, 0);
}

std::string CCompiler::newConstant(const std::string& definition) {
  return symbols.makeConstant("const", definition, 2);
}

std::string CCompiler::operandType(const std::string& x) const {
  if (!endsWithMarker(x)) return typeOfSymbol(x);
  std::string head, inner;
  splitAtBrackets(typeOfSymbol(x.substr(0, x.size() - 2)), "()", head, inner);
  return inner;
}

char* CCompiler::applyOperator(int mode, const std::string& op, std::string a, std::string b) {
  std::string folded = foldConstants(op, a, b);
  if (!folded.empty()) return keep(folded);
  std::string loaded = loadThroughPointer(a);
  if (!loaded.empty()) a = loaded;
  if (mode == 1 && isLogical(op)) {
    a = conditionValue(a);
    if (!b.empty()) b = conditionValue(b);
  }
  std::string ta = typeOfSymbol(a), tb = typeOfSymbol(b);
  std::string narrowTarget;
  if (isNarrow(ta)) {
    std::string wide = newTemporary("LONG");
    emitQuadruple("CONV", a, "", wide);
    narrowTarget = a;
    a = wide;
    ta = "LONG";
  }
  if (isNarrow(tb)) {
    std::string wide = newTemporary("LONG");
    emitQuadruple("CONV", b, "", wide);
    b = wide;
    tb = "LONG";
  }
  if (mode == 2) return keep(assign(op, a, b, ta, tb, loaded, narrowTarget));
  if (mode != 0 && mode != 1) return nullptr;

  std::string resultType = ta;
  bool pointer = false;
  if (!b.empty() && ta != tb) {
    resultType = commonType(ta, tb);
    if (!resultType.empty()) {
      pointer = startsWith(resultType, "POINTER");
      if (!pointer) {
        std::string& other = resultType == ta ? b : a;
        std::string converted = newTemporary(resultType);
        emitQuadruple("CONV", other, "", converted);
        other = converted;
      }
    }
  }
  std::string result = newTemporary(mode == 0 ? resultType : "LONG");
  emitQuadruple(pointer ? "P_" + op : op, a, b, result);
  return keep(result);
}

// The assignment forms of applyOperator (mode 2), after the load and the
// widening: a is the target (widened when narrow), b the value.
std::string CCompiler::assign(const std::string& op, std::string a, std::string b,
                              const std::string& ta, const std::string& tb,
                              const std::string& loaded, const std::string& narrowTarget) {
  bool pointer = startsWith(ta, "POINTER") && op != "EQU";
  if (!b.empty() && !pointer && ta != tb) {
    // A compound assignment whose value ranks above its target is carried out
    // in the value's type and converted back once, as C does: n *= 2.5 must
    // not truncate 2.5 first.
    std::string wide = commonType(ta, tb);
    if ((op == "ADD" || op == "SUB" || op == "MUL" || op == "DIV") && wide != ta &&
        isArithmeticType(wide) && isArithmeticType(ta)) {
      std::string work = newTemporary(wide);
      emitQuadruple("CONV", a, "", work);
      emitQuadruple(op, work, b, work);
      emitQuadruple("CONV", work, "", a);
      return storeAssigned(a, loaded, narrowTarget);
    }
    std::string converted = newTemporary(ta);
    emitQuadruple("CONV", b, "", converted);
    b = converted;
  }
  if (op == "EQU")
    emitQuadruple("EQU", b, "", a);
  else if (op == "INC" || op == "DEC")
    emitQuadruple(pointer ? "P_" + op : op, "", "", a);
  else if (op == "ADD" || op == "SUB")
    emitQuadruple(pointer ? "P_" + op : op, a, b, a);
  else
    emitQuadruple(op, a, b, a);
  return storeAssigned(a, loaded, narrowTarget);
}

// The end of an assignment: a narrow target gets the widened result back, and
// a value loaded through a pointer is stored through it again. Returns the
// target.
std::string CCompiler::storeAssigned(std::string a, const std::string& loaded,
                                     const std::string& narrowTarget) {
  if (!narrowTarget.empty()) {
    emitQuadruple("CONV", a, "", narrowTarget);
    a = narrowTarget;
  }
  if (!loaded.empty()) {
    emitQuadruple("SETPVALUE", a, "", symbols.dereferenceMap[loaded]);
  } else {
    auto pointerOf = symbols.dereferenceMap.find(a);
    if (pointerOf != symbols.dereferenceMap.end())
      emitQuadruple("SETPVALUE", a, "", pointerOf->second);
  }
  return a;
}

std::string CCompiler::foldConstants(const std::string& op, const std::string& a,
                                     const std::string& b) {
  bool unary = op == "NEG" || op == "BITNOT" || op == "NOT";
  if (!startsWith(a, "@const") || (!unary && !startsWith(b, "@const"))) return "";
  std::string ta = typeOfSymbol(a), tb = unary ? "" : typeOfSymbol(b);
  auto numeric = [](const std::string& t) { return t == "LONG" || t == "DOUBLE"; };
  if (!numeric(ta) || (!unary && !numeric(tb))) return "";
  std::string resultType = commonType(ta, tb);

  // Each operand's value, in its own type; texts that are no numbers (sizes,
  // offsets) are left to the back end.
  struct Value { int32_t integer = 0; double real = 0; };
  Value values[2];
  const std::string* names[2] = {&a, &b};
  const std::string* types[2] = {&ta, &tb};
  for (int i = 0; i < (unary ? 1 : 2); ++i) {
    std::string text = constantValue(symbols.lookup(*names[i]));
    if (*types[i] == "LONG") {
      if (!readInteger(text, values[i].integer)) return "";
      values[i].real = values[i].integer;
    } else {
      if (!readRealNumber(text, values[i].real)) return "";
      if (!std::isfinite(values[i].real)) return "";
      // Out of range, the processor's conversion gives the smallest integer.
      double whole = std::trunc(values[i].real);
      values[i].integer = whole >= -2147483648.0 && whole <= 2147483647.0
                              ? static_cast<int32_t>(whole)
                              : std::numeric_limits<int32_t>::min();
    }
  }

  std::string valueText;
  if (resultType == "LONG") {
    uint32_t value = 0;
    bool fault = false;
    if (!foldInteger(op, values[0].integer, values[1].integer, value, fault)) {
      errorAtSource(fault ? "Error in expression" : "Unsupported constant operation");
      return "";
    }
    valueText = hexText(value);
  } else {
    double value = 0;
    // A result that is not finite is left to the run time, which computes it
    // the same way; its text would not read back as a number.
    if (!foldReal(op, values[0].real, values[1].real, value)) {
      // Comparisons and logical operations of real constants are left to
      // the run time, which computes them as C does. A remainder, shift or
      // bit operation has no meaning for reals: the compile fails rather
      // than go on with a made-up value.
      if (op == "MOD" || op == "RIGHT" || op == "LEFT" || op == "AND" || op == "OR" || op == "XOR" ||
          op == "BITNOT")
        errorAtSource("Unsupported constant operation");
      return "";
    }
    if (!std::isfinite(value)) return "";
    valueText = realNumberText(value);
  }
  if (valueText.empty()) return "";
  return newConstant(resultType + ";" + valueText);
}

std::string CCompiler::loadThroughPointer(const std::string& x) {
  if (!endsWithMarker(x)) return "";
  std::string pointer = x.substr(0, x.size() - 2);
  std::string value = newTemporary(operandType(x));
  emitQuadruple("GETPVALUE", pointer, "", value);
  symbols.dereferenceMap[value] = pointer;
  return value;
}

std::string CCompiler::arrayToPointer(const std::string& x) {
  std::string head, inner;
  splitAtBrackets(typeOfSymbol(x), "()", head, inner);
  if (head != "ARRAY") return "";
  std::string pointer = newTemporary("POINTER(" + inner + ")");
  auto dimensions = symbols.dimensionMap.find(x);
  if (dimensions != symbols.dimensionMap.end()) {
    std::vector<int32_t> copy = dimensions->second;
    symbols.dimensionMap[pointer] = copy;
  }
  emitQuadruple("CONV", x, "", pointer);
  arrayOfPointer[pointer] = x;
  return pointer;
}

std::string CCompiler::takeBackArrayPointer(const std::string& x) {
  auto array = arrayOfPointer.find(x);
  if (array == arrayOfPointer.end()) return "";
  int32_t last = quadrupleCounter - 1;
  if (quadrupleField(last, 0) == "CONV" && quadrupleField(last, 1) == array->second &&
      quadrupleField(last, 3) == x) {
    for (int field = 0; field < 4; ++field) quadruples.erase(quadrupleKey(last, field));
    --quadrupleCounter;
    symbols.globals.erase(x);
    symbols.locals.erase(x);
    symbols.dimensionMap.erase(x);
  }
  return array->second;
}

std::string CCompiler::conditionValue(const std::string& x) {
  std::string type = typeOfSymbol(x);
  if (!isFloating(type)) return x;
  std::string zero = newConstant(type + ";0");
  std::string truth = newTemporary("LONG");
  emitQuadruple("NE", x, zero, truth);
  return truth;
}

std::string CCompiler::switchValue(const std::string& x) {
  // CHAR and FIXED values have tests of their own; SHORT has none.
  std::string type = typeOfSymbol(x);
  if (!isFloating(type) && type != "SHORT") return x;
  std::string whole = newTemporary("LONG");
  emitQuadruple("CONV", x, "", whole);
  return whole;
}

char* CCompiler::loadedOperand(const std::string& x) {
  std::string loaded = loadThroughPointer(x);
  return keep(loaded.empty() ? x : loaded);
}

char* CCompiler::dereference(const std::string& x) {
  std::string pointer = x;
  std::string loaded = loadThroughPointer(x);
  if (!loaded.empty()) pointer = loaded;
  if (!startsWith(typeOfSymbol(pointer), "POINTER(")) {
    errorAtSource("illegal indirection");
    return nullptr;
  }
  return keep(pointer + "[]");
}

char* CCompiler::addressOf(const std::string& x) {
  if (endsWithMarker(x)) {
    std::string pointer = x.substr(0, x.size() - 2);
    std::string copy = newTemporary(typeOfSymbol(pointer));
    emitQuadruple("EQU", pointer, "", copy);
    return keep(copy);
  }
  std::string address = newTemporary("POINTER(" + typeOfSymbol(x) + ")");
  emitQuadruple("GETADDR", x, "", address);
  return keep(address);
}

char* CCompiler::castTo(const std::string& type, const std::string& x) {
  std::string converted = newTemporary(type);
  emitQuadruple("CONV", x, "", converted);
  return keep(converted);
}

char* CCompiler::postStep(const std::string& op, const std::string& x) {
  std::string value = x;
  std::string loaded = loadThroughPointer(x);
  if (!loaded.empty()) value = loaded;
  std::string old = newTemporary(typeOfSymbol(value));
  emitQuadruple("EQU", value, "", old);
  applyOperator(2, op, x, "");
  return keep(old);
}
