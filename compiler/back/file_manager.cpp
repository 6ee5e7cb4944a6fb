// Source files, position-to-line map and the compile error report. Reads a
// source file only to quote one of its lines; writes only through
// WriteMessage.
#include "compiler/back/file_manager.h"

#include <string>

#include "compiler/back/host_callbacks.h"
#include "compiler/back/mfc_file.h"
#include "compiler/back/xml_document.h"
#include "compiler/back/xml_values.h"

namespace compiler {

namespace {

// Bounds one read, not the line length: readLine joins the pieces of a longer line.
constexpr int kLineBufferSize = 1000;
constexpr int kMaxPositionText = 80;

// The line feed has to go first, since the carriage return of a "\r\n" ending is the last
// character only after that. At most one of each is removed, and text without a line end stays as
// it is.
void dropLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Line n (from 1) of a text cut at line feeds; empty when out of range.
std::string lineOfText(const std::string& text, int n) {
  if (n < 1) return std::string();
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) return std::string();
    start = lf + 1;
  }
  size_t lf = text.find('\n', start);
  // The last line may have no line feed and then runs to the end of the text. `start` is at most
  // the text's size, so after a final line feed this gives an empty line.
  std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
  dropLineEnd(line);
  return line;
}

// Reads one whole line (its pieces, when it is longer than the buffer).
bool readLine(mfc_rep::File& file, std::string& line) {
  char buffer[kLineBufferSize];
  line.clear();
  while (file.readString(buffer, sizeof(buffer))) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') return true;
  }
  // A last line without a line feed still counts; false means that nothing was left to read.
  return !line.empty();
}

// Line n (from 1) of the file at `path`; empty when it can't be read.
std::string lineOfFile(const mfc_rep::String& path, int n) {
  if (n < 1) return std::string();
  mfc_rep::File file;
  if (!file.open(path.c_str(), 0)) return std::string();
  std::string line;
  for (int i = 1; i <= n; ++i)
    if (!readLine(file, line)) return std::string();
  dropLineEnd(line);
  return line;
}

}  // namespace

// The index returned is what the position map stores as its file index, so entries are only
// appended and keep their places. A path already listed gives its old index, and that entry keeps
// its first text and `firstLine`; with an empty path the source text is compared instead.
int FileManager::addFile(const mfc_rep::String& path, const mfc_rep::String& sourceText, int32_t firstLine) {
  for (size_t i = 0; i < m_files.size(); ++i) {
    const FileInfo& f = m_files[i];
    if (path.isEmpty() ? f.sourceText == sourceText : f._strPathName == path) return static_cast<int>(i);
  }
  FileInfo info;
  info._strPathName = path;
  info.sourceText = sourceText;
  info.firstLine = firstLine;
  m_files.push_back(info);
  return static_cast<int>(m_files.size()) - 1;
}

// An index out of range, such as the -1 of an unmapped position, gives a default FileInfo.
FileInfo FileManager::getFileInfo(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_files.size()) return FileInfo();
  return m_files[static_cast<size_t>(index)];
}

// A second call for the same position replaces the earlier entry.
int FileManager::mapICodeToSource(int32_t position, int32_t fileIndex, int32_t line) {
  ICodeToSrc[position] = SourcePosition(fileIndex, line);
  return 0;
}

// Only an exact position matches: with 5 and 9 mapped, 7 gives (-1, 0).
FileManager::SourcePosition FileManager::sourceOfICode(int32_t position) const {
  auto it = ICodeToSrc.find(position);
  return it == ICodeToSrc.end() ? SourcePosition(-1, 0) : it->second;
}

// Both go together because the map's file indexes refer to places in `m_files`.
void FileManager::clear() {
  m_files.clear();
  ICodeToSrc.clear();
}

// Each intoElement needs its outOfElement, or later elements land at the wrong level. The files
// are written in index order, which keeps the indexes under "F" valid after loading. Source text
// and `firstLine` are not written.
int FileManager::save(XmlDocument& doc) const {
  doc.addElement("FileManager");
  doc.intoElement();
  doc.addElement("FileList");
  doc.intoElement();
  for (const FileInfo& f : m_files) {
    doc.addElement("FileInfo");
    doc.intoElement();
    doc.addElement("_strFileName", f._strFileName.c_str());
    doc.addElement("_strPathName", f._strPathName.c_str());
    doc.outOfElement();
  }
  doc.outOfElement();
  doc.addElement("ICodeToSrc");
  doc.intoElement();
  for (const auto& [position, source] : ICodeToSrc) {
    doc.addElement("FL");
    doc.intoElement();
    doc.addElement("N", hex8(static_cast<uint32_t>(position)).c_str());
    doc.addElement("F", hex8(static_cast<uint32_t>(source.first)).c_str());
    doc.addElement("L", hex8(static_cast<uint32_t>(source.second)).c_str());
    doc.outOfElement();
  }
  doc.outOfElement();
  doc.outOfElement();
  return 1;
}

int FileManager::load(XmlDocument& doc) {
  clear();
  // A document without the element leaves the manager empty and still counts as success.
  if (!doc.findChildElement("FileManager")) return 1;
  doc.intoElement();
  if (doc.findChildElement("FileList")) {
    doc.intoElement();
    while (doc.findChildElement("FileInfo")) {
      doc.intoElement();
      FileInfo info;
      childText(doc, "_strFileName", info._strFileName);
      childText(doc, "_strPathName", info._strPathName);
      m_files.push_back(info);
      doc.outOfElement();
    }
    doc.outOfElement();
  }
  if (doc.findChildElement("ICodeToSrc")) {
    doc.intoElement();
    while (doc.findChildElement("FL")) {
      doc.intoElement();
      // Set anew for each entry, so no value carries over from the one before.
      int32_t position = 0, fileIndex = 0, line = 0;
      readHexChild(doc, "N", position);
      readHexChild(doc, "F", fileIndex);
      readHexChild(doc, "L", line);
      ICodeToSrc[position] = SourcePosition(fileIndex, line);
      doc.outOfElement();
    }
    doc.outOfElement();
  }
  doc.outOfElement();
  return 1;
}

void FormatErrorPosition(const FileInfo& file, int line, mfc_rep::String& position, mfc_rep::String& source) {
  std::string found;
  if (file._strPathName.isEmpty())
    position.format("line %d: ", line);
  else
    position.format(" '%s' line %d: ", file._strPathName.c_str(), line);
  if (!file.sourceText.isEmpty())
    found = lineOfText(file.sourceText.str(), line - file.firstLine + 1);
  else if (!file._strPathName.isEmpty())
    found = lineOfFile(file._strPathName, line);
  // Cleared first so that the caller's old content can't remain; a blank or unreadable line leaves
  // it empty, and reportCompileError then leaves out the quote.
  source.clear();
  if (!found.empty()) source = mfc_rep::String("< " + found + " >\n");
}

int reportCompileError(const FileInfo& file, int line, const mfc_rep::String& message) {
  mfc_rep::String position, source;
  FormatErrorPosition(file, line, position, source);
  // Paths may be written either way; the name after the last separator is
  // what the user needs.
  std::string shown = "line " + std::to_string(line) + ": ";
  if (!file._strPathName.isEmpty()) {
    const std::string& path = file._strPathName.str();
    const size_t separator = path.find_last_of("\\/");
    shown = "'" + (separator == std::string::npos ? path : path.substr(separator + 1)) + "' " + shown;
  }
  // Counted in bytes before "Error in " is put in front; the cut takes away the end of the text.
  if (shown.size() > static_cast<size_t>(kMaxPositionText)) shown.resize(kMaxPositionText);
  WriteMessage(("Error in " + shown).c_str());
  WriteMessage(("\n" + message).c_str());
  if (!source.isEmpty()) WriteMessage(("\n" + source).c_str());
  return 0;
}

}  // namespace compiler
