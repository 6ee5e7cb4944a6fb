// Data set files. The binary format has no header: it is the row block as it
// lies in memory, rows of (fields + 1) x 4 bytes, each a little-endian f64 time
// followed by fields - 1 32-bit values; the reader must know the field count.
// Names are built by the history file name builder (mode 3): a name with a
// backslash stays as it is, else it goes into the history folder, and a name
// without '.' gets ".csv". GUI thread only; failures print and return 0.
#pragma once

namespace scriptlib {

// Writes `count` rows from `start` (0: all from start; else cut to what is
// there) as a whole new file; the rows written, 0 without data or when the
// file could not be written.
int dataSave(int handle, const char* name, int start, int count);

// Writes rows as CSV lines under the field format of dataParse (leading '+',
// '-' and digits skipped): ',' writes ',' and moves to the next field; '%...'
// up to the next ',' writes the time with that date format; 'f' a float
// ("%.5f"), 'i' an integer, 's'/'ss'/'sss' a text over one, two or three
// fields; a letter followed by a field number writes that field. Nothing for a
// null or empty format or a set without data.
void dataSaveCSV(int handle, const char* format, const char* name, int start, int count);

// Reads a whole file of |fields| fields a row into the set (capacity 0). A
// missing or empty file gives "Error 062: Can't open", silently for negative
// fields; a length that is no multiple of the row size gives "Error 062: No
// <n> records in <name>" and leaves the set as it was. The rows loaded.
int dataLoad(int handle, const char* name, int fields);

// Loads a file and keeps only rows that differ from the previous kept row
// (after the time); for 2 fields (ticks: a negative value is a bid) a row is
// kept when its value differs from the last kept value of its sign, and zero
// values are dropped. The old block is released first. The rows kept.
int dataCompress(int handle, const char* name, int fields);

}  // namespace scriptlib
