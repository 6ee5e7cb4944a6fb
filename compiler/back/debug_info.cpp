// The writer of the debug information that the loader stores in an image's
// program database when the debug flag is set.
#include "compiler/back/debug_info.h"

#include "compiler/back/xml_document.h"
#include "compiler/back/xml_values.h"

namespace compiler {

// LoadDebugInfo in debugger.cpp reads these sections by the same names and in the same order, so a
// change here needs its counterpart there.
int SaveDebugInfo(XmlDocument& doc, const DebugInfo& info) {
  doc.addElement("DebugInfo");
  doc.intoElement();
  doc.addElement("DbgMark");
  doc.intoElement();
  // The map key itself is not written. The reader rebuilds it from "pos", so mark.position must
  // equal the key.
  for (const auto& [position, mark] : info.DbgMark) {
    doc.addElement("M");
    doc.intoElement();
    doc.addElement("type", hex8(mark.type).c_str());
    doc.addElement("pos", hex8(mark.position).c_str());
    doc.addElement("jmp", hex8(mark.jump).c_str());
    doc.outOfElement();
  }
  doc.outOfElement();
  doc.addElement("ICodeToMac");
  doc.intoElement();
  for (const auto& [position, offset] : info.ICodeToMac) {
    doc.addElement("M");
    doc.intoElement();
    doc.addElement("A", hex8(static_cast<uint32_t>(position)).c_str());
    doc.addElement("B", hex8(offset).c_str());
    doc.outOfElement();
  }
  doc.outOfElement();
  info.fileManager.save(doc);
  doc.addElement("Other");
  doc.intoElement();
  // The cast keeps the bits of a negative position: -1, meaning no main entry, is written as
  // "FFFFFFFF", and 26 as "0000001A".
  doc.addElement("m_nMainICodePos", hex8(static_cast<uint32_t>(info.m_nMainICodePos)).c_str());
  doc.outOfElement();
  doc.outOfElement();
  return 1;
}

}  // namespace compiler
