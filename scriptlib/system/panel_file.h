// The control panel's file: plain text, one line per row, fields separated by
// ",", each line ended by a line feed (a carriage return before it allowed).
// A text that holds a ";" anywhere is in the local form (";" between fields,
// "," as the decimal mark) and is converted first. Fields that the grid wrote
// with its escapes ("\xHH" for ",", ";", CR, LF) are read back to the typed
// text. Pure text work: no files, no grid. GUI thread only.
#pragma once
#include <string>
#include <vector>

namespace scriptlib {

struct PanelFileFields {
  int rows = 0;
  int columns = 0;
  std::vector<std::string> fields;  // rows x columns, row by row
};

// The local form converted: every "," becomes ".", then every ";" becomes ",".
// A text without ";" is returned as it is.
std::string panelTextFromLocalForm(std::string text);

// Cuts a panel file's content (up to its first zero byte) into fields: the
// rows are the line feeds, the columns the fields per line; each field ends at
// its "," and at its first carriage return. A last line without its line feed
// joins the line before it. False (wrong format) when the text holds no line
// feed or its field count is no multiple of its line count.
bool readPanelText(const std::string& content, PanelFileFields* out);

}  // namespace scriptlib
