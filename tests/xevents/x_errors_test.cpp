// X protocol errors and windows destroyed by another X client, as the program's process meets
// them: an error is told once per kind and the process goes on; the close that a destruction
// sends a window's callback is known from a close the user asked for, and the toolkit gives a
// window still shown a new X window.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/platform.h"

namespace {

// No client has a window of this number.
constexpr Window NO_WINDOW = 0x7ffffff0;

std::vector<std::string> error_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.find("X error") != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(XErrors, EachKindIsToldOnceAndTheProcessGoesOn) {
  ASSERT_TRUE(platform::open_display());
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) XMapSubwindows(fl_display, NO_WINDOW);
  for (int i = 0; i < 2; i++) XUnmapSubwindows(fl_display, NO_WINDOW);
  XSync(fl_display, False);
  std::vector<std::string> lines = error_lines(::testing::internal::GetCapturedStderr());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("BadWindow"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("X_MapSubwindows"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("X_UnmapSubwindows"), std::string::npos) << lines[1];
  // The connection still serves.
  int screens = ScreenCount(fl_display);
  EXPECT_GE(screens, 1);
  XWindowAttributes at;
  EXPECT_TRUE(XGetWindowAttributes(fl_display, DefaultRootWindow(fl_display), &at));
}

bool called = false;
bool destroyed = false;

void note_close(Fl_Widget* w, void*) {
  called = true;
  destroyed = platform::destroyed_by_other_client(static_cast<Fl_Window*>(w));
}

bool wait_for(bool& flag) {
  for (int i = 0; i < 250 && !flag; i++) Fl::wait(0.02);
  return flag;
}

TEST(XErrors, AWindowDestroyedByAnotherClientIsToldAndGetsANewXWindow) {
  ASSERT_TRUE(platform::open_display());
  Fl_Double_Window win(100, 100, 200, 100, "destroyed");
  win.end();
  win.callback(note_close);
  win.show();
  for (int i = 0; i < 50; i++) Fl::wait(0.01);
  ASSERT_TRUE(win.shown());
  const Window old = fl_xid(&win);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);

  called = destroyed = false;
  XDestroyWindow(other, old);
  XSync(other, False);
  ASSERT_TRUE(wait_for(called));
  EXPECT_TRUE(destroyed);
  for (int i = 0; i < 20; i++) Fl::wait(0.01);
  EXPECT_TRUE(win.shown());
  EXPECT_NE(fl_xid(&win), old);
  EXPECT_NE(fl_xid(&win), 0u);

  // A close asked as a window manager asks it is the user's.
  called = destroyed = false;
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = fl_xid(&win);
  ev.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(other, fl_xid(&win), False, NoEventMask, &ev);
  XSync(other, False);
  ASSERT_TRUE(wait_for(called));
  EXPECT_FALSE(destroyed);
  XCloseDisplay(other);
  win.hide();
}

}  // namespace
