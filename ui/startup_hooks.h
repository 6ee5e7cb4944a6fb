// What the main window calls in other subsystems while it starts, runs a
// command-line request and closes. The engine fills these in; an empty member
// is skipped (or, for runSession, makes a requested run fail to start). Tests
// fill them with recorders. Everything here is called on the GUI thread.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class MainWindow;

struct StartupHooks {
  // Makes the program folder the working folder and returns it. When empty,
  // the folder of the running binary is used.
  std::function<std::string()> enterProgramFolder;
  // Resets the engine's temporary-buffer tables (first step of the start).
  std::function<void()> resetTempBuffers;
  // Initialises the TA-Lib binding and fills the runtime function table.
  std::function<void()> initRuntimeTables;
  // Scans the Plugin folder: fills the broker selector and the plug-in name maps.
  std::function<void(MainWindow&)> scanBrokerPlugins;
  // Told when the window has set up its sliders (at its start and when a
  // run restarts the script); tests record the order of the start with it.
  std::function<void(MainWindow&)> initSliders;
  // Loads an asset list into the asset map and the asset selector (flags as the
  // engine's asset-list loader takes them).
  std::function<void(const std::string& listName, int flags)> loadAssetList;
  // The message printer: prints a text that begins with "\n" as new lines. When
  // empty, the window writes the text into its message list itself.
  std::function<void(const std::string& text)> print;
  // Reports "Error 064: %s wrong format" for a file; when empty, printed as text.
  std::function<void(const std::string& fileName)> reportWrongFormat;
  // Runs one session in the run mode already set in the window; returns the
  // exit status of a command-line run: 0 ended normally, non-zero when the run
  // could not start or was stopped by an error.
  std::function<int(int runMode)> runSession;
  // Closing during a run: sets the engine's stop bit 0x10 and releases the
  // broker lock. Closing while idle: the engine's end-of-run clean-up.
  std::function<void()> stopRun;
  std::function<void()> endOfRunCleanup;
  // Starts a program (args[0]) with its arguments without waiting: the editor,
  // an Action entry's program, a further instance of this program. Returns
  // false when it could not be started. When empty, the platform's process
  // starter is used.
  std::function<bool(const std::vector<std::string>& args)> startProgram;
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

}  // namespace ui
