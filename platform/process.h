// Child processes: started from an argument vector (never a shell string) and
// waited for, or left to run and reaped once they ended. Used by multi-core
// training, the program launcher and the openers of files.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments (args[0] is the program: a path, or a
// name searched for in PATH); returns the process id, or -1 when the program
// isn't an executable file (then no child is made) or can't be started.
// workingFolder empty: the current one; a relative program path is taken
// from it. discardOutput sends the child's standard output and error to
// /dev/null.
int startProcess(const std::vector<std::string>& args, const std::string& workingFolder = "",
                 bool discardOutput = false);
// Waits at most timeoutMs (negative: forever). Returns true when the process
// ended, with its exit status in *status (128 + signal when it was killed).
bool waitProcess(int pid, int timeoutMs, int* status = nullptr);
bool processRunning(int pid);
// Waits until the process has ended or timeoutMs (>= 0) has passed, whichever
// comes first, and wakes as soon as it ends; the process is not reaped (a
// waitProcess after it takes the exit status). True when it has ended (or
// never was); false when it still runs.
bool awaitProcessEnd(int pid, int timeoutMs);
void killProcess(int pid);

// A started process that nobody waits for: it is reaped by a later call of
// this function or of openWithAssociatedProgram once it ended.
void reapWhenEnded(int pid);

// True when the path names a regular file that this process may execute.
bool isExecutableFile(const std::string& path);
// The full path of the executable file of that name in a folder of PATH (not
// in the working folder); "" when there is none.
std::string findProgram(const std::string& name);

// This process's id, and that of the process that started it.
int currentProcessId();
int parentProcessId();
// Has the kernel end this process (at once, as by a kill) when its parent
// process ends. False when the parent is not `parent` any more: it ended
// before the call, and this process was handed to another. parent 0 binds to
// whatever process is the parent now.
bool endWithParent(int parent);
// The processors this process may run on (a process held to some of them
// has nothing to gain from more threads); at least 1.
int usableProcessors();
// A named value that the processes this one starts from now on inherit (an
// environment variable); an empty value takes it away. inheritedValue reads
// one that this process was started with ("" when none).
void passToChildProcesses(const char* name, const std::string& value);
std::string inheritedValue(const char* name);

// Opens the file with the program that the desktop associates with its type
// (xdg-open), without waiting; false when none could be started. Openers
// that ended are reaped by the next call.
bool openWithAssociatedProgram(const std::string& file);

}  // namespace platform
