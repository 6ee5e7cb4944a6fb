// STAND-IN for the program database and the API definition map, which are not
// built yet: keeps a FileManager, the struct-name map and the API definition
// lines here so that the front end compiles and runs on its own. Replace the
// bodies with calls into the real records once they exist; the tests read the
// two maps through the accessors at the end.
#include <map>

#include "backend_links.h"

namespace {
compiler::FileManager g_fileManager;
std::map<std::string, std::string> g_structNames;
std::map<std::string, std::string> g_apiDefinitions;
}  // namespace

namespace frontlink {

compiler::FileManager& fileManager() { return g_fileManager; }

void clearCompileRecords() { g_structNames.clear(); }

void setStructName(const std::string& key, const std::string& value) { g_structNames[key] = value; }

void addApiDefinition(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  size_t separator = text.find(';');
  if (separator == std::string::npos) return;
  g_apiDefinitions[text.substr(0, separator)] = text.substr(separator + 1);
}

// Test access to the stand-in records.
const std::map<std::string, std::string>& stubStructNames() { return g_structNames; }
const std::map<std::string, std::string>& stubApiDefinitions() { return g_apiDefinitions; }

}  // namespace frontlink
