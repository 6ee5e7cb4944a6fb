// The back end's file class: a thin wrapper over one C run-time stream, used to
// read "api.def" and source lines for error reports. Text mode reads lines the
// way the scripts' home system writes them: a CR before the LF is dropped.
// Failures are results (0, -1, null), never exceptions.
#pragma once
#include <cstdio>

namespace mfc_rep {

class File {
 public:
  // Flags of `open`.
  static constexpr unsigned kWrite = 0x1;        // write only
  static constexpr unsigned kReadWrite = 0x2;    // read and write
  static constexpr unsigned kCreate = 0x1000;    // create (truncates unless kNoTruncate)
  static constexpr unsigned kNoTruncate = 0x2000;
  static constexpr unsigned kBinary = 0x8000;    // else text mode

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File();

  // Puts a C string; false on failure or when closed.
  virtual bool writeString(const char* text);
  // Reads one line into `buffer`: at most size - 1 characters with the line
  // end. Returns `buffer`, or null at the end of the file or when closed.
  virtual char* readString(char* buffer, int size);
  // Count bytes; return the count done.
  virtual int write(const void* data, int count);
  virtual int read(void* data, int count);
  // Opens `path` ('\\' accepted) with the flags above; 1 opened, 0 not. A null
  // path returns 0. An open stream is closed first.
  virtual int open(const char* path, unsigned flags);
  // -1 while closed.
  virtual long getPosition();
  // Seeks to the end and back; -1 on failure or when closed.
  virtual long getLength();
  // `origin` is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position, -1
  // on failure.
  virtual long seek(long offset, int origin);
  virtual void abort();
  virtual void flush();
  virtual void close();

  bool isOpen() const { return m_stream != nullptr; }

 private:
  FILE* m_stream = nullptr;
  bool m_textMode = false;
};

}  // namespace mfc_rep
