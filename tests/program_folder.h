// A program folder of its own for runs of the built program from the command
// line: a copy of the program, its window module and the script headers, the folders Strategy,
// Log, Data and History, and settings and locks in folders of their own, so
// that runs neither see nor change the user's. Runs go without a display
// unless a test keeps it; the output of the last run is kept. The folder goes with the object.
// The including target defines TAVRO_BINARY (the built program) and
// TAVRO_APP_DIR (the built program folder).
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tavro_test {

class ProgramFolder {
 public:
  explicit ProgramFolder(const std::string& prefix = "tavro_run") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    root_ = mkdtemp(pattern.data());
    app_ = root_ / "app";
    for (const char* folder : {"Strategy", "Log", "Data", "History"})
      std::filesystem::create_directories(app_ / folder);
    std::filesystem::create_directories(root_ / "config");
    std::filesystem::copy_file(TAVRO_BINARY, app_ / "Tavro");
    // The window module, which a run with the display loads from beside the program.
    const std::filesystem::path module = std::filesystem::path(TAVRO_BINARY).parent_path() / "TavroWindow.so";
    if (std::filesystem::exists(module)) std::filesystem::copy_file(module, app_ / "TavroWindow.so");
    std::filesystem::copy(std::string(TAVRO_APP_DIR) + "/include", app_ / "include",
                          std::filesystem::copy_options::recursive);
  }
  ~ProgramFolder() { std::filesystem::remove_all(root_); }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // The built program's asset list "History/AssetsFix.csv".
  void copyAssetList() {
    std::filesystem::copy_file(std::string(TAVRO_APP_DIR) + "/History/AssetsFix.csv",
                               app_ / "History" / "AssetsFix.csv",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Every file of a folder of history files into History.
  void copyHistory(const std::filesystem::path& folder) {
    std::filesystem::copy(folder, app_ / "History",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
  }

  // Runs the program with the arguments; returns its exit status (-1 when it
  // could not start or did not exit, as when it was killed). shell goes
  // before the program's start (limits, a time-out), environment into its
  // environment ("NAME=value ...").
  int runTavro(const std::string& arguments, const std::string& shell = "",
               const std::string& environment = "") {
    const std::string line = "cd '" + app_.string() + "' && " + shell + " " + program(arguments, environment);
    FILE* pipe = popen((line + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    output_.clear();
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output_.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Starts the program with the arguments and goes on; what it prints goes
  // to the file `output`. Returns the program's process id (the shell in
  // front of it becomes the program), -1 when it could not start; wait for
  // it with waitTavro.
  int startTavro(const std::string& arguments, const std::filesystem::path& output) {
    const std::string line =
        "cd '" + app_.string() + "' && exec " + program(arguments, "") + " > '" + output.string() + "' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid > 0 ? static_cast<int>(pid) : -1;
  }
  // The exit status of a program started with startTavro (-1 when it was killed).
  static int waitTavro(int pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }
  // Lets the runs see the display of the test (a test under xvfb-run).
  void keepDisplay(bool on) { keepDisplay_ = on; }

  void writeScript(const std::string& name, const std::string& source) {
    std::ofstream(app_ / "Strategy" / (name + ".c")) << source;
  }
  // A file of the program folder; "" when it is missing.
  std::string file(const std::string& name) const {
    std::ifstream in(app_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(app_ / name); }

  // Seconds of the day of the clock time " at HH:MM:SS" that ends the first
  // line of text holding `what` (trade lines end so); -1 when there is none.
  static int clockSecondsOfLine(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    if (at == std::string::npos) return -1;
    const size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const size_t clock = line.rfind(" at ");
    int h = 0, m = 0, s = 0;
    if (clock == std::string::npos || std::sscanf(line.c_str() + clock, " at %d:%d:%d", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
  }

  // The files of the Data folder with the extension, by name, with their bytes.
  std::map<std::string, std::string> dataFiles(const std::string& extension) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(app_ / "Data"))
      if (entry.path().extension() == extension) files[entry.path().filename().string()] = file("Data/" + entry.path().filename().string());
    return files;
  }
  void removeDataFiles(const std::string& extension) const {
    for (const auto& entry : std::filesystem::directory_iterator(app_ / "Data"))
      if (entry.path().extension() == extension) std::filesystem::remove(entry.path());
  }

  // Writes generated 1-minute history ("EUR/USD", "2022-2023") into a folder;
  // false on failure. The including target defines SYNTHETIC_HISTORY.
  static bool generateHistory(const std::filesystem::path& folder, const std::string& assets,
                              const std::string& years) {
#ifdef SYNTHETIC_HISTORY
    const std::string generate = std::string(SYNTHETIC_HISTORY) + " '" + folder.string() + "' " + assets + " " +
                                 years + " 1 > /dev/null";
    return std::system(generate.c_str()) == 0;
#else
    (void)folder, (void)assets, (void)years;
    return false;
#endif
  }

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& app() const { return app_; }

 protected:
  // The shell words that start the program with the test's settings and
  // locks (in the program folder).
  std::string program(const std::string& arguments, const std::string& environment) const {
    return std::string("env ") + (keepDisplay_ ? "" : "-u DISPLAY ") + "XDG_CONFIG_HOME='" +
           (root_ / "config").string() + "' XDG_RUNTIME_DIR='" + root_.string() + "' " + environment +
           " ./Tavro " + arguments;
  }

  std::filesystem::path root_, app_;
  std::string output_;
  bool keepDisplay_ = false;
};

}  // namespace tavro_test
