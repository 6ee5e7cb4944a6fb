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

// Script function `lock`: takes one level like lockFileAccess, but while
// another program instance holds the lock it waits in steps of 10 ms with the
// window's messages pumped, so that the run can still be stopped: 0 when the
// run was stopped (or ended) while waiting, then nothing is taken; else 1.
int scriptLock();
// Script function `unlock`: releases one level; 1, or 0 when none was open.
int scriptUnlock();

// The process's "TAVRO_MSG" lock, created on first use (the start-up
// initialisers create it first).
platform::NamedLock& fileAccessLock();

}  // namespace engine
