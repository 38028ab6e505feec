// Tabs dragged with real pointer events (xdotool): onto another window, onto the bare screen,
// and a press that moves less than six pixels.
#include <gtest/gtest.h>

#include <FL/x.H>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/window_fixture.h"

namespace {

class TabsDrag : public quelm_test::WindowFixture {
 protected:
  QuelmEdit* a = nullptr;
  QuelmEdit* b = nullptr;

  void SetUp() override {
    WindowFixture::SetUp();
    if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
    a = make_window(100, 100, 600, 400);
    b = make_window(900, 100, 600, 400);
    QuelmEdit::add_tab(a->plus_button, a, nullptr);
    set_text(a->widget, "dragged tab\n");
    settle();
  }

  // Root position of the middle of a tab's label.
  static void tab_point(QuelmEdit* e, int i, int& x, int& y) {
    TabBtn* t = e->tab_at(i);
    x = e->window->x() + t->x() + t->label_width() / 2;
    y = e->window->y() + t->y() + t->h() / 2;
  }

  // Presses at (x0, y0), moves in steps to (x1, y1), releases; then lets the events in.
  void drag(int x0, int y0, int x1, int y1) {
    std::string cmd =
        "xdotool mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1";
    for (int k = 1; k <= 8; k++)
      cmd += " mousemove " + std::to_string(x0 + (x1 - x0) * k / 8) + " " +
             std::to_string(y0 + (y1 - y0) * k / 8) + " sleep 0.03";
    cmd += " sleep 0.05 mouseup 1";
    // The toolkit joins pointer motions that wait in its queue into one, sent when the queue
    // is empty: the events are let in while xdotool runs, as a person's would be.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) Fl::wait(0.005);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 40; i++) Fl::wait(0.02);
  }
  static std::string text_of(QuelmWidget* w) {
    return std::string(reinterpret_cast<char*>(w->buf_start), size_t(w->buf_end - w->buf_start));
  }
};

TEST_F(TabsDrag, TabDroppedOnAnotherWindowMovesThere) {
  int x, y;
  tab_point(a, 1, x, y);
  drag(x, y, b->window->x() + 300, b->window->y() + 200);
  EXPECT_EQ(a->n_tabs(), 1);
  ASSERT_EQ(b->n_tabs(), 2);
  EXPECT_EQ(text_of(b->widget), "dragged tab\n");
  EXPECT_EQ(b->widget->parent_edit, b);
  EXPECT_EQ(a->tab_bar->drag_window, nullptr);
}

TEST_F(TabsDrag, TabDroppedOnTheBareScreenTearsOff) {
  int x, y;
  tab_point(a, 1, x, y);
  drag(x, y, 1200, 800);
  EXPECT_EQ(a->n_tabs(), 1);
  EXPECT_EQ(b->n_tabs(), 1);
  QuelmEdit* torn = QuelmEdit::the_windows;
  ASSERT_NE(torn, a);
  ASSERT_NE(torn, b);
  EXPECT_EQ(text_of(torn->widget), "dragged tab\n");
  // At the drop point, as far as the screen lets a default-size window go there.
  EXPECT_EQ(torn->window->x(), std::min(1200, Fl::w() - torn->window->w() - 1));
  EXPECT_EQ(torn->window->y(), std::min(800, Fl::h() - torn->window->h() - 1));
  // A window's last tab cannot be torn from it.
  tab_point(a, 0, x, y);
  drag(x, y, 1000, 950);
  EXPECT_EQ(QuelmEdit::the_windows, torn);
  EXPECT_EQ(a->n_tabs(), 1);
}

TEST_F(TabsDrag, MoveOfFivePixelsIsAClick) {
  ASSERT_EQ(a->current_tab, a->tab_at(1));
  int x, y;
  tab_point(a, 0, x, y);
  drag(x, y, x + 5, y + 5);
  EXPECT_EQ(a->current_tab, a->tab_at(0));  // the click made it current
  EXPECT_EQ(a->n_tabs(), 2);
  EXPECT_EQ(QuelmEdit::the_windows, b);  // no window was made
}

}  // namespace
