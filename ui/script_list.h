// The script list of the strategy folder: script sources (".c"), scripts saved
// as compiled code (".x") and strategy libraries (".so", or ".dll" as the text
// of a file list names them), each listed once by its name without extension.
#pragma once
#include <string>
#include <vector>

namespace ui {

inline constexpr const char* kNewScriptEntry = "[New Script]";
inline constexpr const char* kChangeFolderEntry = "[Change Folder]";
inline constexpr int kMaxFolderEntries = 1024;

// The script names of the given file names: each name ending (letter case
// included) in ".x", ".c", ".so" or ".dll" is cut before its last "." and taken
// unless a name equal without letter case was taken before.
std::vector<std::string> scriptNames(const std::vector<std::string>& files);

}  // namespace ui
