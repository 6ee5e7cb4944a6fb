// Member access: s.m and p->m as address arithmetic. The member's address is
// the structure's address plus the member's offset, which the back end knows
// (a constant "LONG;OFFSET:STRUCT@n:m"); the result is a pointer-value marker
// ("t[]"), so that a read loads through the address and an assignment stores
// through it. An array member gives a pointer to its first element instead.
// Interface structures (defined with `interface`) reach their methods through
// the method table that their member lpVtbl points to; the call routine then
// passes the interface pointer as the first argument.
#include <cstring>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/text_utils.h"
#include "compiler_object.h"
#include "preprocessor.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool endsWithMarker(const std::string& x) {
  return x.size() >= 2 && x.compare(x.size() - 2, 2, "[]") == 0;
}

// The type text of a definition and the fields after it (";..."; empty for a
// plain type).
std::string typePart(const std::string& definition) {
  return definition.substr(0, definition.find(';'));
}

std::string fieldsAfterType(const std::string& definition) {
  size_t separator = definition.find(';');
  return separator == std::string::npos ? "" : definition.substr(separator);
}

}  // namespace

char* CCompiler::memberAccess(const std::string& baseOperand, const std::string& member,
                              int kind) {
  if (compiler::abortFlag) return nullptr;
  std::string base = baseOperand;
  // (*p).m: the structure was just loaded through p; work on p itself.
  if (kind == 0 && !endsWithMarker(base)) {
    auto loadedFrom = symbols.dereferenceMap.find(base);
    if (loadedFrom != symbols.dereferenceMap.end()) {
      base = loadedFrom->second;
      kind = 1;
    }
  }
  bool marker = endsWithMarker(base);
  std::string baseType = operandType(base);
  std::string structType = baseType, head, inner;
  bool throughPointer = startsWith(baseType, "POINTER(");
  if (throughPointer && splitAtBrackets(baseType, "()", head, inner)) structType = inner;
  if (kind == 0 && throughPointer) {
    if (preprocessor.pragmaFlags & kPragmaPointer) {
      errorAtSource("'" + baseOperand + "' : Pointer expected");
      return nullptr;
    }
    kind = 1;
  }

  if (member != "lpVtbl" && interfaceTypes.find("[" + structType + "]") != std::string::npos) {
    // The interface pointer itself, loaded when it is stored somewhere.
    if (marker) base = loadThroughPointer(base);
    std::string tablePointerType = typePart(symbols.memberDefinition(structType, "lpVtbl"));
    std::string slot = newTemporary("POINTER(" + tablePointerType + ")");
    emitQuadruple("EQU", base, "", slot);
    emitQuadruple("ADD", slot, newConstant("LONG;OFFSET:" + structType + ":lpVtbl"), slot);
    std::string table = newTemporary(tablePointerType);
    emitQuadruple("GETPVALUE", slot, "", table);
    std::string tableType;
    splitAtBrackets(tablePointerType, "()", head, tableType);
    std::string method = symbols.memberDefinition(tableType, member);
    if (method.empty()) {
      errorAtSource("'" + member + "' : is not a member of '" +
                    symbols.declaredStructName(tableType) + "'");
      return nullptr;
    }
    // The slot's definition keeps the method's signature for the call.
    std::string methodSlot = newTemporary("POINTER(" + typePart(method) + ")" + fieldsAfterType(method));
    emitQuadruple("EQU", table, "", methodSlot);
    emitQuadruple("ADD", methodSlot, newConstant("LONG;OFFSET:" + tableType + ":" + member),
                  methodSlot);
    memberAccessMap[methodSlot] = base;
    return keep(methodSlot + "[]");
  }

  std::string definition = symbols.memberDefinition(structType, member);
  if (definition.empty()) {
    errorAtSource("'" + member + "' : is not a member of '" +
                  symbols.declaredStructName(structType) + "'");
    return nullptr;
  }
  std::string memberType = typePart(definition);
  bool isArray = startsWith(memberType, "ARRAY(");
  // A member function keeps its signature in the address's definition, so
  // that calling through it checks and converts the arguments.
  std::string addressDefinition =
      isArray ? "POINTER(" + adjustPointerLevel(memberType, -1) + ")"
              : "POINTER(" + memberType + ")" + fieldsAfterType(definition);
  std::string address = newTemporary(addressDefinition);
  std::string pointer = marker ? base.substr(0, base.size() - 2) : base;
  if (kind == 0)
    emitQuadruple(marker ? "EQU" : "GETADDR", pointer, "", address);
  else
    emitQuadruple(marker ? "GETPVALUE" : "EQU", pointer, "", address);
  emitQuadruple("ADD", address, newConstant("LONG;OFFSET:" + structType + ":" + member), address);
  if (!isArray) return keep(address + "[]");
  auto dimensions = symbols.dimensionMap.find(structType + "." + member);
  if (dimensions != symbols.dimensionMap.end()) {
    std::vector<int32_t> copy = dimensions->second;
    symbols.dimensionMap[address] = copy;
  }
  return keep(address);
}
