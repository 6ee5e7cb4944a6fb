// The program launcher: command lines split by the quoting rules a Windows
// program applies to its own (the reference: the documented rules of the
// Microsoft C run-time's argument parsing), the roads chosen for command
// texts, and real starts of the probe program (launch_probe.cpp): arguments
// that a shell would take apart arrive unchanged, the exit status comes back
// when waiting, a missing program starts nothing, and files open through
// stand-ins of the desktop's opener, the printer command and the editor.
#include "scriptlib/system/program_launcher.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "scriptlib/system/system_functions.h"
#include "tests/engine/run/recording_window.h"
#include "tests/ui/ui_test_support.h"

namespace fs = std::filesystem;

namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, SplitsAsAWindowsProgramWould) {
  struct Case {
    const char* text;
    Words words;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog \t a  ", {"prog", "a"}},
      {"\"C:\\My Tools\\x.exe\" \"a b\" c", {"C:\\My Tools\\x.exe", "a b", "c"}},
      // The program word keeps its backslashes and ends at its closing quote.
      {"\"C:\\a\\\" b", {"C:\\a\\", "b"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p \"a\\\\\"", {"p", "a\\"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\\\b c\\", {"p", "a\\\\b", "c\\"}},
      {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
      {"p \"\" x", {"p", "", "x"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p ;rm -rf $HOME `id` *|>x", {"p", ";rm", "-rf", "$HOME", "`id`", "*|>x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scriptlib::splitCommandLine(c.text), c.words) << c.text;
}

TEST(CommandLineTest, RoadsForCommandTexts) {
  struct Case {
    const char* command;
    const char* parameters;
    Words process;
    const char* verb;
    const char* file;
  } cases[] = {
      {"open", "Log\\report.txt", {}, "open", "Log\\report.txt"},
      {"EDIT", " \"my notes.txt\" ", {}, "edit", "my notes.txt"},
      {"print report.txt", nullptr, {}, "print", "report.txt"},
      {"Open https://example.com/a b", nullptr, {}, "open", "https://example.com/a b"},
      {"tool", "x \"y z\"", {"tool", "x", "y z"}, "", "tool"},
      {"tool -v", "x", {"tool", "-v", "x"}, "", "tool -v"},
      {"tool a b", nullptr, {"tool", "a", "b"}, "", "tool a b"},
      {"\"my report.txt\"", nullptr, {"my report.txt"}, "", "my report.txt"},
      // A program named with a Windows program extension ends after it, blanks
      // in its path or not.
      {"C:\\Program Files\\App\\app.exe -x 1", nullptr, {"C:\\Program Files\\App\\app.exe", "-x", "1"}, "",
       "C:\\Program Files\\App\\app.exe"},
      {"\"C:\\My App\\run.BAT\" \"a b\"", nullptr, {"C:\\My App\\run.BAT", "a b"}, "", "C:\\My App\\run.BAT"},
      {"go.cmd", nullptr, {"go.cmd"}, "", "go.cmd"},
      {nullptr, nullptr, {}, "", ""},
  };
  for (const Case& c : cases) {
    scriptlib::LaunchRoads r = scriptlib::launchRoads(c.command, c.parameters);
    const std::string name = c.command ? c.command : "(null)";
    EXPECT_EQ(r.process, c.process) << name;
    EXPECT_EQ(r.verb, c.verb) << name;
    EXPECT_EQ(r.file, c.file) << name;
  }
}

// Real starts, each test in a folder of its own that the probe writes into.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    while (waitpid(-1, nullptr, 0) > 0) {
    }  // programs that earlier tests left running
    char pattern[] = "/tmp/tavro_launcher_XXXXXX";
    root_ = mkdtemp(pattern);
    out_ = root_ / "probe.txt";
    setenv("LAUNCH_PROBE_OUT", out_.c_str(), 1);
    oldPath_ = getenv("PATH") ? getenv("PATH") : "";
    engine::initGlobalState(0);
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }
  void TearDown() override {
    engine::recordMessages(false);
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("LAUNCH_PROBE_OUT");
    fs::remove_all(root_);
  }

  // What the probe wrote; waits up to 5 s for the lines when it runs on its own.
  std::vector<std::string> probeLines(size_t atLeast = 0) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
      lines.clear();
      std::ifstream in(out_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= atLeast) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  // A copy of the probe under another name in a folder of the test.
  std::string probeCopy(const std::string& relative) {
    const fs::path target = root_ / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(LAUNCH_PROBE, target);
    return target.string();
  }

  // The stand-ins of the desktop's opener and the printer command are probe
  // copies in a folder put in front of PATH.
  void standInOpeners() {
    probeCopy("bin/xdg-open");
    probeCopy("bin/lp");
    setenv("PATH", ((root_ / "bin").string() + ":" + oldPath_).c_str(), 1);
  }

  static bool noChildLeft() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
  }

  fs::path root_, out_;
  std::string oldPath_;
};

TEST_F(LauncherTest, ArgumentsArriveUnchanged) {
  const std::string probe = LAUNCH_PROBE;
  const std::string options = "\"two words\" \"say \\\"hi\\\"\" ;echo $HOME `id` * | >x 'q' a\\b \"\"";
  EXPECT_EQ(scriptlib::execProgram(probe.c_str(), options.c_str(), 1), 0);
  EXPECT_EQ(probeLines(), (Words{"args 11", "[two words]", "[say \"hi\"]", "[;echo]", "[$HOME]", "[`id`]", "[*]",
                                 "[|]", "[>x]", "['q']", "[a\\b]", "[]"}));
  EXPECT_FALSE(fs::exists("x")) << "no shell redirected anything";
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

TEST_F(LauncherTest, WaitReturnsTheExitStatus) {
  const std::string probe = LAUNCH_PROBE;
  EXPECT_EQ(scriptlib::execProgram((probe + " --exit 3").c_str(), nullptr, 1), 3);
  EXPECT_EQ(scriptlib::execProgram(probe.c_str(), "--exit 0", 1), 0);
  EXPECT_EQ(scriptlib::execProgram(probe.c_str(), "--exit 255", 1), 255);
  EXPECT_TRUE(noChildLeft());

  // Without waiting: the process id, and the probe runs on its own.
  fs::remove(out_);
  const int pid = scriptlib::execProgram(probe.c_str(), "--exit 3 alone", 0);
  EXPECT_GT(pid, 0);
  EXPECT_EQ(probeLines(4), (Words{"args 3", "[--exit]", "[3]", "[alone]"}));
  EXPECT_TRUE(engine::recordedMessages().empty());
}

TEST_F(LauncherTest, AMissingProgramStartsNothing) {
  for (const char* command : {"/nonexistent/tavro-probe a", "tavro-no-such-program", "\"\" x", ""}) {
    EXPECT_EQ(scriptlib::execProgram(command, nullptr, 1), -1) << command;
    EXPECT_EQ(scriptlib::execProgram(command, nullptr, 0), -1) << command;
    EXPECT_TRUE(noChildLeft()) << command;
  }
  EXPECT_EQ(scriptlib::execProgram(nullptr, nullptr, 1), -1);
  EXPECT_EQ(engine::recordedMessages().size(), 9u) << "one message per failed call";
  EXPECT_EQ(engine::recordedMessages()[0].text, "\nCan't start /nonexistent/tavro-probe");
}

TEST_F(LauncherTest, ProgramPathsWithBlanks) {
  const std::string quoted = probeCopy("my tools/probe");
  EXPECT_EQ(scriptlib::execProgram(("\"" + quoted + "\" --exit 4 a").c_str(), nullptr, 1), 4);
  // Named whole with separate parameters, blanks and all.
  EXPECT_EQ(scriptlib::execProgram(quoted.c_str(), "--exit 5 b", 1), 5);
  // Named with ".exe" and no quotes: cut after the extension.
  const std::string exe = probeCopy("my apps/probe.exe");
  EXPECT_EQ(scriptlib::execProgram((exe + " --exit 6 \"c d\"").c_str(), nullptr, 1), 6);
  EXPECT_EQ(probeLines(), (Words{"args 3", "[--exit]", "[4]", "[a]", "args 3", "[--exit]", "[5]", "[b]", "args 3",
                                 "[--exit]", "[6]", "[c d]"}));
}

TEST_F(LauncherTest, FilesOpenThroughTheirOpeners) {
  standInOpeners();
  std::ofstream(root_ / "notes.txt") << "n";
  const std::string notes = (root_ / "notes.txt").string();
  EXPECT_EQ(scriptlib::execProgram("open", notes.c_str(), 1), 0);
  EXPECT_EQ(scriptlib::execProgram(("PRINT " + notes).c_str(), nullptr, 1), 0);
  // A document named without a verb: not a program, so the opener takes it.
  EXPECT_EQ(scriptlib::execProgram(notes.c_str(), nullptr, 1), 0);
  EXPECT_EQ(scriptlib::execProgram("open https://example.com/x?a=1&b=2", nullptr, 1), 0);
  EXPECT_EQ(probeLines(), (Words{"args 1", "[" + notes + "]", "args 1", "[" + notes + "]", "args 1",
                                 "[" + notes + "]", "args 1", "[https://example.com/x?a=1&b=2]"}));

  // A file that doesn't exist starts no opener.
  fs::remove(out_);
  EXPECT_EQ(scriptlib::execProgram("open", (root_ / "missing.txt").c_str(), 1), -1);
  EXPECT_EQ(scriptlib::execProgram((root_ / "missing.txt").c_str(), nullptr, 0), -1);
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(noChildLeft());
}

// A relative file name that begins with '-' reaches the opener as a file.
TEST_F(LauncherTest, FileNamesAreNeverOptions) {
  standInOpeners();
  const fs::path old = fs::current_path();
  fs::current_path(root_);
  std::ofstream("-odd.txt") << "o";
  EXPECT_EQ(scriptlib::execProgram("open", "-odd.txt", 1), 0);
  fs::current_path(old);
  EXPECT_EQ(probeLines(), (Words{"args 1", "[./-odd.txt]"}));
}

TEST_F(LauncherTest, EditOpensTheConfiguredEditor) {
  engine_test::RecordingWindow window;
  window.install();
  window.answers.editorProgram = probeCopy("editor/ed");
  std::ofstream(root_ / "Strategy.c") << "x";
  const std::string file = (root_ / "Strategy.c").string();
  EXPECT_EQ(scriptlib::execProgram("edit", file.c_str(), 1), 0);
  EXPECT_EQ(scriptlib::execProgram(("Edit " + file).c_str(), nullptr, 1), 0);
  EXPECT_EQ(probeLines(), (Words{"args 1", "[" + file + "]", "args 1", "[" + file + "]"}));
}

}  // namespace
