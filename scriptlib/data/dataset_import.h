// Import of text files into data sets: delimited text (CSV) under a compact
// field format, arrays of JSON objects under a key list, and the two fixed
// JSON bar readers of the web price sources. Parsed rows follow the data set
// row layout; a bar-shaped set has 7 fields in the order of the bar record
// (1 high, 2 low, 3 open, 4 close, 5 spread or extra value, 6 volume). File
// names go through the history file name builder (mode 3). GUI thread only;
// failures print "Error 058" and return 0, and leave an existing set as it was.
#pragma once

namespace scriptlib {

// The field format of dataParse, read from the left:
//   '+'         the file is in ascending time order: rows are stored reversed;
//   '-' or '0'  no header line; '1' one (the default); '2' two;
//   'u' nn      lines whose first nn characters equal the previous accepted
//               line's are skipped;
//   then the field list, delimited by ',' (';' when the format holds one, a
//   tab when it holds '|', every '|' standing for a tab):
//   '%t' Unix seconds or milliseconds, '%w' an OLE date, '%...' a date format
//   (up to the next delimiter) — date fields add up into the row's time;
//   'f' a float, 'i' an integer, 's'/'ss'/'sss' a text of at most 3, 7 or 11
//   characters; a letter followed by one or two digits stores into that field.
// Returns the rows parsed; 0 on failure ("Error 058: Bad <what> <line> - can't
// parse <file>", what being "file format", "date", "field number" or "code").
// Parsed rows come before the set's old rows ('+': behind them); one parsed
// row equal to the set's first row adds nothing.
int dataParse(int handle, const char* format, const char* name);
// Lines from `start` (after the header), at most `count` rows (0: all).
int dataParse(int handle, const char* format, const char* name, int start, int count);
// Only lines that contain the filter text (at most 99 characters).
int dataParse(int handle, const char* format, const char* name, const char* filter);

// Parses the objects of a JSON array into a 7-field set, newest first. keys:
// nine comma-separated items — the array's name, the time's key, the time's
// date format, the keys of fields 1 to 6. The time and fields 1 to 4 are
// required in an object, else it is skipped; keys are looked up only inside
// their own object. The rows parsed; 0 with "Error 058: Can't parse <file>"
// when the file (at least 150 bytes), the key list or the array is missing.
int dataParseJSON(int handle, const char* keys, const char* name);

// Fixed bar readers of two web price sources; both fill a 7-field bar set from
// the objects of the file's first array, newest first, and return the bars
// read (0 for a file shorter than 150 bytes). Letter keys: "O", "H", "L", "C",
// "T" (the time, read with dateFormat) and "BV" (volume). Word keys: "time",
// "close", "high", "low", "open" and "volumeto"; a bar with a zero price is
// dropped.
int parseJsonBarsLetterKeys(int handle, const char* dateFormat, const char* name);
int parseJsonBarsWordKeys(int handle, const char* dateFormat, const char* name);

}  // namespace scriptlib
