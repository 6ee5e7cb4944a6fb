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
  std::string player = findProgram("aplay");
  if (!player.empty()) {
    args = {player, "-q", "--", file};
  } else {
    player = findProgram("paplay");
    if (player.empty()) return false;
    args = {player, "--", file};
  }
  int pid = startProcess(args, "", true);
  if (pid <= 0) return false;
  players.push_back(pid);
  return true;
}

}  // namespace platform
