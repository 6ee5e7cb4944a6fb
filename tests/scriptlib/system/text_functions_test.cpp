// Table tests of the text functions: key lookups, replacement, substrings,
// trimming, extensions, CSV decimal commas and the temporary text ring.
#include "scriptlib/system/text_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace scriptlib;

// Keeps a null result apart from an empty one in the tables; building a std::string from null
// would be undefined.
std::string str(const char* s) { return s ? std::string(s) : std::string("<null>"); }

TEST(TempTextRing, TwentyFirstTextReusesTheFirstBuffer) {
  // This request and the 19 in the loop take all 20 buffers, so request 21 is the first that has
  // to reuse one.
  const char* first = strf("%d", 1);
  const char* texts[20];
  texts[0] = first;
  for (int i = 1; i < 20; ++i) texts[i] = strf("%d", i + 1);
  for (int i = 1; i < 20; ++i) EXPECT_NE(texts[i], first);
  EXPECT_STREQ(first, "1");  // still valid after 19 further requests
  const char* twentyFirst = strf("%d", 21);
  EXPECT_EQ(twentyFirst, first);
  // The old pointer now shows the new text: a caller that needs a result beyond 19 further
  // requests must copy it.
  EXPECT_STREQ(first, "21");
}

TEST(TextFunctions, StrfTruncatesAt1023Characters) {
  std::string longText(3000, 'x');
  const char* t = strf("%s", longText.c_str());
  EXPECT_EQ(std::strlen(t), 1023u);
  EXPECT_STREQ(strf(nullptr), "");
  EXPECT_STREQ(strf("%s=%.2f", "a", 1.5), "a=1.50");
}

struct KeyCase {
  const char* text;
  const char* key;
  const char* def;
  const char* expected;
};

// A single '/' before the key also rules out that line, and a key may match inside a longer word,
// so "b" finds the 3 of "xb = 3". A blank ends a plain value but not a quoted one.
TEST(TextFunctions, StrtextTable) {
  const KeyCase cases[] = {
      {"a = 1\nb = \"two words\"\n", "b", nullptr, "two words"},
      {"b =\"quoted", "b", nullptr, "quoted"},              // no closing quote: up to the end
      {"b = \"x\ty\"", "b", nullptr, "x"},                  // a control character ends a quoted value
      {"Key: value;rest", "Key", nullptr, "value"},         // ';' ends a plain value
      {"Key=v1,v2", "Key", nullptr, "v1"},
      {"Key\t=\t  abc def", "Key", nullptr, "abc"},
      {"nothing here", "missing", nullptr, ""},
      {"nothing here", "missing", "", ""},
      {"nothing here", "missing", "dflt", "dflt"},
      {"#b = 1\nb = 2", "b", nullptr, "2"},                 // commented out on its line
      {"//b = 1", "b", "none", "none"},                     // commented, no further line
      {"/b = 1\nxb = 3", "b", nullptr, "3"},
      {"b=1", "", nullptr, "b=1"},                          // empty key matches at the start
      {nullptr, "b", "d", "d"},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(str(strtext(c.text, c.key, c.def)), c.expected) << str(c.text) << " / " << c.key;
}

TEST(TextFunctions, StrtextValueIsAtMost1023Characters) {
  std::string text = "k=" + std::string(2000, 'v');
  EXPECT_EQ(std::strlen(strtext(text.c_str(), "k", nullptr)), 1023u);
}

// The number may stand behind other words on the key's line, but the search stops at the line end;
// otherwise "Lots\n12" would give 12 instead of the default 7.
TEST(TextFunctions, StrvarTable) {
  struct Case {
    const char* text;
    const char* key;
    double def;
    double expected;
  } cases[] = {
      {"Lots = 2.5\n", "Lots", 0, 2.5},
      {"Lots: -3", "Lots", 0, -3},
      {"Lots is about .25 now", "Lots", 0, 0.25},
      {"Lots\n12", "Lots", 7, 7},          // the number on the next line is not taken
      {"Lots =\r\n12", "Lots", 7, 7},
      {"Other = 1", "Lots", 9, 9},
      {"#Lots = 1\nLots = 4", "Lots", 0, 4},
      {"Lots", "Lots", 5, 5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(strvar(c.text, c.key, c.def), c.expected) << c.text;
}

// Matches don't overlap: "aaaa" holds two of "aa" and becomes "bb". A null or empty search text
// changes nothing; a null or empty replacement deletes the matches.
TEST(TextFunctions, StrxTable) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"a.b.c", ".", "::", "a::b::c"},
      {"aaaa", "aa", "b", "bb"},
      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},
      {"abc", nullptr, "y", "abc"},
      {"abc", "b", nullptr, "ac"},
      {"abc", "b", "", "ac"},
      {"", "a", "b", ""},
      {nullptr, "a", "b", "<null>"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(strx(c.text, c.from, c.to)), c.expected) << str(c.text);
  std::string many(600, 'a');
  // All 600 replacements would need 1200 characters. The cut at 1023 falls inside a "bb", so the
  // limit counts characters, not whole replacements.
  EXPECT_EQ(std::strlen(strx(many.c_str(), "a", "bb")), 1023u);
}

TEST(TextFunctions, StrxcAndStrcount) {
  EXPECT_STREQ(strxc("a,b,c", ',', ';'), "a;b;c");
  EXPECT_EQ(strxc(nullptr, 'a', 'b'), nullptr);
  EXPECT_EQ(strcount("a,b,,c", ','), 3);
  EXPECT_EQ(strcount("abc", 'x'), 0);
  EXPECT_EQ(strcount(nullptr, 'x'), 0);
}

// A start outside the text is moved into it: 10 in "hello" becomes 4, and -3 becomes 0 without
// shortening the count, hence "he". A count of zero or less gives an empty text.
TEST(TextFunctions, StrmidTable) {
  struct Case {
    const char* text;
    int first;
    int count;
    const char* expected;
  } cases[] = {
      {"hello", 1, 3, "ell"},
      {"hello", 0, 100, "hello"},
      {"hello", 10, 5, "o"},  // first beyond the end takes the last character
      {"hello", 4, 1, "o"},
      {"hello", 2, 0, ""},
      {"hello", -3, 2, "he"},
      {"hello", 1, -1, ""},
      {"", 0, 5, ""},
      {"", 3, 1, ""},
      {nullptr, 0, 1, "<null>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(strmid(c.text, c.first, c.count)), c.expected)
        << str(c.text) << " " << c.first << " " << c.count;
}

TEST(TextFunctions, StrwDecodesUtf8AndKeepsOtherBytes) {
  const WideChar* w = strw("A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z");
  // The four-byte sequence becomes a surrogate pair, so five characters take six units; the loop
  // up to 7 also checks the terminator.
  const WideChar expected[] = {u'A', 0x00E4, 0x20AC, 0xD83D, 0xDE00, u'z', 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(w[i], expected[i]) << i;
  const WideChar* latin = strw("\xE4x");  // a lone byte that starts no valid sequence
  EXPECT_EQ(latin[0], 0xE4);
  EXPECT_EQ(latin[1], u'x');
  EXPECT_EQ(strw(nullptr), nullptr);
  std::string longText(2000, 'w');
  const WideChar* lw = strw(longText.c_str());
  int n = 0;
  while (lw[n]) ++n;
  EXPECT_EQ(n, 1023);
}

// The result starts right behind the key, separator included. A hit on a commented line is passed
// over and the search goes on, so "beta" is found on the third line.
TEST(TextFunctions, FindKeyTable) {
  const char* text = "alpha=1\n#beta=2\nbeta=3";
  EXPECT_EQ(str(findKey(text, "alpha")), "=1\n#beta=2\nbeta=3");
  EXPECT_EQ(str(findKey(text, "beta")), "=3");
  EXPECT_EQ(findKey("#beta=2", "beta"), nullptr);
  EXPECT_EQ(findKey(nullptr, "beta"), nullptr);
  EXPECT_EQ(str(findKey("xyz", nullptr)), "xyz");
}

TEST(TextFunctions, TrimTable) {
  struct Case {
    const char* in;
    const char* blanks;
    const char* quotes;
  } cases[] = {
      {"  abc  ", "abc", "abc"},
      {"\"abc\"", "\"abc\"", "abc"},
      {" 'abc\" ", "'abc\"", "abc"},
      {"\"", "\"", ""},
      {"   ", "", ""},
      {"", "", ""},
      {"a b", "a b", "a b"},
  };
  for (const Case& c : cases) {
    // Each function gets its own writable copy of the input. strcpy checks no length, so a new row
    // must stay below 32 characters.
    char a[32], b[32];
    std::strcpy(a, c.in);
    std::strcpy(b, c.in);
    EXPECT_STREQ(trimBlanks(a), c.blanks) << "[" << c.in << "]";
    EXPECT_STREQ(trimQuotes(b), c.quotes) << "[" << c.in << "]";
  }
}

// The sizes count the terminator: 4 leaves room for "abc", 6 for "longk", and 8 for "a--b--c", the
// first 7 of the 10 characters the full replacement needs.
TEST(TextFunctions, CopyHelpersStayInsideTheirBuffers) {
  char buf[6];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_STREQ(copyText(buf, "abcdefgh", 4), "abc");
  EXPECT_EQ(buf[4], 'x');
  EXPECT_STREQ(copyText(buf, nullptr, 4), "");
  EXPECT_STREQ(copyUntilChar(buf, "key=value", '=', 6), "key");
  EXPECT_STREQ(copyUntilChar(buf, "longkeyname=1", '=', 6), "longk");
  char rep[8];
  EXPECT_STREQ(replaceText(rep, sizeof rep, "a-b-c-d", "-", "--"), "a--b--c");
  char text[] = "a.b.c";
  EXPECT_EQ(replaceChar(text, '.', ','), 2);
  EXPECT_STREQ(text, "a,b,c");
}

TEST(TextFunctions, CharacterClasses) {
  for (char c : std::string("+-.0123456789")) EXPECT_TRUE(isNumberChar(c)) << c;
  for (char c : std::string("eE, a")) EXPECT_FALSE(isNumberChar(c)) << c;
  // The text is judged character by character: an empty one has none that fails, while the 'e' of
  // "1e5" does.
  EXPECT_TRUE(isNumberText(""));
  EXPECT_TRUE(isNumberText("-1.5"));
  EXPECT_FALSE(isNumberText("1e5"));
  EXPECT_TRUE(isValueChar('!'));
  EXPECT_TRUE(isValueChar('}'));
  for (int c : {int(' '), int('"'), int(';'), int(','), int('~'), 127, 10}) EXPECT_FALSE(isValueChar(c)) << c;
}

TEST(TextFunctions, ExtensionsTable) {
  EXPECT_EQ(str(extensionOf("Strategy/trend.c")), "c");
  EXPECT_EQ(str(extensionOf("a.b.html")), "html");
  EXPECT_EQ(extensionOf("file.longer"), nullptr);
  EXPECT_EQ(extensionOf("noext"), nullptr);
  EXPECT_EQ(str(replaceExtension("Strategy/trend.c", "x")), "Strategy/trend.x");
  EXPECT_EQ(replaceExtension("noext", "x"), nullptr);
  EXPECT_STREQ(intToText(-42), "-42");
}

TEST(TextFunctions, CsvDecimalCommas) {
  char line[] = "EUR/USD,1.2345,2";
  EXPECT_STREQ(csvToLocal(line, false), "EUR/USD,1.2345,2");
  // The separators have to become ';' before the decimal points become ',', or the new commas
  // could not be told from the old separators.
  EXPECT_STREQ(csvToLocal(line, true), "EUR/USD;1,2345;2");
  EXPECT_STREQ(csvFromLocal(line), "EUR/USD,1.2345,2");
  // Without the check for ';' the separator here would be taken for a decimal comma, giving
  // "a.1.5".
  char plain[] = "a,1.5";
  EXPECT_STREQ(csvFromLocal(plain), "a,1.5");  // no ';': left alone
}

}  // namespace
