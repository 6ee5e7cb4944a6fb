// The process-wide API definition map and its lookup.
#include "compiler/back/api_definitions.h"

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

}  // namespace compiler
