// The launcher: command texts split into argument vectors, the process road
// and the file-opening road (the desktop's opener "xdg-open", the configured
// editor, the printer command "lp"), and the wait for a started program.
#include "scriptlib/system/program_launcher.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "engine/messages/message_printer.h"
#include "platform/file_status.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "engine/state/window_port.h"

namespace scriptlib {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimBlanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isBlank(s[a])) ++a;
  while (b > a && isBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The text without the double quotes around it.
std::string unquote(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  if (!s.empty() && s.front() == '"') return s.substr(1);
  return s;
}

// The arguments of a command line from position i on (after the program word).
void splitArguments(const std::string& text, size_t i, std::vector<std::string>* words) {
  const size_t n = text.size();
  for (;;) {
    while (i < n && isBlank(text[i])) ++i;
    if (i >= n) return;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(text[i]))) {
      if (text[i] == '\\') {
        size_t slashes = 0;
        while (i < n && text[i] == '\\') ++slashes, ++i;
        if (i < n && text[i] == '"') {
          word.append(slashes / 2, '\\');
          if (slashes % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(slashes, '\\');
        }
      } else if (text[i] == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += text[i++];
      }
    }
    words->push_back(word);
  }
}

// The first word of a command text and the position after it.
std::string firstWord(const std::string& text, size_t* end) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '"') {
    size_t close = text.find('"', i + 1);
    *end = close == std::string::npos ? text.size() : close + 1;
    return text.substr(i + 1, (close == std::string::npos ? text.size() : close) - i - 1);
  }
  size_t stop = i;
  while (stop < text.size() && !isBlank(text[stop])) ++stop;
  *end = stop;
  return text.substr(i, stop - i);
}

bool isVerb(const std::string& word) {
  return strcasecmp(word.c_str(), "open") == 0 || strcasecmp(word.c_str(), "edit") == 0 ||
         strcasecmp(word.c_str(), "print") == 0;
}

std::string lowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Where a program named with one of the Windows program extensions ends: after
// the extension and its closing quote. npos when the text names none.
size_t programExtensionEnd(const std::string& text) {
  const std::string lower = lowerCase(text);
  for (const char* ext : {".exe", ".bat", ".com", ".cmd"})
    for (char after : {' ', '"'}) {
      size_t at = lower.find(std::string(ext) + after);
      if (at != std::string::npos) return at + 4 + (after == '"' ? 1 : 0);
    }
  return std::string::npos;
}

bool isUrl(const std::string& s) {
  if (strncasecmp(s.c_str(), "mailto:", 7) == 0) return true;
  size_t colon = s.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.')
      return false;
  return true;
}

std::string inFolder(const std::string& path, const std::string& directory) {
  if (directory.empty() || path.empty() || path[0] == '/') return path;
  return platform::convertPath(directory) + "/" + path;
}

// A file name that an opener can't take for an option.
std::string asOperand(const std::string& path) { return path[0] == '-' ? "./" + path : path; }

// A program named without a folder is taken from the program folder when it is
// there, as Windows does; otherwise it is searched for in PATH.
int startProgram(std::vector<std::string> args, const std::string& directory, bool quiet = false) {
  if (args.empty() || args[0].empty()) return -1;
  args[0] = platform::convertPath(args[0]);
  if (args[0].find('/') == std::string::npos) {
    const std::string local = platform::programFolder() + "/" + args[0];
    if (platform::isExecutableFile(local)) args[0] = local;
  }
  return platform::startProcess(args, platform::convertPath(directory), quiet);
}

std::string editorProgram() {
  return engine::windowPort().editorProgram();
}

// Opens the file: runs it when it is a program (with the arguments), else
// hands it to the editor, the printer command or the desktop's opener.
int openFile(const LaunchRoads& roads, const std::string& arguments, const std::string& directory) {
  if (roads.file.empty()) return -1;
  const bool url = isUrl(roads.file);
  const std::string path = url ? roads.file : platform::convertPath(roads.file);
  if (!url && !platform::pathExists(inFolder(path, directory))) return -1;
  if (roads.verb == "edit") {
    const std::string editor = editorProgram();
    return editor.empty() ? -1 : startProgram({editor, path}, directory);
  }
  if (roads.verb == "print") return startProgram({"lp", asOperand(path)}, directory, true);
  if (!url && platform::isExecutableFile(inFolder(path, directory))) {
    std::vector<std::string> args{path.find('/') == std::string::npos ? "./" + path : path};
    splitArguments(arguments, 0, &args);
    return platform::startProcess(args, platform::convertPath(directory));
  }
  return startProgram({"xdg-open", asOperand(path)}, directory, true);
}

}  // namespace

std::vector<std::string> splitCommandLine(const std::string& text) {
  std::vector<std::string> words;
  size_t end = 0;
  std::string program = firstWord(text, &end);
  if (program.empty() && end >= text.size()) return words;
  words.push_back(program);
  splitArguments(text, end, &words);
  return words;
}

LaunchRoads launchRoads(const char* command, const char* parameters) {
  const std::string text = trimBlanks(command ? command : "");
  LaunchRoads roads;
  if (parameters) {
    if (isVerb(text)) {
      roads.verb = lowerCase(text);
      roads.file = unquote(trimBlanks(parameters));
      return roads;
    }
    roads.process = splitCommandLine(text + " " + parameters);
    roads.file = unquote(text);
    return roads;
  }
  size_t end = 0;
  const std::string first = firstWord(text, &end);
  if (isVerb(first)) {
    roads.verb = lowerCase(first);
    roads.file = unquote(trimBlanks(text.substr(end)));
    return roads;
  }
  const size_t cut = programExtensionEnd(text);
  if (cut == std::string::npos) {
    roads.process = splitCommandLine(text);
    roads.file = unquote(text);
  } else {
    roads.process.push_back(unquote(text.substr(0, cut)));
    splitArguments(text, cut, &roads.process);
    roads.file = unquote(text.substr(0, cut));
  }
  return roads;
}

bool launchProgram(const char* command, const char* parameters, const std::string& directory,
                   int* processId) {
  const LaunchRoads roads = launchRoads(command, parameters);
  int pid = roads.process.empty() ? -1 : startProgram(roads.process, directory);
  if (pid <= 0) {
    std::string arguments;
    if (parameters && roads.verb.empty()) {
      arguments = parameters;
    } else if (!parameters && roads.verb.empty()) {
      const std::string text = trimBlanks(command ? command : "");
      const size_t cut = programExtensionEnd(text);
      if (cut != std::string::npos) arguments = text.substr(cut);
    }
    pid = openFile(roads, arguments, directory);
  }
  if (pid <= 0) return false;
  if (processId) *processId = pid;
  return true;
}

int execProgram(const char* command, const char* parameters, int wait) {
  int pid = 0;
  if (!launchProgram(command, parameters, "", &pid)) {
    const LaunchRoads roads = launchRoads(command, parameters);
    if (!roads.verb.empty())
      engine::printMessage(engine::kPrintWindowLog, "\nCan't %s %s", roads.verb.c_str(),
                           roads.file.c_str());
    else if (roads.process.empty() || roads.process[0].empty())
      engine::printMessage(engine::kPrintWindowLog, "\nCan't start: no program");
    else
      engine::printMessage(engine::kPrintWindowLog, "\nCan't start %s",
                           roads.process[0].c_str());
    return -1;
  }
  if (!wait) {
    platform::reapWhenEnded(pid);
    return pid;
  }
  int status = 0;
  return platform::waitProcess(pid, -1, &status) ? status : -1;
}

}  // namespace scriptlib
