// The program database and its XML document: the writers and readers of
// "VarInfo_Map", "StructInfo" and "Root", the one process-wide instance, and
// the reader of an image's document (CMachineCodeInfo). Never changes a
// document inside an image.
#include "compiler/back/program_database.h"

#include "compiler/back/code_image.h"
#include "compiler/back/xml_document.h"
#include "compiler/back/xml_values.h"

namespace compiler {

namespace {

// The text goes into a local first, so a missing child leaves `field` with the value it had before
// the call.
void readTextChild(XmlDocument& doc, const char* name, mfc_rep::String& field) {
  mfc_rep::String text;
  if (childText(doc, name, text)) field = text;
}

}  // namespace

// Both branches name the same five children in the same order, so a new field needs a line in each
// of them.
int VarInfo_Map::VarInfo_Item::exchangeXml(XmlDocument& doc, bool reading) {
  if (reading) {
    if (!doc.findChildElement("VarInfo_Item")) return 0;
    doc.intoElement();
    readTextChild(doc, "Name", Name);
    readTextChild(doc, "Type", Type);
    readTextChild(doc, "PType", PType);
    readHexChild(doc, "Pos", Pos);
    readTextChild(doc, "Init", Init);
    doc.outOfElement();
    return 1;
  }
  doc.addElement("VarInfo_Item");
  doc.intoElement();
  doc.addElement("Name", Name.c_str());
  doc.addElement("Type", Type.c_str());
  doc.addElement("PType", PType.c_str());
  // The cast keeps the bit pattern of a negative Pos: -1 is written as the unsigned value
  // 0xFFFFFFFF.
  doc.addElement("Pos", hex8(static_cast<uint32_t>(Pos)).c_str());
  doc.addElement("Init", Init.c_str());
  doc.outOfElement();
  return 1;
}

int VarInfo_Map::writeXml(XmlDocument& doc) const { return writeXmlList(doc, "VarInfo_Map", m_items); }

int VarInfo_Map::readXml(XmlDocument& doc) {
  // Entries are keyed by the item's own Name. A repeated name replaces the earlier item, and an
  // item without a "Name" child lands under the empty name.
  return readXmlList<VarInfo_Item>(doc, "VarInfo_Map",
                                   [this](const VarInfo_Item& item) { findOrInsert(item.Name) = item; });
}

void CStructInfo::clear() {
  Structs.clear();
  StrcutNameMap.clear();
}

int CStructInfo::writeXml(XmlDocument& doc) const {
  doc.addElement("StructInfo");
  doc.intoElement();
  doc.addElement("StrcutNameMap");
  doc.intoElement();
  for (const auto& [key, value] : StrcutNameMap) {
    doc.addElement("P");
    doc.intoElement();
    doc.addElement("F", key.c_str());
    doc.addElement("S", value.c_str());
    doc.outOfElement();
  }
  doc.outOfElement();
  doc.addElement("Structs");
  doc.intoElement();
  for (const auto& [name, members] : Structs) {
    doc.addElement("P");
    doc.intoElement();
    doc.addElement("F", name.c_str());
    // The member map writes its own "VarInfo_Map" element here, in the place that "S" takes in the
    // name map above.
    members.writeXml(doc);
    doc.outOfElement();
  }
  doc.outOfElement();
  doc.outOfElement();
  return 1;
}

int CStructInfo::readXml(XmlDocument& doc) {
  clear();
  if (!doc.findChildElement("StructInfo")) return 1;
  doc.intoElement();
  if (doc.findChildElement("StrcutNameMap")) {
    doc.intoElement();
    // Both strings are new in every round, so a pair that lacks a child gets an empty text and not
    // the one of the pair before. A repeated key keeps the last value read.
    while (doc.findChildElement("P")) {
      doc.intoElement();
      mfc_rep::String key, value;
      readTextChild(doc, "F", key);
      readTextChild(doc, "S", value);
      StrcutNameMap[key] = value;
      doc.outOfElement();
    }
    doc.outOfElement();
  }
  if (doc.findChildElement("Structs")) {
    doc.intoElement();
    while (doc.findChildElement("P")) {
      doc.intoElement();
      mfc_rep::String name;
      // This must be a new map for each struct: VarInfo_Map::readXml adds to what is there, so a
      // shared map would carry the members of one struct into the next.
      VarInfo_Map members;
      readTextChild(doc, "F", name);
      members.readXml(doc);
      Structs[name] = members;
      doc.outOfElement();
    }
    doc.outOfElement();
  }
  doc.outOfElement();
  return 1;
}

// fileManager is not touched here and keeps its contents through this call.
void ProgramDatabase::clearForCompilation() {
  dataChecker.clearItems();
  structInfo.clear();
  varInfo.clear();
}

void ProgramDatabase::writeXml(XmlDocument& doc) const {
  doc.addElement("Root");
  doc.intoElement();
  dataChecker.writeXml(doc);
  structInfo.writeXml(doc);
  varInfo.writeXml(doc);
}

// Constructed at the first call and kept until the process ends, so a reference to it may be held.
ProgramDatabase& programDatabase() {
  static ProgramDatabase database;
  return database;
}

int CMachineCodeInfo::attachImage(const uint8_t* image) {
  if (!image) return 0;
  // The address alone is compared. Other contents at the same address are read only after clear()
  // or after another image was attached.
  if (image == m_pImage) return 1;
  m_StructInfo.clear();
  m_VarInfo.clear();
  m_pImage = image;
  const CodeImageHeader header = imageHeader(image);
  XmlDocument doc;
  doc.setDocument(reinterpret_cast<const char*>(image + header.databaseOffset));
  doc.resetPosition();
  m_StructInfo.readXml(doc);
  // The search for the globals starts again from the top, so it does not depend on where reading
  // the structs left the position.
  doc.resetPosition();
  m_VarInfo.readXml(doc);
  m_AddressTable.clear();
  const uintptr_t dataStart = reinterpret_cast<uintptr_t>(image) + header.dataOffset;
  for (const auto& [name, item] : m_VarInfo.items()) {
    // Names that begin with "@" are the compiler's own.
    if (name[0] == '@' || item.Pos < 1) continue;
    // The key is a run-time address: an image at 0x10000 with dataOffset 0x200 and Pos 8 gives
    // 0x10208. Of two names at one position, the later in name order stays.
    m_AddressTable[dataStart + static_cast<uint32_t>(item.Pos)] = name;
  }
  return 1;
}

void CMachineCodeInfo::clear() {
  m_pImage = nullptr;
  m_VarInfo.clear();
  m_StructInfo.clear();
  m_AddressTable.clear();
}

mfc_rep::String CMachineCodeInfo::variableNameAt(uintptr_t address) const {
  if (!address) return mfc_rep::String();
  auto it = m_AddressTable.find(address);
  return it == m_AddressTable.end() ? mfc_rep::String() : it->second;
}

mfc_rep::String CMachineCodeInfo::nextVariableName(uintptr_t address) const {
  if (m_AddressTable.empty()) return mfc_rep::String();
  if (!address) return m_AddressTable.begin()->second;
  auto it = m_AddressTable.find(address);
  // The increment runs only when the address was found, since moving past end() is undefined.
  if (it == m_AddressTable.end() || ++it == m_AddressTable.end()) return mfc_rep::String();
  return it->second;
}

}  // namespace compiler
