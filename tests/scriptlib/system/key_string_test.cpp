// Key strings as the key sender parses them: characters, bracket commands,
// one-key and held modifiers, clicks, raw strings; and the key names' codes,
// checked against the standard virtual-key codes of the keys they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptlib/system/key_sender.h"

namespace {

using scriptlib::KeyStep;
using scriptlib::kUnsetCoordinate;

KeyStep down(int vk) { return KeyStep{KeyStep::kDown, vk}; }
KeyStep up(int vk) { return KeyStep{KeyStep::kUp, vk}; }
KeyStep ch(int c) { return KeyStep{KeyStep::kChar, c}; }
KeyStep click(int button, int x, int y, int count) {
  KeyStep s{KeyStep::kClick, button};
  s.x = x;
  s.y = y;
  s.count = count;
  return s;
}
std::vector<KeyStep> chars(const std::u32string& text) {
  std::vector<KeyStep> out;
  for (char32_t c : text) out.push_back(ch(static_cast<int>(c)));
  return out;
}
std::vector<KeyStep> operator+(std::vector<KeyStep> a, const std::vector<KeyStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr int kCtrl = 0x11, kAlt = 0x12, kShift = 0x10, kLWin = 0x5B, kRWin = 0x5C, kEnter = 0x0D;

std::string describe(const std::vector<KeyStep>& steps) {
  std::string s;
  const char* kinds[] = {"down", "up", "char", "click"};
  for (const KeyStep& k : steps)
    s += std::string(kinds[k.kind]) + " " + std::to_string(k.code) +
         (k.kind == KeyStep::kClick ? "@" + std::to_string(k.x) + "," + std::to_string(k.y) + "x" +
                                          std::to_string(k.count)
                                    : "") +
         "; ";
  return s;
}

TEST(KeyStringTest, CommandsModifiersAndClicks) {
  const int unset = kUnsetCoordinate;
  struct Case {
    const char* text;
    std::vector<KeyStep> steps;
  } cases[] = {
      {"abc[enter]", chars(U"abc") + std::vector<KeyStep>{down(kEnter), up(kEnter)}},
      {"[ENTER][Enter]", {down(kEnter), up(kEnter), down(kEnter), up(kEnter)}},
      // A one-key modifier holds for the next key only.
      {"[Ctrl-]ss", {down(kCtrl), ch('s'), up(kCtrl), ch('s')}},
      {"[Ctrl-s]s", {down(kCtrl), ch('s'), up(kCtrl), ch('s')}},
      {"[Ctrl-Alt-del]x", {down(kCtrl), down(kAlt), down(0x2E), up(0x2E), up(kAlt), up(kCtrl), ch('x')}},
      {"[Shift-][F5]", {down(kShift), down(0x74), up(0x74), up(kShift)}},
      {"[Win-]e", {down(kLWin), ch('e'), up(kLWin)}},
      {"[Ctrl-]", {down(kCtrl), up(kCtrl)}},
      // The prefixes are written as shown; "ctrl-" is no prefix.
      {"[ctrl-s]", chars(U"[ctrl-s]")},
      // Held modifiers: not pressed twice, released by their word or at the end.
      {"[CTRLDOWN]ab[CTRLUP]c", {down(kCtrl), ch('a'), ch('b'), up(kCtrl), ch('c')}},
      {"[controldown][Ctrl-]a", {down(kCtrl), ch('a'), up(kCtrl)}},
      {"[SHIFTDOWN][ALTDOWN]x", {down(kShift), down(kAlt), ch('x'), up(kAlt), up(kShift)}},
      {"[LWINDOWN][RWINDOWN][LWINUP]", {down(kLWin), down(kRWin), up(kLWin), up(kRWin)}},
      {"[CTRLUP]", {}},
      // Brackets.
      {"[]]", {ch(']')}},
      {"[[]", {ch('[')}},
      {"a[b", chars(U"a[b")},
      {"[]", chars(U"[]")},
      {"x[", chars(U"x[")},
      {"[nokey]", chars(U"[nokey]")},
      {"[Ctrl-nokey]", chars(U"[Ctrl-nokey]")},
      // Clicks: button 1 left, 2 right, 3 middle; count 0 only moves.
      {"[Click 100,200]", {click(1, 100, 200, 1)}},
      {"[click10, 20,2,2]", {click(2, 10, 20, 2)}},
      {"[Click 5,6,3]", {click(4, 5, 6, 1)}},
      {"[Click 7,8,1,0]", {click(1, 7, 8, 0)}},
      {"[Click]", {click(1, unset, unset, 1)}},
      {"[Ctrl-Click 1,2]", {down(kCtrl), click(1, 1, 2, 1), up(kCtrl)}},
      {"[Click 1]", chars(U"[Click 1]")},
      {"[Click 1,2,]", chars(U"[Click 1,2,]")},
      // Mouse names and wheel steps are keys.
      {"[left][wheelUp]", {down(1), up(1), down(0x9F), up(0x9F)}},
      // UTF-8 characters, and a stray byte taken as Latin-1.
      {"\xc3\xa9\xe2\x82\xac", chars(U"\u00e9\u20ac")},
      {"\xe9", chars(U"\u00e9")},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<KeyStep> got = scriptlib::parseKeyString(c.text, false, 99);
    EXPECT_EQ(got, c.steps) << c.text << " gave " << describe(got);
  }
}

TEST(KeyStringTest, RawAndLongCommands) {
  EXPECT_EQ(scriptlib::parseKeyString("[enter]", true, 99), chars(U"[enter]"));
  EXPECT_EQ(scriptlib::parseKeyString("[Ctrl-]s", true, 99), chars(U"[Ctrl-]s"));
  // A command longer than the longest allowed is typed.
  EXPECT_EQ(scriptlib::parseKeyString("[enter]", false, 4), chars(U"[enter]"));
  EXPECT_EQ(scriptlib::parseKeyString("[enter]", false, 5), (std::vector<KeyStep>{down(kEnter), up(kEnter)}));
}

// The standard virtual-key codes of the keys the names stand for.
TEST(KeyStringTest, KeyNamesCarryTheirKeysCodes) {
  struct Name {
    const char* name;
    int code;
  } names[] = {
      {"num0", 0x60},   {"num9", 0x69},    {"num*", 0x6A},    {"num/", 0x6F},    {"plus", 0x6B},
      {"minusc-", 0x6D}, {"num.", 0x6E},   {"numlk", 0x90},   {"scrlk", 0x91},   {"caps", 0x14},
      {"esc", 0x1B},    {"tab", 0x09},     {"space", 0x20},   {"bksp", 0x08},    {"del", 0x2E},
      {"ins", 0x2D},    {"clear", 0x0C},   {"cuu", 0x26},     {"cud", 0x28},     {"cul", 0x25},
      {"cur", 0x27},    {"home", 0x24},    {"end", 0x23},     {"pgup", 0x21},    {"pgdn", 0x22},
      {"prtscr", 0x2C}, {"break", 0x03},   {"pause", 0x13},   {"help", 0x2F},    {"sleep", 0x5F},
      {"apps", 0x5D},   {"ctrlL", 0xA2},   {"ctrlR", 0xA3},   {"ctrl", 0x11},    {"shiftR", 0xA1},
      {"shift", 0x10},  {"altL", 0xA4},    {"alt", 0x12},     {"winR", 0x5C},    {"win", 0x5B},
      {"F1", 0x70},     {"f12", 0x7B},     {"F24", 0x87},     {"mute", 0xAD},    {"VOLUP", 0xAF},
      {"cdPause", 0xB3}, {"back", 0xA6},   {"homepage", 0xAC}, {"mail", 0xB4},   {"app2", 0xB7},
      {"left", 1},      {"right", 2},      {"middle", 4},     {"ext1", 5},       {"ext2", 6},
      {"wheelDn", 0x9E}, {"wheelUp", 0x9F}, {"wheelL", 0x9C}, {"wheelR", 0x9D},
  };
  for (const Name& n : names) EXPECT_EQ(scriptlib::keyNameCode(n.name), n.code) << n.name;
  EXPECT_EQ(scriptlib::keyNameCode("F25"), -1);
  EXPECT_EQ(scriptlib::keyNameCode("ente"), -1);
}

}  // namespace
