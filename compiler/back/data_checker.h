// Checked variables: globals of a script whose storage host code prepares
// after the image is loaded (allocates, parses a source text into, checks).
// The compiler records one CheckerItem per checked variable, the loader
// completes it with the variable's slot and byte mask, and the items travel
// in the image as the "DataChecker" element of the program database document.
// The host registers per type name the functions that do the work. Owns the
// items and the registry; calls the registered functions only in the checker
// run.
#pragma once
#include <cstdint>
#include <map>

#include "compiler/back/mfc_string.h"

namespace compiler {

class XmlDocument;

// The functions of one checked type; a record that is not registered is all
// zero. Addresses are of cdecl functions with 32-bit arguments and result.
struct CheckFunctions {
  uint32_t _InitFunction = 0;   // check: (block) -> 0 or error text
  uint32_t _ParseFunction = 0;  // parse: (source text, block) -> 0 or error text
  uint32_t _Allocfunction = 0;  // allocate: (old block, name) -> new block or 0
  uint32_t iPriority = 0;       // the pass (0, 1 or 2) that handles the item

  bool hasFunction() const { return _InitFunction || _ParseFunction || _Allocfunction; }

  // reading == false: writes "_Functions" with its four values after the
  // current position and returns 1. reading == true: reads the next
  // "_Functions" child; 0 when there is none. A child that is missing or does
  // not scan leaves its field unchanged.
  int exchangeXml(XmlDocument& doc, bool reading);
};

struct CheckerItem {
  mfc_rep::String strType;        // key into the function registry
  mfc_rep::String strName;        // the variable; key of the item map
  mfc_rep::String strFileInfo;    // source position shown in the error message
  mfc_rep::String strErrLine;     // source line shown in the error message
  mfc_rep::String strSourceCode;  // text handed to the parse function
  mfc_rep::String strMask;        // '1' per byte kept when a new block comes
  mfc_rep::String strInitString;  // the initialiser as written
  uint32_t dwDataPos = 0;         // data-block offset of the slot; 0: skipped
  CheckFunctions _Functions;

  // reading == false: writes a "CheckerItem" element and returns 1.
  // reading == true: reads the next "CheckerItem" child into this record,
  // each child found replacing its field (so a missing child keeps the value
  // the record had); 0 when no further item follows.
  int exchangeXml(XmlDocument& doc, bool reading);
};

class DataChecker {
 public:
  // Stores the functions of `type`, replacing an earlier record. Refuses (0)
  // an empty type and a record without any function address; else 1.
  int registerFunctions(const mfc_rep::String& type, uint32_t initFunction, uint32_t parseFunction,
                        uint32_t allocFunction, uint32_t priority);
  // The registered record of `type`, or all zero.
  CheckFunctions findFunctions(const mfc_rep::String& type) const;

  // Records a checked variable with the functions registered for its type at
  // this moment; replaces an item of the same name. Returns 1.
  int addItem(const mfc_rep::String& name, const mfc_rep::String& type, const mfc_rep::String& initString,
              const mfc_rep::String& fileInfo, const mfc_rep::String& errLine);
  // The item of `name`, or null.
  CheckerItem* findItem(const mfc_rep::String& name);
  const std::map<mfc_rep::String, CheckerItem>& items() const { return m_items; }
  // Empties the items; the registry stays.
  void clearItems() { m_items.clear(); }

  // "DataChecker" with one "CheckerItem" per item, after the current
  // position. Returns 1.
  int writeXml(XmlDocument& doc) const;
  // Reads the "DataChecker" child of the current element, if there is one,
  // into the items (replacing items of the same names). Returns 1.
  int readXml(XmlDocument& doc);

 private:
  std::map<mfc_rep::String, CheckerItem> m_items;
  std::map<mfc_rep::String, CheckFunctions> m_registry;
};

// The checker run over a loaded image: reads the image's items, then in three
// passes (priority 0, 1, 2) calls for each item of that priority, in name
// order, its allocation, parse and check functions on the variable's slot.
// The functions registered now in the program database win over those the
// image carries. Returns 1 when every item passed; on the first failure
// writes "Error in " + file + error text + "\n" + source line through
// WriteMessage and returns 0. A null image does nothing and returns 0.
int runCheckerFunctions(uint8_t* image);

}  // namespace compiler
