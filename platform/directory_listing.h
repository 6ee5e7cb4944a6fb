// Folder listing: the names in a folder, for the script list and file purges.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Names of the entries of a folder (files and sub-folders, without "." and
// ".."), in the order the system gives them. At most maxEntries entries are
// read, every entry counted. A folder that cannot be read gives no names.
std::vector<std::string> listFolder(const std::string& folder, int maxEntries);

}  // namespace platform
