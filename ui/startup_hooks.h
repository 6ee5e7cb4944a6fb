// What the main window calls in other subsystems while it starts, runs a
// command-line request and closes. The engine fills every member in
// (ui/engine_hooks.h); tests fill them with recorders (tests/ui/
// complete_hooks.h). None has a default: the window's start checks that each
// is installed and ends the program naming the first empty one ("start-up
// hook X not installed"), as does a call through an empty one. Everything
// here is called on the GUI thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class MainWindow;

struct StartupHooks {
  // Makes the program folder (the folder of the running binary) the working
  // folder and returns it.
  std::function<std::string()> enterProgramFolder;
  // Resets the engine's temporary-buffer tables (first step of the start).
  std::function<void()> resetTempBuffers;
  // Initialises the TA-Lib binding and fills the runtime function table.
  std::function<void()> initRuntimeTables;
  // Scans the Plugin folder: fills the broker selector and the plug-in name maps.
  std::function<void(MainWindow&)> scanBrokerPlugins;
  // Told when the window has set up its sliders (at its start and when a
  // run restarts the script); tests record the order of the start with it.
  // The engine has nothing to do then: it reads the sliders at each bar.
  std::function<void(MainWindow&)> initSliders;
  // Loads an asset list into the asset map and the asset selector (flags as the
  // engine's asset-list loader takes them).
  std::function<void(const std::string& listName, int flags)> loadAssetList;
  // The message printer: prints a text that begins with "\n" as new lines
  // (the engine's printer reaches the window through its port).
  std::function<void(MainWindow& window, const std::string& text)> print;
  // Reports "Error 064: %s wrong format" for a file.
  std::function<void(MainWindow& window, const std::string& fileName)> reportWrongFormat;
  // Runs one session in the run mode already set in the window; returns the
  // exit status of a command-line run: 0 ended normally, non-zero when the run
  // could not start or was stopped by an error.
  std::function<int(int runMode)> runSession;
  // Closing during a run: sets the engine's stop bit 0x10 and releases the
  // broker lock. Closing while idle: the engine's end-of-run clean-up.
  std::function<void()> stopRun;
  std::function<void()> endOfRunCleanup;
  // Starts a program (args[0]) with its arguments without waiting (its output
  // discarded when asked): the editor, an Action entry's program, a further
  // instance of this program; it is reaped when it ends. Returns its process
  // id, 0 or less when it could not be started.
  std::function<int(const std::vector<std::string>& args, bool discardOutput)> startProgram;
  // The user chose another asset in the asset selector: the engine copies the
  // name into its asset buffer and tells a loaded script through its `click`
  // entry (row -3, column 1).
  std::function<void(const std::string& asset)> assetSelected;
  // The alert box was answered: 1 OK, -1 Cancel. The engine keeps the answer
  // for the script's `msg`.
  std::function<void(int answer)> alertAnswered;
  // Another script was chosen, or the script goes to the editor while idle:
  // the script's control panel closes.
  std::function<void()> closeControlPanel;
  // An application message (0x8000 to 0x8007) taken from the window's queue
  // by the pump: the engine's message hook (0x8001 leaves the live wait,
  // 0x8002 goes to the script's `callback`).
  std::function<void(uint32_t message, uint32_t wParam, int32_t lParam, uint32_t time)> appMessage;
};

// The name of the first empty hook, or null when every hook is installed.
const char* missingStartupHook(const StartupHooks& hooks);
// Writes "start-up hook <name> not installed" to standard error and ends the
// program.
[[noreturn]] void startupHookMissing(const char* name);
// The hook, when installed; an empty one ends the program with its name.
template <class Hook>
const Hook& installed(const Hook& hook, const char* name) {
  if (!hook) startupHookMissing(name);
  return hook;
}

}  // namespace ui
