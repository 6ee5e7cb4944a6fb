// Value helpers shared by the writers and readers of the program database
// document: numbers as "%08X" element texts read back with "%X", and the text
// of the next child of a given name, keyed lists. Header only; no state.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "compiler/back/mfc_string.h"
#include "compiler/back/xml_document.h"

namespace compiler {

inline mfc_rep::String hex8(uint32_t value) { return mfc_rep::String().format("%08X", value); }

// Reads a number written with "%08X" (any hexadecimal text that "%X" would
// take); leaves `value` unchanged when the text does not scan.
inline void scanHex(const mfc_rep::String& text, uint32_t& value) {
  char* end = nullptr;
  const unsigned long v = strtoul(text.c_str(), &end, 16);
  if (end != text.c_str()) value = static_cast<uint32_t>(v);
}

inline void scanHex(const mfc_rep::String& text, int32_t& value) {
  uint32_t v = static_cast<uint32_t>(value);
  scanHex(text, v);
  value = static_cast<int32_t>(v);
}

// Text of the next child named `name` of the current element, if there is one.
// The search starts after the child found last, so children are found only in
// the order they are asked for.
inline bool childText(XmlDocument& doc, const char* name, mfc_rep::String& text) {
  if (!doc.findChildElement(name)) return false;
  text = doc.getChildData();
  return true;
}

inline void readHexChild(XmlDocument& doc, const char* name, uint32_t& value) {
  mfc_rep::String text;
  if (childText(doc, name, text)) scanHex(text, value);
}

inline void readHexChild(XmlDocument& doc, const char* name, int32_t& value) {
  mfc_rep::String text;
  if (childText(doc, name, text)) scanHex(text, value);
}

// A keyed list as one element `tag` with one child per entry, in the map's
// (ascending) key order; each entry writes itself with exchangeXml.
template <typename Map>
int writeXmlList(XmlDocument& doc, const char* tag, const Map& items) {
  doc.addElement(tag);
  doc.intoElement();
  for (const auto& entry : items) {
    auto item = entry.second;
    item.exchangeXml(doc, false);
  }
  doc.outOfElement();
  return 1;
}

// Reads the list written by writeXmlList, handing each entry to `store`. One
// working record serves the whole list: a child missing from an entry keeps
// the value of the entry read before it. A missing list element is no error.
template <typename Item, typename Store>
int readXmlList(XmlDocument& doc, const char* tag, Store store) {
  if (!doc.findChildElement(tag)) return 1;
  doc.intoElement();
  Item item;
  while (item.exchangeXml(doc, true)) store(item);
  doc.outOfElement();
  return 1;
}

}  // namespace compiler
