// Starts the key recorder window (key_recorder.cpp) for a test, waits until it
// has the focus, reads what it recorded and stops it again. The including
// target defines KEY_RECORDER (the built recorder).
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tavro_test {

class KeyRecorder {
 public:
  explicit KeyRecorder(const std::string& title) {
    char pattern[] = "/tmp/key_recorder_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    file_ = pattern;
    pid_ = fork();
    if (pid_ == 0) {
      execl(KEY_RECORDER, KEY_RECORDER, title.c_str(), file_.c_str(), "60", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000 && window_ == 0; ++i) {  // at most 10 s
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::vector<std::string> all = readLines();
      if (!all.empty() && all[0].rfind("ready ", 0) == 0) window_ = std::stoul(all[0].substr(6));
    }
  }
  ~KeyRecorder() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(file_.c_str());
  }
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // The recorder's window id; 0 when it didn't come up.
  unsigned long window() const { return window_; }

  // The recorded lines after "ready" (and after the last clear()), once they stop growing (or after 3 s)
  // and there are at least minLines of them.
  std::vector<std::string> events(size_t minLines = 1) const {
    std::vector<std::string> last;
    int quiet = 0;
    for (int i = 0; i < 300 && (quiet < 10 || last.size() < minLines); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::vector<std::string> now = readLines();
      now.erase(now.begin(), now.begin() + static_cast<long>(std::min(now.size(), skip_ ? skip_ : 1)));
      quiet = now == last ? quiet + 1 : 0;
      last = now;
    }
    return last;
  }

  // The recorded presses of keys other than modifier keys, and button
  // presses, as "<keysym> <modifiers>" and "button <n> <x> <y> <modifiers>".
  std::vector<std::string> presses(size_t minPresses = 1) const {
    std::vector<std::string> out;
    for (int tries = 0; tries < 3 && out.size() < minPresses; ++tries) {
      out.clear();
      for (const std::string& line : events(minPresses)) {
        if (line.rfind("button ", 0) == 0) out.push_back(line);
        if (line.rfind("press ", 0) != 0) continue;
        const std::string rest = line.substr(6);
        const std::string sym = rest.substr(0, rest.find(' '));
        if (sym.rfind("Shift_", 0) == 0 || sym.rfind("Control_", 0) == 0 || sym.rfind("Alt_", 0) == 0 ||
            sym.rfind("Super_", 0) == 0 || sym.rfind("Meta_", 0) == 0)
          continue;
        out.push_back(rest);
      }
    }
    return out;
  }

  // Forgets what was recorded so far.
  void clear() { skip_ = readLines().size(); }

 private:
  std::vector<std::string> readLines() const {
    std::ifstream in(file_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string file_;
  pid_t pid_ = -1;
  unsigned long window_ = 0;
  size_t skip_ = 0;  // lines before the events of interest ("ready" at least)
};

}  // namespace tavro_test
