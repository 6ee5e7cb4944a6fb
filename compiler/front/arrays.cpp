// Arrays and subscripts: the array declaration with its element count and
// dimension list, and the subscript expression as address arithmetic (the
// linear index scaled by the pointer templates). Structure member lists are
// stored by the symbol table (CSymbolTable::storeStructDefinition).
#include "compiler/back/text_utils.h"
#include "compiler_object.h"

namespace {

// The dimensions of a dimension text ("3,4"); one entry per dimension.
std::vector<int32_t> readDimensions(const std::string& text) {
  std::vector<int32_t> dimensions;
  for (const std::string& piece : splitToVector(text, ","))
    dimensions.push_back(CSymbolTable::parseNumber(piece));
  return dimensions;
}

int32_t product(const std::vector<int32_t>& numbers, size_t from = 0) {
  int64_t result = 1;
  for (size_t i = from; i < numbers.size(); ++i) result *= numbers[i];
  return static_cast<int32_t>(result);
}

}  // namespace

void CCompiler::declareArray(const std::string& elementType, const std::string& name,
                             const std::string& dimensionText, const std::string& initialValues,
                             int isStatic) {
  std::string count = dimensionText;
  std::vector<int32_t> dimensions;
  if (dimensionText.empty()) {
    count = std::to_string(splitToVector(initialValues, ",").size());
  } else if (dimensionText.find(',') != std::string::npos) {
    dimensions = readDimensions(dimensionText);
    count = std::to_string(product(dimensions));
  }
  std::string definition = "ARRAY(" + elementType + ");" + initialValues + ";" + count;
  checkRedefinition(name, definition, initialValues.empty() ? isStatic : 1, 0);
  if (!dimensions.empty()) symbols.dimensionMap[symbols.resolveName(name)] = dimensions;
}

// A subscript index as a LONG operand.
std::string CCompiler::longIndex(const std::string& index) {
  if (typeOfSymbol(index) == "LONG") return index;
  std::string converted = newTemporary("LONG");
  emitQuadruple("CONV", index, "", converted);
  return converted;
}

char* CCompiler::subscript(const std::string& baseOperand, const std::string& indexText) {
  // A base reached through a pointer (p->data, *pp) is loaded first: the
  // subscript works on the pointer value it holds.
  std::string base = baseOperand;
  std::string loaded = loadThroughPointer(base);
  if (!loaded.empty()) base = loaded;
  std::string type = typeOfSymbol(base);
  if (type.compare(0, 8, "POINTER(") != 0) {
    errorAtSource("subscript requires array or pointer type");
    return nullptr;
  }
  std::vector<std::string> indexes = splitToVector(indexText, ",");
  if (indexes.size() <= 1) {
    std::string result = newTemporary(type);
    emitQuadruple("P_ADD", base, longIndex(indexText), result);
    return keep(result + "[]");
  }
  auto found = symbols.dimensionMap.find(base);
  std::vector<int32_t> dimensions;
  if (found != symbols.dimensionMap.end()) dimensions = found->second;
  if (indexes.size() > dimensions.size()) {
    // p[i][j] with elements that are pointers: the subscripts the array has
    // dimensions for pick the element, the others go through it.
    std::string head, element;
    splitAtBrackets(type, "()", head, element);
    if (element.compare(0, 8, "POINTER(") != 0) {
      errorAtSource("dimension of array error");
      return nullptr;
    }
    size_t own = dimensions.empty() ? 1 : dimensions.size();
    std::string first, rest;
    for (size_t i = 0; i < indexes.size(); ++i) {
      std::string& part = i < own ? first : rest;
      part += (part.empty() ? "" : ",") + indexes[i];
    }
    char* picked = subscript(base, first);
    return picked ? subscript(picked, rest) : nullptr;
  }
  std::string result = newTemporary(type);
  for (std::string& index : indexes) index = longIndex(index);
  std::string linear = newTemporary("LONG");
  for (size_t i = 0; i < indexes.size(); ++i) {
    std::string scale = newConstant("LONG;" + std::to_string(product(dimensions, i + 1)));
    std::string scaled = newTemporary("LONG");
    emitQuadruple("MUL", indexes[i], scale, scaled);
    if (i == 0)
      emitQuadruple("EQU", scaled, "", linear);
    else
      emitQuadruple("ADD", linear, scaled, linear);
  }
  emitQuadruple("P_ADD", base, linear, result);
  return keep(result + "[]");
}
