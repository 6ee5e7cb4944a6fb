// The settings store: the values Windows would keep in the registry key
// "Software\Tavro", kept in one private text file. The file is only ever
// replaced whole (temporary file, then rename), never edited in place, and is
// never readable by other users: it holds stored logins.
#include "platform/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/file_status.h"

namespace platform {

namespace {

struct Entry {
  std::string name;
  std::string value;
};

std::mutex storeMutex;

std::string homeFolder() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof(buf), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return "/tmp";
}

std::string settingsFolder() {
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string base = (config && *config == '/') ? std::string(config) : homeFolder() + "/.config";
  return base + "/tavro";
}

bool makeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) {
    chmod(path.c_str(), 0700);
    return true;
  }
  if (errno != EEXIST) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeSettingsFolder() {
  std::string folder = settingsFolder();
  size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) makeFolder(folder.substr(0, slash));
  return makeFolder(folder);
}

// Values are stored on one line: '\\' and line breaks are escaped.
std::string escapeValue(const std::string& v) {
  std::string out;
  for (char c : v) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::string unescapeValue(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The most the store can hold: a dozen values of a few hundred bytes.
constexpr int64_t kMaxStoreSize = int64_t{4} << 20;

// No entries when the file can't be read, or is larger than any store: the
// next write replaces it.
std::vector<Entry> loadEntries() {
  std::vector<Entry> entries;
  // Only a regular file is read: a named pipe in its place is never waited on.
  std::string text;
  if (!readRegularFile(settingsFilePath(), &text, kMaxStoreSize)) return entries;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    entries.push_back({line.substr(0, eq), unescapeValue(line.substr(eq + 1))});
  }
  return entries;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file with the entries; the new file is 0600 whatever the umask.
bool saveEntries(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += e.name + "=" + escapeValue(e.value) + "\n";
  std::string path = settingsFilePath();
  std::string temp = path + ".tmp" + std::to_string(getpid());
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && writeAll(fd, text) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// Names end at the first '='; a name can't hold '=' or a line break.
bool validName(const std::string& name) {
  return !name.empty() && name.find_first_of("=\n\r") == std::string::npos;
}

bool sameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Serialises read-change-write against other processes with a flock on the
// settings folder itself; the folder fd is returned for unlocking (-1: none).
int lockStore() {
  int fd = open(settingsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

void unlockStore(int fd) {
  if (fd >= 0) close(fd);
}

// Read-change-write of the whole file under both locks.
template <class Change>
bool changeEntries(Change change) {
  std::lock_guard<std::mutex> guard(storeMutex);
  if (!makeSettingsFolder()) return false;
  int lock = lockStore();
  std::vector<Entry> entries = loadEntries();
  bool ok = change(entries) && saveEntries(entries);
  unlockStore(lock);
  return ok;
}

}  // namespace

std::string settingsFilePath() { return settingsFolder() + "/settings"; }

bool settingsStoreTooLarge() {
  int64_t size = 0;
  return fileStatus(settingsFilePath(), &size, nullptr) && size > kMaxStoreSize;
}

bool readSetting(const std::string& name, std::string* value) {
  if (!validName(name)) return false;
  std::lock_guard<std::mutex> guard(storeMutex);
  for (const Entry& e : loadEntries()) {
    if (sameName(e.name, name)) {
      if (value) *value = e.value;
      return true;
    }
  }
  return false;
}

bool writeSetting(const std::string& name, const std::string& value) {
  if (!validName(name)) return false;
  return changeEntries([&](std::vector<Entry>& entries) {
    bool found = false;
    for (size_t i = 0; i < entries.size();) {
      if (!sameName(entries[i].name, name)) {
        ++i;
      } else if (!found) {
        entries[i].value = value;
        found = true;
        ++i;
      } else {
        entries.erase(entries.begin() + static_cast<long>(i));
      }
    }
    if (!found) entries.push_back({name, value});
    return true;
  });
}

// Returns false when there was no such value.
bool deleteSetting(const std::string& name) {
  if (!validName(name)) return false;
  return changeEntries([&](std::vector<Entry>& entries) {
    size_t before = entries.size();
    for (size_t i = 0; i < entries.size();) {
      if (sameName(entries[i].name, name)) entries.erase(entries.begin() + static_cast<long>(i));
      else ++i;
    }
    return entries.size() != before;
  });
}

}  // namespace platform
