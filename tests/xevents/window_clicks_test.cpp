// Click counting in an editor window reads the X server's time of each press: a double click
// whose presses wait in the queue together is still a double click.
#include <gtest/gtest.h>

#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/window_fixture.h"

namespace {

class WindowClicks : public quelm_test::WindowFixture {};

TEST_F(WindowClicks, QueuedDoubleClickSelectsAWord) {
  if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
  QuelmEdit* e = make_window(200, 200, 600, 300);
  QuelmWidget* w = e->widget;
  set_text(w, "abcdefghijklmnopqrstuvwxyz and more\n");
  w->point = w->buf_end;
  w->attr_point = w->attr_end;
  settle();
  int x = e->window->x() + w->x() + 60;
  int y = e->window->y() + w->y() + w->line_height / 2 + 4;
  std::string focus = "xdotool windowfocus --sync " +
                      std::to_string(static_cast<unsigned long>(fl_xid(e->window))) +
                      " mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  ASSERT_EQ(system(focus.c_str()), 0);
  settle();
  for (int i = 0; i < 30; i++) Fl::wait(0.02);  // past the double-click interval
  // Both presses are sent before the program reads any of them.
  ASSERT_EQ(system("xdotool click --repeat 2 --delay 40 1"), 0);
  settle();
  ASSERT_NE(w->sel_start, nullptr);
  ASSERT_NE(w->sel_end, nullptr);
  std::string sel(reinterpret_cast<char*>(std::min(w->sel_start, w->sel_end)),
                  size_t(std::abs(w->sel_end - w->sel_start)));
  EXPECT_EQ(sel, "abcdefghijklmnopqrstuvwxyz");
}

}  // namespace
