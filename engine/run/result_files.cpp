// The result files of a Test, the script's record of them, and what an early
// end removes.
#include "engine/run/result_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/file_names.h"
#include "engine/core/file_lock.h"
#include "engine/state/global_state.h"
#include "platform/file_replacement.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/stop_signals.h"

namespace engine {

namespace {

struct FileOf {
  std::string path;  // the system's path
  platform::FileVersion version;
  bool operator==(const FileOf&) const = default;
};
using Files = std::vector<FileOf>;

// The script's recorded files still as recorded, read at the run's start.
Files recorded;
// The files an early end removes; the thread that takes the stop signals
// reads them as well.
std::mutex notedLock;
Files noted;
// The versions of the run's own files before its bars (none where missing).
Files before;
bool namesKnown = false;

// The six result files of a run whose log files are named `log` and whose
// data files `data`, as the system's paths.
std::vector<std::string> resultPaths(const std::string& log, const std::string& data) {
  std::vector<std::string> paths;
  for (const std::string& name : {log + ".txt", log + ".png", log + ".htm", log + "_plot.csv", log + "_pnl.csv",
                                  data + "_pnl.dbl"})
    paths.push_back(platform::convertPath(name));
  return paths;
}
std::vector<std::string> runPaths() { return resultPaths(logFileName(0, 0), dataFileName()); }

// The record of the script: "Log/.<script>.results".
std::string recordPath() {
  const std::string path = platform::convertPath(std::string("Log\\") + (g->ScriptName ? g->ScriptName : ""));
  const size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".results";
}

// The most a record can hold: a line of at most a path's length and three
// numbers for each of the six result files of a few thousand names.
constexpr int64_t kMaxRecordSize = 16 << 20;

// One line a file: "<inode> <size> <modified ns> <path>\n". A record that
// can't be read or is larger than any the program writes lists nothing (an
// early end then removes no file), and the next run that writes a result
// file replaces it.
Files readRecord(const std::string& record) {
  Files files;
  std::string text;
  if (!platform::readRegularFile(record, &text, kMaxRecordSize)) return files;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut short is no entry
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const char* p = line.c_str();
    char* next = nullptr;
    FileOf f;
    f.version.inode = std::strtoull(p, &next, 10);
    if (*next != ' ') continue;
    f.version.size = std::strtoll(next + 1, &next, 10);
    if (*next != ' ') continue;
    f.version.modifiedNs = std::strtoll(next + 1, &next, 10);
    if (*next != ' ' || !next[1]) continue;
    f.path = next + 1;
    files.push_back(f);
  }
  return files;
}

// Writes the record whole, or removes it when it lists nothing. A record
// that can't be written is left as it was: an early end then removes fewer
// files, never another's.
void writeRecord(const std::string& record, const Files& files) {
  if (files.empty()) {
    std::remove(record.c_str());
    return;
  }
  std::string text;
  for (const FileOf& f : files)
    text += std::to_string(f.version.inode) + " " + std::to_string(f.version.size) + " " +
            std::to_string(f.version.modifiedNs) + " " + f.path + "\n";
  platform::FileReplacement out(record);
  if (out.write(text.data(), text.size())) out.commit();
}

bool sameVersion(const FileOf& f) {
  platform::FileVersion now;
  return platform::fileVersion(f.path, &now) && now == f.version;
}

// The recorded files of these paths.
Files recordedOf(const std::vector<std::string>& paths) {
  Files files;
  for (const FileOf& f : recorded)
    for (const std::string& path : paths)
      if (f.path == path) files.push_back(f);
  return files;
}

void setNoted(Files files) {
  std::lock_guard<std::mutex> hold(notedLock);
  noted = std::move(files);
}

// The noted files still in their noted version go. Also the action of an end
// at once, on the signals' thread: the GUI thread may still write meanwhile,
// and what it wrote is another version, which stays.
void removeNoted() {
  std::lock_guard<std::mutex> hold(notedLock);
  for (const FileOf& f : noted)
    if (sameVersion(f)) std::remove(f.path.c_str());
  noted.clear();
}

Files versionsOf(const std::vector<std::string>& paths) {
  Files files;
  for (const std::string& path : paths) {
    FileOf f{path, {}};
    if (platform::fileVersion(path, &f.version)) files.push_back(f);
  }
  return files;
}

// The record keeps what is still as the script's runs left it, and takes
// the files of `paths` that are not the versions `earlier` holds.
void updateRecord(const std::vector<std::string>& paths, const Files& earlier) {
  lockFileAccess();  // another instance may run the same script
  const std::string record = recordPath();
  const Files old = readRecord(record);
  Files kept;
  for (const FileOf& f : old)
    if (std::find(paths.begin(), paths.end(), f.path) == paths.end() && sameVersion(f)) kept.push_back(f);
  const auto holds = [](const Files& files, const FileOf& f) {
    return std::find(files.begin(), files.end(), f) != files.end();
  };
  for (const FileOf& now : versionsOf(paths))
    if (!holds(earlier, now) || holds(old, now)) kept.push_back(now);
  if (kept != old) writeRecord(record, kept);
  unlockFileAccess();
}

}  // namespace

void noteEarlierResultFiles(const std::string& asset) {
  platform::setEndAtOnceAction(removeNoted);
  const std::string log = logFileName(0, 1);  // without an asset
  const std::string data = std::string("Data\\") + (g->ScriptName ? g->ScriptName : "");
  std::vector<std::string> paths = resultPaths(log, data);
  if (!asset.empty()) {
    const std::string part = std::string("_") + safeFileName(asset.c_str());
    for (const std::string& path : resultPaths(log + part, data + part)) paths.push_back(path);
  }
  namesKnown = false;
  before.clear();
  recorded.clear();
  for (const FileOf& f : readRecord(recordPath()))
    if (sameVersion(f)) recorded.push_back(f);
  setNoted(recordedOf(paths));
}

void noteRunResultFiles() {
  const std::vector<std::string> paths = runPaths();
  before = versionsOf(paths);
  namesKnown = true;
  setNoted(recordedOf(paths));
}

void removeEarlierResultFiles() { removeNoted(); }

void forgetEarlierResultFiles() { setNoted({}); }

void recordResultFiles() {
  updateRecord(namesKnown ? runPaths() : std::vector<std::string>{}, before);
  namesKnown = false;
  before.clear();
  recorded.clear();
}

void recordResultFilesWrittenBy(const std::function<void()>& write) {
  if (!g->ScriptName || !g->ScriptName[0]) return write();
  const std::vector<std::string> paths = runPaths();
  const Files earlier = versionsOf(paths);
  write();
  updateRecord(paths, earlier);
}

}  // namespace engine
