// Runs under xvfb-run: synthetic input through XTEST reaches the key recorder
// window (key_recorder.cpp) as the keys, characters and buttons it was given
// (characters outside Latin-1 arrive as Unicode keysyms, "U20AC");
// characters that the keyboard map lacks get a spare keycode, given back at
// the end; the focus moves to a window on request, and a window that doesn't
// exist is refused.
// gtest comes before Xlib, whose macros (None, Bool, ...) it would trip over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/key_input.h"
#include "tests/platform/key_recorder_client.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using Lines = std::vector<std::string>;

class KeyInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::loadSyntheticInput()) << "libXtst.so.6 is installed"; }
  static void TearDownTestSuite() { platform::unloadSyntheticInput(); }
  void SetUp() override {
    const char* name = getenv("DISPLAY");
    ASSERT_TRUE(name && *name) << "this test runs under xvfb-run";
    ASSERT_NE(recorder.window(), 0u);
    ASSERT_EQ(platform::beginSyntheticInput(), platform::SyntheticInput::kReady);
  }

  tavro_test::KeyRecorder recorder{"Key Input Test"};
};

TEST_F(KeyInputTest, CharactersWithTheirShiftLevel) {
  // ASCII, then characters that the US keyboard map of the test server lacks.
  for (uint32_t c : {U'a', U'A', U'!', U'1', U' ', U'\t', U'\r', U'\u00e9', U'\u20ac', U'\u00e9'})
    EXPECT_TRUE(platform::typeCharacter(c)) << c;
  EXPECT_FALSE(platform::typeCharacter(1));
  platform::endSyntheticInput();
  EXPECT_EQ(recorder.presses(10), (Lines{"a -", "A shift", "exclam shift", "1 -", "space -", "Tab -", "Return -",
                                         "eacute -", "U20AC -", "eacute -"}));
}

TEST_F(KeyInputTest, KeysByVirtualKeyCode) {
  struct Key {
    int vk;
    const char* sym;
  } keys[] = {{0x0D, "Return"}, {0x1B, "Escape"}, {0x26, "Up"},     {0x2E, "Delete"},
              {0x70, "F1"},     {0x87, "F24"},    {0x60, "KP_0"},   {0x6B, "KP_Add"},
              {0xAD, "XF86AudioMute"}, {0x5D, "Menu"}};
  Lines expected;
  for (const Key& k : keys) {
    EXPECT_TRUE(platform::sendVirtualKey(k.vk, true)) << k.vk;
    EXPECT_TRUE(platform::sendVirtualKey(k.vk, false)) << k.vk;
    expected.push_back(std::string(k.sym) + " -");
  }
  EXPECT_FALSE(platform::sendVirtualKey(0xFF, true));
  // A modifier held over a character, and the modifier bits while it is down.
  platform::sendVirtualKey(0xA3, true);
  platform::endSyntheticInput();
  EXPECT_EQ(platform::modifierKeysDown(), 0x2);
  platform::typeCharacter(U's');
  platform::sendVirtualKey(0xA3, false);
  platform::sendVirtualKey(0x10, true);
  platform::endSyntheticInput();
  EXPECT_EQ(platform::modifierKeysDown(), 0x10);
  platform::sendVirtualKey(0x10, false);
  platform::endSyntheticInput();
  EXPECT_EQ(platform::modifierKeysDown(), 0);
  expected.push_back("s ctrl");
  EXPECT_EQ(recorder.presses(expected.size()), expected);
}

TEST_F(KeyInputTest, ButtonsAndWheel) {
  ASSERT_TRUE(platform::movePointer(30, 40));
  for (int vk : {1, 2, 4}) {
    platform::sendVirtualKey(vk, true);
    platform::sendVirtualKey(vk, false);
  }
  platform::movePointer(50, 60);
  platform::sendVirtualKey(0x9F, true);
  platform::sendVirtualKey(0x9F, false);  // a wheel step is sent once
  platform::sendVirtualKey(0x9E, true);
  platform::endSyntheticInput();
  EXPECT_EQ(recorder.presses(5), (Lines{"button 1 30 40 -", "button 3 30 40 -", "button 2 30 40 -",
                                        "button 4 50 60 -", "button 5 50 60 -"}));
}

TEST_F(KeyInputTest, FocusMovesOnRequest) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 320, 0, 100, 100, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  EXPECT_TRUE(platform::focusWindow(other, 1000));
  platform::typeCharacter(U'x');  // goes to the other window
  EXPECT_TRUE(platform::focusWindow(recorder.window(), 1000));
  platform::typeCharacter(U'y');
  platform::endSyntheticInput();
  EXPECT_EQ(recorder.presses(1), (Lines{"y -"}));
  EXPECT_FALSE(platform::focusWindow(0x7ffffff, 100)) << "no such window";
  EXPECT_FALSE(platform::focusWindow(0, 100));
  XDestroyWindow(d, other);
  XCloseDisplay(d);
}

// At the end the spare keycodes are given back: the map has no key for a
// character that only a spare keycode typed.
TEST_F(KeyInputTest, SpareKeycodesGivenBack) {
  platform::typeCharacter(U'\u0416');
  platform::endSyntheticInput();
  EXPECT_EQ(recorder.presses(1), (Lines{"U0416 -"}));
  const KeySym zhe = XStringToKeysym("U0416");
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(XKeysymToKeycode(d, zhe), 0);
  XCloseDisplay(d);
  platform::unloadSyntheticInput();
  d = XOpenDisplay(nullptr);
  EXPECT_EQ(XKeysymToKeycode(d, zhe), 0);
  XCloseDisplay(d);
  EXPECT_TRUE(platform::loadSyntheticInput());
}

}  // namespace
