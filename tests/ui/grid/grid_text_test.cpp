// The saved-field escapes and the cutting of pasted text.
#include "ui/grid/grid_text.h"

#include <gtest/gtest.h>

using ui::EscapeGridField;
using ui::SplitPasteText;
using ui::UnescapeGridField;

// Line breaks are escaped under either separator, a comma, semicolon or tab only as the separator
// in use, and a backslash only before an x, where it could pass for an escape.
TEST(GridText, EscapesOnlyWhatCouldShiftAField) {
  const struct {
    const char* text;
    char separator;
    const char* saved;
  } cases[] = {
      {"plain text", ',', "plain text"},
      {"a,b", ',', "a\\x2Cb"},
      {"a;b", ',', "a\\x3Bb"},
      {"a\r\nb", ',', "a\\x0D\\x0Ab"},
      {"tab\there", '\t', "tab\\x09here"},
      {"tab\there", ',', "tab\there"},
      {"C:\\data\\x1", ',', "C:\\data\\x5Cx1"},
      {"end\\", ',', "end\\"},
      {"\\x", ',', "\\x5Cx"},
      {"", ',', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeGridField(c.text, c.separator), c.saved);
    // Reading back needs no separator, as the two hex digits name the character: \x2C is a comma.
    EXPECT_EQ(UnescapeGridField(c.saved), c.text);
  }
  // Text written by hand keeps its backslashes unless they start an escape.
  EXPECT_EQ(UnescapeGridField("\\n \\x4 \\xZZ \\x41"), "\\n \\x4 \\xZZ A");
  // Lower-case hex digits are read too, though escaping writes capitals.
  EXPECT_EQ(UnescapeGridField("\\x2c"), ",");
}

TEST(GridText, PasteTextIsCutIntoTrimmedFieldsOfLines) {
  using Lines = std::vector<std::vector<std::string>>;
  EXPECT_EQ(SplitPasteText("a\tb\r\nc\td\r\n"), (Lines{{"a", "b"}, {"c", "d"}}));
  EXPECT_EQ(SplitPasteText("a\tb\r\nc"), (Lines{{"a", "b"}, {"c"}}));
  EXPECT_EQ(SplitPasteText(" 1 , 2\t 3 "), (Lines{{"1", "2", "3"}}));
  // An empty line stays as one empty field, so "y" keeps its third row.
  EXPECT_EQ(SplitPasteText("x\n\ny"), (Lines{{"x"}, {""}, {"y"}}));
  EXPECT_EQ(SplitPasteText("a,,b"), (Lines{{"a", "", "b"}}));
  EXPECT_EQ(SplitPasteText(""), Lines{});
  // A final break ends its line and opens no further one.
  EXPECT_EQ(SplitPasteText("\n"), (Lines{{""}}));
}
