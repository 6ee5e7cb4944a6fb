// Training processes: further copies of the program that each train the
// walk-forward cycles of one core ("-core"), started in the background and
// kept in the run loop's table of training processes (engine::trainProcessSlots:
// one slot per core, the process id, 0 = none). They hand their results back only through the
// cycle files in the Data folder. Waiting for them, ending them and binding
// them to their starter belong to the run loop (engine/run/training_processes.h). Processes are started from an argument vector, never through
// a shell. GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace analysis {

// The argument vector of a training process: the program, the script name,
// "-h", "-core" <core>, "-a" <asset>, then "-cycle" <cycle> when cycle > 0 and
// "-train" when cycle >= 0 (cycle -1: the whole run handed over, neither).
std::vector<std::string> coreProcessArguments(const std::string& program, const std::string& script,
                                              int core, const std::string& asset, int cycle);

// Starts training process `core` (1..72) for the total cycle `cycle` (0: none,
// -1: the handed-over run) with the selected script and the current asset,
// unless its slot already holds a process. The process id goes into the slot;
// a failed start leaves the slot empty. Nothing happens without a main window.
void startCoreProcess(int core, int cycle);

// 1 when the run goes on in this process, 0 when it was handed to the
// training process GlobalState.CoreHandOff: with no hand-off the run goes on;
// the process that is that core goes on; the main process starts that core
// for the whole run and stops here; any other process stops.
int startCoreProcesses();

// The program that training processes run; "" (the default) is this
// program's own binary. Tests put a stand-in here.
void setCoreProgram(const std::string& path);

}  // namespace analysis
