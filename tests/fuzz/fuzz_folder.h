// The program folder of a fuzz target: a fresh temporary folder with History,
// Log and Data, made the working folder once per process, a private lock
// folder, a defaulted global state, a recording window and recorded
// messages. The input goes into a file there, as a user's copy would.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/checks.h"
#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/folders.h"
#include "tests/engine/run/recording_window.h"

namespace fuzz {

// The window of the target's process, installed once; its record of calls
// is emptied for each input.
inline engine_test::RecordingWindow& window() {
  static engine_test::RecordingWindow recording;
  return recording;
}

inline void enterProgramFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/tmp/tavro_fuzz_XXXXXX";
  static const std::filesystem::path root = mkdtemp(pattern);
  // A run that ends normally takes its folder along; a crash leaves it to
  // look at.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  for (const char* dir : {"prog/History", "prog/Log", "prog/Data", "locks"})
    std::filesystem::create_directories(root / dir);
  std::filesystem::current_path(root / "prog");
  setenv("XDG_RUNTIME_DIR", (root / "locks").c_str(), 1);
  engine::recordMessages(true);
  window().install();
  // libFuzzer reports on standard error; nothing else is to be seen.
  if (!std::freopen("/dev/null", "w", stdout)) std::perror("/dev/null");
}

// A fresh state for one input: defaults, quiet messages, an error budget
// that never stops the run, the window installed on the calling thread.
inline void freshState() {
  engine::initGlobalState(0);
  engine::errorBudget = 1 << 30;
  engine::clearRecordedMessages();
  window().calls.clear();
  window().lines.clear();
  window().install();
}

// The name is the program's own ('\\' or '/' between folders).
inline void writeFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(platform::convertPath(name).c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzz
