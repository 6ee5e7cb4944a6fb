// The terminal stand-in as a child process of a test: started with its
// options, its output in a log file, stopped by the test (SIGTERM, then
// SIGKILL when it doesn't end within ten seconds). It lives at most a minute
// on its own. The including target defines TERMINAL_STANDIN (the program)
// and MT4_PLUGIN (the built plug-in library).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace mt4_test {

class StandIn {
 public:
  StandIn(const std::string& logFile, const std::string& account, std::vector<std::string> options)
      : log_(logFile) {
    std::vector<std::string> args = {TERMINAL_STANDIN, MT4_PLUGIN, account, "--lifetime", "60"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The log is emptied here, before the spawn returns: were the child to
    // truncate it, a spawn that returns before the child ran (as under
    // qemu-user) would let waitFor read the previous stand-in's lines.
    const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (posix_spawn(&pid_, TERMINAL_STANDIN, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
  }
  ~StandIn() { stop(); }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Ends the stand-in; its exit status, -1 when it had to be killed.
  int stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      pause(10);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status_ = -1;
  }

  std::string log() const {
    std::ifstream in(log_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool has(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }
  // Waits up to ten seconds for one of the lines in the log.
  bool waitFor(std::initializer_list<std::string> any) const {
    for (int i = 0; i < 1000; ++i) {
      for (const std::string& line : any)
        if (has(line)) return true;
      pause(10);
    }
    return false;
  }
  bool waitFor(const std::string& line) const { return waitFor({line}); }

  static void pause(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int status_ = -1;
};

}  // namespace mt4_test
