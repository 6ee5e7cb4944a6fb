// Program folder and path conversion. Owns no state besides the cached folder
// name; never changes the working folder except in enterProgramFolder.
#include "platform/folders.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::string programFolder() {
  static const std::string folder = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::string(".");
    std::string exe(buf, static_cast<size_t>(n));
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
