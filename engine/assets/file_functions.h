// The file functions of scripts and of the engine's own files: the common
// opener with its silent '#' form and "Error 062" report, whole-file reads,
// prepending to a file, the `file_*` script functions and the variable files of
// `getvar`/`putvar`. Names are relative to the program folder and may use '\';
// nothing here changes the working folder. Only regular files are opened (a
// named pipe or a device is refused, never waited on). Every file that is
// written anew goes through a temporary file in the same folder that replaces
// the original only after every write succeeded (FileRewrite, rewriteFile);
// appends go out as one write each and are cut back when they fail half way
// (appendToFile). A failed write prints "Error 062: Can't write <file>
// (<the system's reason>)". The lines a Test run's trade list still keeps are
// written out before a file is opened, measured or written, so that a script
// reading the list finds every trade closed so far. GUI thread only; nothing
// throws.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform {
class FileReplacement;
}

namespace engine {

// Opens a file with an fopen mode. A leading '#' on the name or the mode makes
// the call silent; otherwise a failure prints "Error 062: Can't open <file>
// (<reason>)", the reason in the system's words. Null on failure. A reader
// that takes the file whole names the most it takes: a larger file, of 2 GB
// or less or more, is not opened (errno EFBIG, "File too large"). errno
// holds the reason of a failure when the call returns.
FILE* openFile(const char* name, const char* mode, int64_t maxSize = INT64_MAX);

// The rest of an open file, NUL-terminated, in the temporary buffer of the
// slot; null for an empty file or on failure.
char* readFileToBuffer(FILE* file, int slot);

// Reads one line (at most 4095 characters, with its line end) into the
// engine's line buffer; null at the end of the file.
char* readLine(FILE* file);

// The first 8 bytes of an open file as a double (0 when unreadable); rewinds.
double readFirstDouble(FILE* file);

// Puts block + the file's old content at the start of the file `name`, which
// is open as `file` (opened "r+b"; the function closes it). The new content
// goes to a temporary file beside it that replaces the original under the
// file lock. 1 on success; on failure the original stays as it was.
int prependToOpenFile(FILE* file, const char* name, const void* block, size_t length);

// Replaces the file's content: writes a temporary file in the same folder,
// checks every write, then renames it over the original under the file lock.
// 1 on success; on failure the original stays as it was. Prints "Error 062"
// unless name begins with '#'; the message names `shown` when given (a file
// written aside for another one names that other one).
int rewriteFile(const char* name, const void* data, size_t length, const char* shown = nullptr);

// A file written anew through a stream: file() is a temporary file beside
// the target, and commit() puts it in place after flushing it to disk. Until
// then (and when anything failed, or without commit) the old file stays as
// it was. A failure is reported once, "Error 062: Can't write <name>
// (<reason>)", unless the name begins with '#'.
class FileRewrite {
 public:
  explicit FileRewrite(const std::string& name, const std::string& shown = "");
  ~FileRewrite();
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;
  // The stream to write; null when the temporary file couldn't be created
  // (already reported).
  FILE* file() const;
  bool write(const void* data, size_t length);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // True when the new content is in place.
  bool commit();

 private:
  void report(int error);
  std::unique_ptr<platform::FileReplacement> replacement_;
  std::string name_;
  std::string shown_;  // the name that a failure names
  bool silent_ = false;
  bool reported_ = false;
};

// Appends a block to a file as one write ("ab", regular files only). A write
// that fails half way is cut back to the file's old length, so a full disk
// never leaves half a line. A failure prints "Error 062: Can't write <name>
// (<reason>)" once per file until a write to it succeeds again ('#' in front
// of the name: never). Returns length, or 0 on failure.
long appendToFile(const char* name, const void* data, size_t length);

// Prints "Error 062: Can't write <name> (<the system's text for error>)" to
// the message list and the log, unless the name begins with '#'. Unlike the
// open errors (once per run) this is told for every file, once until a write
// to that file succeeds again (writeSucceeded), so a full disk under a
// training run names each file once, not once per step.
void reportWriteFailure(const char* name, int error);
// Marks a file as written again: its next failure is reported.
void writeSucceeded(const char* name);

// The run's own result files (its log, report, chart image, trade list, plot
// export and profit curves): a write of one of them that failed marks the
// run, which then has not ended normally (a command-line run exits with
// status 1). The run loop clears the mark when a run starts.
void markResultNotWritten();
bool resultsWritten();
void clearResultMark();

// ---- script functions
int file_delete(const char* name);
// Modification time in seconds since 1970, 0 when missing.
long file_date(const char* name);
// Size in bytes, 0 when missing.
long file_length(const char* name);
// The file-open dialog; the chosen path, or null when cancelled.
const char* file_select(const char* folder, const char* filter);
// With a pattern, starts a new search (folder and '*'/'?' wildcards); without,
// continues it. The next matching file name without folder, or null.
const char* file_next(const char* pattern);
// Copies src to dest; bytes copied, 0 on failure or for an empty source.
long file_copy(const char* dest, const char* src);
// Appends a text; bytes written.
long file_append(const char* name, const char* text);
// Appends data (length 0: the text length); bytes written.
long file_append(const char* name, const void* data, long length);
// Puts data at the front of the file (length 0: the text length); 1 or 0.
int file_appendfront(const char* name, const void* data, long length);
// Writes the file anew; bytes written.
long file_write(const char* name, const void* data, long length);
// The content as text (temporary buffer slot 1); null on failure or when empty.
char* file_content(const char* name);
// Reads at most size bytes; a NUL follows when the buffer has room. Bytes read.
long file_read(const char* name, char* buffer, long size);

// ---- variable files: lines "<name>, <value>"
// The value of the variable; 0 when the file or the name is missing.
double getvar(const char* file, const char* name);
// Rewrites the variable's line in place, or appends it, under the file lock.
void putvar(const char* file, const char* name, double value);

// ---- the daily profit curve at the end of a run (at most RunDays - 1 values)
// Training or total cycles: appends a record (label with its NUL, i32 byte
// count, the doubles) to `file` under the file lock; returns the label's bytes.
// Test or Trade: writes dataFileName + "_pnl.dbl" (the doubles) and
// logFileName + "_pnl.csv" (dated lines); returns the ".dbl" bytes. Else 0.
long exportPnlCurve(const char* file, const double* values, int n);

}  // namespace engine
