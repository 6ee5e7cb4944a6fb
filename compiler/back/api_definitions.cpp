// The process-wide API definition and host function maps, their lookups and
// the reader of the definition file. Opens only the file it is given.
#include "compiler/back/api_definitions.h"

#include <string>

#include "compiler/back/mfc_file.h"

namespace compiler {

// The map is built on the first call, so it can be used during the start-up of other files too.
// Callers get a reference, and what they write changes the map for the whole process.
ApiDefinitionMap& apiDefinitionMap() {
  static ApiDefinitionMap definitions;
  return definitions;
}

// Uses find instead of the index operator, which would enter an empty definition for every unknown
// name. An entry stored with an empty definition looks the same as a missing one.
mfc_rep::String LookupApiDefinition(const mfc_rep::String& name) {
  const ApiDefinitionMap& definitions = apiDefinitionMap();
  auto it = definitions.find(name);
  return it == definitions.end() ? mfc_rep::String() : it->second;
}

void addApiDefinition(const mfc_rep::String& line) {
  std::string text = line.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // Only the first ";" separates: "Foo;lib!Bar;x" stores "lib!Bar;x" under "Foo".
  const size_t separator = text.find(';');
  if (separator == std::string::npos) return;
  apiDefinitionMap()[text.substr(0, separator)] = text.substr(separator + 1);
}

int loadApiDefinitionFile(const char* path) {
  mfc_rep::File file;
  if (!file.open(path, 0)) return 0;
  int count = 0;
  char piece[256];
  std::string line;
  bool more = true;
  while (more) {
    // A line longer than the buffer arrives in pieces; they are joined up to
    // the line end.
    more = file.readString(piece, sizeof piece) != nullptr;
    if (more) line += piece;
    // Goes on reading while the line has no end yet. At the end of the file more is false, so this
    // test is passed and a last line without "\n" is still entered.
    if (more && (line.empty() || line.back() != '\n')) continue;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Comes after the "\n" is removed, since in a "\r\n" ending the "\r" is last only then.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      addApiDefinition(line);
      // Also counts a line without ";", which addApiDefinition ignores, so the result can exceed
      // the number of definitions stored.
      ++count;
    }
    line.clear();
  }
  return count;
}

ApiFunctionMap& apiFunctionMap() {
  static ApiFunctionMap functions;
  return functions;
}

// "Foo" with overload 2 gives "Foo@2"; a null name counts as empty.
mfc_rep::String apiFunctionKey(const char* name, int32_t overload) {
  mfc_rep::String key(name ? name : "");
  if (overload != 0) key += mfc_rep::String().format("@%d", overload);
  return key;
}

// Expects the complete key as apiFunctionKey builds it: "Foo" does not find an entry stored as
// "Foo@2".
uint32_t LookupApiFunction(const char* name) {
  if (!name) return 0;
  const ApiFunctionMap& functions = apiFunctionMap();
  auto it = functions.find(mfc_rep::String(name));
  return it == functions.end() ? 0 : it->second;
}

// "POINTER" with inner type "LONG" gives 16 + 4 = 20. A pointer to a pointer stays at 16, because
// the inner word "POINTER" is not in the list.
uint32_t ParseApiType(const mfc_rep::String& type, const mfc_rep::String& inner) {
  uint32_t code = 0;
  std::string word = type.str();
  if (word == "POINTER") {
    code = 16;
    word = inner.str();
  }
  for (size_t at; (at = word.find("STRUCT@")) != std::string::npos;) word.erase(at, 7);
  static const char* const kWords[] = {"CHAR", "SHORT", "FIXED", "LONG", "FLOAT", "DOUBLE"};
  for (uint32_t i = 0; i < 6; ++i)
    if (word == kWords[i]) code += i + 1;
  return code;
}

}  // namespace compiler
