// The user's private folder: the security check of a folder that holds lock
// files and shared files, and the one folder of the user that passes it.
// The only place of that check; any thread.
#pragma once
#include <string>

namespace platform {

// A security check: true when path is a folder only this user can use,
// created 0700 when missing. A symbolic link, a folder of another user, or
// one that others may enter and can't be closed to them, is refused.
bool privateFolder(const std::string& path);

// The user's private folder for lock files and shared files:
// "$XDG_RUNTIME_DIR/tavro" when that is an absolute path and the folder
// passes privateFolder, else "/tmp/tavro-<uid>" when it passes; "" when
// neither does.
std::string privateRuntimeFolder();

}  // namespace platform
