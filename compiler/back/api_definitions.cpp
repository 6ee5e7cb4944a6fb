// The process-wide API definition map and its lookup.
#include "compiler/back/api_definitions.h"

#include <string>

namespace compiler {

ApiDefinitionMap& apiDefinitionMap() {
  static ApiDefinitionMap definitions;
  return definitions;
}

mfc_rep::String LookupApiDefinition(const mfc_rep::String& name) {
  const ApiDefinitionMap& definitions = apiDefinitionMap();
  auto it = definitions.find(name);
  return it == definitions.end() ? mfc_rep::String() : it->second;
}

void addApiDefinition(const mfc_rep::String& line) {
  std::string text = line.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t separator = text.find(';');
  if (separator == std::string::npos) return;
  apiDefinitionMap()[text.substr(0, separator)] = text.substr(separator + 1);
}

}  // namespace compiler
