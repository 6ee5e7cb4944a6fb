// The back end's file class over a C stream. Opens only the paths it is given,
// and only regular files (never waits on a named pipe or a device);
// paths written with '\\' are converted by the platform layer.
#include "compiler/back/mfc_file.h"

#include <cstring>
#include <string>

#include "platform/file_status.h"
#include "platform/folders.h"

namespace mfc_rep {

namespace {

// The stream mode for `flags`. Text mode is handled by the class itself, so
// the mode never carries "t".
std::string streamMode(unsigned flags) {
  std::string mode;
  if (flags & File::kCreate) {
    mode = (flags & File::kNoTruncate) ? "a" : "w";
    if (!(flags & File::kWrite)) mode += "+";
  } else if (!(flags & File::kWrite)) {
    mode = "r";
    if (flags & File::kReadWrite) mode += "+";
  } else {
    mode = "a";
  }
  if (flags & File::kBinary) mode += "b";
  return mode;
}

}  // namespace

File::~File() { close(); }

bool File::writeString(const char* text) {
  if (!m_stream || !text) return false;
  return fputs(text, m_stream) >= 0;
}

char* File::readString(char* buffer, int size) {
  if (!m_stream || !buffer || size <= 0) return nullptr;
  if (!fgets(buffer, size, m_stream)) return nullptr;
  if (m_textMode) {
    size_t n = strlen(buffer);
    if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
      buffer[n - 2] = '\n';
      buffer[n - 1] = 0;
    } else if (n >= 1 && buffer[n - 1] == '\r') {
      // The LF of this CR LF is still in the stream: take it too.
      int c = fgetc(m_stream);
      if (c == '\n')
        buffer[n - 1] = '\n';
      else if (c != EOF)
        ungetc(c, m_stream);
    }
  }
  return buffer;
}

int File::write(const void* data, int count) {
  if (!m_stream || !data || count <= 0) return 0;
  return static_cast<int>(fwrite(data, 1, static_cast<size_t>(count), m_stream));
}

int File::read(void* data, int count) {
  if (!m_stream || !data || count <= 0) return 0;
  return static_cast<int>(fread(data, 1, static_cast<size_t>(count), m_stream));
}

int File::open(const char* path, unsigned flags) {
  if (!path) return 0;
  close();
  m_stream = platform::openRegularFile(platform::convertPath(path), streamMode(flags).c_str());
  m_textMode = !(flags & kBinary);
  return m_stream ? 1 : 0;
}

long File::getPosition() { return m_stream ? ftell(m_stream) : -1; }

long File::getLength() {
  if (!m_stream) return -1;
  long here = ftell(m_stream);
  if (here < 0 || fseek(m_stream, 0, SEEK_END) != 0) return -1;
  long length = ftell(m_stream);
  if (fseek(m_stream, here, SEEK_SET) != 0) return -1;
  return length;
}

long File::seek(long offset, int origin) {
  if (!m_stream || fseek(m_stream, offset, origin) != 0) return -1;
  return ftell(m_stream);
}

void File::abort() { close(); }

void File::flush() {
  if (m_stream) fflush(m_stream);
}

void File::close() {
  if (m_stream) fclose(m_stream);
  m_stream = nullptr;
}

}  // namespace mfc_rep
