// Script list, script path and the editor: the main window's script selector
// is filled from the strategy folder; the editor program is started with the
// selected script. Starts processes only through the platform (or the hook).
#include "ui/script_list.h"

#include <cstdio>

#include "platform/directory_listing.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "ui/main_window.h"

namespace ui {

namespace {

bool endsWith(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool fileExists(const std::string& name) {
  FILE* f = platform::openRegularFile(name, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace

std::vector<std::string> scriptNames(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const std::string& file : files) {
    if (!endsWith(file, ".x") && !endsWith(file, ".c") && !endsWith(file, ".so") &&
        !endsWith(file, ".dll"))
      continue;
    std::string name = file.substr(0, file.rfind('.'));
    bool known = false;
    for (const std::string& n : names) known = known || equalsNoCase(n, name);
    if (!known) names.push_back(name);
  }
  return names;
}

void MainWindow::fillScriptList() {
  scriptBox.reset();
  std::string folder = platform::convertPath(strategyFolder);
  for (const std::string& name : scriptNames(platform::listFolder(folder, kMaxFolderEntries)))
    scriptBox.add(name);
  scriptBox.add(kNewScriptEntry);
  scriptBox.add(kChangeFolderEntry);
}

std::string MainWindow::buildScriptPath() const {
  if (scriptName.empty() || scriptName == kNewScriptEntry || scriptName == kChangeFolderEntry)
    return std::string();
  return platform::convertPath(strategyFolder + "\\" + scriptName + ".c");
}

// The editor path, when it is a bare program file name with ".exe", is taken
// from the program folder (and stored so).
std::string MainWindow::editorProgram() {
  if (EditorPath.find('/') == std::string::npos && EditorPath.find(".exe", 1) != std::string::npos)
    EditorPath = programFolder + EditorPath;
  return EditorPath;
}

// A relative file name is taken from the program folder. Each file that
// exists is handed over as one argument: file2 first, then file1.
void MainWindow::openInEditor(const std::string& file1, const std::string& file2) {
  editorProgram();
  auto full = [&](const std::string& f) {
    std::string name = platform::convertPath(f);
    if (!name.empty() && name[0] != '/') name = programFolder + name;
    return name;
  };
  std::vector<std::string> args{EditorPath};
  if (!file2.empty() && fileExists(full(file2))) args.push_back(full(file2));
  if (!file1.empty() && fileExists(full(file1))) args.push_back(full(file1));
  if (hooks_.startProgram)
    hooks_.startProgram(args);
  else
    platform::startProcess(args);
}

}  // namespace ui
