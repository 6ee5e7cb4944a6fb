// The result files of a Test that does not run through its range.
#include "engine/run/result_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/file_names.h"
#include "engine/state/global_state.h"
#include "platform/file_status.h"
#include "platform/folders.h"

namespace engine {

namespace {

std::vector<std::pair<std::string, platform::FileVersion>> noted;

// Notes the six result files of a run whose log files are named `log` and
// whose data files `data` (each once).
void noteFiles(const std::string& log, const std::string& data) {
  const std::string names[] = {log + ".txt",      log + ".png",      log + ".htm",
                               log + "_plot.csv", log + "_pnl.csv", data + "_pnl.dbl"};
  for (const std::string& name : names) {
    const std::string path = platform::convertPath(name);
    const bool known = std::any_of(noted.begin(), noted.end(), [&](const auto& n) { return n.first == path; });
    platform::FileVersion version;
    if (!known && platform::fileVersion(path, &version)) noted.emplace_back(path, version);
  }
}

}  // namespace

void noteEarlierResultFiles(const std::string& asset) {
  noted.clear();
  const std::string log = logFileName(0, 1);  // without an asset
  const std::string data = std::string("Data\\") + (g->ScriptName ? g->ScriptName : "");
  if (!asset.empty()) {
    const std::string part = std::string("_") + safeFileName(asset.c_str());
    noteFiles(log + part, data + part);
  }
  noteFiles(log, data);
}

void noteRunResultFiles() { noteFiles(logFileName(0, 0), dataFileName()); }

void removeEarlierResultFiles() {
  for (const auto& [path, version] : noted) {
    platform::FileVersion now;
    if (platform::fileVersion(path, &now) && now == version) std::remove(path.c_str());
  }
  noted.clear();
}

void forgetEarlierResultFiles() { noted.clear(); }

}  // namespace engine
