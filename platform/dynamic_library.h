// Dynamic libraries: broker plug-ins, strategy libraries and libraries named by
// scripts. The only place that calls dlopen and dladdr.
#pragma once
#include <string>

namespace platform {

// Opens a library; a name ending in ".dll" is looked up as ".so". Null on failure.
void* openLibrary(const std::string& path);
// Opens a private instance of a library: a copy of the file in the
// per-user lock folder (mode 0600), loaded and then removed, so that its
// globals are its own even when the same file is loaded already. Null on
// failure.
void* openPrivateLibrary(const std::string& path);
void* librarySymbol(void* library, const char* name);
void closeLibrary(void* library);
// The text of the last failure of the calling thread ("" when none).
std::string libraryError();
// The file of the loaded program or library whose code or data holds the
// address, as the loader names it; "" when none does.
std::string libraryFileOf(const void* address);

}  // namespace platform
