// File access of the analysis outputs.
#include "analysis/output_files.h"

#include <algorithm>

#include "engine/assets/file_functions.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace analysis {

// Opens, reads and probes files by program-relative names and splits such names into folder and
// file. Writing goes through the engine's opener; reading and probing convert the path and open
// regular files themselves, without a message on failure.
FILE* openOutputFile(const std::string& name, const char* mode, bool silent) {
  return engine::openFile(((silent ? "#" : "") + name).c_str(), mode);
}

bool readFileText(const std::string& name, std::string& text, size_t maxBytes) {
  FILE* f = platform::openRegularFile(platform::convertPath(name), "rb");
  if (!f) return false;
  // Cleared after the open succeeded, so a failed open leaves the caller's text as it was.
  text.clear();
  char chunk[8192];
  while (text.size() < maxBytes) {
    // The last chunk shrinks to the bytes still allowed; a longer file is cut there and still
    // returns true.
    const size_t n = std::fread(chunk, 1, std::min(sizeof chunk, maxBytes - text.size()), f);
    if (n == 0) break;
    text.append(chunk, n);
  }
  std::fclose(f);
  return true;
}

std::string folderOf(const std::string& name) {
  const std::string path = platform::convertPath(name);
  const size_t slash = path.rfind('/');
  // The slash stays with the folder, so folder and file name joined give the converted path again.
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& name) {
  const std::string path = platform::convertPath(name);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool fileExists(const std::string& name) {
  FILE* f = platform::openRegularFile(platform::convertPath(name), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace analysis
