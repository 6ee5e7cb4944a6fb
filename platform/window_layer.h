// The window layer: what the main-window model needs from a screen. The layers
// of the window, from the callers to the screen:
//   engine, analysis, script functions -> engine::WindowPort (engine/state/window_port.h)
//   -> ui::MainWindowPort -> ui::MainWindow, the model (ui/main_window.h)
//   -> platform::WindowLayer (this interface) -> a view.
// There are two views of the one model: the console stand-in below, which
// writes what the window would show to standard output and answers questions
// with their default, and the wxWidgets window in ui/wx/ (a ui::WindowView),
// which the program loads from its window module and uses when a display can
// be opened. Neither the model nor anything below it includes a wx header. Runs
// on the GUI thread only.
#pragma once
#include <memory>
#include <string>

namespace platform {

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

  // The message list: append a line, delete or read lines, scroll to the end.
  virtual void appendMessageLine(const std::string& text) = 0;
  // Adds text to the last line (messages are printed in pieces).
  virtual void extendMessageLine(const std::string& text) = 0;
  virtual int messageLineCount() const = 0;
  virtual std::string messageLine(int index) const = 0;
  virtual void deleteMessageLine(int index) = 0;

  // The info line under the message list and the window title.
  virtual void setStatusText(const std::string& text) = 0;
  virtual void setTitle(const std::string& text) = 0;

  // A question that a message box would ask. Returns the answer: 1 yes/OK, 0 no.
  // The console takes defaultAnswer and prints both question and answer.
  virtual int ask(const std::string& question, int defaultAnswer) = 0;

  // Dispatches pending window events once; returns false when the window closed.
  virtual bool pumpMessages() = 0;

  // A run of the window has ended: the input that came while it was busy
  // and is still waiting (a click on a run button queued during the run)
  // is taken now and dropped, so that it never starts the next run. The
  // console takes no input: nothing.
  virtual void runEnded() = 0;

  // Puts the text on the desktop's clipboard; false when it could not (the
  // console has no clipboard).
  virtual bool copyText(const std::string& text) = 0;

  virtual bool isConsole() const = 0;

  // The file dialog: lets the user choose an existing file in the folder
  // ('/'-separated), offering the files that the filter names ("Strategy
  // files (*.c)"); the chosen path, or empty when cancelled. The console
  // stand-in has no dialog: nothing is chosen.
  virtual std::string chooseFile(const std::string& folder, const std::string& filter) {
    (void)folder;
    (void)filter;
    return "";
  }
};

// The console stand-in: message lines go to standard output as they are completed.
std::unique_ptr<WindowLayer> makeConsoleWindow();

// The console's progress line of a run, on a terminal only: the text is
// written in place below the messages and the next message line replaces it.
// Nothing when standard output is no terminal (a file or a pipe keeps only
// the messages).
void showConsoleProgress(const std::string& text);

}  // namespace platform
