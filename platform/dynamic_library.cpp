// Dynamic libraries: the only place that calls dlopen, dlsym, dlclose and dladdr.
// Names written for Windows ('\\', ".dll") are mapped to their Linux form here.
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/folders.h"
#include "platform/named_lock.h"

namespace platform {

namespace {
// Each thread has its own text, so one thread's failure never overwrites another's. Opening a
// library and looking up a symbol clear it first; closeLibrary does not, so an older failure can
// still show after a successful close.
thread_local std::string lastError;

// dlerror hands out its pending message once and forgets it, so this must run before any other dl
// call on the thread.
void noteError(const char* fallback) {
  const char* e = dlerror();
  lastError = e ? e : fallback;
}

// Only the last four characters are compared, in any case: "Plug.DLL" becomes "Plug.so", while a
// bare ".dll" stays as it is.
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
  // Drops a message left by an earlier dl call, which noteError would otherwise report for this
  // one.
  dlerror();
  // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL keeps
  // the library's symbols from resolving those of libraries loaded later.
  void* lib = dlopen(linuxLibraryName(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) noteError("library not found");
  return lib;
}

namespace {

// Copies src to a new file dst (mode 0600, must not exist). False on failure.
bool copyFile(const std::string& src, const std::string& dst) {
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return close(in), false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // write may take fewer bytes than asked, so the rest is offered again from done.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  close(in);
  // close can be the first call to report a failed write.
  if (close(out) != 0) ok = false;
  if (!ok) unlink(dst.c_str());
  return ok;
}

}  // namespace

void* openPrivateLibrary(const std::string& path) {
  static std::atomic<int> counter{0};
  lastError.clear();
  const std::string source = linuxLibraryName(path);
  if (!*lockFolder()) {
    lastError = "no private folder for a library copy";
    return nullptr;
  }
  // The loader returns the existing handle for a file it already has loaded, so each copy needs
  // its own path and inode. Process 812 makes library-812-1.so, then library-812-2.so; the atomic
  // counter keeps threads apart.
  const std::string copy = std::string(lockFolder()) + "/library-" + std::to_string(getpid()) + "-" +
                           std::to_string(++counter) + ".so";
  if (!copyFile(source, copy)) {
    lastError = "can't copy " + source;
    return nullptr;
  }
  dlerror();
  void* lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) noteError("library not loadable");
  unlink(copy.c_str());  // the mapping stays; nothing is left behind
  return lib;
}

// A symbol whose address is null also counts as not found, with the fallback text.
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

// For a library from openPrivateLibrary this is the path of the copy, which no longer exists.
std::string libraryFileOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "";
  return info.dli_fname;
}

}  // namespace platform
