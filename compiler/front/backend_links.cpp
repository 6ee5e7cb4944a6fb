// The front end's seam to the back end's process-wide records: the program
// database (its file manager, its per-compile parts and its struct-name map)
// and the API definition map.
#include "compiler/front/backend_links.h"

#include "compiler/back/api_definitions.h"
#include "compiler/back/program_database.h"

namespace frontlink {

compiler::FileManager& fileManager() { return compiler::programDatabase().fileManager; }

void clearCompileRecords() { compiler::programDatabase().clearForCompilation(); }

void setStructName(const std::string& key, const std::string& value) {
  compiler::programDatabase().structInfo.StrcutNameMap[key] = value;
}

void addApiDefinition(const std::string& line) { compiler::addApiDefinition(line); }

}  // namespace frontlink
