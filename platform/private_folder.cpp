// The private folder check over lstat, mkdir and chmod.
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

// Creates the folder or accepts an existing one, then judges what lstat finds: a link fails the
// directory test, and mode 0750 leaves 050 under the mask, so chmod must succeed.
bool privateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) chmod(path.c_str(), 0700);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string privateRuntimeFolder() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value skips to the /tmp folder, as does a failed check.
  if (runtime && *runtime == '/') {
    const std::string folder = std::string(runtime) + "/tavro";
    if (privateFolder(folder)) return folder;
  }
  const std::string folder = "/tmp/tavro-" + std::to_string(geteuid());
  return privateFolder(folder) ? folder : std::string();
}

}  // namespace platform
