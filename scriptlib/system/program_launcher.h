// The program launcher behind the script function `exec`: starts a program
// from a command text (with or without separate parameters), or opens a file
// with the desktop's program for it, in the editor or on the printer, and can
// wait for the program to end. No shell ever sees the words of a command: a
// command text is split into an argument vector here, by the quoting rules that
// a Windows program applies to its command line, and the program is started
// from that vector. GUI thread only; nothing throws.
#pragma once
#include <string>
#include <vector>

namespace scriptlib {

// Splits a command line into its words: the first word runs up to its closing
// quote when it starts with '"', else up to the first blank or tab; in the
// others, blanks and tabs outside quotes separate words, '"' begins and ends
// a quoted part, "" inside a quoted part is one '"', and a run of n
// backslashes before a '"' gives n/2 backslashes and, for odd n, a '"'
// itself (other backslashes are kept as written).
std::vector<std::string> splitCommandLine(const std::string& text);

// How a command is started: first as a process from an argument vector (when
// it has one), then, when that fails, by opening a file (when it names one).
struct LaunchRoads {
  std::vector<std::string> process;  // the program and its arguments; empty: no process road
  std::string verb;                  // "open", "edit", "print", or "" (open, no verb given)
  std::string file;                  // the file that the shell road opens; empty: none
};

// The roads for a command and its parameters (null: the command text holds
// both). A first word "open", "edit" or "print" (any case) opens the rest (or
// the parameters) that way; a program named with ".exe", ".bat", ".com" or
// ".cmd" is cut after that extension even when its path holds blanks.
LaunchRoads launchRoads(const char* command, const char* parameters);

// Starts the command; directory empty: the current one. True when a process
// was started; its id goes to *processId.
bool launchProgram(const char* command, const char* parameters, const std::string& directory,
                   int* processId);

// Launches the command (null counts as ""): without wait the process id, with
// wait its exit code (128 + signal number when a signal ended it); -1 when
// nothing was started, after one message naming the program.
int execProgram(const char* command, const char* parameters, int wait);

}  // namespace scriptlib
