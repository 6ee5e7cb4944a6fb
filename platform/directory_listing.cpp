// Folder listing through readdir64: a 32-bit program gets 64-bit inode numbers
// and positions, which plain readdir refuses (EOVERFLOW) on file systems that
// hand out large ones. Reads only; never changes a folder.
#include "platform/directory_listing.h"

#include <dirent.h>

#include <cstring>

namespace platform {

std::vector<std::string> listFolder(const std::string& folder, int maxEntries) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  int read = 0;
  while (read < maxEntries) {
    struct dirent64* entry = readdir64(dir);
    if (!entry) break;
    ++read;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.push_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

}  // namespace platform
