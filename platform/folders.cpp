// Program folder and path conversion. Owns no state besides the cached
// program path and folder name; never changes the working folder except in
// enterProgramFolder.
#include "platform/folders.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::string programPath() {
  static const std::string path = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }();
  return path;
}

std::string programFolder() {
  static const std::string folder = [] {
    const std::string exe = programPath();
    if (exe.empty()) return std::string(".");
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    if (slash == 0) return std::string("/");
    return exe.substr(0, slash);
  }();
  return folder;
}

bool enterProgramFolder() { return chdir(programFolder().c_str()) == 0; }

std::string convertPath(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

char* convertPathInPlace(char* name) {
  if (!name) return name;
  for (char* p = name; *p; ++p)
    if (*p == '\\') *p = '/';
  return name;
}

}  // namespace platform
