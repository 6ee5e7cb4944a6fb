// The request log of a fake server of the plug-in tests, read by the test:
// one request a line (JSON written by the fake), looked up by the parts of
// text a line holds. Reads only; a missing log has no lines.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace plugin_test {

// The lines of the log at `path`, in order.
inline std::vector<std::string> requestLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the line holds every part.
inline bool holdsAll(const std::string& line, std::initializer_list<std::string> parts) {
  for (const std::string& p : parts)
    if (line.find(p) == std::string::npos) return false;
  return true;
}

// The lines of the log that hold every part, in order.
inline std::vector<std::string> requestsWith(const std::string& path, std::initializer_list<std::string> parts) {
  std::vector<std::string> found;
  for (const std::string& line : requestLines(path))
    if (holdsAll(line, parts)) found.push_back(line);
  return found;
}

// The place (from 0) of the first line of the log that holds every part; -1
// when none does.
inline long firstRequestWith(const std::string& path, std::initializer_list<std::string> parts) {
  const std::vector<std::string> lines = requestLines(path);
  for (size_t n = 0; n < lines.size(); ++n)
    if (holdsAll(lines[n], parts)) return static_cast<long>(n);
  return -1;
}

}  // namespace plugin_test
