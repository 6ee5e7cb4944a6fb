// The library's two name registries. ApiDefinitionMap binds script function
// names to functions of outside libraries (a library name, "!" and a function
// name); it is filled from "api.def" at start-up and by API pragmas, and read
// when the loader builds an image's import table. ApiFunctionMap holds the
// host's script-callable functions by name; the linker asks it first for every
// import. Both are process-wide and unguarded: one compile, load or link at a
// time.
#pragma once
#include <cstdint>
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

// Reads a definition file: every line, whatever its length, goes to
// addApiDefinition; empty lines are skipped. A missing file is no definitions.
// Returns the number of lines handed on.
int loadApiDefinitionFile(const char* path);

// Key (a script name, or the name, "@" and an overload number) to the address
// of a host function.
using ApiFunctionMap = std::map<mfc_rep::String, uint32_t>;

ApiFunctionMap& apiFunctionMap();

// The key of a registration: the name for overload 0, else name + "@" + the
// number in decimal.
mfc_rep::String apiFunctionKey(const char* name, int32_t overload);

// The address stored under `name`, 0 when absent.
uint32_t LookupApiFunction(const char* name);

// The type code of a variable for its type word and inner type: 16 for a
// "POINTER" (the inner type then decides the rest), plus 1 CHAR, 2 SHORT,
// 3 FIXED, 4 LONG, 5 FLOAT, 6 DOUBLE after every "STRUCT@" is removed;
// anything else adds 0.
uint32_t ParseApiType(const mfc_rep::String& type, const mfc_rep::String& inner);

}  // namespace compiler
