// What code generation records for the in-process debugger: where each
// quadruple's code starts, the compile's source files, the control-flow marks
// of jumps, calls and function ends, and the position of the main entry. The
// loader stores it in the program database when the debug flag is set; the
// debugger reads it back. Plain data and its XML writer.
#pragma once
#include <cstdint>
#include <map>

#include "compiler/back/file_manager.h"

namespace compiler {

// Kinds of control-flow marks.
enum DbgMarkKind : uint32_t {
  kMarkJump = 1,         // "GOTO" to the jump position
  kMarkBranch = 2,       // "TRUEGOTO"/"FALSEGOTO" to the jump position
  kMarkLocalCall = 3,    // call of the script function that starts at the jump position
  kMarkFunctionEnd = 4,  // end of the function that starts at the jump position
};

struct DbgMarkRecord {
  uint32_t type = 0;
  uint32_t position = 0;  // equal to its key
  uint32_t jump = 0;
};

struct DebugInfo {
  std::map<int32_t, uint32_t> ICodeToMac;  // quadruple position -> code offset
  FileManager fileManager;
  std::map<int32_t, DbgMarkRecord> DbgMark;
  int32_t m_nMainICodePos = -1;
};

class XmlDocument;

// Writes `info` after the current position of `doc`: "DebugInfo" holding
// "DbgMark" (one "M" of "type", "pos", "jmp" per mark), "ICodeToMac" (one "M"
// of "A" position and "B" code offset per entry), the file table's
// "FileManager" and "Other" with "m_nMainICodePos"; numbers as "%08X", maps in
// ascending position order. Returns 1.
int SaveDebugInfo(XmlDocument& doc, const DebugInfo& info);

}  // namespace compiler
