// Sounds: hands a ".wav" file to the first player found in PATH and returns at
// once. Never goes through a shell; players that ended are reaped here.
#include "platform/sound.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/folders.h"
#include "platform/process.h"

namespace platform {

namespace {

std::mutex playersMutex;
std::vector<int> players;  // started and not yet reaped

std::string findInPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty()) continue;  // an empty entry (the working folder) is not searched
    std::string full = dir + "/" + program;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
      return full;
  }
  return std::string();
}

void reapPlayers() {
  for (size_t i = 0; i < players.size();) {
    if (waitProcess(players[i], 0)) players.erase(players.begin() + static_cast<long>(i));
    else ++i;
  }
}

}  // namespace

bool playSound(const std::string& wavFile) {
  std::string file = convertPath(wavFile);
  struct stat st;
  if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::lock_guard<std::mutex> guard(playersMutex);
  reapPlayers();
  std::vector<std::string> args;
  std::string player = findInPath("aplay");
  if (!player.empty()) {
    args = {player, "-q", "--", file};
  } else {
    player = findInPath("paplay");
    if (player.empty()) return false;
    args = {player, "--", file};
  }
  int pid = startProcess(args, "", true);
  if (pid <= 0) return false;
  players.push_back(pid);
  return true;
}

}  // namespace platform
