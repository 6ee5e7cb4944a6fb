// The built-in function table that every script may call by name, and the
// wrappers behind its LoadLibrary, GetProcAddress, Sleep, rand and srand
// entries. Libraries are opened and looked up only through the platform
// layer; what a library opened here holds stays loaded for the process.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler/back/linker.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/folders.h"
#include "platform/random15.h"

namespace compiler {

namespace {

using Real1 = double (*)(double);
using Real2 = double (*)(double, double);
using Find = char* (*)(char*, int);

// The generator the host's own random functions use, 0..32767.
int randomNumber() { return platform::random15(); }
// Seeds the same generator that randomNumber reads, so a script's srand also affects what the
// host's random functions deliver next.
void seedRandomNumbers(unsigned seed) { platform::seedRandom15(seed); }

// A dot counts only behind the last slash: "lib.d/calc" has no extension, while "calc.so.1" has
// one.
bool hasExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

}  // namespace

// Each row pairs a script's name with a plain address. The casts to Real1, Real2 and Find pick one
// form of an overloaded C++ name; the cast to const void* then drops the signature, so the calling
// side must know the arguments and the calling convention. LoadLibrary, GetProcAddress and Sleep
// are declared with TAVRO_STDCALL, unlike the C library rows. When adding or removing a row,
// change kBuiltinFunctionCount with it: too many rows do not compile, and too few leave null names
// at the end, which findBuiltinFunction would hand to strcmp.
const BuiltinFunction BuiltinFunctionTable[kBuiltinFunctionCount] = {
    {"LoadLibrary", reinterpret_cast<const void*>(&LoadLibraryA)},
    {"GetProcAddress", reinterpret_cast<const void*>(&GetProcAddress)},
    {"acos", reinterpret_cast<const void*>(static_cast<Real1>(&::acos))},
    {"asin", reinterpret_cast<const void*>(static_cast<Real1>(&::asin))},
    {"atan", reinterpret_cast<const void*>(static_cast<Real1>(&::atan))},
    {"atan2", reinterpret_cast<const void*>(static_cast<Real2>(&::atan2))},
    {"cos", reinterpret_cast<const void*>(static_cast<Real1>(&::cos))},
    {"cosh", reinterpret_cast<const void*>(static_cast<Real1>(&::cosh))},
    {"exp", reinterpret_cast<const void*>(static_cast<Real1>(&::exp))},
    // abs of a script is the floating absolute value.
    {"abs", reinterpret_cast<const void*>(static_cast<Real1>(&::fabs))},
    {"fabs", reinterpret_cast<const void*>(static_cast<Real1>(&::fabs))},
    {"labs", reinterpret_cast<const void*>(static_cast<long (*)(long)>(&::labs))},
    {"fmod", reinterpret_cast<const void*>(static_cast<Real2>(&::fmod))},
    {"log", reinterpret_cast<const void*>(static_cast<Real1>(&::log))},
    {"log10", reinterpret_cast<const void*>(static_cast<Real1>(&::log10))},
    {"pow", reinterpret_cast<const void*>(static_cast<Real2>(&::pow))},
    {"sin", reinterpret_cast<const void*>(static_cast<Real1>(&::sin))},
    {"sinh", reinterpret_cast<const void*>(static_cast<Real1>(&::sinh))},
    {"tan", reinterpret_cast<const void*>(static_cast<Real1>(&::tan))},
    {"tanh", reinterpret_cast<const void*>(static_cast<Real1>(&::tanh))},
    {"sqrt", reinterpret_cast<const void*>(static_cast<Real1>(&::sqrt))},
    {"ceil", reinterpret_cast<const void*>(static_cast<Real1>(&::ceil))},
    {"floor", reinterpret_cast<const void*>(static_cast<Real1>(&::floor))},
    {"memcpy", reinterpret_cast<const void*>(&::memcpy)},
    {"memcmp", reinterpret_cast<const void*>(&::memcmp)},
    {"memset", reinterpret_cast<const void*>(&::memset)},
    {"strcpy", reinterpret_cast<const void*>(&::strcpy)},
    {"strcat", reinterpret_cast<const void*>(&::strcat)},
    {"strcmp", reinterpret_cast<const void*>(&::strcmp)},
    {"strlen", reinterpret_cast<const void*>(&::strlen)},
    {"strstr", reinterpret_cast<const void*>(static_cast<char* (*)(char*, const char*)>(&::strstr))},
    {"strchr", reinterpret_cast<const void*>(static_cast<Find>(&::strchr))},
    {"strrchr", reinterpret_cast<const void*>(static_cast<Find>(&::strrchr))},
    {"sprintf", reinterpret_cast<const void*>(&::sprintf)},
    {"sscanf", reinterpret_cast<const void*>(&::sscanf)},
    {"strtok", reinterpret_cast<const void*>(&::strtok)},
    {"atof", reinterpret_cast<const void*>(&::atof)},
    {"atoi", reinterpret_cast<const void*>(&::atoi)},
    {"malloc", reinterpret_cast<const void*>(&::malloc)},
    {"free", reinterpret_cast<const void*>(&::free)},
    {"realloc", reinterpret_cast<const void*>(&::realloc)},
    {"rand", reinterpret_cast<const void*>(&randomNumber)},
    {"srand", reinterpret_cast<const void*>(&seedRandomNumbers)},
    {"Sleep", reinterpret_cast<const void*>(&Sleep)},
    {"printf", reinterpret_cast<const void*>(&CFunctionCall::printfBox)},
    {"DefineApi", reinterpret_cast<const void*>(&CFunctionCall::DefineApi)},
};

// Searches from the top, so the first of two equal names would win. The comparison is
// case-sensitive: "sleep" does not find "Sleep". Null means the name is not built in.
const void* findBuiltinFunction(const char* name) {
  if (!name) return nullptr;
  for (const BuiltinFunction& entry : BuiltinFunctionTable)
    if (strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

// Tries the program folder before the system's library path. "calc" becomes "calc.so" and is
// looked for in both places; "plugins/calc" becomes "plugins/calc.so" and is looked for under the
// program folder only. The result is null when nothing could be opened.
void* openScriptLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  // The conversion has to come first, because the tests below recognise only "/" as a separator.
  std::string path = platform::convertPath(name);
  // A name that already has an extension, whichever it is, keeps it. Since a text without a dot
  // gets the suffix, path cannot be empty when its first character is read next.
  if (!hasExtension(path)) path += ".so";
  // An absolute path names one file, so a failure here ends the search instead of falling back to
  // the folders below.
  if (path[0] == '/') return platform::openLibrary(path);
  const std::string folder = platform::programFolder();
  // A program folder that is empty or relative is skipped, as a path built on it would depend on
  // the current folder.
  if (!folder.empty() && folder[0] == '/') {
    if (void* library = platform::openLibrary(folder + "/" + path)) return library;
  }
  // A bare name goes to the system's library path, which does not hold the
  // current folder; a relative path belongs to the program folder only.
  if (path.find('/') != std::string::npos) return nullptr;
  return platform::openLibrary(path);
}

// The handle returned here is the one a script passes to GetProcAddress. TAVRO_STDCALL is part of
// what a compiled script relies on when it calls through the table, so it must not be changed on
// one side alone.
void* TAVRO_STDCALL LoadLibraryA(const char* name) { return openScriptLibrary(name); }

// Hands both arguments on as they come; the library must be a handle from LoadLibraryA.
void* TAVRO_STDCALL GetProcAddress(void* library, const char* name) {
  return platform::librarySymbol(library, name);
}

// Having this wrapper in the namespace lets the table's &Sleep name it directly, with the calling
// convention and the 32-bit argument that scripts use.
void TAVRO_STDCALL Sleep(uint32_t milliseconds) { platform::sleepMilliseconds(milliseconds); }

}  // namespace compiler
