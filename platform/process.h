// Child processes: started from an argument vector (never a shell string) and
// waited for. Used by multi-core training and the program launcher.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Starts the program with the arguments (args[0] is the program); returns the
// process id, or -1 on failure. workingFolder empty: the current one.
// discardOutput sends the child's standard output and error to /dev/null.
int startProcess(const std::vector<std::string>& args, const std::string& workingFolder = "",
                 bool discardOutput = false);
// Waits at most timeoutMs (negative: forever). Returns true when the process
// ended, with its exit status in *status (128 + signal when it was killed).
bool waitProcess(int pid, int timeoutMs, int* status = nullptr);
bool processRunning(int pid);
void killProcess(int pid);

// Opens the file with the program that the desktop associates with its type
// (xdg-open), without waiting; false when none could be started. Openers
// that ended are reaped by the next call.
bool openWithAssociatedProgram(const std::string& file);

}  // namespace platform
