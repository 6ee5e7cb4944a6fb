// The sources of one compilation and where each intermediate-code position
// came from: the list of source files (main script, includes, or a text in
// memory) and the map from position to (file index, line). Also the compiler's
// error report, "Error in '" + file + "' line " + number, written through the
// one message path. Nothing here fails loudly: unknown indexes and positions
// give empty answers and an unreadable file gives no source line.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "compiler/back/mfc_string.h"

namespace compiler {

class XmlDocument;

// One source: a file opened by path, or a script text given in memory.
struct FileInfo {
  mfc_rep::String _strFileName;   // stored and saved; addFile leaves it empty
  mfc_rep::String _strPathName;   // empty for a text in memory
  mfc_rep::String sourceText;     // the text the main source was compiled from; not saved
  // The line number of the text's first line: below 1 when the host put
  // lines of its own in front of the script, so that line numbers stay
  // those of the script. Not saved.
  int32_t firstLine = 1;
};

class FileManager {
 public:
  using SourcePosition = std::pair<int32_t, int32_t>;  // (file index, line)

  // Index of the source with this path (or, for an empty path, this exact
  // text); a new entry when there is none, whose text starts at `firstLine`.
  int addFile(const mfc_rep::String& path, const mfc_rep::String& sourceText, int32_t firstLine = 1);
  // A copy of entry `index`; an empty FileInfo for an index out of range.
  FileInfo getFileInfo(int index) const;
  int mapICodeToSource(int32_t position, int32_t fileIndex, int32_t line);
  // (file index, line) of exactly this position, or (-1, 0).
  SourcePosition sourceOfICode(int32_t position) const;

  // Empties the file list (the map is kept).
  void clearFiles() { m_files.clear(); }
  // Empties the file list and the map.
  void clear();
  const std::vector<FileInfo>& fileList() const { return m_files; }
  const std::map<int32_t, SourcePosition>& iCodeToSrc() const { return ICodeToSrc; }

  // "FileManager" with "FileList" and "ICodeToSrc", written after the current
  // position of `doc` at the current level. Returns 1.
  int save(XmlDocument& doc) const;
  // Empties the manager, then reads the "FileManager" child of the current
  // element. Missing parts stay empty. Returns 1.
  int load(XmlDocument& doc);

 private:
  std::vector<FileInfo> m_files;
  std::map<int32_t, SourcePosition> ICodeToSrc;
};

// The two texts of an error report at line `line` of `file`: the position
// (" '" + path + "' line n: ", or "line n: " for a text in memory) and the
// source line as "< " + line + " >\n" (empty when the line is empty or not
// found). The line is quoted from the compiled text when the file has one,
// else read from the file at its path.
void FormatErrorPosition(const FileInfo& file, int line, mfc_rep::String& position,
                         mfc_rep::String& source);

// Writes "Error in '" + the file's name without its folder + "' line n: "
// ("Error in line n: " for a text in memory; at most 80 characters after
// "Error in "), then "\n" + message, then "\n" + the source line when there
// is one. Returns 0.
int reportCompileError(const FileInfo& file, int line, const mfc_rep::String& message);

}  // namespace compiler
