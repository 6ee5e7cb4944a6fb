// The front end's symbol table (see symbol_table.h). Scoped names, generated
// names, constants, structure types and typedefs, and the writer of the
// symbol-table block.
#include "symbol_table.h"

#include <cstdio>
#include <cstdlib>

#include "compiler/back/text_utils.h"
#include "icode_text.h"

namespace {

// The brackets keep a marker search from matching part of a longer name: "[STRUCT@1]" is not found
// inside "[STRUCT@12]".
std::string bracketed(const std::string& name) { return "[" + name + "]"; }

// "STRUCT@" and the decimal digits that follow the occurrence at `at`.
std::string structNameAt(const std::string& text, size_t at) {
  // Seven is the length of "STRUCT@". In "POINTER(STRUCT@12)" the occurrence is at 8, so the scan
  // runs from 15 to 17 and the result is "STRUCT@12".
  size_t end = at + 7;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(at, end - at);
}

}  // namespace

std::string symbolLine(const std::string& name, const std::string& definition) {
  return name + ";" + definition + kCrLf;
}

CSymbolTable::CSymbolTable() { clear(); }

CSymbolTable::~CSymbolTable() = default;

int CSymbolTable::addSymbol(const std::string& name, const std::string& definition,
                            int isStatic) {
  // The flag can make a declaration static but never takes the argument's static away.
  int effectiveStatic = staticDeclaration ? 1 : isStatic;
  // The pointer case comes first, so such a declaration lands in the globals even inside a
  // function, and no block binding is made for it.
  if (pointerDeclaration) {
    std::vector<std::string> fields = splitToVector(definition, ";");
    std::string stored = definition;
    if (!fields.empty()) {
      stored = "POINTER(" + fields[0] + ")";
      // Just the type field is wrapped: "INT;4" becomes "POINTER(INT);4".
      for (size_t k = 1; k < fields.size(); ++k) stored += ";" + fields[k];
    }
    globals[name] = stored;
    pointerNames[name] = "YES";
    return 1;
  }
  if (!inFunction) {
    globals[name] = definition;
    return 1;
  }
  std::string storedName = name;
  // Inside a block the symbol is stored under a generated name, so equal names in nested or
  // successive blocks don't overwrite one another. With no block open it keeps its own name, which
  // endFunction needs to find parameters by.
  if (!scopes.empty()) {
    storedName = makeUniqueName(name);
    bindName(name, storedName);
  }
  if (effectiveStatic) {
    statics[storedName] = definition;
    return 1;
  }
  locals[storedName] = definition;
  return 0;
}

// This searches stored names and ignores the block scopes, so a name from the script goes through
// resolveName first. An empty definition looks the same as a missing one.
std::string CSymbolTable::lookup(const std::string& name) const {
  for (const NameMap* map : {&locals, &statics, &globals}) {
    auto it = map->find(name);
    if (it != map->end()) return it->second;
  }
  return "";
}

std::string CSymbolTable::lookupType(const std::string& name) const {
  std::string definition = lookup(name);
  return definition.substr(0, definition.find(';'));
}

std::string CSymbolTable::makeUniqueName(const std::string& base) {
  char count[16];
  // Base "i" at counter 7 gives "@i_00007". The counter runs on from function to function, so
  // generated names don't repeat within a compile. From 100000 on the number simply gets wider.
  std::snprintf(count, sizeof count, "%05d", nameCounter++);
  return "@" + base + "_" + count;
}

std::string CSymbolTable::makeConstant(const std::string& base, const std::string& definition,
                                       int kind) {
  // A hit returns before makeUniqueName is reached, so it uses up no number. Outside a function
  // nothing is shared and the kind has no effect.
  if (inFunction && kind == 2) {
    auto shared = staticConstants.find(definition);
    if (shared != staticConstants.end()) return shared->second;
  }
  std::string name = makeUniqueName(base);
  if (!inFunction) {
    globals[name] = definition;
  } else if (kind != 0) {
    statics[name] = definition;
    // Constants of kind 1 are recorded here too, so a later request of kind 2 can reuse them.
    if (name.compare(0, 7, "@const_") == 0) {
      std::string& first = staticConstants[definition];
      // An empty string means the entry was just created. The comparison matters once numbers get
      // wider: "@const_100000" sorts before "@const_99999" and replaces it.
      if (first.empty() || name < first) first = name;
    }
  } else
    locals[name] = definition;
  return name;
}

int CSymbolTable::pushScope() {
  // The flag works for one call. The result 0 tells the caller that no scope was opened.
  if (skipNextScope) {
    skipNextScope = 0;
    return 0;
  }
  scopes.push_back(std::make_unique<NameMap>());
  return 1;
}

int CSymbolTable::popScope() {
  // This drops the bindings alone; the variables stay in locals or statics under their stored
  // names until endFunction writes them.
  if (!scopes.empty()) scopes.pop_back();
  return 1;
}

std::string CSymbolTable::resolveName(const std::string& name) const {
  // The search runs from the innermost block outwards, so an inner declaration hides an outer one.
  // An unbound name comes back unchanged, which covers globals and parameters.
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    auto it = (*scope)->find(name);
    if (it != (*scope)->end()) return it->second;
  }
  return name;
}

int CSymbolTable::bindName(const std::string& name, const std::string& storedName) {
  // The result is 1 even when nothing was bound, so it can't serve as a success test.
  if (name.empty() || storedName.empty() || scopes.empty()) return 1;
  (*scopes.back())[name] = storedName;
  return 1;
}

int CSymbolTable::defineTypedef(const std::string& name, const std::string& type) {
  // A repeated typedef replaces the type below but adds no second marker.
  if (typedefMarkers.find(bracketed(name)) == std::string::npos)
    typedefMarkers += bracketed(name);
  typedefs[name] = type;
  return 1;
}

std::string CSymbolTable::resolveTypedef(const std::string& name) const {
  auto it = typedefs.find(name);
  // One step is taken: if the result is itself a typedef name, it is not resolved further.
  return it == typedefs.end() ? name : it->second;
}

bool CSymbolTable::isTypedefName(const std::string& name) const {
  return typedefMarkers.find(bracketed(name)) != std::string::npos;
}

std::string CSymbolTable::defineStruct(const std::string& tag, const std::string& fieldList) {
  std::string name = "STRUCT@" + std::to_string(structCounter);
  // A tag used again points to the newest structure, while the earlier one stays stored under its
  // number.
  if (!tag.empty()) structTags[tag] = name;
  storeStructDefinition(name, fieldList);
  ++structCounter;
  return name;
}

void CSymbolTable::storeStructDefinition(const std::string& structName,
                                         const std::string& fieldList) {
  size_t at = structName.find('@');
  int number = -1;
  if (structName.empty() || at == std::string::npos ||
      std::sscanf(structName.c_str() + at + 1, "%d", &number) != 1)
    return;
  // Members of several dimensions are stored with their element count; their
  // dimensions go to the dimension map for subscripts.
  std::vector<std::string> entries = splitToVector(fieldList, "|");
  for (std::string& entry : entries) {
    std::vector<std::string> fields = splitToVector(entry, ";");
    if (fields.size() < 4 || fields[1].compare(0, 6, "ARRAY(") != 0 ||
        fields[3].find(',') == std::string::npos)
      continue;
    std::vector<int32_t> dimensions;
    int64_t count = 1;
    for (const std::string& piece : splitToVector(fields[3], ",")) {
      dimensions.push_back(parseNumber(piece));
      count *= dimensions.back();
    }
    entry = fields[0] + ";" + fields[1] + ";" + fields[2] + ";" +
            std::to_string(static_cast<int32_t>(count));
    dimensionMap[structName + "." + fields[0]] = dimensions;
  }
  std::string joined;
  for (size_t i = 0; i < entries.size(); ++i) joined += (i ? "|" : "") + entries[i];
  structs[number] = joined;
}

std::string CSymbolTable::findStructTag(const std::string& tag) const {
  auto it = structTags.find(tag);
  return it == structTags.end() ? "" : it->second;
}

std::string CSymbolTable::declaredStructName(const std::string& structName) const {
  // Typedef names win over tags, and the first match in name order is taken. The whole type text
  // must be equal, so a typedef of a pointer to the structure doesn't count.
  for (const auto& [name, type] : typedefs)
    if (!name.empty() && type == structName) return name;
  for (const auto& [tag, name] : structTags)
    if (!tag.empty() && name == structName) return tag;
  return "";
}

std::string CSymbolTable::memberDefinition(const std::string& typeText,
                                           const std::string& member) const {
  std::string type = typeText.substr(0, typeText.find(';'));
  std::string head, inner;
  // This lets a pointer to a structure, or an array of them, be asked for members like the
  // structure itself. It is done once, not repeated for deeper nesting.
  if (splitAtBrackets(type, "()", head, inner)) type = inner;
  if (type.compare(0, 7, "STRUCT@") != 0) return "";
  size_t digits = 7;
  while (digits < type.size() && type[digits] >= '0' && type[digits] <= '9') ++digits;
  // Without this test atoi would turn a bare "STRUCT@" into 0 and pick structure 0.
  if (digits == 7) return "";
  auto found = structs.find(std::atoi(type.c_str() + 7));
  if (found == structs.end()) return "";
  // The leading "|" lets the first member match like the others and keeps "a" from matching the
  // end of "ba". For "a;INT;4|ba;CHAR;1" and member "a", the match is at 0, start is 3, end is 8
  // and the result is "INT;4".
  std::string list = "|" + found->second;
  size_t at = list.find("|" + member + ";");
  if (at == std::string::npos) return "";
  size_t start = at + 1 + member.size() + 1;
  size_t end = list.find('|', start);
  return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CSymbolTable::markStructUsed(const std::string& structName) {
  if (usedStructMarkers.find(bracketed(structName)) != std::string::npos) return;
  // The marker is set before the fields are followed, so structures that refer to themselves or to
  // each other end the recursion.
  usedStructMarkers += bracketed(structName);
  int number = -1;
  if (structName.compare(0, 7, "STRUCT@") != 0 ||
      std::sscanf(structName.c_str() + 7, "%d", &number) != 1)
    return;
  auto found = structs.find(number);
  if (found == structs.end()) return;
  const std::string& fields = found->second;
  for (size_t at = fields.find("STRUCT@"); at != std::string::npos;
       at = fields.find("STRUCT@", at + 7))
    markStructUsed(structNameAt(fields, at));
}

int CSymbolTable::markSymbolStructsUsed(const std::string& name) {
  std::string type = lookupType(name);
  size_t at = type.find("STRUCT@");
  // Marking the first structure in the type is enough to reach those its fields mention, since
  // markStructUsed follows them.
  if (at != std::string::npos) markStructUsed(structNameAt(type, at));
  return 1;
}

int CSymbolTable::beginFunction(const std::string& name) {
  inFunction = 1;
  // The function's symbol must be entered before this call; otherwise its type text is empty and
  // no structure gets marked.
  markSymbolStructsUsed(name);
  return 1;
}

void CSymbolTable::endFunction(const std::string& name, const std::string& parameterList) {
  inFunction = 0;
  for (const auto& [stored, definition] : statics) staticText += symbolLine(stored, definition);
  statics.clear();
  // This goes together with clearing the statics: a leftover entry would make makeConstant return
  // a name that lookup no longer finds.
  staticConstants.clear();
  functionBlocks += "#" + name + kCrLf;
  // Every parameter keeps its place, however many there are: the back end
  // takes the order of these lines as the order of the arguments.
  std::vector<std::string> parameters = splitToVector(parameterList, ";");
  for (const std::string& parameter : parameters) {
    if (parameter.empty()) continue;
    auto it = locals.find(parameter);
    if (it == locals.end()) continue;
    functionBlocks += symbolLine(it->first, it->second);
    // Erasing the parameter keeps it from being written again among the locals after the dynamic
    // header.
    locals.erase(it);
  }
  functionBlocks += std::string(kDynamicHeader) + kCrLf;
  for (const auto& [stored, definition] : locals) functionBlocks += symbolLine(stored, definition);
  functionBlocks += std::string(kFunctionEndHeader) + kCrLf;
  locals.clear();
}

// Text that doesn't begin with a number gives 0. Hexadecimal needs the lower-case "0x" and fills
// the bits directly, so "0xFFFFFFFF" gives -1.
int32_t CSymbolTable::parseNumber(const std::string& text) {
  int32_t value = 0;
  if (text.compare(0, 2, "0x") == 0)
    std::sscanf(text.c_str(), "%x", reinterpret_cast<unsigned*>(&value));
  else
    std::sscanf(text.c_str(), "%d", &value);
  return value;
}

int CSymbolTable::clear() {
  // Restarting both counters makes equal scripts get equal generated names and structure numbers.
  nameCounter = 0;
  structCounter = 0;
  skipNextScope = staticDeclaration = pointerDeclaration = inFunction = 0;
  functionBlocks.clear();
  staticText.clear();
  usedStructMarkers.clear();
  typedefMarkers.clear();
  for (NameMap* map : {&labelMap, &localFunctions, &defineMap, &pointerNames, &dereferenceMap,
                       &globals, &locals, &statics, &typedefs, &structTags})
    map->clear();
  dimensionMap.clear();
  staticConstants.clear();
  structs.clear();
  scopes.clear();
  return 1;
}

std::string WriteSymbolTable(CSymbolTable& table, bool zeroFrames) {
  std::string block = std::string(kStructuresHeader) + kCrLf;
  // The map is keyed by number, so STRUCT@2 is written before STRUCT@10. Structures that were
  // never marked are left out.
  for (const auto& [number, fields] : table.structs) {
    std::string name = "STRUCT@" + std::to_string(number);
    if (table.usedStructMarkers.find("[" + name + "]") != std::string::npos)
      block += name + ":" + fields + kCrLf;
  }
  block += std::string(kLocalFunctionHeader) + kCrLf;
  for (const auto& entry : table.localFunctions) {
    auto it = table.globals.find(entry.first);
    if (it == table.globals.end()) continue;
    block += symbolLine(it->first, zeroFrames ? it->second + ";" + kZeroFrameField : it->second);
    // The line is built before the erase because the iterator is invalid afterwards. Removing the
    // entry keeps the function out of the global section below.
    table.globals.erase(it);
  }
  block += std::string(kGlobalHeader) + kCrLf;
  for (const auto& [name, definition] : table.globals) block += symbolLine(name, definition);
  block += std::string(kStaticHeader) + kCrLf;
  // Both texts are filled by endFunction, so a function must have ended before this call for its
  // statics and block to appear.
  block += table.staticText;
  block += table.functionBlocks;
  return block;
}
