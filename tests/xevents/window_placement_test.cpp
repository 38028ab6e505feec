// Windows the program places near the pointer, from a saved place or at a given place show
// whole on the screen, wherever the pointer is (it is moved with real X requests).
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <string>

#include "modes/logic/editor_settings.h"
#include "shell/QuelmEdit.h"
#include "shell/logic/geometry.h"
#include "shell/help_window.h"
#include "support/window_fixture.h"

namespace {

class WindowPlacement : public quelm_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    EditorSettings::nw_near_pointer = true;
    Fl::screen_xywh(sx_, sy_, sw_, sh_, 0);
  }
  void move_pointer(int x, int y) {
    XWarpPointer(fl_display, None, DefaultRootWindow(fl_display), 0, 0, 0, 0, x, y);
    XSync(fl_display, False);
  }
  // Where the X server shows the window (its place on the root window and its size).
  // With a frame (left, right, top, bottom), the frame around the window: the toolkit's
  // windows ask for static gravity, so that a manager keeps the window at its place and puts
  // the frame around it.
  void expect_on_screen(Fl_Window* win, const std::string& what, const long* frame = nullptr) {
    const long none[4] = {0, 0, 0, 0};
    if (!frame) frame = none;
    for (int i = 0; i < 100 && !win->shown(); i++) Fl::wait(0.01);
    settle();
    ASSERT_TRUE(win->shown()) << what;
    XWindowAttributes at;
    ASSERT_TRUE(XGetWindowAttributes(fl_display, fl_xid(win), &at)) << what;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(win), DefaultRootWindow(fl_display), 0, 0, &x, &y,
                          &child);
    EXPECT_GE(x - frame[0], sx_) << what << ": the left edge is off the screen";
    EXPECT_GE(y - frame[2], sy_) << what << ": the title bar is off the screen";
    EXPECT_LE(x + at.width + frame[1], sx_ + sw_) << what << ": the right edge is off the screen";
    EXPECT_LE(y + at.height + frame[3], sy_ + sh_) << what << ": the bottom is off the screen";
  }
  int sx_ = 0, sy_ = 0, sw_ = 0, sh_ = 0;
};

// Under a window manager the frame goes where the window was asked to be, and the window
// inside it: the frame must fit as well. The frame's size is set here as a manager sets it.
TEST_F(WindowPlacement, TheManualOpensWholeOnTheScreenNearThePointer) {
  QuelmEdit* e = make_window(100, 100, 400, 300);
  e->window->show();
  for (int i = 0; i < 100 && !e->window->shown(); i++) Fl::wait(0.01);
  const long frame[4] = {2, 2, 31, 4};  // left, right, top, bottom
  XChangeProperty(fl_display, fl_xid(e->window),
                  XInternAtom(fl_display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(frame), 4);
  XSync(fl_display, False);
  // Near the bottom edge: a window of the manual's height placed from the pointer would reach
  // under it.
  move_pointer(sx_ + sw_ / 2, sy_ + sh_ - 20);
  show_manual_cb(0, nullptr);
  int x = 0, y = 0;
  ASSERT_TRUE(help_window_place(x, y));
  Fl_Window* help = Fl::first_window();
  while (help && (!help->label() || std::string(help->label()) != "Quelm Documentation"))
    help = Fl::next_window(help);
  ASSERT_NE(help, nullptr);
  expect_on_screen(help, "the manual", frame);
  // A place saved on a larger screen.
  move_help_window(sx_ + 3000, sy_ + 1900);
  expect_on_screen(help, "the manual at a saved place", frame);
  // As tall as the screen lets it be, at the top (where the first run showed it): the place
  // the next run gives it back keeps the frame's title bar on the screen.
  help->size(help->w(), sh_);
  move_help_window(sx_, sy_);
  expect_on_screen(help, "the manual as tall as the screen", frame);
  ASSERT_TRUE(help_window_place(x, y));
  EXPECT_EQ(y, sy_ + frame[2]);
  EXPECT_EQ(help->h(), sh_ - frame[2] - frame[3]);
  help->hide();
  settle();
}

// At start-up no window shows yet, and no frame is known: the manual goes back to the place
// the last run saved, under its frame's title bar, made shorter rather than pushed up.
TEST_F(WindowPlacement, TheManualKeepsItsSavedPlaceBeforeAnyFrameIsKnown) {
  show_manual_cb(0, nullptr);
  Fl_Window* help = Fl::first_window();
  while (help && (!help->label() || std::string(help->label()) != "Quelm Documentation"))
    help = Fl::next_window(help);
  ASSERT_NE(help, nullptr);
  help->size(help->w(), sh_);
  const int title = 31;
  move_help_window(sx_ + 2, sy_ + title);
  int x = 0, y = 0;
  ASSERT_TRUE(help_window_place(x, y));
  EXPECT_EQ(x, sx_ + 2);
  EXPECT_EQ(y, sy_ + title);
  EXPECT_EQ(help->h(), sh_ - title);
  expect_on_screen(help, "the manual at its saved place");
  help->hide();
  settle();
}

TEST_F(WindowPlacement, EditorWindowsKeepOnTheScreen) {
  struct Case {
    int x, y, w, h;
  } cases[] = {
      {sx_ + sw_ - 100, sy_ + sh_ - 50, 600, 400},  // from the pointer near a corner
      {sx_ + 3000, sy_ + 1900, 700, 500},           // from the history of a larger screen
      {sx_ + 10, sy_ + 10, sw_ + 400, sh_ + 300},   // larger than the screen
  };
  for (const Case& c : cases) {
    QuelmEdit* e = make_window(c.x, c.y, c.w, c.h);
    e->window->show();
    expect_on_screen(e->window,
                     "an editor window at " + std::to_string(c.x) + "," + std::to_string(c.y));
  }
}

TEST(FitOnScreen, MovesTheLeastAndCutsWhatCannotFit) {
  struct Case {
    int x, y, w, h;
    int want_x, want_y, want_w, want_h;
  } cases[] = {
      {100, 100, 300, 200, 100, 100, 300, 200},     // inside: unchanged
      {1800, 1000, 300, 200, 1620, 880, 300, 200},  // past the right and bottom edges
      {-50, -20, 300, 200, 0, 0, 300, 200},         // past the left and top edges
      {10, 10, 2500, 1500, 0, 0, 1920, 1080},       // larger than the screen
      {2000000000, 2000000000, 10, 10, 1910, 1070, 10, 10},
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    fit_on_screen(x, y, w, h, 0, 0, 1920, 1080);
    EXPECT_EQ(x, c.want_x) << c.x;
    EXPECT_EQ(y, c.want_y) << c.y;
    EXPECT_EQ(w, c.want_w) << c.w;
    EXPECT_EQ(h, c.want_h) << c.h;
  }
  // A second screen to the right: the place is kept within it.
  int x = 5500, y = 2100, w = 810, h = 900;
  fit_on_screen(x, y, w, h, 1920, 0, 3840, 2160);
  EXPECT_EQ(x, 1920 + 3840 - 810);
  EXPECT_EQ(y, 2160 - 900);
}

}  // namespace
