// Second process for the platform tests. Modes:
//   hold-lock <name> <ready file> <release file>: takes the named lock, creates
//       the ready file, holds the lock until the release file exists; exit 0.
//   try-lock <name>: exit 0 when the lock could be taken at once, else 1.
//   write-args <file> <args...>: writes every argument followed by a NUL byte.
//   write-cwd <file>: writes the working folder.
//   bind <parent> <pid file>: binds itself to its parent (endWithParent);
//       exit 1 when the parent is not <parent>, else writes its process id
//       to the pid file and sleeps a minute; exit 0.
//   start-bound <pid file>: starts "bind <own id> <pid file>" and exits 0
//       once that process has written the file (exit 2 after 20 s without).
//   move-set <fault> <journal> <from> <to> [<from> <to> ...]: with TAVRO_FAULT
//       set to <fault> ("-" for none) in this fresh process, moves the files
//       in place as one set; exit 10 + the SetMove result.
//   roll-back <fault> <journal>: the same for a rollback of the journal;
//       exit 10 + the Rollback result.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replacement.h"
#include "platform/named_lock.h"
#include "platform/process.h"

namespace {

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool writeFile(const char* path, const std::string& text) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  return std::fclose(f) == 0;
}

int holdLock(const char* name, const char* ready, const char* release) {
  platform::NamedLock lock(name);
  if (!lock.acquire(10000)) return 2;
  writeFile(ready, "locked");
  for (int i = 0; i < 60000 && !exists(release); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  lock.release();
  return 0;
}

int bind(int parent, const char* pidFile) {
  if (!platform::endWithParent(parent)) return 1;
  // Whole or not at all: the parent exits once the file is there, and this
  // process ends with it, maybe before a write in place was done.
  const std::string part = std::string(pidFile) + ".part";
  if (!writeFile(part.c_str(), std::to_string(platform::currentProcessId())) ||
      std::rename(part.c_str(), pidFile) != 0)
    return 3;
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}

int startBound(const char* self, const char* pidFile) {
  const int child =
      platform::startProcess({self, "bind", std::to_string(platform::currentProcessId()), pidFile});
  if (child <= 0) return 3;
  for (int i = 0; i < 20000 && !exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return exists(pidFile) ? 0 : 2;
}

// The fault setting goes in before anything of the process reads it.
void setFault(const char* fault) {
  if (std::strcmp(fault, "-") != 0) setenv("TAVRO_FAULT", fault, 1);
}

// "move-set <fault> <journal> [<label>] <from> <to> ...": a set of moves,
// with the label when the count of the arguments after the journal is odd.
int moveSet(int argc, char** argv) {
  setFault(argv[2]);
  const int first = (argc - 4) % 2 == 1 ? 5 : 4;
  std::vector<platform::FileMove> moves;
  for (int i = first; i + 1 < argc; i += 2) moves.push_back({argv[i], argv[i + 1]});
  std::string failed;
  return 10 + static_cast<int>(platform::moveFilesInPlace(moves, argv[3], &failed, first == 5 ? argv[4] : ""));
}

int rollBack(char** argv) {
  setFault(argv[2]);
  std::string failed;
  const platform::MoveCheck anyMove = [](const std::string&, const platform::FileMove&) { return true; };
  return 10 + static_cast<int>(platform::rollBackFileMoves(argv[3], anyMove, &failed));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  std::string mode = argv[1];
  if (mode == "hold-lock" && argc == 5) return holdLock(argv[2], argv[3], argv[4]);
  if (mode == "try-lock" && argc == 3) {
    platform::NamedLock lock(argv[2]);
    if (!lock.acquire(0)) return 1;
    lock.release();
    return 0;
  }
  if (mode == "write-args" && argc >= 3) {
    std::string text;
    for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + '\0';
    return writeFile(argv[2], text) ? 0 : 3;
  }
  if (mode == "bind" && argc == 4) return bind(std::atoi(argv[2]), argv[3]);
  if (mode == "move-set" && argc >= 4) return moveSet(argc, argv);
  if (mode == "roll-back" && argc == 4) return rollBack(argv);
  if (mode == "start-bound" && argc == 3) return startBound(argv[0], argv[2]);
  if (mode == "write-cwd" && argc == 3) {
    char buf[4096];
    if (!getcwd(buf, sizeof(buf))) return 3;
    return writeFile(argv[2], buf) ? 0 : 3;
  }
  return 100;
}
