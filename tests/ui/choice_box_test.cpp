// The selector state: sorting without letter case, prefix selection, and a
// selection that follows its entry when entries are added before it.
#include "ui/choice_box.h"

#include <gtest/gtest.h>

using ui::ChoiceBox;

TEST(ChoiceBox, SortedBoxOrdersWithoutCaseAndKeepsSelectionOnItsEntry) {
  ChoiceBox box(true);
  box.add("trend");
  box.add("Mean");
  ASSERT_EQ(box.selectPrefix("tr"), 1);
  box.add("alpha");
  EXPECT_EQ(box.entries(), (std::vector<std::string>{"alpha", "Mean", "trend"}));
  EXPECT_EQ(box.text(), "trend");
}

TEST(ChoiceBox, UnsortedBoxKeepsOrderAndRepeats) {
  ChoiceBox box(false);
  box.add("Real");
  box.add("Demo");
  box.add("Real");
  EXPECT_EQ(box.entries(), (std::vector<std::string>{"Real", "Demo", "Real"}));
  EXPECT_EQ(box.findExact("demo"), 1);
  EXPECT_EQ(box.findExact("Dem"), -1);
}

TEST(ChoiceBox, FailedOrEmptyPrefixLeavesSelection) {
  ChoiceBox box(true);
  box.add("EUR/USD");
  box.add("GBP/USD");
  ASSERT_EQ(box.selectPrefix("gbp"), 1);
  EXPECT_EQ(box.selectPrefix("XAU"), -1);
  EXPECT_EQ(box.selectPrefix(""), -1);
  EXPECT_EQ(box.text(), "GBP/USD");
  box.reset();
  EXPECT_EQ(box.text(), "");
  EXPECT_EQ(box.selection(), -1);
}
