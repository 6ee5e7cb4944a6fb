// The result files of a Test that ended early.
#include "engine/run/result_files.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/file_names.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

std::vector<std::pair<std::string, platform::FileVersion>> noted;

}  // namespace

void noteEarlierResultFiles() {
  noted.clear();
  const std::string log = logFileName(0, 0);
  const std::string names[] = {log + ".txt",      log + ".png",      log + ".htm",
                               log + "_plot.csv", log + "_pnl.csv", std::string(dataFileName()) + "_pnl.dbl"};
  for (const std::string& name : names) {
    const std::string path = platform::convertPath(name);
    platform::FileVersion version;
    if (platform::fileVersion(path, &version)) noted.emplace_back(path, version);
  }
}

void removeEarlierResultFiles() {
  for (const auto& [path, version] : noted) {
    platform::FileVersion now;
    if (platform::fileVersion(path, &now) && now == version) std::remove(path.c_str());
  }
  noted.clear();
}

void forgetEarlierResultFiles() { noted.clear(); }

}  // namespace engine
