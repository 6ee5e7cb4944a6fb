// Dynamic libraries: the only place that calls dlopen, dlsym and dlclose.
// Names written for Windows ('\\', ".dll") are mapped to their Linux form here.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <strings.h>

#include "platform/folders.h"

namespace platform {

namespace {
thread_local std::string lastError;

void noteError(const char* fallback) {
  const char* e = dlerror();
  lastError = e ? e : fallback;
}

std::string linuxLibraryName(const std::string& path) {
  std::string name = convertPath(path);
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".dll") == 0)
    name.replace(name.size() - 4, 4, ".so");
  return name;
}
}  // namespace

void* openLibrary(const std::string& path) {
  lastError.clear();
  if (path.empty()) {
    lastError = "empty library name";
    return nullptr;
  }
  dlerror();
  void* lib = dlopen(linuxLibraryName(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) noteError("library not found");
  return lib;
}

void* librarySymbol(void* library, const char* name) {
  lastError.clear();
  if (!library || !name) {
    lastError = "no library or symbol name";
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(library, name);
  if (!sym) noteError("symbol not found");
  return sym;
}

void closeLibrary(void* library) {
  if (library && dlclose(library) != 0) noteError("close failed");
}

std::string libraryError() { return lastError; }

}  // namespace platform
