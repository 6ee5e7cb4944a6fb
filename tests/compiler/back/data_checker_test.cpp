// The data checker: the function registry, checked-variable items, and the
// checker run over an image, with recording checker functions standing in
// for the host's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/back/code_image.h"
#include "compiler/back/data_checker.h"
#include "compiler/back/program_database.h"
#include "compiler/back/xml_document.h"
#include "recording_host.h"

namespace {

using compiler::CheckerItem;
using compiler::CheckFunctions;
using compiler::DataChecker;

TEST(DataChecker, RegistryRefusesEmptyRecordsAndKeepsTheLast) {
  DataChecker checker;
  EXPECT_EQ(checker.registerFunctions("", 1, 2, 3, 0), 0);
  EXPECT_EQ(checker.registerFunctions("T", 0, 0, 0, 1), 0);
  EXPECT_FALSE(checker.findFunctions("T").hasFunction());
  EXPECT_EQ(checker.findFunctions("T").iPriority, 0u);

  EXPECT_EQ(checker.registerFunctions("T", 0, 0x20, 0, 1), 1);
  checker.addItem("early", "T", "a:1", "f.c", "3");
  EXPECT_EQ(checker.registerFunctions("T", 0x10, 0, 0x30, 2), 1);
  EXPECT_EQ(checker.registerFunctions("T", 0, 0, 0, 0), 0);
  const CheckFunctions now = checker.findFunctions("T");
  EXPECT_EQ(now._InitFunction, 0x10u);
  EXPECT_EQ(now._ParseFunction, 0u);
  EXPECT_EQ(now._Allocfunction, 0x30u);
  EXPECT_EQ(now.iPriority, 2u);

  // An item keeps the functions registered when it was added.
  const CheckerItem* early = checker.findItem("early");
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->_Functions._ParseFunction, 0x20u);
  EXPECT_EQ(early->_Functions.iPriority, 1u);
  EXPECT_EQ(early->strInitString.str(), "a:1");
  EXPECT_EQ(early->strFileInfo.str(), "f.c");
  EXPECT_EQ(early->strErrLine.str(), "3");
  EXPECT_TRUE(early->strMask.isEmpty());
  EXPECT_EQ(early->dwDataPos, 0u);

  // A second item of the same name replaces the first; unknown types get no
  // functions.
  EXPECT_EQ(checker.addItem("early", "U", "", "g.c", "4"), 1);
  EXPECT_EQ(checker.findItem("early")->strType.str(), "U");
  EXPECT_FALSE(checker.findItem("early")->_Functions.hasFunction());
  EXPECT_EQ(checker.findItem("absent"), nullptr);

  checker.clearItems();
  EXPECT_TRUE(checker.items().empty());
  EXPECT_EQ(checker.findFunctions("T")._InitFunction, 0x10u);
}

// Recording checker functions. Each logs its call; answers come from the
// test. Blocks are 8 bytes.
std::vector<std::string> g_calls;
uint32_t g_allocAnswer = 0;
const char* g_parseAnswer = nullptr;
const char* g_initAnswer = nullptr;

uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
std::string text(uint32_t p) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(p)); }

std::string blockName(uint32_t block);

extern "C" uint32_t testAlloc(uint32_t old, uint32_t name) {
  g_calls.push_back("alloc " + text(name) + " " + blockName(old));
  return g_allocAnswer;
}
extern "C" uint32_t testParse(uint32_t source, uint32_t block) {
  g_calls.push_back("parse " + text(source) + " " + blockName(block));
  return word(g_parseAnswer);
}
extern "C" uint32_t testInit(uint32_t block) {
  g_calls.push_back("init " + blockName(block));
  return word(g_initAnswer);
}

uint8_t g_oldBlock[8];
uint8_t g_newBlock[8];
std::string blockName(uint32_t block) {
  if (!block) return "0";
  if (block == word(g_oldBlock)) return "old";
  if (block == word(g_newBlock)) return "new";
  return "?";
}

// An image with the items of `checker` in its document and a data block of
// 16 bytes whose slot at 4 holds `slot`.
std::vector<uint8_t> imageWith(const DataChecker& checker, uint32_t slot) {
  compiler::XmlDocument doc;
  doc.addElement("Root");
  doc.intoElement();
  checker.writeXml(doc);
  doc.outOfElement();
  const std::string document = doc.getDocument().str();
  std::vector<uint8_t> image(69 + 16 + document.size() + 1, 0);
  compiler::CodeImageHeader header{};
  header.dataOffset = 69;
  header.dataSize = 16;
  header.databaseOffset = 69 + 16;
  header.databaseSize = static_cast<uint32_t>(document.size() + 1);
  memcpy(image.data(), &header, sizeof(header));
  memcpy(image.data() + 69 + 4, &slot, 4);
  memcpy(image.data() + header.databaseOffset, document.c_str(), document.size() + 1);
  return image;
}

uint32_t slotOf(const std::vector<uint8_t>& image) {
  uint32_t slot;
  memcpy(&slot, image.data() + 69 + 4, 4);
  return slot;
}

class CheckerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_allocAnswer = 0;
    g_parseAnswer = g_initAnswer = nullptr;
    memcpy(g_oldBlock, "ABCDEFGH", 8);
    memcpy(g_newBlock, "abcdefgh", 8);
  }
  void TearDown() override { compiler::programDatabase().dataChecker.clearItems(); }

  // An item in `checker` (not the registry of the program database).
  CheckerItem& add(const char* name, uint32_t priority, uint32_t dataPos = 4, const char* mask = "") {
    checker.registerFunctions("local", word(reinterpret_cast<void*>(&testInit)),
                              word(reinterpret_cast<void*>(&testParse)), word(reinterpret_cast<void*>(&testAlloc)),
                              priority);
    checker.addItem(name, "local", "", "script.c", "< line >");
    CheckerItem& item = *checker.findItem(name);
    item.strSourceCode = "src";
    item.dwDataPos = dataPos;
    item.strMask = mask;
    return item;
  }

  DataChecker checker;
  RecordingHost host;
};

TEST_F(CheckerRun, PassesByPriorityThenNameOrder) {
  add("a", 2);
  add("b", 0);
  add("c", 1);
  add("d", 3);  // never handled
  add("e", 0, 0);  // no slot: skipped
  std::vector<uint8_t> image = imageWith(checker, 0);
  EXPECT_EQ(compiler::runCheckerFunctions(image.data()), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"alloc b 0", "parse src 0", "init 0", "alloc c 0", "parse src 0",
                                               "init 0", "alloc a 0", "parse src 0", "init 0"}));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(compiler::runCheckerFunctions(nullptr), 0);
}

TEST_F(CheckerRun, NewBlockKeepsTheMaskedBytesOfTheOld) {
  struct Case {
    uint32_t oldSlot;
    uint32_t answer;
    const char* mask;
    const char* newBlock;
    const char* finalSlot;
  };
  const Case cases[] = {
      {word(g_oldBlock), word(g_newBlock), "01101", "aBCdEfgh", "new"},
      {word(g_oldBlock), word(g_newBlock), "", "abcdefgh", "new"},
      {0, word(g_newBlock), "11111111", "abcdefgh", "new"},
      // A zero answer leaves the slot; parse and check see the old block.
      {word(g_oldBlock), 0, "11111111", "abcdefgh", "old"},
  };
  for (const Case& c : cases) {
    SetUp();
    checker.clearItems();
    add("v", 0, 4, c.mask);
    g_allocAnswer = c.answer;
    std::vector<uint8_t> image = imageWith(checker, c.oldSlot);
    EXPECT_EQ(compiler::runCheckerFunctions(image.data()), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g_newBlock), 8), c.newBlock) << c.mask;
    EXPECT_EQ(blockName(slotOf(image)), c.finalSlot) << c.mask;
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1], std::string("parse src ") + c.finalSlot);
    EXPECT_EQ(g_calls[2], std::string("init ") + c.finalSlot);
  }
}

TEST_F(CheckerRun, TheLastFunctionCalledDecides) {
  struct Case {
    const char* parse;
    const char* init;
    int result;
  };
  const Case cases[] = {
      {"bad syntax", nullptr, 1},
      {nullptr, "out of range", 0},
      {"bad syntax", "out of range", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    host.messages.clear();
    checker.clearItems();
    add("a", 0);
    add("b", 0);
    g_parseAnswer = c.parse;
    g_initAnswer = c.init;
    std::vector<uint8_t> image = imageWith(checker, 0);
    EXPECT_EQ(compiler::runCheckerFunctions(image.data()), c.result);
    if (c.result) {
      EXPECT_TRUE(host.messages.empty());
      EXPECT_EQ(g_calls.size(), 6u);
    } else {
      // The run stops at the first item that fails.
      EXPECT_EQ(host.messages, (std::vector<std::string>{"Error in script.cout of range\n< line >"}));
      EXPECT_EQ(g_calls.size(), 3u);
    }
  }
}

TEST_F(CheckerRun, FunctionsRegisteredNowWinOverThoseInTheImage) {
  DataChecker& registry = compiler::programDatabase().dataChecker;
  // The image carries only a check function of priority 0; the type is
  // registered now with a parse function of priority 2.
  checker.registerFunctions("Later", word(reinterpret_cast<void*>(&testInit)), 0, 0, 0);
  checker.addItem("v", "Later", "", "f.c", "1");
  checker.findItem("v")->dwDataPos = 4;
  checker.findItem("v")->strSourceCode = "src";
  registry.registerFunctions("Later", 0, word(reinterpret_cast<void*>(&testParse)), 0, 2);
  std::vector<uint8_t> image = imageWith(checker, 0);
  EXPECT_EQ(compiler::runCheckerFunctions(image.data()), 1);
  // Handled once, in the pass of the image's priority, with the registered
  // functions.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"parse src 0"}));
}

}  // namespace
