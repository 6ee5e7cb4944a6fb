// File status, regular-file opens and durable writes: what the engine's file
// functions need beyond standard C files. Paths are the system's own
// ('/'-separated; convert first).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Size in bytes and modification time in seconds since 1970 of a regular
// file; false when it can't be read.
bool fileStatus(const std::string& path, int64_t* size, int64_t* modified);

// What tells one version of a file from another: a file written again (in
// place or replaced) differs from its earlier version in at least one field.
struct FileVersion {
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // nanoseconds since 1970
  bool operator==(const FileVersion& o) const {
    return inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
  }
};
// The version of a regular file; false when it can't be read.
bool fileVersion(const std::string& path, FileVersion* version);

// True when the path names anything there (a file of any kind or a folder; a
// link is followed to what it names).
bool pathExists(const std::string& path);

// True when users other than the file's owner may read the regular file
// (its group or everyone): a file that holds secrets should not be.
bool readableByOthers(const std::string& path);

// Opens a file like fopen, but only a regular file: the open never blocks (a
// named pipe without a writer, a device) and what it opened is checked before
// anything is read, written or truncated. A folder is refused with errno
// EISDIR, any other kind of file with ESPIPE; null then, or when the open
// itself fails (errno as the system set it). A file of more than maxSize
// bytes is refused with EFBIG (a reader that takes a file whole names its
// limit); other sizes beyond 2 GB with EOVERFLOW, as the 32-bit stream
// functions could not seek in them.
FILE* openRegularFile(const std::string& path, const char* mode, int64_t maxSize = INT64_MAX);

// The whole content of a regular file (opened as openRegularFile does);
// false when it can't be opened or read, or (errno EFBIG) when it holds more
// than maxSize bytes, whether 2 GB or less or more: a file the program reads
// back whole is checked before the first byte is read.
bool readRegularFile(const std::string& path, std::string* content, int64_t maxSize = INT64_MAX);

// The UTF-8 byte order mark (EF BB BF) that some editors put in front of a
// text file's first line, so that its first word is read as written: removed
// from the start of a text, or read past at the start of a file (a file
// without one is left at its start). The readers of text files call it.
void dropByteOrderMark(std::string& text);
void skipByteOrderMark(FILE* file);

// Flushes the stream and asks the system to put the file's data on disk;
// false when either fails.
bool flushToDisk(FILE* file);

// Cuts an open file (stream flushed or unused) back to a length: what an
// appending writer does to take back a write that failed half way.
bool truncateFile(FILE* file, int64_t length);

// The system's text for an error number ("No space left on device").
std::string errorText(int error);

// Why a file could not be opened, for a message: for a file that is there but
// no regular file (openRegularFile's ESPIPE), what it is ("a named pipe, not
// a file"); otherwise the system's text for the error.
std::string openFailureText(const std::string& path, int error);

}  // namespace platform
