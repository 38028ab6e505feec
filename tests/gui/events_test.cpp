// Mouse, paste, drop and clipboard events on a shown widget, with a clock the test sets.
#include <gtest/gtest.h>

#include <FL/fl_draw.H>

#include <cstdlib>
#include <string>
#include <vector>

#include "shell/QuelmEdit.h"
#include "support/test_env.h"
#include "gui/events_fixture.h"
#include "support/widget_fixture.h"
#include "widget/QuelmWidget.h"

namespace {

using namespace events_test;

std::vector<std::string> opened;
void record_open(W*, const std::string& path) {
  opened.push_back(path);
}

// What went to the clipboard, kept in the process: other tests running beside
// this one own the X clipboard at will.
std::string published = "<nothing>";
void record_published(W*, const char* text, int len) {
  published.assign(text, size_t(len));
}

class EventsMouse : public EventsFixture {
 protected:
  void SetUp() override {
    EventsFixture::SetUp();
    W::test_seams.clipboard_sink = record_published;
    published = "<nothing>";
    opened.clear();
  }
  std::string clipboard() const { return published; }
};

TEST_F(EventsMouse, DoubleClickWithinTheIntervalSelectsTheWord) {
  set_text("|hello world foo", true);
  draw();
  click_at(8);
  EXPECT_EQ(point_offset(), 8u);
  EXPECT_EQ(selection(), "");
  fake_now += 249;
  int x, y;
  at(8, x, y);
  press(x, y);
  EXPECT_EQ(W::last_message, "Double click");
  EXPECT_EQ(selection(), "world");
  EXPECT_EQ(w->sel_kind, 1);
  release(x, y);
  EXPECT_EQ(W::last_message, "");  // the release ends the double click
  EXPECT_EQ(selection(), "world");
  EXPECT_EQ(point_offset(), 11u);  // point goes to the selection's end
  EXPECT_EQ(clipboard(), "world");

  // 250 ms apart: two single clicks.
  fake_now += 10000;
  click_at(1);
  fake_now += 250;
  press(x, y);
  EXPECT_NE(W::last_message, "Double click");
  release(x, y);
  EXPECT_EQ(selection(), "");
  EXPECT_EQ(point_offset(), 8u);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
}

TEST_F(EventsMouse, DoubleClickOnADelimiterSelectsNothing) {
  set_text("|hello world", true);
  draw();
  click_at(5);  // the blank
  fake_now += 100;
  int x, y;
  at(5, x, y);
  press(x, y);
  EXPECT_EQ(W::last_message, "Double click");
  EXPECT_EQ(selection(), "");
  release(x, y);
  EXPECT_EQ(selection(), "");
  EXPECT_EQ(w->sel_kind, 0);
  EXPECT_EQ(point_offset(), 5u);
}

TEST_F(EventsMouse, WordDragsExtendByWords) {
  set_text("|alpha beta gamma delta", true);
  draw();
  click_at(7);
  fake_now += 100;
  int x, y, x2, y2;
  at(7, x, y);
  press(x, y);
  EXPECT_EQ(selection(), "beta");
  at(13, x2, y2);  // inside "gamma"
  drag(x2, y2);
  EXPECT_EQ(selection(), "beta gamma");
  EXPECT_EQ(off(w->sel_start), 6u);
  at(1, x2, y2);  // inside "alpha": from the anchor's end back to the word's start
  drag(x2, y2);
  EXPECT_EQ(off(w->sel_start), 10u);
  EXPECT_EQ(off(w->sel_end), 0u);
  release(x2, y2);
  EXPECT_EQ(point_offset(), 0u);
  EXPECT_EQ(selection(), "alpha beta");
}

TEST_F(EventsMouse, TripleClickSelectsTheLineAndDragsByLines) {
  set_text("|one\ntwo\nthree\nfour\n", true);
  draw();
  int x, y;
  at(5, x, y);
  press(x, y);
  release(x, y);
  fake_now += 100;
  press(x, y);
  release(x, y);
  fake_now += 100;
  press(x, y);
  EXPECT_EQ(W::last_message, "Triple click");
  EXPECT_EQ(selection(), "two");
  int x2, y2;
  at(16, x2, y2);  // in "four"
  drag(x2, y2);
  EXPECT_EQ(off(w->sel_start), 4u);
  EXPECT_EQ(off(w->sel_end), 19u);  // just after the newline that ends "four"
  EXPECT_EQ(selection(), "two\nthree\nfour\n");
  at(1, x2, y2);  // up into "one": from the end of "two" to the start of "one"
  drag(x2, y2);
  EXPECT_EQ(off(w->sel_start), 7u);
  EXPECT_EQ(off(w->sel_end), 0u);
  at(10, x2, y2);  // down again into "three"
  drag(x2, y2);
  EXPECT_EQ(off(w->sel_start), 4u);
  EXPECT_EQ(off(w->sel_end), 14u);
  release(x2, y2);
  EXPECT_EQ(point_offset(), 14u);
  EXPECT_EQ(w->sel_kind, 1);
  EXPECT_EQ(clipboard(), "two\nthree\n");

  // A fourth press within the interval only starts counting again.
  fake_now += 100;
  press(x2, y2);
  release(x2, y2);
  EXPECT_EQ(selection(), "two\nthree\n");
  EXPECT_EQ(point_offset(), 14u);
}

TEST_F(EventsMouse, FirstClickAfterShowOrFocusOnlyFocuses) {
  set_text("|hello world", true);
  draw();
  for (int event : {FL_FOCUS, FL_SHOW}) {
    w->handle(event);
    int x, y;
    at(8, x, y);
    press(x, y);
    drag(x + 20, y);
    release(x + 20, y);
    EXPECT_EQ(point_offset(), 0u);
    EXPECT_EQ(selection(), "");
    fake_now += 1000;
    click_at(8);
    EXPECT_EQ(point_offset(), 8u);
    fake_now += 1000;
    click_at(0);
    fake_now += 1000;
  }
}

TEST_F(EventsMouse, PlainDragSelectsAndShiftKeepsTheClipboard) {
  set_text("|abcdefghij", true);
  draw();
  int x, y, x2, y2;
  at(2, x, y);
  at(6, x2, y2);
  press(x, y);
  drag(x2, y2);
  release(x2, y2);
  EXPECT_EQ(selection(), "cdef");
  EXPECT_EQ(point_offset(), 6u);
  EXPECT_EQ(clipboard(), "cdef");
  // Shift inverts select_do_copy: this selection stays out of the clipboard.
  fake_now += 1000;
  at(7, x, y);
  at(9, x2, y2);
  press(x, y, 1, FL_SHIFT);
  drag(x2, y2, 1, FL_SHIFT);
  release(x2, y2, 1, FL_SHIFT);
  EXPECT_EQ(selection(), "hi");
  EXPECT_EQ(clipboard(), "cdef");
  W::select_do_copy = false;
  fake_now += 1000;
  press(x, y, 1, FL_SHIFT);
  drag(x2 + 10, y2, 1, FL_SHIFT);
  release(x2 + 10, y2, 1, FL_SHIFT);
  W::select_do_copy = true;
  EXPECT_EQ(clipboard(), "hij");
}

TEST_F(EventsMouse, GrabScrollMovesOneLineTowardsThePointer) {
  set_text("|" + many_lines(200), true);
  draw();
  ASSERT_EQ(w->vshift, 0);
  int lh = w->line_height;
  press(300, 400, 3);
  for (int i = 0; i < 10; i++) drag(300, 400 - 5 * lh, 3);
  EXPECT_EQ(w->vshift, 5);  // five lines, one per drag event
  EXPECT_EQ(w->keep_point_visible, 0);
  EXPECT_EQ(w->hscroll, 0);
  drag(300 + 40, 400 - 3 * lh, 3);  // back down, and sideways: hscroll stays at 0
  EXPECT_EQ(w->vshift, 4);
  drag(300 - 40, 400 - 3 * lh, 3);
  EXPECT_EQ(w->hscroll, 40);
  release(300 - 40, 400 - 3 * lh, 3);
  EXPECT_EQ(selection(), "");
}

TEST_F(EventsMouse, Button3ExtendsASelectionAndSuperClickIsButton3) {
  set_text("|alpha beta gamma", true);
  draw();
  int x, y, x2, y2;
  at(6, x, y);
  at(10, x2, y2);
  press(x, y);
  drag(x2, y2);
  release(x2, y2);
  ASSERT_EQ(selection(), "beta");
  fake_now += 1000;
  int x3, y3;
  at(16, x3, y3);
  press(x3, y3, 1, FL_META);  // Command-click
  release(x3, y3, 1, FL_META);
  EXPECT_EQ(selection(), "beta gamma");
  EXPECT_EQ(clipboard(), "beta gamma");
  fake_now += 1000;
  at(2, x3, y3);
  press(x3, y3, 3);
  release(x3, y3, 3);
  EXPECT_EQ(selection(), "pha beta gamma");
}

TEST_F(EventsMouse, LiftGrabFollowsThePointerAndABesidePressPages) {
  set_text("|" + many_lines(200), true);
  draw();
  int track = w->h() - 8;
  int last = w->n_lines - 1;
  ASSERT_GT(last, 100);
  int lx = w->w() - 4;
  // On the thumb (top 0): grabbed.
  press(lx, 10);
  EXPECT_EQ(w->lift_state, 2);
  drag(lx, 300);
  int expect = (300 - (10 - 0 - 1)) * last / track;
  EXPECT_EQ(w->vshift, expect);
  EXPECT_EQ(w->shape_flag, 1);
  EXPECT_TRUE(quelm_test::buffer_invariants(w));
  release(lx, 300);
  EXPECT_EQ(w->lift_state, 1);
  EXPECT_EQ(w->shape_flag, 0);

  // Far below the thumb: one thumb length down, no grab.
  set_text("|" + many_lines(200), true);
  w->vshift = 0;
  draw();
  ASSERT_EQ(w->vshift, 0);
  fake_now += 1000;
  int S = int(float(w->visible_lines) / float(last) * float(track));
  press(lx, 500);
  EXPECT_NE(w->lift_state, 2);
  EXPECT_EQ(w->vshift, (1 + S) * last / track);
  EXPECT_GT(w->vshift, 0);
  drag(lx, 550);  // not grabbed: a drag does not move the view
  EXPECT_EQ(w->vshift, (1 + S) * last / track);
  release(lx, 550);
  EXPECT_EQ(point_offset() > 0, true);
}

TEST_F(EventsMouse, LiftPressInAOneLineBufferDoesNothing) {
  set_text("ab|c", true);
  draw();
  ASSERT_EQ(w->n_lines, 1);
  int lx = w->w() - 4;
  press(lx, 10);
  drag(lx, 300);
  release(lx, 300);
  EXPECT_EQ(w->vshift, 0);
  EXPECT_EQ(text(true), "ab|c");
  EXPECT_NE(w->lift_state, 2);
}

TEST_F(EventsMouse, WheelScrollsAndCtrlAccelerates) {
  set_text("|" + many_lines(200), true);
  draw();
  int old_timeout = W::shape_timeout, old_accel = W::wheel_accel;
  W::shape_timeout = 1;
  W::wheel_accel = 5;
  Fl::e_x = w->x() + 100;
  Fl::e_y = w->y() + 100;
  Fl::e_dy = 1;
  Fl::e_dx = 0;
  Fl::e_state = 0;
  w->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(w->vshift, 2);
  EXPECT_EQ(w->shape_flag, 1);
  Fl::e_state = FL_CTRL;
  w->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(w->vshift, 7);
  Fl::e_dy = -1;
  Fl::e_state = 0;
  w->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(w->vshift, 5);
  // Horizontal: by tab widths, within 0 ... 2 w - 1.
  Fl::e_dy = 0;
  Fl::e_dx = 1;
  w->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(w->hscroll, w->tab_width_px);
  Fl::e_dx = -5;
  w->handle(FL_MOUSEWHEEL);
  EXPECT_EQ(w->hscroll, w->tab_width_px);
  Fl::e_dx = 0;
  for (int i = 0; i < 50 && w->shape_flag; i++) Fl::wait(0.01);
  EXPECT_EQ(w->shape_flag, 0);
  W::shape_timeout = old_timeout;
  W::wheel_accel = old_accel;
}

TEST_F(EventsMouse, PasteConvertsToTheInternalCode) {
  set_text("x|y", true);
  struct Case {
    std::string pasted, result;
  } cases[] = {
      {"\xc3\xa9", "x\xe9|y"},
      {"a\xc3", "xa\xc3|y"},  // a cut-off sequence stays as its bytes
      {"\xe2\x82\xac", "x\xa4|y"},
      {"one\r\ntwo", "xone\ntwo|y"},
  };
  for (const Case& c : cases) {
    set_text("x|y", true);
    Fl::e_text = const_cast<char*>(c.pasted.c_str());
    Fl::e_length = int(c.pasted.size());
    EXPECT_EQ(w->handle(FL_PASTE), 1);
    EXPECT_EQ(text(true), c.result);
    EXPECT_TRUE(quelm_test::buffer_invariants(w));
  }
  // Held aside while capturing: the buffer stays as it was.
  set_text("x|y", true);
  w->capture_paste = 1;
  std::string held = "\xc3\xa9t\xc3\xa9";
  Fl::e_text = const_cast<char*>(held.c_str());
  Fl::e_length = int(held.size());
  w->handle(FL_PASTE);
  EXPECT_EQ(text(true), "x|y");
  EXPECT_EQ(W::clipboard_buffer, held);
  // A later capture replaces it whole.
  std::string second = "z";
  Fl::e_text = const_cast<char*>(second.c_str());
  Fl::e_length = 1;
  w->handle(FL_PASTE);
  EXPECT_EQ(W::clipboard_buffer, "z");
  // BackSpace ends the capture.
  key(FL_BackSpace);
  EXPECT_EQ(w->capture_paste, 0);
  // Read-only: nothing goes in.
  set_text("x|y", true);
  w->read_only = 1;
  Fl::e_text = const_cast<char*>("abc");
  Fl::e_length = 3;
  w->handle(FL_PASTE);
  w->read_only = 0;
  EXPECT_EQ(text(true), "x|y");
}

TEST_F(EventsMouse, DroppedFilesGoToTheOpenHook) {
  W::window_services.files.open_dropped_file = record_open;
  set_text("|", true);
  struct Case {
    std::string dropped;
    std::vector<std::string> files;
  } cases[] = {
      {"file:///tmp/a%20b.txt\r\n", {"/tmp/a b.txt"}},
      {"file:///tmp/one\r\nfile:///tmp/two\r\n", {"/tmp/one", "/tmp/two"}},
      {"some dropped words", {}},
  };
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(w->handle(FL_DND_ENTER), 1);
    EXPECT_EQ(w->handle(FL_DND_DRAG), 1);
    EXPECT_EQ(w->handle(FL_DND_RELEASE), 1);
    Fl::e_text = const_cast<char*>(c.dropped.c_str());
    Fl::e_length = int(c.dropped.size());
    w->handle(FL_PASTE);
    EXPECT_EQ(opened, c.files) << c.dropped;
    EXPECT_EQ(w->drop_pending, 0);
    EXPECT_EQ(text(), "");  // a drop inserts nothing
  }
  // The next paste is a paste again.
  Fl::e_text = const_cast<char*>("file:///tmp/x");
  Fl::e_length = 13;
  w->handle(FL_PASTE);
  EXPECT_EQ(text(), "file:///tmp/x");
}

TEST_F(EventsMouse, OneSelectionAtATime) {
  QuelmWidget* other = new QuelmWidget(0, 0, 10, 10);
  win->add(other);
  other->value(reinterpret_cast<const unsigned char*>("other text"));
  other->sel_start = other->buf_start;
  other->sel_end = other->buf_start + 5;
  other->copy_to_clipboard(other->sel_start, 5);
  EXPECT_EQ(W::selection_owner, other);
  set_text("|mine", true);
  w->sel_start = w->buf_start;
  w->sel_end = w->buf_end;
  w->copy_to_clipboard(w->buf_start, 4);
  EXPECT_EQ(W::selection_owner, w);
  EXPECT_EQ(other->sel_start, nullptr);
  EXPECT_EQ(other->sel_end, nullptr);
  EXPECT_EQ(clipboard(), "mine");
  win->remove(other);
  delete other;
  EXPECT_EQ(W::selection_owner, w);
}

TEST_F(EventsMouse, CopyingTurnsSoftBreaksIntoSpacesAndEmojiIntoUtf8) {
  set_text("|alpha beta gamma\n\x80", true);
  w->utf8_mode = 1;  // the code is an emoji in UTF-8 text (an ISO-8859 file's byte otherwise)
  w->buf_start[5] = '\n';
  w->attr_start[5] = StyleAttr::SOFT_BREAK;
  w->lines_dirty = 1;
  w->copy_to_clipboard(w->buf_start, int(w->buf_end - w->buf_start));
  EXPECT_EQ(clipboard(), "alpha beta gamma\n\xf0\x9f\x98\x80");
  EXPECT_EQ(w->buf_start[5], '\n');
  EXPECT_EQ(w->attr_start[5], StyleAttr::SOFT_BREAK);
}

TEST_F(EventsMouse, PickerKeysOpenThePickers) {
  static std::vector<bool> calls;
  calls.clear();
  W::window_services.prompts.picker = [](W*, bool emoji) { calls.push_back(emoji); };
  int old_emoji = W::pop_emoji, old_symbol = W::pop_symbol;
  W::pop_emoji = FL_Alt_R;
  W::pop_symbol = FL_Alt_R | 0x40000;  // Ctrl+Alt_R
  set_text("|", true);
  key(FL_Alt_R);
  key(FL_Alt_R, FL_CTRL);
  key(FL_Alt_R, FL_SHIFT);  // neither
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  W::pop_emoji = old_emoji;
  W::pop_symbol = old_symbol;
}

TEST_F(EventsMouse, MovesFadeTheLiftAndFollowTheMouse) {
  set_text("|hello world", true);
  draw();
  auto move = [&](int x, int y, int state) {
    Fl::e_x = w->x() + x;
    Fl::e_y = w->y() + y;
    Fl::e_state = state;
    w->handle(FL_MOVE);
    Fl::e_state = 0;
  };
  int W_ = w->w();
  move(W_ - 200, 10, 0);
  EXPECT_EQ(w->lift_visible, 0);
  EXPECT_EQ(w->lift_state, 0);
  move(W_ - 100, 10, 0);
  EXPECT_EQ(w->lift_visible, 50);
  move(W_ - 2, 10, 0);
  EXPECT_EQ(w->lift_visible, 148);
  EXPECT_EQ(w->lift_state, 1);
  w->handle(FL_LEAVE);
  EXPECT_EQ(w->lift_visible, 0);
  // Follow-mouse: point goes where the pointer is, with exactly the chosen modifiers.
  bool old_follow = QuelmEdit::follow_mouse;
  unsigned old_mods = QuelmEdit::follow_mouse_modifiers;
  QuelmEdit::follow_mouse = true;
  QuelmEdit::follow_mouse_modifiers = FL_ALT;
  int x, y;
  at(7, x, y);
  move(x, y, 0);
  EXPECT_EQ(point_offset(), 0u);
  move(x, y, FL_ALT | FL_SHIFT);
  EXPECT_EQ(point_offset(), 0u);
  move(x, y, FL_ALT | 0x100000);  // Num Lock is no modifier
  EXPECT_EQ(point_offset(), 7u);
  QuelmEdit::follow_mouse = old_follow;
  QuelmEdit::follow_mouse_modifiers = old_mods;
}

TEST_F(EventsMouse, TabDragFocusAndMenuGoToTheWindowCode) {
  static std::vector<int> phases;
  static std::vector<bool> focus;
  phases.clear();
  focus.clear();
  W::window_services.layout.tab_drag = [](W*, int phase, int, int) { phases.push_back(phase); };
  W::window_services.banner.focus_changed = [](W*, bool f) { focus.push_back(f); };
  unsigned old_mods = QuelmEdit::drag_tab_modifiers;
  QuelmEdit::drag_tab_modifiers = FL_CTRL;
  set_text("|hello world", true);
  draw();
  int x, y;
  at(8, x, y);
  press(x, y, 1, FL_CTRL);
  drag(x + 30, y + 40, 1, FL_CTRL);
  release(x + 30, y + 40, 1, FL_CTRL);
  EXPECT_EQ(phases, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(point_offset(), 0u);  // a tab drag moves no point
  QuelmEdit::drag_tab_modifiers = old_mods;

  // Only the events sent here count: while the window was drawn, the X server may have moved
  // the real focus (other programs' windows come and go on the same display).
  focus.clear();
  w->has_focus = 0;
  w->handle(FL_FOCUS);
  w->handle(FL_FOCUS);
  w->handle(FL_UNFOCUS);
  EXPECT_EQ(focus, (std::vector<bool>{true, false}));

  // With the pop-up menu up, keys go to the menu and clicks do nothing.
  static int menu_keys = 0;
  menu_keys = 0;
  W::window_services.popups.popup_menu_key = [](W*, int) { return ++menu_keys < 2 ? 1 : 0; };
  w->popup_menu = reinterpret_cast<MenuQuelm*>(w);  // only compared with null here
  key('a');
  EXPECT_NE(w->popup_menu, nullptr);
  EXPECT_EQ(w->handle(FL_PUSH), 0);
  key(FL_Escape);
  EXPECT_EQ(w->popup_menu, nullptr);
  EXPECT_EQ(menu_keys, 2);
  EXPECT_EQ(text(), "hello world");
}

}  // namespace
