// Checked-variable items, the checker-function registry, their "DataChecker"
// document element, and the checker run over a loaded image. The run is the
// only place that calls the host's checker functions.
#include "compiler/back/data_checker.h"

#include "compiler/back/code_image.h"
#include "compiler/back/host_callbacks.h"
#include "compiler/back/program_database.h"
#include "compiler/back/xml_document.h"
#include "compiler/back/xml_values.h"

namespace compiler {

namespace {

// The text goes through a local and reaches the field only when the child was found, so an absent
// child leaves the field as it was.
void readTextChild(XmlDocument& doc, const char* name, mfc_rep::String& field) {
  mfc_rep::String text;
  if (childText(doc, name, text)) field = text;
}

}  // namespace

// The early return comes before intoElement, so the document keeps its nesting level on both
// outcomes. Every intoElement after that is paired with an outOfElement, which the enclosing
// CheckerItem relies on.
int CheckFunctions::exchangeXml(XmlDocument& doc, bool reading) {
  if (reading) {
    if (!doc.findChildElement("_Functions")) return 0;
    doc.intoElement();
    readHexChild(doc, "_InitFunction", _InitFunction);
    readHexChild(doc, "_ParseFunction", _ParseFunction);
    readHexChild(doc, "_Allocfunction", _Allocfunction);
    readHexChild(doc, "iPriority", iPriority);
    doc.outOfElement();
    return 1;
  }
  doc.addElement("_Functions");
  doc.intoElement();
  doc.addElement("_InitFunction", hex8(_InitFunction).c_str());
  doc.addElement("_ParseFunction", hex8(_ParseFunction).c_str());
  doc.addElement("_Allocfunction", hex8(_Allocfunction).c_str());
  doc.addElement("iPriority", hex8(iPriority).c_str());
  doc.outOfElement();
  return 1;
}

int CheckerItem::exchangeXml(XmlDocument& doc, bool reading) {
  if (reading) {
    if (!doc.findChildElement("CheckerItem")) return 0;
    doc.intoElement();
    readTextChild(doc, "strName", strName);
    readTextChild(doc, "strType", strType);
    readTextChild(doc, "strInitString", strInitString);
    readTextChild(doc, "strFileInfo", strFileInfo);
    readTextChild(doc, "strErrLine", strErrLine);
    readTextChild(doc, "strMask", strMask);
    readTextChild(doc, "strSourceCode", strSourceCode);
    readHexChild(doc, "dwDataPos", dwDataPos);
    // The four values sit two levels down: "CheckFunctions" is only a wrapper, and the record
    // writes and reads its own "_Functions" element inside it. Both directions must keep the
    // wrapper or the functions are not found again.
    if (doc.findChildElement("CheckFunctions")) {
      doc.intoElement();
      _Functions.exchangeXml(doc, true);
      doc.outOfElement();
    }
    doc.outOfElement();
    return 1;
  }
  doc.addElement("CheckerItem");
  doc.intoElement();
  doc.addElement("strName", strName.c_str());
  doc.addElement("strType", strType.c_str());
  doc.addElement("strInitString", strInitString.c_str());
  doc.addElement("strFileInfo", strFileInfo.c_str());
  doc.addElement("strErrLine", strErrLine.c_str());
  doc.addElement("strMask", strMask.c_str());
  doc.addElement("strSourceCode", strSourceCode.c_str());
  doc.addElement("dwDataPos", hex8(dwDataPos).c_str());
  doc.addElement("CheckFunctions");
  doc.intoElement();
  _Functions.exchangeXml(doc, false);
  doc.outOfElement();
  doc.outOfElement();
  return 1;
}

int DataChecker::registerFunctions(const mfc_rep::String& type, uint32_t initFunction, uint32_t parseFunction,
                                   uint32_t allocFunction, uint32_t priority) {
  if (type.isEmpty()) return 0;
  CheckFunctions functions;
  functions._InitFunction = initFunction;
  functions._ParseFunction = parseFunction;
  functions._Allocfunction = allocFunction;
  functions.iPriority = priority;
  // A priority alone is not enough. The refusal comes before the registry is touched, so an
  // earlier record of the type survives a refused call.
  if (!functions.hasFunction()) return 0;
  m_registry[type] = functions;
  return 1;
}

CheckFunctions DataChecker::findFunctions(const mfc_rep::String& type) const {
  auto it = m_registry.find(type);
  return it == m_registry.end() ? CheckFunctions() : it->second;
}

// The item is built afresh, so replacing one of the same name also resets its mask, source text
// and data position to their defaults. With an unregistered type the functions stay zero;
// functions registered later can still be picked up by the run.
int DataChecker::addItem(const mfc_rep::String& name, const mfc_rep::String& type,
                         const mfc_rep::String& initString, const mfc_rep::String& fileInfo,
                         const mfc_rep::String& errLine) {
  CheckerItem item;
  item.strName = name;
  item.strType = type;
  item.strInitString = initString;
  item.strFileInfo = fileInfo;
  item.strErrLine = errLine;
  item._Functions = findFunctions(type);
  m_items[name] = item;
  return 1;
}

CheckerItem* DataChecker::findItem(const mfc_rep::String& name) {
  auto it = m_items.find(name);
  return it == m_items.end() ? nullptr : &it->second;
}

int DataChecker::writeXml(XmlDocument& doc) const { return writeXmlList(doc, "DataChecker", m_items); }

int DataChecker::readXml(XmlDocument& doc) {
  // Items are keyed by their own name, so of two elements with the same name the later one stays.
  return readXmlList<CheckerItem>(doc, "DataChecker",
                                  [this](const CheckerItem& item) { m_items[item.strName] = item; });
}

namespace {

using CheckCall1 = uint32_t (*)(uint32_t);
using CheckCall2 = uint32_t (*)(uint32_t, uint32_t);

uint32_t wordOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Handles one item; returns 0 when its parse or check function failed (the
// message is written), else 1.
int runItem(uint8_t* image, const CheckerItem& item, const CheckFunctions& functions) {
  // Without a slot there is nothing to prepare, and the item counts as passed, so the run goes on.
  if (item.dwDataPos == 0) return 1;
  // The slot is found by adding two offsets to the image: with dataOffset 0x3000 and dwDataPos
  // 0x40 it lies at image + 0x3040. It holds the 32-bit address of the variable's block.
  uint8_t* slotAddress = image + imageHeader(image).dataOffset + item.dwDataPos;
  uint32_t slot;
  memcpy(&slot, slotAddress, sizeof(slot));

  // Allocation comes first because the parse and check functions below get the block it returns.
  // When it returns 0 the old block stays in the slot.
  if (functions._Allocfunction) {
    const uint32_t fresh =
        reinterpret_cast<CheckCall2>(functions._Allocfunction)(slot, wordOf(item.strName.c_str()));
    if (fresh) {
      if (slot) {
        auto* from = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(slot));
        auto* to = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(fresh));
        // A mask of "1101" carries over bytes 0, 1 and 3, while byte 2 keeps what the new block
        // already held. Both blocks must be at least as long as the mask's last '1'. With an empty
        // slot there is no old block, and the copy is skipped.
        for (int i = 0; i < item.strMask.length(); ++i)
          if (item.strMask[i] == '1') to[i] = from[i];
      }
      // The local copy serves the calls below and the stored one serves the script; both have to
      // change together.
      slot = fresh;
      memcpy(slotAddress, &slot, sizeof(slot));
    }
  }
  uint32_t result = 0;
  if (functions._ParseFunction)
    result = reinterpret_cast<CheckCall2>(functions._ParseFunction)(wordOf(item.strSourceCode.c_str()), slot);
  if (functions._InitFunction) result = reinterpret_cast<CheckCall1>(functions._InitFunction)(slot);
  if (!result) return 1;
  // A result other than 0 is the address of a NUL-terminated message, which is read here and not
  // released.
  const char* error = reinterpret_cast<const char*>(static_cast<uintptr_t>(result));
  WriteMessage(("Error in " + item.strFileInfo + error + "\n" + item.strErrLine).c_str());
  return 0;
}

}  // namespace

int runCheckerFunctions(uint8_t* image) {
  if (!image) return 0;
  XmlDocument doc;
  doc.setDocument(reinterpret_cast<const char*>(image + imageHeader(image).databaseOffset));
  // The items are read into a checker of their own, so those in the program database stay
  // untouched; only its registry is consulted.
  DataChecker checker;
  checker.readXml(doc);
  const DataChecker& registry = programDatabase().dataChecker;
  // The priority recorded in the image selects the pass. An item with priority 3 or more matches
  // no pass and is skipped without an error.
  for (uint32_t pass = 0; pass < 3; ++pass) {
    for (const auto& entry : checker.items()) {
      const CheckerItem& item = entry.second;
      if (item._Functions.iPriority != pass) continue;
      // Functions registered now win; the record is used for this item only,
      // so a different registered priority does not handle it a second time.
      CheckFunctions functions = item._Functions;
      const CheckFunctions registered = registry.findFunctions(item.strType);
      // The registered record replaces the image's as a whole. If the image names a parse function
      // and the registered record has only an allocation function, no parse function is called.
      if (registered.hasFunction()) functions = registered;
      // The first failure ends the run, but items handled before it keep the blocks already stored
      // in their slots.
      if (!runItem(image, item, functions)) return 0;
    }
  }
  return 1;
}

}  // namespace compiler
