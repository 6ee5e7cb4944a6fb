// Texts that leave or enter the grid as plain text: the fields of a saved
// grid (escaped so that no field can add a field or a line, nor switch a
// panel file to its local form) and pasted text cut into lines and fields.
#pragma once
#include <string>
#include <vector>

namespace ui {

// A cell text as SaveGridText writes it: ",", ";", CR, LF and the separator
// become "\xHH" (two upper-case hex digits), and so does a "\" that stands
// before an "x"; everything else is written as it is.
std::string EscapeGridField(const std::string& text, char separator = ',');
// The reverse: every "\x" with two hex digits becomes that byte; any other
// text (a "\" before anything else included) stays as it is.
std::string UnescapeGridField(const std::string& text);

// Pasted text cut into lines at "\n" (a last line without a line feed counts;
// the empty text after a final line feed is no line) and each line into
// fields at tabs and commas, every field trimmed of white space.
std::vector<std::vector<std::string>> SplitPasteText(const std::string& text);

}  // namespace ui
