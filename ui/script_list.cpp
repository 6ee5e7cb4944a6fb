// Script list and script path: the main window's script selector is filled
// from the strategy folder, and the selected script's source is found there.
#include "ui/script_list.h"

#include "engine/assets/asset_list_file.h"
#include "platform/directory_listing.h"
#include "platform/folders.h"
#include "ui/main_window.h"

namespace ui {

namespace {

// The strict size test rejects a file named only ".c", so a script name cut from a match is never
// empty.
bool endsWith(const std::string& s, const char* tail) {
  std::string t(tail);
  return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

std::vector<std::string> scriptNames(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const std::string& file : files) {
    if (!endsWith(file, ".x") && !endsWith(file, ".c") && !endsWith(file, ".so") &&
        !endsWith(file, ".dll"))
      continue;
    // The suffix test guarantees a dot, and only the last one counts: "a.b.c" becomes "a.b".
    std::string name = file.substr(0, file.rfind('.'));
    bool known = false;
    // With "Foo.c" listed before "foo.x", only "Foo" is kept: the first spelling wins.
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
  // The two bracketed entries come after the scripts, so even an empty folder offers them.
  scriptBox.add(kNewScriptEntry);
  scriptBox.add(kChangeFolderEntry);
}

// Gives the ".c" path even if the script was listed for its ".x" or library file; whether that
// source exists is not checked.
std::string MainWindow::buildScriptPath() const {
  if (scriptName.empty() || scriptName == kNewScriptEntry || scriptName == kChangeFolderEntry)
    return std::string();
  return platform::convertPath(strategyFolder + "\\" + scriptName + ".c");
}

// Refilling resets the box, so the selection is set again from scriptName, which the refill leaves
// alone.
void MainWindow::reloadScriptList() {
  fillScriptList();
  scriptBox.selectPrefix(scriptName);
}

void MainWindow::selectScript(int index) {
  if (!scriptBox.select(index)) return;
  // A bracketed entry lands in scriptName too, which is why buildScriptPath returns an empty path
  // for both.
  scriptName = scriptBox.text();
  scriptChanged = true;
  if (!scriptName.empty()) setCaption(title + " - " + scriptName);
  installed(hooks_.closeControlPanel, "closeControlPanel")();
  installed(hooks_.loadAssetList, "loadAssetList")(assetListName, engine::kListFillBox);
  if (scriptName == kNewScriptEntry) {
    openInEditor("", "");
  } else if (scriptName == kChangeFolderEntry) {
    changeScriptFolder();
  }
}

// The user picks a script file in another folder: that folder becomes the
// strategy folder and the file's name the script.
void MainWindow::changeScriptFolder() {
  std::string start = platform::convertPath(strategyFolder);
  // A relative folder is taken from programFolder; an empty one starts the dialog in programFolder
  // itself.
  if (start.empty() || start[0] != '/') start = programFolder + start;
  const std::string chosen = platform::convertPath(layer_->chooseFile(start, "Strategy files (*.c)"));
  const size_t slash = chosen.rfind('/');
  // Returning here leaves folder, script name and list unchanged.
  if (chosen.empty() || slash == std::string::npos) return;
  // "/a/b/foo.c" gives the folder "/a/b" and the script "foo".
  strategyFolder = chosen.substr(0, slash);
  const std::string file = chosen.substr(slash + 1);
  scriptName = file.substr(0, file.rfind('.'));
  fillScriptList();
  // The index must come from the refilled list, as the old one held the previous folder's scripts.
  scriptBox.select(scriptBox.findExact(scriptName));
  setCaption(title + " - " + scriptName);
}

}  // namespace ui
