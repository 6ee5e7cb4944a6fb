// Runs under xvfb-run: key strings reach the key recorder window
// (tests/platform/key_recorder.cpp) as written: characters, named keys,
// one-key and held modifiers, brackets, raw strings, clicks with their
// repeats; `keys` formats its text and sends it to the window that `window`
// found, bringing it back to the front; modifiers the user holds are let go
// for the string and held again after it; a target window that is gone gets
// nothing and one message.
// gtest comes before Xlib, whose macros (None, Bool, ...) it would trip over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/messages/message_printer.h"
#include "engine/state/global_state.h"
#include "platform/key_input.h"
#include "scriptlib/system/key_sender.h"
#include "scriptlib/system/system_functions.h"
#include "tests/platform/key_recorder_client.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using Lines = std::vector<std::string>;

class KeySenderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { scriptlib::initKeySender(); }
  static void TearDownTestSuite() { scriptlib::releaseKeySender(); }
  void SetUp() override {
    const char* name = getenv("DISPLAY");
    ASSERT_TRUE(name && *name) << "this test runs under xvfb-run";
    ASSERT_NE(recorder.window(), 0u);
    engine::initGlobalState(0);
    engine::clearRecordedMessages();
    engine::recordMessages(true);
  }
  void TearDown() override { engine::recordMessages(false); }

  Lines sent(const char* text, size_t count, bool raw = false) {
    recorder.clear();
    EXPECT_TRUE(scriptlib::sendKeyString(text, raw, 3, 0)) << text;
    return recorder.presses(count);
  }

  tavro_test::KeyRecorder recorder{"Key Recorder"};
};

TEST_F(KeySenderTest, StringsArriveAsWritten) {
  struct Case {
    const char* text;
    bool raw;
    Lines presses;
  } cases[] = {
      {"abc[enter]", false, {"a -", "b -", "c -", "Return -"}},
      {"[Ctrl-]ss", false, {"s ctrl", "s -"}},
      {"[Ctrl-Shift-]x[Alt-][F4]", false, {"X shift+ctrl", "F4 alt"}},
      {"[CTRLDOWN]ab[CTRLUP]c", false, {"a ctrl", "b ctrl", "c -"}},
      {"[]][[]a[b", false, {"bracketright -", "bracketleft -", "a -", "bracketleft -", "b -"}},
      {"[enter]", true, {"bracketleft -", "e -", "n -", "t -", "e -", "r -", "bracketright -"}},
      {"Hi, 5%!", false, {"H shift", "i -", "comma -", "space -", "5 -", "percent shift", "exclam shift"}},
      {"[tab][bksp][esc][cuu][del][home][F12][num5]", false,
       {"Tab -", "BackSpace -", "Escape -", "Up -", "Delete -", "Home -", "F12 -", "KP_5 -"}},
      {"caf\xc3\xa9", false, {"c -", "a -", "f -", "eacute -"}},
  };
  for (const Case& c : cases) EXPECT_EQ(sent(c.text, c.presses.size(), c.raw), c.presses) << c.text;
  EXPECT_TRUE(engine::recordedMessages().empty());
}

TEST_F(KeySenderTest, ClicksAndTheirRepeats) {
  EXPECT_EQ(sent("[Click 30,40][Click 50,60,2][Click 70,80,3,2]", 4),
            (Lines{"button 1 30 40 -", "button 3 50 60 -", "button 2 70 80 -", "button 2 70 80 -"}));
  EXPECT_EQ(sent("[Click 10,20,1,3][Ctrl-Click 11,22]", 4),
            (Lines{"button 1 10 20 -", "button 1 10 20 -", "button 1 10 20 -", "button 1 11 22 ctrl"}));
  EXPECT_EQ(sent("[Click 5,5,1,0][right][wheelUp][wheelDn]", 3),
            (Lines{"button 3 5 5 -", "button 4 5 5 -", "button 5 5 5 -"}));
}

// `keys` as scripts call it: formatted, at most 255 characters, to the window
// that `window` found, even when another window has taken the focus since.
TEST_F(KeySenderTest, KeysGoToTheWindowFound) {
  ASSERT_EQ(scriptlib::window("Recorder"), recorder.window());
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 320, 0, 100, 100, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  ASSERT_TRUE(platform::focusWindow(other, 1000));
  recorder.clear();
  scriptlib::keys("%s%d[enter]", "ab", 5);
  EXPECT_EQ(recorder.presses(4), (Lines{"a -", "b -", "5 -", "Return -"}));
  recorder.clear();
  std::string longText(300, 'k');
  scriptlib::keys("%s", longText.c_str());
  EXPECT_EQ(recorder.presses(255).size(), 255u);
  XDestroyWindow(d, other);
  XCloseDisplay(d);
  EXPECT_TRUE(engine::recordedMessages().empty());
}

TEST_F(KeySenderTest, HeldModifiersAreLetGoForTheString) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), True, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(sent("a", 1), (Lines{"a -"}));
  EXPECT_EQ(platform::modifierKeysDown() & 0x10, 0x10) << "held again after the string";
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, CurrentTime);
  XSync(d, False);
  XCloseDisplay(d);
}

TEST_F(KeySenderTest, AGoneWindowGetsNothing) {
  recorder.clear();
  EXPECT_FALSE(scriptlib::sendKeyString("secret", false, 3, 0x7ffffff));
  EXPECT_FALSE(scriptlib::sendKeyString("secret", false, 3, 0x7ffffff));
  ASSERT_EQ(engine::recordedMessages().size(), 2u) << "one message per call";
  EXPECT_EQ(engine::recordedMessages()[0].text,
            "\nCan't send keys: the target window is gone or doesn't take the focus");
  EXPECT_TRUE(scriptlib::sendKeyString("", false, 3, 0));
  EXPECT_TRUE(scriptlib::sendKeyString("z", false, 0, 0));
  EXPECT_EQ(recorder.presses(1), (Lines{"z -"})) << "nothing of the refused strings arrived";
}

TEST_F(KeySenderTest, StartUpState) {
  const scriptlib::KeySenderState& s = scriptlib::keySenderState();
  EXPECT_TRUE(s.inputLibrary);
  EXPECT_EQ(scriptlib::osVersion().name, "Linux");
  EXPECT_GT(scriptlib::osVersion().major, 2);
}

}  // namespace
