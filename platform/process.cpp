// Child processes, started from an argument vector with posix_spawn: no shell
// ever sees the arguments. Descriptors of this process are not passed on
// (every descriptor the platform layer opens is close-on-exec).
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <thread>

extern char** environ;

namespace platform {

namespace {

int statusFromWait(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

int startProcess(const std::vector<std::string>& args, const std::string& workingFolder,
                 bool discardOutput) {
  if (args.empty() || args[0].empty()) return -1;
  // The program and the folder are checked here, so that a missing one never
  // makes a child.
  struct stat folder;
  if (!workingFolder.empty() && (stat(workingFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
    return -1;
  std::string program = args[0];
  if (program.find('/') == std::string::npos) {
    program = findProgram(program);
    if (program.empty()) return -1;
  } else if (!isExecutableFile(program[0] == '/' || workingFolder.empty() ? program
                                                                          : workingFolder + "/" + program)) {
    return -1;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and default handlers.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  if (discardOutput) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }

  pid_t pid = -1;
  int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return err == 0 ? static_cast<int>(pid) : -1;
}

// Polls with short sleeps for a bounded wait; the child is reaped once it ended.
bool waitProcess(int pid, int timeoutMs, int* status) {
  if (pid <= 0) return false;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int sleepMs = 1;
  for (;;) {
    int raw = 0;
    pid_t r = waitpid(pid, &raw, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == pid) {
      if (status) *status = statusFromWait(raw);
      return true;
    }
    if (r < 0 && errno != EINTR) return false;  // not our child (or reaped already)
    if (r == 0) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
      if (sleepMs < 10) ++sleepMs;
    }
  }
}

// True while the process exists and has not ended; does not reap a child.
bool processRunning(int pid) {
  if (pid <= 0) return false;
  siginfo_t info = {};
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
    return info.si_pid == 0;
  return kill(pid, 0) == 0 || errno == EPERM;
}

// A process descriptor becomes readable when the process ends; a kernel
// without them gets short sleeps instead.
bool awaitProcessEnd(int pid, int timeoutMs) {
  if (!processRunning(pid)) return true;
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by itself
  if (fd >= 0) {
    pollfd ended = {fd, POLLIN, 0};
    while (poll(&ended, 1, timeoutMs) < 0 && errno == EINTR) {
    }
    close(fd);
    return !processRunning(pid);
  }
#endif
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (processRunning(pid) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !processRunning(pid);
}

void killProcess(int pid) {
  if (pid > 0) kill(pid, SIGKILL);
}

void reapWhenEnded(int pid) {
  static std::vector<int> unwaited;  // started and not yet reaped; GUI thread only
  for (size_t i = 0; i < unwaited.size();) {
    int raw = 0;
    const pid_t r = waitpid(unwaited[i], &raw, WNOHANG);
    if (r == unwaited[i] || (r < 0 && errno == ECHILD))  // ended, or reaped elsewhere
      unwaited.erase(unwaited.begin() + static_cast<long>(i));
    else
      ++i;
  }
  if (pid > 0) unwaited.push_back(pid);
}

bool isExecutableFile(const std::string& path) {
  struct stat s;
  return !path.empty() && stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string findProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::string list = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(':', pos);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty()) continue;  // an empty entry (the working folder) is not searched
    std::string full = dir + "/" + name;
    if (isExecutableFile(full)) return full;
  }
  return std::string();
}

bool openWithAssociatedProgram(const std::string& file) {
  const int pid = startProcess({"xdg-open", file}, "", true);
  reapWhenEnded(pid);
  return pid > 0;
}

int currentProcessId() { return static_cast<int>(getpid()); }

int usableProcessors() {
  cpu_set_t processors;
  const int n = sched_getaffinity(0, sizeof processors, &processors) == 0
                    ? CPU_COUNT(&processors)
                    : static_cast<int>(std::thread::hardware_concurrency());
  return std::max(n, 1);
}

int parentProcessId() { return static_cast<int>(getppid()); }

bool endWithParent(int parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // takes a valid signal: cannot fail
  // Asked after the binding: a parent that ends from now on takes this
  // process with it, and one that ended before shows here.
  return parent <= 0 || getppid() == parent;
}

void passToChildProcesses(const char* name, const std::string& value) {
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
}

std::string inheritedValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace platform
