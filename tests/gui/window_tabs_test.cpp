// Editor windows and their tabs: a new window, the tab bar's appearance and the window's
// height, selecting, removing and closing tabs and windows, the splitter's limits.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "support/window_fixture.h"

namespace {

using quelm_test::WindowFixture;

class WindowTabs : public WindowFixture {};

TEST_F(WindowTabs, NewWindowShowsItsFirstTabTitleAndVersion) {
  QuelmEdit* e = make_window();
  ASSERT_EQ(QuelmEdit::the_windows, e);
  EXPECT_EQ(e->n_tabs(), 1);
  EXPECT_STREQ(e->current_tab->label_text(), "new tab");
  EXPECT_STREQ(e->window->label(), "Type esc-esc for help");
  EXPECT_EQ(status(e), "Quelm V.2404.07");
  EXPECT_FALSE(e->tab_bar->visible());
  EXPECT_TRUE(e->window->shown());
  EXPECT_EQ(e->widget->parent_edit, e);
  // Messages of the widget go to the status box.
  e->widget->message("%d lines", 12);
  EXPECT_EQ(status(e), "12 lines");
}

TEST_F(WindowTabs, SecondTabShowsTheBarAndGrowsTheWindowByItsHeight) {
  QuelmEdit* e = make_window();
  int h0 = e->window->h();
  int pane_h = e->widget->h();
  QuelmWidget* first = e->widget;
  QuelmWidget* second = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  settle();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(e->tab_bar->visible());
  EXPECT_EQ(e->window->h(), h0 + e->tab_bar->h());
  EXPECT_EQ(e->widget, second);
  EXPECT_EQ(second->h(), pane_h);  // the pane keeps its size: the window took the bar
  EXPECT_FALSE(first->visible());
  EXPECT_EQ(e->n_tabs(), 2);
  EXPECT_EQ(e->tab_at(1), e->current_tab);
  EXPECT_STREQ(e->current_tab->label_text(), "New tab");

  // Removing the second-last tab hides the bar and gives the height back.
  e->remove_tab(e->current_tab);
  settle();
  EXPECT_EQ(e->n_tabs(), 1);
  EXPECT_FALSE(e->tab_bar->visible());
  EXPECT_EQ(e->window->h(), h0);
  EXPECT_EQ(e->widget, first);
  EXPECT_TRUE(first->visible());
}

TEST_F(WindowTabs, NewWindowAndNewTabCommands) {
  QuelmEdit* e = make_window();
  EXPECT_FALSE(e->widget->new_window(1, nullptr));
  settle();
  QuelmEdit* n = QuelmEdit::the_windows;
  ASSERT_NE(n, e);
  EXPECT_EQ(n->window->w(), QuelmEdit::def_width);
  EXPECT_EQ(n->window->h(), QuelmEdit::def_height);
  EXPECT_EQ(n->waiter.handle, -1);
  EXPECT_STREQ(n->current_tab->label_text(), "new tab");
  EXPECT_TRUE(e->widget->new_tab(1, nullptr));
  EXPECT_EQ(e->n_tabs(), 2);
  EXPECT_EQ(n->n_tabs(), 1);
  EXPECT_EQ(e->widget->parent_edit, e);
}

TEST_F(WindowTabs, SelectTabWrapsBothWays) {
  QuelmEdit* e = make_window();
  EXPECT_FALSE(e->select_tab(true));  // one tab: nothing to select
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  settle();
  ASSERT_EQ(e->n_tabs(), 3);
  ASSERT_EQ(e->current_tab, e->tab_at(2));
  EXPECT_TRUE(e->select_tab(true));
  EXPECT_EQ(e->current_tab, e->tab_at(0));
  EXPECT_EQ(e->widget, e->tab_at(0)->widget);
  EXPECT_TRUE(e->select_tab(false));
  EXPECT_EQ(e->current_tab, e->tab_at(2));
  EXPECT_TRUE(e->select_tab(false));
  EXPECT_EQ(e->current_tab, e->tab_at(1));
  for (int i = 0; i < 3; i++) EXPECT_EQ(e->tab_at(i)->widget->visible() != 0, i == 1);
}

TEST_F(WindowTabs, RemovingTheCurrentTabChoosesTheNextOrThePrevious) {
  QuelmEdit* e = make_window();
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  settle();
  TabBtn* a = e->tab_at(0);
  TabBtn* c = e->tab_at(2);
  // The middle one current: the one after it follows.
  e->tab_at(1)->set_current();
  e->remove_tab(e->current_tab);
  settle();
  EXPECT_EQ(e->current_tab, c);
  // The last one current: the one before it follows.
  e->remove_tab(c);
  settle();
  EXPECT_EQ(e->current_tab, a);
  EXPECT_EQ(e->n_tabs(), 1);
  // The only tab: the window closes.
  e->remove_tab(a);
  settle();
  EXPECT_EQ(QuelmEdit::the_windows, nullptr);
}

TEST_F(WindowTabs, CloseButtonOfATabClosesItFromItsOwnCallback) {
  QuelmEdit* e = make_window();
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  settle();
  TabBtn* second = e->tab_at(1);
  Fl_Widget_Tracker tab_alive(second);
  second->close_button->do_callback();  // the tab is freed later, not inside this call
  EXPECT_TRUE(tab_alive.exists());
  settle();
  EXPECT_FALSE(tab_alive.exists());
  EXPECT_EQ(e->n_tabs(), 1);
}

TEST_F(WindowTabs, CloseWindowAsksForAModifiedBufferAndKeepsItOnNo) {
  QuelmEdit* e = make_window();
  set_text(e->widget, "text");
  e->widget->modify_buffer(true);
  EXPECT_STREQ(e->current_tab->label_text(), "*Untitled");
  std::string asked;
  answer_later({[&] {
    asked = e->prompt->label_box->label() ? e->prompt->label_box->label() : "";
    EXPECT_EQ(e->prompt->line_text(), "Yes");
    type_in_prompt(e, "no");
  }});
  e->widget->close_window(0, nullptr);
  EXPECT_EQ(asked, "Modified buffer, still close? [Y/n]");
  ASSERT_EQ(QuelmEdit::the_windows, e);  // kept
  answer_later({[&] { type_in_prompt(e, "yes"); }});
  e->widget->close_window(0, nullptr);
  EXPECT_EQ(QuelmEdit::the_windows, nullptr);
  settle();
}

TEST_F(WindowTabs, CloseWindowModeOneRemovesOnlyTheCurrentTab) {
  QuelmEdit* e = make_window();
  QuelmWidget* second = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  settle();
  second->close_window(1, nullptr);  // unmodified: no question
  settle();
  ASSERT_EQ(QuelmEdit::the_windows, e);
  EXPECT_EQ(e->n_tabs(), 1);
  // A modified tab asks; a cancel keeps it.
  QuelmWidget* third = QuelmEdit::add_tab(e->plus_button, e, nullptr);
  set_text(third, "x");
  third->modify_buffer(true);
  answer_later({[&] { e->prompt->cancel(); }});
  third->close_window(1, nullptr);
  EXPECT_EQ(e->n_tabs(), 2);
}

TEST_F(WindowTabs, WaitingClientGetsGoWhenTheLastWindowOfItsRequestCloses) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  QuelmEdit* a = make_window();
  QuelmEdit* b = make_window(120, 120);
  a->waiter = b->waiter = sv[0];
  a->widget->close_window(0, nullptr);
  settle();
  char buf[16];
  // Another window holds the same client: nothing yet.
  EXPECT_EQ(recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), -1);
  b->widget->close_window(0, nullptr);
  settle();
  ssize_t n = recv(sv[1], buf, sizeof buf, 0);
  ASSERT_EQ(n, 7);  // a 4-byte length, then "go" and its NUL
  EXPECT_EQ(buf[0], 3);
  EXPECT_STREQ(buf + 4, "go");
  // The connection was closed by the daemon's side, once.
  EXPECT_EQ(recv(sv[1], buf, sizeof buf, 0), 0);
  EXPECT_EQ(fcntl(sv[0], F_GETFD), -1);
  close(sv[1]);
}

TEST_F(WindowTabs, WindowToTabMergesAWindowAndReleasesItsClient) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  QuelmEdit* a = make_window();
  QuelmEdit* b = make_window(150, 150);
  set_text(b->widget, "moved text");
  b->waiter = sv[0];
  answer_later({[&] { type_in_prompt(a, "Window-1"); }});
  EXPECT_TRUE(a->widget->window_to_tab(1, nullptr));
  settle();
  EXPECT_FALSE(QuelmEdit::is_live(b));
  EXPECT_EQ(a->n_tabs(), 2);
  std::string t(reinterpret_cast<char*>(a->widget->buf_start),
                size_t(a->widget->buf_end - a->widget->buf_start));
  EXPECT_EQ(t, "moved text");
  EXPECT_EQ(a->widget->share_count, 1);
  EXPECT_EQ(a->widget->twin, nullptr);
  char buf[16];
  ASSERT_EQ(recv(sv[1], buf, sizeof buf, 0), 7);
  EXPECT_STREQ(buf + 4, "go");
  close(sv[1]);
  // No other window left: the command says so.
  EXPECT_FALSE(a->widget->window_to_tab(1, nullptr));
  EXPECT_EQ(status(a), "No window can be put in a new tab");
}

TEST_F(WindowTabs, TabToWindowMovesTheBufferToANewWindow) {
  QuelmEdit* a = make_window();
  QuelmWidget* w = QuelmEdit::add_tab(a->plus_button, a, nullptr);
  set_text(w, "tab text");
  settle();
  EXPECT_TRUE(w->tab_to_window(1, nullptr));
  settle();
  EXPECT_EQ(a->n_tabs(), 1);
  QuelmEdit* n = QuelmEdit::the_windows;
  ASSERT_NE(n, a);
  std::string t(reinterpret_cast<char*>(n->widget->buf_start),
                size_t(n->widget->buf_end - n->widget->buf_start));
  EXPECT_EQ(t, "tab text");
  // The new window shows its text, and the old one the tab left.
  EXPECT_TRUE(n->widget->visible());
  EXPECT_TRUE(a->widget->visible());
  EXPECT_EQ(n->widget->twin, nullptr);  // the old view is gone
  EXPECT_EQ(n->widget->share_count, 1);
  // One tab left: nothing to move.
  EXPECT_FALSE(a->widget->tab_to_window(1, nullptr));
}

TEST_F(WindowTabs, SplitTabDroppedOnAnotherWindowIsJoinedAndMoved) {
  QuelmEdit* a = make_window(60, 60, 600, 400);
  QuelmEdit* b = make_window(800, 60, 600, 400);
  QuelmWidget* w = QuelmEdit::add_tab(a->plus_button, a, nullptr);
  set_text(w, "split and moved\n");
  w->split_window(1, nullptr);
  settle();
  ASSERT_NE(w->twin, nullptr);
  ASSERT_NE(a->splitter, nullptr);
  TabBtn* tab = a->current_tab;
  QuelmEdit::drop_tab(a, tab, b->window->x() + 100, b->window->y() + 100);
  settle();
  EXPECT_EQ(a->n_tabs(), 1);
  ASSERT_EQ(b->n_tabs(), 2);
  QuelmWidget* moved = b->widget;
  EXPECT_EQ(moved->twin, nullptr);
  EXPECT_EQ(moved->share_count, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(moved->buf_start),
                        size_t(moved->buf_end - moved->buf_start)),
            "split and moved\n");
  // A drop on the window's own place, or on a window whose prompt runs, does nothing.
  QuelmEdit::drop_tab(b, b->current_tab, b->window->x() + 5, b->window->y() + 5);
  EXPECT_EQ(b->n_tabs(), 2);
  // A window's only tab dropped on another window merges the window there.
  QuelmEdit::drop_tab(a, a->current_tab, b->window->x() + 100, b->window->y() + 100);
  settle();
  EXPECT_FALSE(QuelmEdit::is_live(a));
  EXPECT_EQ(b->n_tabs(), 3);
}

TEST_F(WindowTabs, TheCurrentTabStaysInViewOfAFullBar) {
  QuelmEdit* e = make_window(60, 60, 500, 300);
  for (int i = 1; i < 10; i++) QuelmEdit::add_tab(e->plus_button, e, nullptr);
  for (int i = 0; i < 10; i++) {
    char label[64];
    snprintf(label, sizeof label, "notes_about_project_part_%02d.txt", i + 1);
    e->tab_at(i)->set_label(label);
  }
  settle();
  My_TabGroup* bar = e->tab_bar;
  // Wholly in the bar, and clear of the marks at its ends.
  auto in_view = [bar](Fl_Widget* t) {
    int left = bar->x() + (bar->hides_left() ? My_TabGroup::MARK_WIDTH : 0);
    int right = bar->x() + bar->w() - (bar->hides_right() ? My_TabGroup::MARK_WIDTH : 0);
    return t->visible() && t->x() >= left && t->x() + t->w() <= right;
  };
  // Opened: the last tab is current, and shows with the plus button.
  ASSERT_EQ(e->current_tab, e->tab_at(9));
  EXPECT_TRUE(in_view(e->current_tab));
  EXPECT_TRUE(in_view(e->plus_button));
  EXPECT_TRUE(bar->hides_left());
  EXPECT_FALSE(bar->hides_right());
  // Switched.
  e->select_tab(true);
  settle();
  ASSERT_EQ(e->current_tab, e->tab_at(0));
  EXPECT_TRUE(in_view(e->current_tab));
  EXPECT_FALSE(bar->hides_left());
  EXPECT_TRUE(bar->hides_right());
  e->tab_at(6)->set_current();
  settle();
  EXPECT_TRUE(in_view(e->current_tab));
  // Closed: the tab after it is current.
  TabBtn* next = e->tab_at(7);
  e->remove_tab(e->current_tab);
  settle();
  ASSERT_EQ(e->current_tab, next);
  EXPECT_TRUE(in_view(e->current_tab));
  // Dragged in from another window: the tab comes last and is current.
  QuelmEdit* other = make_window(700, 60, 300, 300);
  QuelmEdit::drop_tab(other, other->current_tab, e->window->x() + 50, e->window->y() + 50);
  settle();
  ASSERT_EQ(e->n_tabs(), 10);
  ASSERT_EQ(e->current_tab, e->tab_at(9));
  EXPECT_TRUE(in_view(e->current_tab));
  EXPECT_TRUE(in_view(e->plus_button));
  // A press on the mark at the left end brings the nearest tab hidden there.
  TabBtn* hidden = nullptr;
  for (int i = 0; i < e->n_tabs(); i++)
    if (e->tab_at(i)->x() < bar->x() + My_TabGroup::MARK_WIDTH) hidden = e->tab_at(i);
  ASSERT_NE(hidden, nullptr);
  Fl::e_x = bar->x() + 3;
  Fl::e_y = bar->y() + bar->h() / 2;
  Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
  EXPECT_EQ(1, bar->handle(FL_PUSH));
  settle();
  EXPECT_EQ(e->current_tab, hidden);
  EXPECT_TRUE(in_view(e->current_tab));
}

TEST_F(WindowTabs, SplitterKeepsBothPanesAtLeast25PixelsHigh) {
  QuelmEdit* e = make_window();
  Fl_Group::current(nullptr);
  QuelmWidget* upper = e->widget;
  My_Box box(upper->x(), upper->y() + 200, upper->w(), 8);
  QuelmWidget lower(upper->x(), upper->y() + 208, upper->w(), 100, false, upper);
  upper->size(upper->w(), 200);
  box.upper = upper;
  box.lower = &lower;
  box.box_y = box.y();
  box.upper_h = 200;
  box.lower_y = lower.y();
  box.lower_h = 100;
  EXPECT_TRUE(box.move_by(75));  // lower pane exactly 25
  EXPECT_EQ(lower.h(), 25);
  EXPECT_EQ(upper->h(), 275);
  EXPECT_FALSE(box.move_by(76));  // 24 refused, nothing moves
  EXPECT_EQ(lower.h(), 25);
  EXPECT_TRUE(box.move_by(-175));  // upper exactly 25
  EXPECT_EQ(upper->h(), 25);
  EXPECT_FALSE(box.move_by(-176));
  EXPECT_EQ(box.y(), upper->y() + 25);
  box.upper = box.lower = nullptr;
}

}  // namespace
