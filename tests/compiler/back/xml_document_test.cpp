// The XML document: the written text layout, parse errors with their offsets,
// navigation, escaping and round trips.
#include "compiler/back/xml_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"

namespace {

using compiler::XmlDocument;

// Comparisons go through the whole text as a std::string, so tag spacing and line breaks count as
// much as the elements do.
std::string text(const XmlDocument& doc) { return doc.getDocument().str(); }

TEST(XmlWriter, RootWithOneEmptyChildIsOpenedAroundIt) {
  XmlDocument doc;
  EXPECT_EQ(doc.getMessage().str(), "Empty document");
  EXPECT_FALSE(doc.isWellFormed());
  // A childless element is written as one empty tag. Adding a child after intoElement has to turn
  // "<Root/>" into a start tag and put "</Root>" behind the child.
  ASSERT_TRUE(doc.addElement("Root"));
  EXPECT_EQ(text(doc), "<Root/>\r\n");
  ASSERT_TRUE(doc.intoElement());
  ASSERT_TRUE(doc.addElement("DataChecker"));
  EXPECT_EQ(text(doc), "<Root>\r\n<DataChecker/>\r\n</Root>\r\n");
  EXPECT_TRUE(doc.isWellFormed());
}

TEST(XmlWriter, NestedValuesOneElementPerLine) {
  XmlDocument doc;
  doc.addElement("Root");
  doc.intoElement();
  doc.addElement("VarInfo_Map");
  doc.intoElement();
  doc.addElement("VarInfo_Item");
  doc.intoElement();
  doc.addElement("Name", "g");
  doc.addElement("Type", "POINTER(STRUCT@1)");
  doc.addElement("Pos", "00000010");
  doc.addElement("Init");
  // Leaving VarInfo_Item makes it the main position and the second call makes it VarInfo_Map, so
  // StructInfo is added behind the map as its sibling under Root. With one call fewer it would
  // land inside the map.
  doc.outOfElement();
  doc.outOfElement();
  doc.addElement("StructInfo");
  doc.outOfElement();
  EXPECT_EQ(text(doc),
            "<Root>\r\n"
            "<VarInfo_Map>\r\n"
            "<VarInfo_Item>\r\n"
            "<Name>g</Name>\r\n"
            "<Type>POINTER(STRUCT@1)</Type>\r\n"
            "<Pos>00000010</Pos>\r\n"
            "<Init/>\r\n"
            "</VarInfo_Item>\r\n"
            "</VarInfo_Map>\r\n"
            "<StructInfo/>\r\n"
            "</Root>\r\n");
  // The index follows every edit: a parse of the same text gives the same reads.
  XmlDocument again;
  ASSERT_TRUE(again.setDocument(doc.getDocument()));
  // The edited document and the freshly parsed one go through the same reads, so a position kept
  // wrongly during the edits shows up as a difference between the two passes.
  for (XmlDocument* d : {&doc, &again}) {
    d->resetPosition();
    ASSERT_TRUE(d->findElement("Root"));
    ASSERT_TRUE(d->findChildElement("VarInfo_Map"));
    ASSERT_TRUE(d->intoElement());
    ASSERT_TRUE(d->findChildElement("VarInfo_Item"));
    ASSERT_TRUE(d->intoElement());
    ASSERT_TRUE(d->findChildElement("Type"));
    EXPECT_EQ(d->getChildData().str(), "POINTER(STRUCT@1)");
    ASSERT_TRUE(d->findChildElement("Init"));
    EXPECT_EQ(d->getChildData().str(), "");
    EXPECT_FALSE(d->findChildElement("Name"));  // searches go forward only
  }
}

TEST(XmlWriter, NodeFlags) {
  XmlDocument doc;
  doc.addElement("R");
  doc.intoElement();
  // kSpacedEmpty puts the space into "<a />", and kNoLineBreaks leaves a and b on one line. The
  // break after b is there again because c is added without that flag.
  doc.addElement("a", nullptr, XmlDocument::kSpacedEmpty);
  doc.addElement("b", "x", XmlDocument::kNoLineBreaks);
  EXPECT_FALSE(doc.addElement("c", "value", XmlDocument::kNoEndTag));  // refused
  // An element without an end tag can hold no value, hence the refusal above. Here c is written as
  // a bare "<c>", and d follows it under R instead of going inside it.
  doc.addElement("c", nullptr, XmlDocument::kNoEndTag);
  // A CDATA section ends at the first "]]>", so the value is split inside that sequence: one
  // section holds "1]]", the next holds ">2", and read together they give "1]]>2".
  doc.addElement("d", "1]]>2", XmlDocument::kWithCdata);
  EXPECT_EQ(text(doc), "<R>\r\n<a /><b>x</b>\r\n<c>\r\n<d><![CDATA[1]]]]><![CDATA[>2]]></d>\r\n</R>\r\n");
  XmlDocument back;
  // The result is not asserted because the unended c makes this text not well formed. The elements
  // stay readable after such an error, which the search for b relies on.
  back.setDocument(doc.getDocument());
  back.findElement("R");
  ASSERT_TRUE(back.findChildElement("b"));
  EXPECT_EQ(back.getChildData().str(), "x");
}

TEST(XmlWriter, OpeningAnEmptyElementNeverLeavesAnotherEmptyTag) {
  struct Case {
    const char *text, *opened;
  };
  // Opening the tag takes away its closing "/" and, in the first row, the space before it.
  // Dropping the space in the second row too would leave "<a b/>", which is an empty tag again,
  // and the new child would fall outside it.
  const Case cases[] = {
      {"<a x='1' />", "<a x='1'>\r\n<b/>\r\n</a>"},
      {"<a b/ />", "<a b/ >\r\n<b/>\r\n</a>"},  // a stray "/" stays apart from ">"
  };
  for (const Case& c : cases) {
    XmlDocument doc;
    ASSERT_TRUE(doc.setDocument(c.text));
    ASSERT_TRUE(doc.findElement());
    ASSERT_TRUE(doc.addChildElement("b"));
    EXPECT_EQ(text(doc), c.opened) << c.text;
    XmlDocument again;
    EXPECT_TRUE(again.setDocument(doc.getDocument())) << c.text;
    EXPECT_TRUE(again.findChildElement("b")) << c.text;
  }
}

TEST(XmlWriter, ChildFlagAddsUnderTheMainPosition) {
  XmlDocument doc;
  EXPECT_FALSE(doc.addChildElement("x"));  // needs a main position
  doc.addElement("R");
  ASSERT_TRUE(doc.addChildElement("first", "1"));
  ASSERT_TRUE(doc.addChildElement("second", "2"));
  // addChildElement moves the child position to the new element and leaves the main position on R,
  // which is why "second" lands behind "first" and not inside it.
  EXPECT_EQ(doc.getChildTagName().str(), "second");
  EXPECT_EQ(doc.getTagName().str(), "R");
  EXPECT_EQ(text(doc), "<R>\r\n<first>1</first>\r\n<second>2</second>\r\n</R>\r\n");
}

TEST(XmlWriter, InsertingBetweenSiblingsKeepsOneElementPerLine) {
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument("<R><a>1</a><c>3</c></R>"));
  ASSERT_TRUE(doc.findElement("R"));
  ASSERT_TRUE(doc.intoElement());
  ASSERT_TRUE(doc.findElement("a"));
  // addElement inserts behind the main position and moves it to the new element, so b2 follows b
  // although both calls come after a single search for a.
  ASSERT_TRUE(doc.addElement("b", "2"));
  ASSERT_TRUE(doc.addElement("b2", "<&>"));
  // Line breaks appear around the inserted elements alone. The text that was parsed keeps its own
  // layout, with no break after "<R>" or before "</R>".
  EXPECT_EQ(text(doc), "<R><a>1</a>\r\n<b>2</b>\r\n<b2>&lt;&amp;&gt;</b2>\r\n<c>3</c></R>");
  // The records after the insertion moved with the text.
  ASSERT_TRUE(doc.findElement("c"));
  EXPECT_EQ(doc.getData().str(), "3");
  EXPECT_EQ(doc.getOuterText().str(), "<c>3</c>");
  doc.outOfElement();
  // This text was parsed without a final line break, so the root's outer text is the whole
  // document. Its end must have moved along with the insertions.
  EXPECT_EQ(doc.getOuterText().str(), text(doc));
}

// A document written by appending (where no record lies after an insertion)
// and then edited in its middle: every later record still finds its text.
TEST(XmlWriter, InsertingAfterAppendsMovesTheLaterRecords) {
  XmlDocument doc;
  doc.addElement("R");
  // The children are e0 to e49, with their own number as the value, so a record that points at the
  // wrong text gives a wrong number in the loop below.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(doc.addChildElement(("e" + std::to_string(i)).c_str(), std::to_string(i).c_str()));
  doc.resetPosition();
  ASSERT_TRUE(doc.findElement("R"));
  ASSERT_TRUE(doc.intoElement());
  ASSERT_TRUE(doc.findElement("e0"));
  // In the one-element-per-line layout "<inserted>x</inserted>" and its break take 24 bytes, so
  // the records of e1 to e49 must all move by 24.
  ASSERT_TRUE(doc.addElement("inserted", "x"));
  for (int i = 1; i < 50; ++i) {
    ASSERT_TRUE(doc.findElement(("e" + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(doc.getData().str(), std::to_string(i));
  }
  ASSERT_TRUE(doc.addElement("last", "y"));
  doc.outOfElement();
  // An element's outer text stops at its end tag, while the document also holds the line break
  // written after the root.
  EXPECT_EQ(doc.getOuterText().str() + "\r\n", text(doc));
  XmlDocument again;
  ASSERT_TRUE(again.setDocument(mfc_rep::String(text(doc))));
  EXPECT_EQ(text(again), text(doc));
}

TEST(XmlEscaping, ElementTextKeepsQuotesAttributeValuesEscapeThem) {
  struct Case {
    const char* value;
    uint32_t flags;
    const char* escaped;
  };
  // With kKeepReferences an "&" stays if a complete reference follows. "&x " has no ";" and "&1;"
  // starts its name with a digit, so both are escaped. Without the flag "&amp;" becomes
  // "&amp;amp;", which is what makes such a value read back unchanged.
  const Case cases[] = {
      {"a<b & 'c' \"d\">", 0, "a&lt;b &amp; 'c' \"d\"&gt;"},
      {"a<b & 'c' \"d\">", XmlDocument::kEscapeQuotes, "a&lt;b &amp; &apos;c&apos; &quot;d&quot;&gt;"},
      {"&amp; &#65; &x_1.-:; &x &1;", XmlDocument::kKeepReferences, "&amp; &#65; &x_1.-:; &amp;x &amp;1;"},
      {"&amp;", 0, "&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlDocument::escapeText(c.value, c.flags).str(), c.escaped) << c.value;
}

TEST(XmlEscaping, Unescaping) {
  struct Case {
    const char *text, *plain;
  };
  // The text is decoded in one pass and the output is not read again, so "&amp;lt;" gives "&lt;"
  // and not "<". A reference that can't be decoded, such as an unknown name, a zero code or a
  // missing ";", stays in the text as it is.
  const Case cases[] = {
      {"&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
      {"&#x41;&#65;", "AA"},
      {"&#233;", "\xC3\xA9"},            // two UTF-8 bytes
      {"&#x20AC;", "\xE2\x82\xAC"},      // three
      {"&#xFFFF;", "\xEF\xBF\xBF"},      // ";" exactly 7 characters after "&"
      {"&#x10000;", "&#x10000;"},        // ";" too far: stays
      {"&#99999;", "\xF0\x98\x9A\x9F"},  // above 0xFFFF: four bytes, not a cut code
      {"&foo;", "&foo;"},
      {"&#0;", "&#0;"},
      {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
      {"a & b", "a & b"},
      {"&amp;lt;", "&lt;"},
      {"&lt", "&lt"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlDocument::unescapeText(c.text).str(), c.plain) << c.text;
}

TEST(XmlRoundTrip, ValuesReadBackUnchanged) {
  // The hard values are those holding "]]>", which must be split in CDATA, those that look like
  // references, which must not turn into "A" or "&", and bytes that are not valid UTF-8, which
  // must pass through untouched.
  const std::vector<std::string> values = {
      "plain", "<tag> & 'quote' \"dq\"", "x]]>y", "]]>", "a\tb", "\xC3\xA9\x80\xFF", "&#65;", "&amp;"};
  XmlDocument doc;
  doc.addElement("Root");
  doc.intoElement();
  for (const std::string& v : values) doc.addElement("V", v.c_str());
  for (const std::string& v : values) doc.addElement("C", v.c_str(), XmlDocument::kWithCdata);
  doc.outOfElement();
  XmlDocument back;
  ASSERT_TRUE(back.setDocument(doc.getDocument())) << back.getMessage().str();
  // The searches below go forward from the last child found. They work in one pass because all V
  // elements were written before the C elements and in the order of the values.
  ASSERT_TRUE(back.findElement("Root"));
  for (const char* name : {"V", "C"})
    for (const std::string& v : values) {
      ASSERT_TRUE(back.findChildElement(name));
      EXPECT_EQ(back.getChildData().str(), v) << name;
    }
}

// One text with the expected verdict and the complete message, which is empty for a well formed
// text.
struct ParseCase {
  const char* text;
  bool wellFormed;
  const char* message;
};

TEST(XmlParse, ErrorsKeepTheFirstMessageWithItsOffset) {
  // Offsets count bytes from zero: in "<a><b></a>" b starts at 3 and the end tag at 6. When an end
  // tag closes over several open elements, the message names the innermost one, as b in the
  // "<x><a><b></x>" row. A ">" inside quotes or inside the doctype's brackets does not end the
  // tag, so those rows are unterminated.
  const ParseCase cases[] = {
      {"", false, "Empty document"},
      {"  \r\n", false, "No root element"},
      {"</a>", false, "No root element"},  // replaces the end-tag message
      {"<a/><b/>", false, "Root element has sibling"},
      {"<a><b></a>", false, "End tag 'a' at offset 6 does not match start tag 'b' at offset 3"},
      {"<x><a><b></x>", false, "End tag 'x' at offset 9 does not match start tag 'b' at offset 6"},
      {"<a>", false, "Element 'a' at offset 0 not ended"},
      // b's children and b itself end up beside a: the sibling message wins.
      {"<a><b>", false, "Root element has sibling"},
      {"<a>text", false, "Element 'a' at offset 0 not ended"},
      {"<a></b></a>", false, "No start tag for end tag 'b' at offset 3"},
      {"<a><1></a>", false, "Incorrect tag name character at offset 4"},
      {"<a>< b</a>", false, "Incorrect tag name character at offset 4"},
      {"<a></1></a>", false, "Incorrect tag at offset 5"},
      {"<a><!-x--></a>", false, "Incorrect comment tag at offset 6"},
      {"<a><![X[y]]></a>", false, "Incorrect ! tag at offset 6"},
      {"<a><!x></a>", false, "Incorrect ! tag at offset 5"},
      {"<a><!-- open", false, "Comment at offset 3 unterminated"},
      {"<a><![CDATA[x", false, "CDATA Section at offset 3 unterminated"},
      {"<a><?pi", false, "Processing instruction at offset 3 unterminated"},
      {"<a x='>", false, "No root element"},  // no element was read
      {"<r><a x='>", false, "Element tag at offset 3 unterminated"},
      {"<a></a", false, "Element end tag at offset 3 unterminated"},
      {"<r><!DOCTYPE a [<!ENTITY e 'x'>]", false, "Doctype at offset 3 unterminated"},
      {"<a>x</a><", false, "tag at offset 8 unterminated"},
      {"<A></a>", false, "No start tag for end tag 'a' at offset 3"},
      {"<?xml version=\"1.0\"?>\r\n<!DOCTYPE a [<!ENTITY e \"x\">]>\r\n<a x='1>2' y=\"/>\"><b/><c x=''/></a>\r\n",
       true, ""},
      {"<a><b></b ></a>", true, ""},
      {"<\xC3\xA9l>x</\xC3\xA9l>", true, ""},  // name bytes above 0x7A
  };
  for (const ParseCase& c : cases) {
    XmlDocument doc;
    EXPECT_EQ(doc.setDocument(c.text), c.wellFormed) << c.text;
    EXPECT_EQ(doc.isWellFormed(), c.wellFormed) << c.text;
    EXPECT_EQ(doc.getMessage().str(), c.message) << c.text;
  }
}

TEST(XmlParse, NamesIgnoreCaseUnderDocumentFlag8) {
  XmlDocument doc;
  // The flag must be set before the text is parsed, because start and end tags are matched during
  // the parse. Without it "<b>1</B>" would be an error, like "<A></a>" in the table above.
  doc.setDocumentFlags(XmlDocument::kIgnoreCase);
  EXPECT_TRUE(doc.setDocument("<A><b>1</B></a>"));
  ASSERT_TRUE(doc.findElement("a"));
  ASSERT_TRUE(doc.findChildElement("B"));
  EXPECT_EQ(doc.getChildData().str(), "1");
}

TEST(XmlParse, UnclosedChildIsCutToItsStartTagAndItsChildrenMoveUp) {
  XmlDocument doc;
  // The end tag of a finds b still open. The parse reports the error but keeps a usable tree, in
  // which b loses its content and c and d become its siblings.
  EXPECT_FALSE(doc.setDocument("<a><b><c>1</c><d>2</d></a>"));
  ASSERT_TRUE(doc.findElement("a"));
  std::vector<std::string> children;
  while (doc.findChildElement()) children.push_back(doc.getChildTagName().str());
  EXPECT_EQ(children, (std::vector<std::string>{"b", "c", "d"}));
  doc.resetPosition();
  doc.findElement("a");
  doc.intoElement();
  ASSERT_TRUE(doc.findElement("b"));
  // The cut element covers its start tag alone, so its data is empty although text and elements
  // follow it in the document.
  EXPECT_EQ(doc.getOuterText().str(), "<b>");
  EXPECT_EQ(doc.getData().str(), "");
  ASSERT_TRUE(doc.findElement("d"));
  EXPECT_EQ(doc.getData().str(), "2");
  EXPECT_EQ(doc.getElementPath().str(), "/a/d");
}

TEST(XmlNavigation, FindsIntoAndOut) {
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument("<R><P><F>1</F></P><Q/><P><F>2</F><S>s</S></P></R>"));
  EXPECT_TRUE(doc.findChildElement("P"));  // moves to the root first
  EXPECT_EQ(doc.getTagName().str(), "R");
  EXPECT_FALSE(doc.findChildElement("Z"));  // nothing moves
  EXPECT_EQ(doc.getChildTagName().str(), "P");
  // The child position is still on the first P, since the failed search for Z moved nothing. The
  // search goes on from there, passes Q and reaches the second P.
  ASSERT_TRUE(doc.findChildElement("P[2]"));  // a name is compared up to "["
  // With a child position set, intoElement makes that child the main element. Without one, as
  // further down, it goes inside the main element and leaves no main position.
  ASSERT_TRUE(doc.intoElement());
  EXPECT_EQ(doc.getTagName().str(), "P");
  // The index counts siblings of the same name. An element that is alone with its name, such as S
  // or Q, gets none.
  EXPECT_EQ(doc.getElementPath().str(), "/R/P[2]");
  EXPECT_EQ(doc.getData().str(), "");  // it has child elements
  EXPECT_EQ(doc.getInnerText().str(), "<F>2</F><S>s</S>");
  ASSERT_TRUE(doc.findChildElement("S"));
  EXPECT_EQ(doc.getChildData().str(), "s");
  ASSERT_TRUE(doc.intoElement());
  EXPECT_EQ(doc.getElementPath().str(), "/R/P[2]/S");
  ASSERT_TRUE(doc.outOfElement());
  // Leaving an element keeps it as the child position of its parent, so a loop over the children
  // can go into one, come back out and carry on with the next.
  EXPECT_EQ(doc.getChildTagName().str(), "S");
  ASSERT_TRUE(doc.outOfElement());
  EXPECT_EQ(doc.getTagName().str(), "R");
  // R is the root, so there is nothing to go out to. The call fails and the position stays on R,
  // as the later tag name check shows.
  EXPECT_FALSE(doc.outOfElement());
  EXPECT_FALSE(doc.findElement());  // the root has no sibling
  EXPECT_EQ(doc.getTagName().str(), "R");
  doc.resetPosition();
  ASSERT_TRUE(doc.findElement("R"));
  ASSERT_TRUE(doc.intoElement());   // inside R with no main position
  EXPECT_FALSE(doc.intoElement());  // needs one
  ASSERT_TRUE(doc.findElement("Q"));
  EXPECT_EQ(doc.getElementPath().str(), "/R/Q");
}

TEST(XmlNavigation, DataSkipsCommentsAndTakesCdataAsItStands) {
  XmlDocument doc;
  ASSERT_TRUE(doc.setDocument("<a>x &lt; y<!-- c --><?p q?><![CDATA[<&amp;>]]>z</a>"));
  doc.findElement("a");
  // The pieces are joined in order: "x < y" from unescaped text, "<&amp;>" from the CDATA section
  // with its reference left alone, then "z".
  EXPECT_EQ(doc.getData().str(), "x < y<&amp;>z");
}

TEST(XmlFiles, SaveAndLoadByteForByte) {
  const std::string path = std::string(TAVRO_TEST_BIN_DIR) + "/xml_files_test.xml";
  XmlDocument doc;
  doc.addElement("Root", "caf\xC3\xA9");
  ASSERT_TRUE(doc.save(path.c_str()));
  // The 20 bytes are 6 for "<Root>", 5 for the value, whose last letter takes two bytes, 7 for
  // "</Root>" and 2 for the line break.
  EXPECT_EQ(doc.getMessage().str(), "Wrote 20 bytes");
  XmlDocument back;
  ASSERT_TRUE(back.load(path.c_str()));
  EXPECT_EQ(back.getMessage().str(), "Read 20 bytes");
  EXPECT_EQ(back.getDocument(), doc.getDocument());

  FILE* f = fopen(path.c_str(), "wb");
  fputs("<a><b></a>", f);
  fclose(f);
  // Reading succeeds and parsing fails, and load reports the parse result. The message joins both
  // parts: the byte count first, then the parse error with its offset into the file.
  EXPECT_FALSE(back.load(path.c_str()));
  EXPECT_EQ(back.getMessage().str(),
            "Read 10 bytes, End tag 'a' at offset 6 does not match start tag 'b' at offset 3");
  remove(path.c_str());

  EXPECT_FALSE(back.load((path + ".missing").c_str()));
  EXPECT_EQ(back.getMessage().str(), "No such file or directory");
}

// A save that fails half way (here at a file size limit, as on a full disk)
// leaves the old file whole and nothing beside it.
TEST(XmlFiles, AFailedSaveLeavesTheOldFile) {
  // The test has a folder of its own, emptied first, so that the entry count below can show a
  // partial or temporary file left behind by the save.
  const std::string folder = std::string(TAVRO_TEST_BIN_DIR) + "/xml_failed_save";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/document.xml";
  const std::string old = "<Old>kept</Old>";
  // The stream is a temporary, destroyed at the end of this statement, so the old text is on disk
  // before the save begins.
  std::ofstream(path, std::ios::binary) << old;
  XmlDocument doc;
  doc.addElement("Root", std::string(5000, 'x').c_str());
  {
    // The document is over 5000 bytes, so writing it must hit the limit of 1000. The block ends
    // the limit before the second save, which has to succeed.
    tavro_test::FileSizeLimit limit(1000);
    EXPECT_FALSE(doc.save(path.c_str()));
  }
  EXPECT_EQ(doc.getMessage().str(), "File too large");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  ASSERT_TRUE(doc.save(path.c_str()));
  // 6 bytes for "<Root>", 5000 for the value, 7 for "</Root>" and 2 for the line break.
  EXPECT_EQ(std::filesystem::file_size(path), 5015u);  // with its line break
  std::filesystem::remove_all(folder);
}

// The fixtures and expected.txt are written by xml_fixtures/make_fixtures.py
// from Python's xml.etree: its verdict, the text of every leaf element, and
// the byte offset of its first error.
struct ExpectedFixture {
  std::string name;
  bool ok = false;
  // Stays -1 for a fixture that parses and for a failing one whose line has no offset field.
  int errorOffset = -1;
  std::vector<std::pair<std::string, std::string>> leaves;  // path, value
};

// Turns two hex digits into one byte, so "c3a9" gives two bytes. An odd digit at the end is
// ignored, and a pair that doesn't start with a hex digit makes stoi throw. The hex form lets a
// value hold tabs and line breaks, which separate the fields and lines of expected.txt.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A "file" line starts a new fixture and the "leaf" lines after it belong to that one, so their
// order matters. If expected.txt can't be opened the list is empty, which the test catches by
// asking for at least 14 fixtures.
std::vector<ExpectedFixture> readExpected() {
  std::ifstream in(std::string(TAVRO_TEST_SRC_DIR) + "/xml_fixtures/expected.txt");
  std::vector<ExpectedFixture> fixtures;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    if (f.size() >= 3 && f[0] == "file") {
      ExpectedFixture e;
      e.name = f[1];
      e.ok = f[2] == "ok";
      if (!e.ok && f.size() >= 4) e.errorOffset = std::stoi(f[3]);
      fixtures.push_back(e);
    } else if (f.size() >= 2 && f[0] == "leaf" && !fixtures.empty()) {
      // getline yields no field after a trailing tab, so a leaf with an empty value arrives with
      // two fields and must not be read at f[2].
      fixtures.back().leaves.emplace_back(f[1], fromHex(f.size() > 2 ? f[2] : ""));
    }
  }
  return fixtures;
}

// Every element without child elements below the main position, in order.
void collectLeaves(XmlDocument& doc, std::vector<std::pair<std::string, std::string>>& out) {
  bool hasChildren = false;
  while (doc.findChildElement()) {
    hasChildren = true;
    doc.intoElement();
    collectLeaves(doc, out);
    // Coming back out leaves the child position on the element just visited, so the next
    // findChildElement takes its following sibling. Without this call the search would go on one
    // level too deep.
    doc.outOfElement();
  }
  // The search that ended the loop moved nothing, so the main position is still on this element. A
  // root without children is reported as a leaf itself.
  if (!hasChildren) out.emplace_back(doc.getElementPath().str(), doc.getData().str());
}

// Where our offset and expat's mean the same place: bad characters and
// unterminated nodes (both at the node's "<", except CDATA, which expat
// reports at the end of the text), and end tags (expat points at the name,
// two bytes after our "<"). Returns -1 when the messages are not comparable.
int comparableExpatOffset(std::string message) {
  if (message.rfind("Read ", 0) == 0) message.erase(0, message.find(", ") + 2);  // the load's own part
  // A mismatch message holds two offsets, the end tag's and the start tag's. The first one is
  // taken, which is the end tag's: 6, not 3, for "<a><b></a>". That gives 8 after the two bytes
  // for "</" are added.
  const size_t at = message.find("at offset ");
  if (at == std::string::npos) return -1;
  // 10 is the length of "at offset ", and atoi stops at the first character after the digits.
  const int offset = atoi(message.c_str() + at + 10);
  if (message.rfind("Incorrect ", 0) == 0) return offset;
  if (message.find(" unterminated") != std::string::npos && message.rfind("CDATA", 0) != 0) return offset;
  if (message.find("does not match") != std::string::npos || message.rfind("No start tag", 0) == 0)
    return offset + 2;
  return -1;
}

TEST(XmlFixtures, AgreeWithPythonsReader) {
  const std::vector<ExpectedFixture> fixtures = readExpected();
  ASSERT_GE(fixtures.size(), 14u);
  // Messages that can't be compared are skipped without a failure, so the count is checked at the
  // end. Otherwise a change in the message wording could silently switch off the offset check.
  int offsetsCompared = 0;
  for (const ExpectedFixture& e : fixtures) {
    SCOPED_TRACE(e.name);
    XmlDocument doc;
    const bool ok = doc.load((std::string(TAVRO_TEST_SRC_DIR) + "/xml_fixtures/" + e.name).c_str());
    EXPECT_EQ(ok, e.ok) << doc.getMessage().str();
    if (e.ok) {
      std::vector<std::pair<std::string, std::string>> leaves;
      ASSERT_TRUE(doc.findElement());
      collectLeaves(doc, leaves);
      EXPECT_EQ(leaves, e.leaves);
    } else {
      const int ours = comparableExpatOffset(doc.getMessage().str());
      if (ours >= 0) {
        EXPECT_EQ(ours, e.errorOffset) << doc.getMessage().str();
        ++offsetsCompared;
      }
    }
  }
  EXPECT_GE(offsetsCompared, 9);
}

}  // namespace
