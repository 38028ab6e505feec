// A shown widget with a fixed font and a clock the test sets, and helpers that
// press, drag and release at text positions. Include <gtest/gtest.h> first.
#pragma once

#include <FL/Fl.H>

#include <algorithm>
#include <string>

#include "support/widget_fixture.h"
#include "base/logic/process_state.h"
#include "widget/QuelmWidget.h"

namespace events_test {

using W = QuelmWidget;

// The clock of click counting, set by the tests.
inline int64_t fake_now = 0;
inline int64_t fake_clock() {
  return fake_now;
}

class EventsFixture : public quelm_test::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    process_state::reset_for_tests(process_state::EVENTS);
    W::window_services.editor.event_time_ms = fake_clock;
    fake_now = 1000000;
    for (int& f : w->fonts) f = FL_COURIER;
    w->font_size = 14;
    w->set_tab_equiv(8);
    W::clear_width_cache();
    W::last_message.clear();
    draw();
    w->last_event = 0;  // the first click after showing is tested on its own
  }
  void TearDown() override {
    process_state::reset_for_tests(process_state::EVENTS);
    WidgetFixture::TearDown();
  }
  // Draws the page (placing rows and the gutter); a new window may take a moment to map.
  void draw() {
    w->gutter_width = kNotDrawn;
    w->redraw();
    for (int i = 0; i < 300 && w->gutter_width == kNotDrawn; i++) Fl::wait(0.01);
    ASSERT_NE(w->gutter_width, kNotDrawn) << "the widget was never drawn";
  }
  static constexpr int kNotDrawn = -12345;
  // Widget coordinates of the position at offset off (on the page).
  void at(size_t off, int& x, int& y) {
    w->make_lines();
    unsigned char* p = w->buf_start + off;
    int line = w->line_bsearch(p, 0, w->n_lines);
    x = 3 + w->get_column(w->line_starts[line], p) + 1;
    y = 4 + (line - w->vshift) * w->line_height + w->line_height / 2;
  }
  void send(int event, int x, int y, int button, int state) {
    Fl::e_x = x + w->x();
    Fl::e_y = y + w->y();
    Fl::e_x_root = Fl::e_x + win->x();
    Fl::e_y_root = Fl::e_y + win->y();
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = state | (event == FL_RELEASE ? 0 : (FL_BUTTON1 << (button - 1)));
    Fl::handle(event, win);
    Fl::e_state = 0;
  }
  void press(int x, int y, int button = 1, int state = 0) { send(FL_PUSH, x, y, button, state); }
  void drag(int x, int y, int button = 1, int state = 0) { send(FL_DRAG, x, y, button, state); }
  void release(int x, int y, int button = 1, int state = 0) {
    send(FL_RELEASE, x, y, button, state);
  }
  void click_at(size_t off, int state = 0) {
    int x, y;
    at(off, x, y);
    press(x, y, 1, state);
    release(x, y, 1, state);
  }
  size_t off(const unsigned char* p) const { return size_t(p - w->buf_start); }
  std::string selection() const {
    if (!w->sel_start || !w->sel_end) return "";
    const unsigned char* a = std::min(w->sel_start, w->sel_end);
    const unsigned char* b = std::max(w->sel_start, w->sel_end);
    return std::string(reinterpret_cast<const char*>(a), size_t(b - a));
  }
  std::string many_lines(int n) {
    std::string t;
    for (int i = 0; i < n; i++) t += "line " + std::to_string(i) + "\n";
    return t;
  }
};

}  // namespace events_test
