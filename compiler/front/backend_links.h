// What the front end uses of the back end's process-wide records: the program
// database's source-file manager, the per-compile parts of the database that
// the compile driver empties and fills (checked variables included), and the
// API definition map that the API pragma adds to. One narrow seam, so the front end names nothing else of
// the back end's data.
#pragma once
#include <string>

#include "compiler/back/file_manager.h"

namespace frontlink {

// The program database's FileManager.
compiler::FileManager& fileManager();
// Empties the checked-variable items, both maps of the struct information and
// the variable map for a new compilation.
void clearCompileRecords();
// Sets one entry of the struct information's struct-name map.
void setStructName(const std::string& key, const std::string& value);
// Adds one "name;definition" line to the API definition map.
void addApiDefinition(const std::string& line);
// True when the data checker has a parse function for the structure type name.
bool hasCheckParseFunction(const std::string& typeName);
// Records a checked variable in the data checker. The initialiser text is also
// the text its parse function receives.
void addCheckedItem(const std::string& name, const std::string& typeName,
                    const std::string& initText, const std::string& fileInfo,
                    const std::string& errLine);

}  // namespace frontlink
