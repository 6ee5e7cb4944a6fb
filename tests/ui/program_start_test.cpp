// Runs under xvfb-run: what the built program loads as it starts. It loads its
// window module (wxWidgets and the window system behind it) only when it shows
// a window: a run with the display shows the main window; a hidden run (-h),
// as a training's core processes are, and a run whose folder lacks the module
// start without it and still run their script in the console stand-in. It
// loads libcurl only for a script's first transfer, and the Lastova plug-in,
// which every start loads to list it, loads libcrypto only for a signature.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/program_folder.h"

// Last: Xlib defines names such as None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A script that does nothing for three seconds (less when the run is stopped),
// after what comes first.
std::string waitingScript(const std::string& first = "") {
  return "function main()\n"
         "{\n"
         "  NumYears = -1;\n" +
         first +
         "  int i;\n"
         "  for(i = 0; i < 30; i++) if(!wait(100)) break;\n"
         "  printf(\"\\nwaited\");\n"
         "}\n"
         "function run() {}\n";
}

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether a window of the display below `w` belongs to the process (its
// _NET_WM_PID), with its size.
bool hasWindowOf(Display* d, Window w, pid_t pid, int* width, int* height) {
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
  if (pidAtom != None) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
      XFree(data);
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.width > 100) {
        *width = a.width;
        *height = a.height;
        return true;
      }
    } else if (data) {
      XFree(data);
    }
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = hasWindowOf(d, children[i], pid, width, height);
    if (children) XFree(children);
  }
  return found;
}

// Whether the dynamic loader's list in the output (LD_DEBUG=files) has a line
// that loads `file` on behalf of `by` (the file itself for a dlopen).
bool loadedFor(const std::string& output, const std::string& file, const std::string& by) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("file=");
    if (at != std::string::npos && line.find(file, at) != std::string::npos && line.find(by, at) != std::string::npos)
      return true;
  }
  return false;
}

class ProgramStartTest : public ::testing::Test, public tavro_test::ProgramFolder {
 protected:
  ProgramStartTest() : ProgramFolder("tavro_program_start") {}

  void SetUp() override {
    ASSERT_TRUE(getenv("DISPLAY")) << "this test runs under xvfb-run";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    writeScript("Waits", waitingScript());
    // The shipped plug-ins, which every start loads to list them.
    std::filesystem::copy(std::string(TAVRO_APP_DIR) + "/Plugin", app_ / "Plugin",
                          std::filesystem::copy_options::recursive);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  // What a run of the program, started with the display, showed and mapped
  // while its script waited, and what it printed.
  struct Run {
    bool window = false;  // a viewable window of the process
    int width = 0, height = 0;
    bool module = false;         // the window module mapped into the process
    bool windowSystem = false;   // a wxWidgets library mapped into the process
    bool transfers = false;      // libcurl mapped into the process
    int status = -1;
    std::string output;
  };

  // With the dynamic loader's list of the files it loads (LD_DEBUG=files) in
  // the output when loaderLog, which also shows libraries loaded and unloaded
  // again between two looks at the process.
  Run run(const std::string& arguments, bool loaderLog = false) {
    Run r;
    const std::filesystem::path out = root_ / "run.out";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(app_.c_str()) != 0) _exit(127);
      const std::string config = (root_ / "config").string(), runtime = root_.string();
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      setenv("NO_AT_BRIDGE", "1", 1);
      if (loaderLog) setenv("LD_DEBUG", "files", 1);
      const std::string command = "exec ./Tavro " + arguments + " > '" + out.string() + "' 2>&1";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Up to 20 s for the window (the program may run emulated); the script
    // waits three seconds once it has started.
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    int status = 0;
    for (int i = 0; i < 400; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(pid, &status, WNOHANG) == pid) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      const std::string mapped = readAll(maps);
      if (mapped.find("/TavroWindow.so") != std::string::npos) r.module = true;
      if (mapped.find("libwx_") != std::string::npos) r.windowSystem = true;
      if (mapped.find("/libcurl.so") != std::string::npos) r.transfers = true;
      if (!r.window) r.window = hasWindowOf(display_, DefaultRootWindow(display_), pid, &r.width, &r.height);
    }
    if (r.status == -1) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    r.output = readAll(out);
    return r;
  }

  Display* display_ = nullptr;
};

TEST_F(ProgramStartTest, ARunWithTheDisplayShowsTheMainWindowFromTheModule) {
  const Run r = run("-run Waits");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(r.module);
  EXPECT_TRUE(r.windowSystem);
  EXPECT_TRUE(r.window) << "no window of the program appeared";
  EXPECT_GT(r.height, 100);
  EXPECT_NE(r.output.find("\nwaited"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("can't be shown"), std::string::npos) << r.output;
}

TEST_F(ProgramStartTest, HiddenRunsAndRunsWithoutTheModuleStartWithoutTheWindowSystem) {
  const Run hidden = run("-h -run Waits", true);
  EXPECT_EQ(hidden.status, 0) << hidden.output;
  EXPECT_FALSE(hidden.module);
  EXPECT_FALSE(hidden.windowSystem);
  EXPECT_FALSE(hidden.window);
  EXPECT_FALSE(hidden.transfers);
  // The plug-ins are loaded to be listed; Lastova's libcrypto waits for a
  // signature.
  EXPECT_TRUE(loadedFor(hidden.output, "Lastova.so", "Lastova.so")) << hidden.output;
  EXPECT_FALSE(loadedFor(hidden.output, "libcrypto.so", "Lastova.so")) << hidden.output;
  EXPECT_NE(hidden.output.find("\nwaited"), std::string::npos) << hidden.output;
  EXPECT_EQ(hidden.output.find("can't be shown"), std::string::npos) << hidden.output;

  // A program folder without the module: the run goes on in the console
  // stand-in and says why there is no window.
  std::filesystem::remove(app_ / "TavroWindow.so");
  const Run bare = run("-run Waits");
  EXPECT_EQ(bare.status, 0) << bare.output;
  EXPECT_FALSE(bare.windowSystem);
  EXPECT_FALSE(bare.window);
  EXPECT_NE(bare.output.find("The window can't be shown: "), std::string::npos) << bare.output;
  EXPECT_NE(bare.output.find("TavroWindow.so"), std::string::npos) << bare.output;
  EXPECT_NE(bare.output.find("\nwaited"), std::string::npos) << bare.output;
}

TEST_F(ProgramStartTest, AScriptsFirstTransferLoadsLibcurl) {
  // Nothing listens on port 1 of this machine: the request fails at once,
  // after libcurl has been loaded for it.
  writeScript("Fetches", waitingScript("  printf(\"\\nrequest %i\", http_send(\"http://127.0.0.1:1/\", 0, 0));\n"));
  const Run r = run("-h -run Fetches");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(r.transfers);
  EXPECT_FALSE(r.windowSystem);
  EXPECT_NE(r.output.find("\nwaited"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Can't load"), std::string::npos) << r.output;
}

}  // namespace
