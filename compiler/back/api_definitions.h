// ApiDefinitionMap: the definitions that bind script function names to
// functions of outside libraries (a library name, "!" and a function name),
// by name. Filled at start-up and by API pragmas; read when the loader builds
// an image's import table. Process-wide and unguarded: one compile or load at
// a time.
#pragma once
#include <map>

#include "compiler/back/mfc_string.h"

namespace compiler {

using ApiDefinitionMap = std::map<mfc_rep::String, mfc_rep::String>;

// The one map of the process.
ApiDefinitionMap& apiDefinitionMap();

// The definition stored under `name`; empty when there is none.
mfc_rep::String LookupApiDefinition(const mfc_rep::String& name);

// Enters one "name;definition" line (a final "\n" dropped), replacing an
// earlier definition of the name; a line without ";" is ignored. The
// definition may be empty or hold further ";".
void addApiDefinition(const mfc_rep::String& line);

}  // namespace compiler
