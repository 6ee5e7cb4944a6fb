// Runs under xvfb-run: `window` finds the focused window by part of its title
// and makes it the target of `keys`, but never names one of our own windows
// when asked without a title; `hit` and `mouse` see keys and buttons pressed
// through XTEST.
// gtest comes before Xlib, whose macros (None, Bool, ...) it would trip over.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "scriptlib/system/system_functions.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class DesktopFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = getenv("DISPLAY");
    ASSERT_TRUE(name && *name) << "this test runs under xvfb-run";
    d = XOpenDisplay(name);
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    if (d) XCloseDisplay(d);
  }

  Window focusNewWindow(const char* title, bool own) {
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 120, 80, 0, 0, 0);
    XStoreName(d, w, title);
    if (own) {
      unsigned long pid = static_cast<unsigned long>(getpid());
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    }
    XMapWindow(d, w);
    XSync(d, False);
    for (int i = 0; i < 200; ++i) {  // bounded wait until the window is viewable
      XWindowAttributes a;
      XGetWindowAttributes(d, w, &a);
      if (a.map_state == IsViewable) break;
      usleep(5000);
    }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    return w;
  }

  Display* d = nullptr;
};

TEST_F(DesktopFunctionsTest, WindowByTitleBecomesTheKeysTarget) {
  Window terminal = focusNewWindow("Broker Terminal - Login", false);
  EXPECT_EQ(scriptlib::window("Terminal"), terminal);
  EXPECT_EQ(scriptlib::keyTargetWindow(), terminal);
  EXPECT_EQ(scriptlib::window("Settings"), 0u);
  EXPECT_EQ(scriptlib::window(nullptr), terminal);

  Window own = focusNewWindow("Tavro", true);
  EXPECT_EQ(scriptlib::window(nullptr), 0u) << "our own window is not a target";
  EXPECT_EQ(scriptlib::window("Tavro"), own);
  XDestroyWindow(d, terminal);
  XDestroyWindow(d, own);
}

TEST_F(DesktopFunctionsTest, HitAndMouse) {
  EXPECT_EQ(scriptlib::hit(27), 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
  XSync(d, False);
  EXPECT_LT(scriptlib::hit(27), 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
  XTestFakeMotionEvent(d, -1, 33, 44, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XSync(d, False);
  int32_t x = 0, y = 0;
  EXPECT_EQ(scriptlib::mouse(&x, &y, 0), 1);
  EXPECT_EQ(x, 33);
  EXPECT_EQ(y, 44);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_EQ(scriptlib::mouse(nullptr, nullptr, 0), 0);
}

}  // namespace
