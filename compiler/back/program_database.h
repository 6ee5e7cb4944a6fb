// The program database: what the run-time still needs of a compiled script
// beyond its machine code — checked variables, source files and line map,
// struct layouts and global variables. The one process-wide ProgramDatabase
// is filled during a compile and a load, written as an XML document into
// every image, and read back from an image by CMachineCodeInfo. Readers never
// fail on a missing element: they read nothing and report success. Not
// thread-safe: one compile or load at a time.
#pragma once
#include <cstdint>
#include <map>

#include "compiler/back/data_checker.h"
#include "compiler/back/file_manager.h"
#include "compiler/back/mfc_string.h"

namespace compiler {

class XmlDocument;

class VarInfo_Map {
 public:
  // One global variable, or one member of a struct.
  class VarInfo_Item {
   public:
    virtual ~VarInfo_Item() = default;

    // reading == false: writes a "VarInfo_Item" element and returns 1.
    // reading == true: reads the next "VarInfo_Item" child, each child found
    // replacing its field; 0 when no further item follows.
    int exchangeXml(XmlDocument& doc, bool reading);

    mfc_rep::String Name;
    mfc_rep::String Type;   // type word ("POINTER", "STRUCT@3", "LONG" ...)
    mfc_rep::String PType;  // the type inside the brackets, or empty
    mfc_rep::String Init;   // initial-value text; empty for a struct member
    // Data-block offset of a global, offset inside the struct of a member;
    // below 1: no storage position.
    int32_t Pos = 0;
  };

  virtual ~VarInfo_Map() = default;

  // The item of `name`; an empty item (empty texts, Pos 0) is inserted first
  // when there is none.
  VarInfo_Item& findOrInsert(const mfc_rep::String& name) { return m_items[name]; }
  const std::map<mfc_rep::String, VarInfo_Item>& items() const { return m_items; }
  void clear() { m_items.clear(); }

  // "VarInfo_Map" with one "VarInfo_Item" per entry, in name order. Returns 1.
  int writeXml(XmlDocument& doc) const;
  // Reads the "VarInfo_Map" child of the current element, if any, into this
  // map without emptying it first. Returns 1.
  int readXml(XmlDocument& doc);

 private:
  std::map<mfc_rep::String, VarInfo_Item> m_items;
};

class CStructInfo {
 public:
  virtual ~CStructInfo() = default;

  void clear();
  // The member map of struct `name`, inserted empty when new.
  VarInfo_Map& structMembers(const mfc_rep::String& name) { return Structs[name]; }

  // "StructInfo" with "StrcutNameMap" and "Structs". Returns 1.
  int writeXml(XmlDocument& doc) const;
  // Empties both maps, then reads the "StructInfo" child of the current
  // element, if any. Returns 1.
  int readXml(XmlDocument& doc);

  std::map<mfc_rep::String, VarInfo_Map> Structs;          // struct type name to members
  std::map<mfc_rep::String, mfc_rep::String> StrcutNameMap;  // from the symbol table's name maps
};

struct ProgramDatabase {
  DataChecker dataChecker;
  FileManager fileManager;
  CStructInfo structInfo;
  VarInfo_Map varInfo;

  // What a new compilation starts from: no checked-variable items (the
  // checker registry stays), no structs, no globals.
  void clearForCompilation();

  // Adds "Root" after the current position and writes into it the
  // "DataChecker", "StructInfo" and "VarInfo_Map" elements. The document is
  // left inside "Root" after them, where the loader adds the debug
  // information when the debug flag is set before it goes out of "Root".
  void writeXml(XmlDocument& doc) const;
};

// The one program database of the process.
ProgramDatabase& programDatabase();

// What the run-time reads back from one image's program database: its
// globals, its structs and a table from each global's run-time address to
// its name.
class CMachineCodeInfo {
 public:
  virtual ~CMachineCodeInfo() = default;

  // Reads the document of `image` unless it is the image attached already.
  // Returns 0 for a null image, else 1 (a document that does not parse leaves
  // the maps empty).
  int attachImage(const uint8_t* image);
  // Forgets the image and empties the maps.
  void clear();

  // The global at exactly `address`; empty when there is none.
  mfc_rep::String variableNameAt(uintptr_t address) const;
  // Address order: 0 gives the first global, an address in the table the one
  // after it; empty after the last and for an address not in the table.
  mfc_rep::String nextVariableName(uintptr_t address) const;

  const uint8_t* attachedImage() const { return m_pImage; }
  VarInfo_Map& varInfo() { return m_VarInfo; }
  CStructInfo& structInfo() { return m_StructInfo; }
  const std::map<uintptr_t, mfc_rep::String>& addressTable() const { return m_AddressTable; }

 private:
  const uint8_t* m_pImage = nullptr;
  VarInfo_Map m_VarInfo;
  CStructInfo m_StructInfo;
  std::map<uintptr_t, mfc_rep::String> m_AddressTable;
};

}  // namespace compiler
