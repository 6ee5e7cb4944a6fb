// The command line of the program (and of Action entries, which use the same
// grammar): options, a script or history file name, and the run request that
// results. Changes the main window's choice and flags; starts nothing itself
// except the editor for "-e".
#pragma once
#include <string>
#include <vector>

namespace ui {

class MainWindow;

// Run requests while parsing: 1 Train, 2 Test, 3 Trade, 6 select only, 7 edit.
enum CommandRequest { kRequestNone = 0, kRequestSelect = 6, kRequestEdit = 7 };

// Parses a command-line text (at most 255 characters, words split at blanks).
// The first word names the program (or is a placeholder) and is passed over.
// Returns the run request: 0 none, 1 Train, 2 Test, 3 Trade.
int parseCommandLine(MainWindow& w, const std::string& text);

// The same for words already split (the program's arguments; words[0] is the
// program and is passed over), so that a name with blanks stays one word.
int parseCommandWords(MainWindow& w, const std::vector<std::string>& words);

// The options of the grammar with their arguments, for the report of a word
// that begins with "-" and is none of them (the parsers pass such words over
// and list them in the window's unknownOptions).
std::string commandOptionList();

}  // namespace ui
