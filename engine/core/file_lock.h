// The file-access lock: the system-wide "TAVRO_MSG" lock around writes to
// shared files (session logs, "diag.txt", variable files, trade status and
// trade list files) and the script functions `lock` and `unlock`.
//
// The lock nests within the process: each lockFileAccess is matched by one
// unlockFileAccess, and the lock is released when the outermost level is
// unlocked. A message printed inside a locked section (which locks again for
// the session log) therefore never releases the section's lock early.
// While the effective mode flags have kModeNoLock, a lock call takes nothing
// and its matching unlock releases nothing. GUI thread only.
#pragma once

namespace platform {
class NamedLock;
}

namespace engine {

// Waits for the lock without time-out (unless kModeNoLock is set).
void lockFileAccess();
// Releases one level; an unlock without a lock does nothing.
void unlockFileAccess();
// Nesting depth of lockFileAccess calls not yet unlocked.
int fileAccessDepth();

// The process's "TAVRO_MSG" lock, created on first use (the start-up
// initialisers create it first).
platform::NamedLock& fileAccessLock();

}  // namespace engine
