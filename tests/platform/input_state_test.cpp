// Runs under xvfb-run: keys and buttons pressed through the XTEST extension,
// the pointer moved, a window given the focus, the screen saver held off.
// Without a display every query reports nothing.
// gtest comes before Xlib, whose macros (None, Bool, ...) it would trip over.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/input_state.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// The fixture acts on the server through its own connection, d, which the platform functions are
// never given. Requests on separate connections have no order between them, so each change is
// followed by XSync, which returns once the server has handled it; without that a query could see
// the old state.
class InputStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = getenv("DISPLAY");
    ASSERT_TRUE(name && *name) << "this test runs under xvfb-run";
    d = XOpenDisplay(name);
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at an assertion, with d still null.
    if (d) XCloseDisplay(d);
  }

  void key(KeySym sym, bool down) {
    // The server is sent a keycode, not a character, so no shift level is involved.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, CurrentTime);
    XSync(d, False);
  }

  Window makeWindow(const char* title, bool ownPid) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 30, 200, 100, 0, 0, 0);
    XStoreName(d, w, title);
    if (ownPid) {
      // Xlib takes format 32 data as an array of long, even where long has 64 bits, so a pid_t
      // can't be passed directly.
      unsigned long pid = static_cast<unsigned long>(getpid());
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    }
    XMapWindow(d, w);
    XSync(d, False);
    // At most 200 rounds of 5 ms, about one second. The wait matters to callers that set the
    // focus, since the server refuses it to a window that isn't viewable.
    for (int i = 0; i < 200; ++i) {  // bounded wait until the window is viewable
      XWindowAttributes a;
      XGetWindowAttributes(d, w, &a);
      if (a.map_state == IsViewable) break;
      usleep(5000);
    }
    return w;
  }

  Display* d = nullptr;
};

TEST_F(InputStateTest, KeysByCharacter) {
  struct Case {
    int c;
    // 'a' and 'A' name the same key, so 'A' is reported down without Shift.
    KeySym sym;
  } cases[] = {{'a', XK_a}, {'A', XK_a}, {'7', XK_7}, {27, XK_Escape}, {13, XK_Return}, {' ', XK_space}};
  for (const Case& k : cases) {
    EXPECT_FALSE(platform::keyDownForChar(k.c)) << k.c;
    key(k.sym, true);
    EXPECT_TRUE(platform::keyDownForChar(k.c)) << k.c;
    // Released in the same round, as a key left down would stay down on the server for later
    // checks.
    key(k.sym, false);
    EXPECT_FALSE(platform::keyDownForChar(k.c)) << k.c;
  }
  EXPECT_FALSE(platform::keyDownForChar(1));
}

TEST_F(InputStateTest, PointerAndButtons) {
  Window w = makeWindow("pointer target", false);
  // Screen -1 means the screen the pointer is on; 140, 90 counts from the root window's corner.
  XTestFakeMotionEvent(d, -1, 140, 90, CurrentTime);
  XSync(d, False);
  int x = 0, y = 0, buttons = -1;
  ASSERT_TRUE(platform::pointerState(0, &x, &y, &buttons));
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 90);
  EXPECT_EQ(buttons, 0);
  // The window sits at 40, 30 without a border, so the same pointer position is 140 - 40 = 100 and
  // 90 - 30 = 60 inside it.
  ASSERT_TRUE(platform::pointerState(static_cast<platform::DesktopWindow>(w), &x, &y, nullptr));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 60);
  // X numbers the right button 3, while the result reports it as the bit 2.
  XTestFakeButtonEvent(d, 3, True, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(platform::pointerState(0, nullptr, nullptr, &buttons));
  EXPECT_EQ(buttons, 2);
  XTestFakeButtonEvent(d, 3, False, CurrentTime);
  XSync(d, False);
  // Xlib's default error handler ends the process on a bad window id, so this also shows that the
  // query survives one.
  EXPECT_FALSE(platform::pointerState(0x7ffffff0, &x, &y, &buttons)) << "an unknown window id";
  XDestroyWindow(d, w);
}

TEST_F(InputStateTest, FocusedWindowAndTitle) {
  Window other = makeWindow("Broker Terminal - Login", false);
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  platform::DesktopWindow found = platform::foregroundWindow();
  EXPECT_EQ(found, static_cast<platform::DesktopWindow>(other));
  EXPECT_EQ(platform::windowTitle(found), "Broker Terminal - Login");
  // This process made both windows, but only the second carries its _NET_WM_PID, so it is the
  // property that decides.
  EXPECT_FALSE(platform::isOwnWindow(found));

  Window own = makeWindow("Tavro", true);
  XSetInputFocus(d, own, RevertToParent, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(platform::isOwnWindow(platform::foregroundWindow()));
  EXPECT_EQ(platform::windowTitle(0x7ffffff0), "");
  XDestroyWindow(d, other);
  XDestroyWindow(d, own);
}

TEST_F(InputStateTest, DisplayStaysAwake) {
  int timeout, interval, blanking, exposures;
  // A known timeout to start from, so that the 600 read at the end shows the earlier value was
  // restored. A timeout of 0 turns the screen saver off.
  XSetScreenSaver(d, 600, 600, DefaultBlanking, DefaultExposures);
  XSync(d, False);
  ASSERT_TRUE(platform::keepDisplayAwake(true));
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 0);
  ASSERT_TRUE(platform::keepDisplayAwake(false));
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 600);
}

}  // namespace
