// The program database document: its exact text, the round trip through it,
// the readers' tolerance of missing and misplaced elements, and reading an
// image's globals back with CMachineCodeInfo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/program_database.h"
#include "compiler/back/xml_document.h"

namespace {

using compiler::CheckerItem;
using compiler::CMachineCodeInfo;
using compiler::CStructInfo;
using compiler::DataChecker;
using compiler::ProgramDatabase;
using compiler::VarInfo_Map;
using compiler::XmlDocument;

VarInfo_Map::VarInfo_Item& setItem(VarInfo_Map& map, const char* name, const char* type, const char* ptype,
                                   const char* init, int32_t pos) {
  // The name goes in twice, as the key of the map and as the Name field. They have to agree,
  // because the document carries the field and a reader has only that to build the key from.
  VarInfo_Map::VarInfo_Item& item = map.findOrInsert(name);
  item.Name = name;
  item.Type = type;
  item.PType = ptype;
  item.Init = init;
  item.Pos = pos;
  return item;
}

std::string documentOf(const ProgramDatabase& database) {
  XmlDocument doc;
  database.writeXml(doc);
  doc.outOfElement();
  return doc.getDocument().str();
}

// A database with one of everything, values that need escaping, and numbers
// with the top bit set.
void fill(ProgramDatabase& database) {
  // Registered under the type before an item of that type is added. Nothing in this function sets
  // these four numbers on "cv", yet the document shows them in its CheckFunctions.
  database.dataChecker.registerFunctions("Point", 0x11, 0x22, 0x80000033, 2);
  database.dataChecker.addItem("cv", "Point", "a:1|b:<2>", "file.c", "12");
  // The mask, the data position and the source text are not arguments of addItem, so they are set
  // through the pointer into the checker's own item.
  CheckerItem* item = database.dataChecker.findItem("cv");
  item->strMask = "01111";
  item->dwDataPos = 0x40;
  item->strSourceCode = "x & 'y'";
  // Two steps lead to the members: the source name gives the internal name STRUCT@1, and that name
  // is the key of the member map filled on the next line.
  database.structInfo.StrcutNameMap["Point"] = "STRUCT@1";
  setItem(database.structInfo.structMembers("STRUCT@1"), "b", "LONG", "", "", 1);
  setItem(database.varInfo, "cv", "POINTER", "STRUCT@1", "ADDROF:@const_00002", 0x40);
  // Positions are written as eight hexadecimal digits of the 32-bit value, so -1 becomes FFFFFFFF
  // and has to come back as -1.
  setItem(database.varInfo, "neg", "LONG", "", "", -1);
}

std::string itemText(const char* name, const char* type, const char* ptype, const char* pos, const char* init) {
  auto element = [](const char* tag, const char* value) {
    // An empty value is written as a self-closing tag, not as an opening and closing pair.
    return *value ? std::string("<") + tag + ">" + value + "</" + tag + ">\r\n" : std::string("<") + tag + "/>\r\n";
  };
  // Pos stands before Init, and this order is part of the format: the reader finds children only
  // in the order in which they are written.
  return "<VarInfo_Item>\r\n" + element("Name", name) + element("Type", type) + element("PType", ptype) +
         element("Pos", pos) + element("Init", init) + "</VarInfo_Item>\r\n";
}

TEST(ProgramDatabaseDocument, ExactText) {
  ProgramDatabase database;
  fill(database);
  const std::string expected =
      "<Root>\r\n"
      "<DataChecker>\r\n"
      "<CheckerItem>\r\n"
      "<strName>cv</strName>\r\n"
      "<strType>Point</strType>\r\n"
      "<strInitString>a:1|b:&lt;2&gt;</strInitString>\r\n"
      "<strFileInfo>file.c</strFileInfo>\r\n"
      "<strErrLine>12</strErrLine>\r\n"
      "<strMask>01111</strMask>\r\n"
      "<strSourceCode>x &amp; 'y'</strSourceCode>\r\n"
      "<dwDataPos>00000040</dwDataPos>\r\n"
      "<CheckFunctions>\r\n"
      "<_Functions>\r\n"
      "<_InitFunction>00000011</_InitFunction>\r\n"
      "<_ParseFunction>00000022</_ParseFunction>\r\n"
      "<_Allocfunction>80000033</_Allocfunction>\r\n"
      "<iPriority>00000002</iPriority>\r\n"
      "</_Functions>\r\n"
      "</CheckFunctions>\r\n"
      "</CheckerItem>\r\n"
      "</DataChecker>\r\n"
      "<StructInfo>\r\n"
      "<StrcutNameMap>\r\n"
      "<P>\r\n<F>Point</F>\r\n<S>STRUCT@1</S>\r\n</P>\r\n"
      "</StrcutNameMap>\r\n"
      "<Structs>\r\n"
      "<P>\r\n<F>STRUCT@1</F>\r\n<VarInfo_Map>\r\n" +
      itemText("b", "LONG", "", "00000001", "") +
      "</VarInfo_Map>\r\n</P>\r\n"
      "</Structs>\r\n"
      "</StructInfo>\r\n"
      "<VarInfo_Map>\r\n" +
      itemText("cv", "POINTER", "STRUCT@1", "00000040", "ADDROF:@const_00002") +
      itemText("neg", "LONG", "", "FFFFFFFF", "") +
      "</VarInfo_Map>\r\n"
      "</Root>\r\n";
  // Compared byte for byte, with CRLF after each line. The characters <, > and & are escaped while
  // the apostrophe in the source text stays as it is.
  EXPECT_EQ(documentOf(database), expected);
}

TEST(ProgramDatabaseDocument, EmptyDatabase) {
  ProgramDatabase database;
  // The two maps inside StructInfo appear even when they are empty, so StructInfo itself is never
  // self-closing here.
  EXPECT_EQ(documentOf(database),
            "<Root>\r\n<DataChecker/>\r\n<StructInfo>\r\n<StrcutNameMap/>\r\n<Structs/>\r\n</StructInfo>\r\n"
            "<VarInfo_Map/>\r\n</Root>\r\n");
}

void expectSameItems(const VarInfo_Map& a, const VarInfo_Map& b) {
  // Equal sizes, together with every name of a being found in b, mean that both maps hold the same
  // names. An ASSERT that fails leaves this function only; the calling test goes on.
  ASSERT_EQ(a.items().size(), b.items().size());
  for (const auto& [name, item] : a.items()) {
    ASSERT_EQ(b.items().count(name), 1u) << name.str();
    const auto& other = b.items().at(name);
    EXPECT_EQ(other.Name, item.Name);
    EXPECT_EQ(other.Type, item.Type);
    EXPECT_EQ(other.PType, item.PType);
    EXPECT_EQ(other.Init, item.Init);
    EXPECT_EQ(other.Pos, item.Pos);
  }
}

TEST(ProgramDatabaseDocument, RoundTripGivesEqualMaps) {
  ProgramDatabase written;
  fill(written);
  // Empty fields and position 0 must survive as well. With 0x7FFFFFFF on the next line and -1 from
  // fill, the positions cover both ends of the signed range and the top bit.
  setItem(written.varInfo, "empty", "CHAR", "", "", 0);
  setItem(written.structInfo.structMembers("STRUCT@2"), "p", "POINTER", "CHAR", "", 0x7FFFFFFF);
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument(documentOf(written)));

  DataChecker checker;
  CStructInfo structs;
  VarInfo_Map globals;
  // All three readers work on the same document object, so each must find its own section wherever
  // the reader before it has stopped.
  EXPECT_EQ(checker.readXml(doc), 1);
  EXPECT_EQ(structs.readXml(doc), 1);
  EXPECT_EQ(globals.readXml(doc), 1);

  expectSameItems(written.varInfo, globals);
  EXPECT_EQ(structs.StrcutNameMap, written.structInfo.StrcutNameMap);
  // STRUCT@1 comes from fill and STRUCT@2 from this test; the size check also makes sure that no
  // further struct appears.
  ASSERT_EQ(structs.Structs.size(), 2u);
  for (const auto& [name, members] : written.structInfo.Structs) expectSameItems(members, structs.Structs.at(name));

  ASSERT_EQ(checker.items().size(), 1u);
  const CheckerItem& in = written.dataChecker.items().at("cv");
  const CheckerItem& out = checker.items().at("cv");
  EXPECT_EQ(out.strName, in.strName);
  EXPECT_EQ(out.strType, in.strType);
  EXPECT_EQ(out.strInitString, in.strInitString);
  EXPECT_EQ(out.strFileInfo, in.strFileInfo);
  EXPECT_EQ(out.strErrLine, in.strErrLine);
  EXPECT_EQ(out.strMask, in.strMask);
  EXPECT_EQ(out.strSourceCode, in.strSourceCode);
  EXPECT_EQ(out.dwDataPos, in.dwDataPos);
  EXPECT_EQ(out._Functions._InitFunction, 0x11u);
  EXPECT_EQ(out._Functions._ParseFunction, 0x22u);
  EXPECT_EQ(out._Functions._Allocfunction, 0x80000033u);
  EXPECT_EQ(out._Functions.iPriority, 2u);
  // The registry does not travel with the document.
  EXPECT_FALSE(checker.findFunctions("Point").hasFunction());
}

TEST(ProgramDatabaseDocument, VariableReaderKeepsWhatEarlierEntriesLeft) {
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument(
      "<Root><VarInfo_Map>"
      "<VarInfo_Item><Name>a</Name><Type>LONG</Type><PType>X</PType><Pos>4</Pos><Init>1</Init></VarInfo_Item>"
      // Missing children keep the values of the entry before.
      "<VarInfo_Item><Name>b</Name><Other>skipped</Other></VarInfo_Item>"
      // Children are found only in the written order: Pos before Name is
      // not seen; a number that does not scan changes nothing.
      "<VarInfo_Item><Pos>8</Pos><Name>c</Name><Init>3</Init></VarInfo_Item>"
      "<VarInfo_Item><Name>d</Name><Pos>zz</Pos></VarInfo_Item>"
      "</VarInfo_Map></Root>"));
  VarInfo_Map globals;
  // Not part of the document. It is still there after reading, since this reader adds to the map
  // and does not empty it first: kept, a, b, c and d make the five items.
  setItem(globals, "kept", "CHAR", "", "", 1);
  EXPECT_EQ(globals.readXml(doc), 1);
  const auto& items = globals.items();
  ASSERT_EQ(items.size(), 5u);
  // Entry b gives nothing but its name, so type, pointer type, position and initial value are
  // those of a.
  EXPECT_EQ(items.at("b").Type.str(), "LONG");
  EXPECT_EQ(items.at("b").PType.str(), "X");
  EXPECT_EQ(items.at("b").Pos, 4);
  EXPECT_EQ(items.at("b").Init.str(), "1");
  // The Pos of 8 stands before Name and is passed over, so the 4 from entry a is still in force.
  // Init comes after Name and is taken.
  EXPECT_EQ(items.at("c").Pos, 4);
  EXPECT_EQ(items.at("c").Init.str(), "3");
  // "zz" is no hexadecimal number, so the 4 survives this entry too.
  EXPECT_EQ(items.at("d").Pos, 4);
  EXPECT_EQ(items.at("kept").Type.str(), "CHAR");

  XmlDocument none;
  ASSERT_TRUE(none.setDocument("<Root><Other/></Root>"));
  // A missing section counts as success and leaves the map as it was. CStructInfo differs: it
  // empties its maps even then.
  EXPECT_EQ(globals.readXml(none), 1);
  EXPECT_EQ(globals.items().size(), 5u);
}

TEST(ProgramDatabaseDocument, StructReaderStartsEachEntryEmptyAndEmptiesFirst) {
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument(
      "<Root><StructInfo><Structs>"
      "<P><F>STRUCT@1</F><VarInfo_Map><VarInfo_Item><Name>x</Name><Type>LONG</Type></VarInfo_Item>"
      "</VarInfo_Map></P>"
      "<P><VarInfo_Map/></P>"
      "</Structs></StructInfo></Root>"));
  CStructInfo structs;
  // Leftovers that reading must remove: this name and the members of STRUCT@9 are gone afterwards,
  // although the document has no StrcutNameMap at all.
  structs.StrcutNameMap["old"] = "STRUCT@9";
  structs.structMembers("STRUCT@9");
  EXPECT_EQ(structs.readXml(doc), 1);
  EXPECT_TRUE(structs.StrcutNameMap.empty());
  ASSERT_EQ(structs.Structs.size(), 2u);
  EXPECT_EQ(structs.Structs.at("STRUCT@1").items().at("x").Type.str(), "LONG");
  // The second entry has no F element. Its name is empty and not STRUCT@1, and its member map does
  // not inherit x, so nothing carries over between struct entries.
  EXPECT_TRUE(structs.Structs.at("").items().empty());

  XmlDocument none;
  ASSERT_TRUE(none.setDocument("<Root/>"));
  structs.StrcutNameMap["old"] = "STRUCT@9";
  // Without a StructInfo element the result is still 1, and the maps are emptied all the same.
  EXPECT_EQ(structs.readXml(none), 1);
  EXPECT_TRUE(structs.Structs.empty());
  EXPECT_TRUE(structs.StrcutNameMap.empty());
}

TEST(ProgramDatabaseDocument, CheckerReaderKeepsTheLaterItemOfAName) {
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument(
      "<Root><DataChecker>"
      "<CheckerItem><strName>v</strName><strType>T</strType><dwDataPos>10</dwDataPos><CheckFunctions><_Functions>"
      "<_InitFunction>5</_InitFunction><iPriority>1</iPriority></_Functions></CheckFunctions></CheckerItem>"
      "<CheckerItem><strName>v</strName><dwDataPos>20</dwDataPos></CheckerItem>"
      "<CheckerItem><strName>w</strName><CheckFunctions/></CheckerItem>"
      "</DataChecker></Root>"));
  DataChecker checker;
  EXPECT_EQ(checker.readXml(doc), 1);
  ASSERT_EQ(checker.items().size(), 2u);
  const CheckerItem& v = checker.items().at("v");
  // The text "20" is read as hexadecimal, giving 32. The second v replaces the first under the
  // same key, so two items remain out of three.
  EXPECT_EQ(v.dwDataPos, 0x20u);
  // The second v has no strType. The T was carried over from the item read before it, not merged
  // from the stored v.
  EXPECT_EQ(v.strType.str(), "T");
  // Items without functions keep those of the item read before them.
  EXPECT_EQ(v._Functions._InitFunction, 5u);
  // An empty CheckFunctions element counts like a missing one: w still has the priority 1 read
  // with the first item.
  EXPECT_EQ(checker.items().at("w")._Functions.iPriority, 1u);

  DataChecker empty;
  XmlDocument none;
  ASSERT_TRUE(none.setDocument("<Root/>"));
  EXPECT_EQ(empty.readXml(none), 1);
  EXPECT_TRUE(empty.items().empty());
}

// An image as the loader lays it out, with only what the reader looks at:
// the header words at bytes 5 and 61, a data block and the document text.
std::vector<uint8_t> imageWith(const std::string& document, uint32_t dataSize) {
  // Laid out as 69 bytes for the header, then the data, then the document with its terminator.
  // With 64 bytes of data the document starts at 133.
  std::vector<uint8_t> image(69 + dataSize + document.size() + 1, 0);
  compiler::CodeImageHeader header{};
  header.jumpOpcode = 0xE9;
  header.dataOffset = 69;
  header.dataSize = dataSize;
  header.databaseOffset = 69 + dataSize;
  // The stored size includes the terminating zero, so it is one more than the length of the text.
  header.databaseSize = static_cast<uint32_t>(document.size() + 1);
  memcpy(image.data(), &header, sizeof(header));
  memcpy(image.data() + header.databaseOffset, document.c_str(), document.size() + 1);
  return image;
}

TEST(MachineCodeInfo, GlobalsOfAnImageByAddress) {
  ProgramDatabase database;
  setItem(database.varInfo, "beta", "LONG", "", "", 12);
  setItem(database.varInfo, "alpha", "DOUBLE", "", "0.5", 4);
  setItem(database.varInfo, "@const_00001", "LONG", "", "", 8);
  setItem(database.varInfo, "zero", "LONG", "", "", 0);
  setItem(database.varInfo, "gamma", "LONG", "", "", 0x20);
  setItem(database.structInfo.structMembers("STRUCT@1"), "m", "CHAR", "", "", 0);
  std::vector<uint8_t> image = imageWith(documentOf(database), 64);
  // A global's address is the start of the data block plus its Pos, so alpha with position 4 is at
  // data + 4. The vector must not be resized from here on, as that could move the image away from
  // these addresses.
  const uintptr_t data = reinterpret_cast<uintptr_t>(image.data()) + 69;

  CMachineCodeInfo info;
  // A null image is refused with 0 and must not stop the object from attaching a real one
  // afterwards.
  EXPECT_EQ(info.attachImage(nullptr), 0);
  ASSERT_EQ(info.attachImage(image.data()), 1);
  EXPECT_EQ(info.attachedImage(), image.data());
  // All five globals are read; the filtering applies to the address table alone.
  EXPECT_EQ(info.varInfo().items().size(), 5u);
  EXPECT_EQ(info.structInfo().Structs.count("STRUCT@1"), 1u);
  // The compiler's own names and globals without a position are not entered.
  EXPECT_EQ(info.addressTable().size(), 3u);
  EXPECT_EQ(info.variableNameAt(data + 4).str(), "alpha");
  EXPECT_EQ(info.variableNameAt(data + 8).str(), "");
  EXPECT_EQ(info.variableNameAt(data).str(), "");
  EXPECT_EQ(info.variableNameAt(0).str(), "");

  // Address 0 asks for the first variable. Any other address must be that of an entered variable:
  // data + 4 leads on to beta, while data + 5 gives an empty name and not the next one up.
  EXPECT_EQ(info.nextVariableName(0).str(), "alpha");
  EXPECT_EQ(info.nextVariableName(data + 4).str(), "beta");
  EXPECT_EQ(info.nextVariableName(data + 12).str(), "gamma");
  EXPECT_EQ(info.nextVariableName(data + 0x20).str(), "");
  EXPECT_EQ(info.nextVariableName(data + 5).str(), "");

  // The same image again is not read again.
  image[69 + 64] = 0;
  // The first byte of the document has just been set to zero, so reading it again would find no
  // globals. The five that remain show that attaching the same address does no new reading.
  EXPECT_EQ(info.attachImage(image.data()), 1);
  EXPECT_EQ(info.varInfo().items().size(), 5u);

  // Also forgets the attached address. The next attach of the same image therefore reads it afresh
  // and now meets the emptied document.
  info.clear();
  EXPECT_EQ(info.attachedImage(), nullptr);
  EXPECT_TRUE(info.addressTable().empty());
  EXPECT_EQ(info.nextVariableName(0).str(), "");
  // A document that does not parse leaves the maps empty.
  EXPECT_EQ(info.attachImage(image.data()), 1);
  EXPECT_TRUE(info.varInfo().items().empty());
  EXPECT_TRUE(info.addressTable().empty());
}

TEST(ProgramDatabase, ClearingForACompilationKeepsTheRegistry) {
  ProgramDatabase database;
  fill(database);
  database.fileManager.addFile("main.c", "");
  database.clearForCompilation();
  EXPECT_TRUE(database.dataChecker.items().empty());
  EXPECT_TRUE(database.structInfo.Structs.empty());
  EXPECT_TRUE(database.structInfo.StrcutNameMap.empty());
  EXPECT_TRUE(database.varInfo.items().empty());
  // The items are gone but the functions registered for Point stay, so a later compilation can use
  // the type without registering it again.
  EXPECT_EQ(database.dataChecker.findFunctions("Point")._ParseFunction, 0x22u);
  // The file added before the call is still listed. Whoever wants an empty list has to clear the
  // file manager separately.
  EXPECT_EQ(database.fileManager.fileList().size(), 1u);
  EXPECT_EQ(&compiler::programDatabase(), &compiler::programDatabase());
}

}  // namespace
