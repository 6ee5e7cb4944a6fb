// Starting the editor and the help page. Processes start only through the
// platform's process starter, or through the startProgram hook that tests
// fill with a recorder.
#include "ui/editor_launch.h"

#include <cstring>

#include "engine/state/global_state.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "ui/main_window.h"

namespace ui {

namespace {

bool fileExists(const std::string& name) {
  int64_t size = 0;
  return platform::fileStatus(name, &size, nullptr);
}

}  // namespace

bool MainWindow::startProgram(const std::vector<std::string>& args) {
  const bool started = installed(hooks_.startProgram, "startProgram")(args, args[0] == kDesktopOpener) > 0;
  // The desktop's opener comes with the desktop; a machine with a display
  // but no desktop lacks it, and the line says what to install.
  if (!started) print("\nCan't start " + args[0] + (args[0] == kDesktopOpener ? " - install xdg-utils" : ""));
  return started;
}

// The editor path, when it is a bare program file name with ".exe", is taken
// from the program folder (and stored so). Without an editor path the
// desktop's opener stands for the editor.
std::string MainWindow::editorProgram() {
  if (EditorPath.empty()) return kDesktopOpener;
  if (EditorPath.find('/') == std::string::npos && EditorPath.find(".exe", 1) != std::string::npos)
    EditorPath = programFolder + EditorPath;
  return EditorPath;
}

// A relative file name is taken from the program folder. Each file that
// exists is handed over as one argument: file2 first, then file1. The
// desktop's opener takes one file per start.
void MainWindow::openInEditor(const std::string& file1, const std::string& file2) {
  const std::string editor = editorProgram();
  auto full = [&](const std::string& f) {
    std::string name = platform::convertPath(f);
    if (!name.empty() && name[0] != '/') name = programFolder + name;
    return name;
  };
  std::vector<std::string> files;
  for (const std::string& f : {file2, file1})
    if (!f.empty() && fileExists(full(f))) files.push_back(full(f));
  if (editor != kDesktopOpener) {
    std::vector<std::string> args{editor};
    args.insert(args.end(), files.begin(), files.end());
    startProgram(args);
    return;
  }
  if (files.empty()) {
    // The desktop opens files, not programs: a new script needs an editor.
    print("\nNo editor for a new script - set EditorPath in Tavro.ini");
    return;
  }
  for (const std::string& f : files)
    if (!startProgram({kDesktopOpener, f})) break;  // said once: the next file fails the same way
}

// The Edit button: the script, and the asset list of the run when it is not
// the default one.
void MainWindow::onEditButton() {
  if (runMode == engine::kRunModeIdle) installed(hooks_.closeControlPanel, "closeControlPanel")();
  std::string assetList;
  const char* listName = engine::g ? engine::g->AssetListName : nullptr;
  if (listName && *listName && std::strcmp(listName, "AssetsFix") != 0)
    assetList = HistoryFolder + "\\" + listName + ".csv";
  openInEditor(buildScriptPath(), assetList);
  scriptChanged = true;
}

void MainWindow::openHelp() { startProgram({kDesktopOpener, programFolder + kHelpPage}); }

}  // namespace ui
