// The back end's byte string: resource ids, formatting, replacing, slicing,
// comparison and the byte order that every map keyed by it follows.
#include "compiler/back/mfc_string.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using mfc_rep::String;

// The result is a number dressed as a pointer and must never be dereferenced. String has to look
// at the value before it treats the argument as text.
const char* resourceId(uintptr_t id) { return reinterpret_cast<const char*>(id); }

class StringResources : public testing::Test {
 protected:
  void SetUp() override {
    // The lengths sit around the points where a doubling buffer has to grow. With 2 bytes to
    // spare, 254 just fits 256, 255 and 256 need 512, 511 needs 1024 because 511 + 2 = 513, and
    // 3000 needs 4096.
    module.strings = {{5, "five"},
                      {10, ""},
                      {254, std::string(254, 'a')},
                      {255, std::string(255, 'b')},
                      {256, std::string(256, 'c')},
                      {511, std::string(511, 'd')},
                      {3000, std::string(3000, 'e')}};
    mfc_rep::setResourceModule(&module);
  }
  // The registered module is a member of the fixture, so the registration has to end before the
  // fixture is destroyed. Otherwise a later id lookup would go through a dangling pointer.
  void TearDown() override { mfc_rep::setResourceModule(nullptr); }
  mfc_rep::ResourceModule module;
};

TEST_F(StringResources, PointerValueBelow0x10000IsAResourceId) {
  EXPECT_EQ(String(resourceId(5)).str(), "five");
  String s("old");
  // Assignment follows the same rule as construction: the old text is replaced by the resource and
  // not by the bytes at address 5.
  s = resourceId(5);
  EXPECT_EQ(s.str(), "five");
  EXPECT_TRUE(String(resourceId(6)).isEmpty());       // missing
  EXPECT_TRUE(String(resourceId(10)).isEmpty());      // empty
  EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isEmpty());
}

TEST_F(StringResources, LongResourcesComeOutWhole) {
  // 255 bytes and more do not fit the first 256-byte buffer with 2 bytes to
  // spare; the buffer doubles until they do.
  for (uint32_t id : {254u, 255u, 256u, 511u, 3000u}) {
    String s;
    EXPECT_TRUE(s.loadString(&module, id)) << id;
    EXPECT_EQ(s.str(), module.strings[id]) << id;
  }
}

TEST_F(StringResources, LoadStringTellsWhetherANonEmptyTextWasFound) {
  String s("stale");
  // Id 10 exists with an empty text and id 77 below does not exist. Both give false and both wipe
  // the stale text, so the caller cannot tell the two apart.
  EXPECT_FALSE(s.loadString(&module, 10));
  EXPECT_TRUE(s.isEmpty());
  s = "stale";
  EXPECT_FALSE(s.loadString(&module, 77));
  EXPECT_TRUE(s.isEmpty());
  EXPECT_FALSE(s.loadString(nullptr, 5));
}

TEST(StringResourcesOfTheLibrary, HoldNoTexts) {
  // No fixture sets a module here. Id 5 has a text in StringResources, so a module still
  // registered from there would show up as "five".
  EXPECT_TRUE(String(resourceId(5)).isEmpty());
  EXPECT_TRUE(String(resourceId(1)).isEmpty());
}

TEST(StringFormat, TextsLongerThanTheFirstBufferComeOutWhole) {
  // 1023 characters and their terminator fill exactly 1024 bytes, while 1024 characters need one
  // byte more.
  const std::string long1(1023, 'x'), long2(1024, 'y'), long3(5000, 'z');
  EXPECT_EQ(String().format("%s", long1.c_str()).str(), long1);
  EXPECT_EQ(String().format("%s", long2.c_str()).str(), long2);
  // The number stands after the long text, so it comes out right only if the arguments are still
  // read correctly when the text needs more room.
  EXPECT_EQ(String().format("<%s|%d>", long3.c_str(), -7).str(), "<" + long3 + "|-7>");
  EXPECT_EQ(String().format("%08X", 0xFFFFFFFFu).str(), "FFFFFFFF");
  EXPECT_EQ(String().format("%08X", 42u).str(), "0000002A");
}

TEST(StringReplace, ReplacesLeftToRightAndGoesOnAfterTheNewText) {
  struct Case {
    const char *text, *oldText, *newText, *result;
  };
  const Case cases[] = {
      {"aba", "a", "aa", "aabaa"},  // a new text holding the old one does not loop
      {"a;b;;c", ";", "\\s", "a\\sb\\s\\sc"},
      {"aaaa", "aa", "a", "aa"},
      {"x]]>y]]>", "]]>", "]]]]><![CDATA[>", "x]]]]><![CDATA[>y]]]]><![CDATA[>"},
      {"abc", "d", "e", "abc"},
      {"abc", "abc", "", ""},
      {"abc", "", "x", "abc"},  // an empty old text changes nothing
  };
  for (const Case& c : cases) {
    String s(c.text);
    // The search resumes behind the inserted text. "aaaa" has matches at 0 and 2 and becomes "aa",
    // which is not reduced again to "a". The CDATA replacement itself contains "]]>", so searching
    // it again would never end.
    s.replace(c.oldText, c.newText);
    EXPECT_EQ(s.str(), c.result) << c.text << " / " << c.oldText;
  }
}

TEST(StringSlices, LeftRightMidClampToTheString) {
  const String s("abc");
  EXPECT_EQ(s.right(10).str(), "abc");
  EXPECT_EQ(s.right(2).str(), "bc");
  EXPECT_EQ(s.left(0).str(), "");
  EXPECT_EQ(s.left(2).str(), "ab");
  EXPECT_EQ(s.left(9).str(), "abc");
  EXPECT_EQ(s.mid(1, 1).str(), "b");
  EXPECT_EQ(s.mid(1, 99).str(), "bc");
  EXPECT_EQ(s.mid(3, 1).str(), "");
  // A negative start counts as 0 and the count is not shortened for it: two characters come back,
  // not one.
  EXPECT_EQ(s.mid(-1, 2).str(), "ab");
}

TEST(StringCompare, ByteOrderLikeStrcmp) {
  const String s("abc");
  EXPECT_TRUE(s.equalsText("abc"));
  EXPECT_FALSE(s.equalsText("ABC"));
  EXPECT_EQ(s.compareText("abc"), 0);
  EXPECT_LT(s.compareText("abd"), 0);
  EXPECT_GT(s.compareText("ab"), 0);
  // A null text sorts below "abc", and the line after this shows that it equals an empty string.
  EXPECT_GT(s.compareText(nullptr), 0);
  EXPECT_TRUE(String().equalsText(nullptr));
  // Maps keyed by the string list bytes above 0x7F after ASCII, upper case first.
  std::map<String, int> order{{"\x80x", 0}, {"b", 0}, {"B", 0}, {"_", 0}};
  std::string keys;
  for (const auto& [k, v] : order) keys += k[0];
  // The bytes compare as unsigned: 0x42, 0x5F, 0x62, 0x80. With signed characters 0x80 would be
  // -128 and come first.
  EXPECT_EQ(keys, "B_b\x80");
}

TEST(StringEdits, SetAtClearBufferAndCopies) {
  String s("abc");
  s.setAt(1, 'X');
  s.setAt(3, 'Y');  // past the end: nothing
  s.setAt(-1, 'Z');
  EXPECT_EQ(s.str(), "aXc");
  String copy(s);
  copy.setAt(0, 'q');
  EXPECT_EQ(s.str(), "aXc");  // copies are deep
  EXPECT_EQ(std::string(s.getBuffer(true)), "aXc");
  // With false the current text is dropped, and the string itself is empty afterwards, not just
  // the returned buffer.
  EXPECT_EQ(std::string(s.getBuffer(false)), "");
  EXPECT_TRUE(s.isEmpty());
  copy.clear();
  EXPECT_TRUE(copy.isEmpty());
}

TEST(StringConcatenation, AllThreeForms) {
  const String a("ab");
  EXPECT_EQ((a + String("cd")).str(), "abcd");
  EXPECT_EQ((a + "cd").str(), "abcd");
  EXPECT_EQ(("cd" + a).str(), "cdab");
  String b(a);
  b += "x";
  b += String("y");
  EXPECT_EQ(b.str(), "abxy");
  EXPECT_EQ(a.str(), "ab");
}

}  // namespace
