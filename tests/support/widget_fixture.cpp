// The widget fixture and event injection helpers.
#include <gtest/gtest.h>

// Whether the X server has exposed a window yet is kept in the toolkit's per-window record.
#define FL_INTERNALS
#include "support/widget_fixture.h"

#include <FL/x.H>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "base/logic/process_state.h"

namespace quelm_test {

// Makes the window and the widget in it, shows the window, focuses the widget and waits for the X
// server to expose it; a fatal ASSERT in SetUp stops the test before its body, so a window never
// shown fails instead of running with drawing state unset.
void WidgetFixture::SetUp() {
  win = new Fl_Window(100, 100, 800, 600, "quelm test");
  w = new QuelmWidget(0, 0, 800, 600);
  win->end();
  win->show();
  Fl::focus(w);
  ASSERT_TRUE(wait_for_expose(win)) << "the test window was never shown on the screen";
  settle();
}

void WidgetFixture::TearDown() {
  // Deleting the window deletes the widget it holds, since end() closed the window's group, so w
  // is only cleared.
  delete win;
  win = nullptr;
  w = nullptr;
  settle();
  // What a test replaced in the process-wide services, the options and the home it set go
  // back after it, so that the next test in the same process starts as one run alone does.
  process_state::reset_for_tests(process_state::OPTION_VALUES | process_state::SERVICES |
                                 process_state::HOME);
}

void WidgetFixture::set_text(const std::string& text, bool mark_point) {
  std::string t = text;
  size_t at = std::string::npos;
  if (mark_point) {
    at = t.find('|');
    if (at != std::string::npos) t.erase(at, 1);
  }
  // The text goes in with undo_off raised, then point is put at the offset of the '|' (0 without
  // one): "ab|c" gives text "abc" with point at 2; attr_point takes the same offset so
  // buffer_invariants holds.
  w->undo_off = 1;
  w->clear_buffer();
  w->insert_string(reinterpret_cast<const unsigned char*>(t.data()), int(t.size()));
  w->undo_off = 0;
  w->point = w->buf_start + (at == std::string::npos ? 0 : at);
  w->attr_point = w->attr_start + (w->point - w->buf_start);
  w->the_mark = w->buf_start;
  w->set_cur_line();
  w->modified = 0;
}

std::string WidgetFixture::text(bool mark_point) const {
  std::string t(reinterpret_cast<const char*>(w->buf_start), size_t(w->buf_end - w->buf_start));
  if (mark_point) t.insert(size_t(w->point - w->buf_start), "|");
  return t;
}

int WidgetFixture::key(int keysym, int state, const char* txt) {
  // Static, because Fl::e_text still points into it after the call; strncpy copies at most 15
  // bytes and never writes the last byte, which stays zero.
  static char buf[16];
  Fl::e_keysym = keysym;
  Fl::e_state = state;
  if (txt) {
    strncpy(buf, txt, sizeof buf - 1);
  } else if (keysym >= 32 && keysym < 127 && !(state & (FL_CTRL | FL_ALT | FL_META))) {
    buf[0] = char(keysym);
    buf[1] = 0;
  } else {
    buf[0] = 0;
  }
  Fl::e_text = buf;
  Fl::e_length = int(strlen(buf));
  Fl::focus(w);
  int r = Fl::handle(FL_KEYBOARD, win);
  // Cleared so that modifiers of this key do not reach the next injected event.
  Fl::e_state = 0;
  return r;
}

void WidgetFixture::type(const std::string& s) {
  for (char c : s) {
    char t[2] = {c, 0};
    // Each character is sent with itself as text; '\n' goes as FL_Enter with text "\n".
    key(c == '\n' ? FL_Enter : (unsigned char)c, 0, t);
  }
}

void WidgetFixture::click(int x, int y, int button, int clicks, int state) {
  // Widget-relative coordinates are made window-relative by adding the widget's position, and
  // screen-relative by adding the window's.
  Fl::e_x = x + w->x();
  Fl::e_y = y + w->y();
  Fl::e_x_root = Fl::e_x + win->x();
  Fl::e_y_root = Fl::e_y + win->y();
  Fl::e_clicks = clicks;
  Fl::e_keysym = FL_Button + button;
  // The button's bit is held only for the press: button 3 sets FL_BUTTON3 for FL_PUSH, and the
  // release carries state alone.
  Fl::e_state = state | (FL_BUTTON1 << (button - 1));
  Fl::handle(FL_PUSH, win);
  Fl::e_state = state;
  Fl::handle(FL_RELEASE, win);
  Fl::e_state = 0;
}

std::string WidgetFixture::kill_stack_file() {
  std::string bytes;
  if (!QuelmWidget::kstack_fp) return bytes;
  const int fd = fileno(QuelmWidget::kstack_fp);
  struct stat st;
  if (fstat(fd, &st) != 0) return bytes;
  bytes.resize(size_t(st.st_size));
  // pread reads from offset 0 without moving the stream's file position; a short read gives empty
  // bytes.
  if (pread(fd, &bytes[0], bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
  return bytes;
}

void WidgetFixture::settle() {
  for (int i = 0; i < 5; i++) Fl::check();
}

bool wait_for_expose(Fl_Window* win, double seconds) {
  if (!win || !win->shown()) return false;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    Fl_X* x = Fl_X::i(win);
    // The toolkit clears wait_for_expose in the window's record once the server has exposed it;
    // the loop polls every 10 ms until then or the deadline.
    if (x && !x->wait_for_expose) break;
    if (std::chrono::steady_clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  Fl::flush();
  return true;
}

::testing::AssertionResult buffer_invariants(const QuelmWidget* w) {
  // A newline sentinel must sit on each side of the text, and a zero attribute on each side of the
  // attributes.
  if (w->buf_start[-1] != '\n') return ::testing::AssertionFailure() << "leading sentinel";
  if (*w->buf_end != '\n') return ::testing::AssertionFailure() << "trailing sentinel";
  if (w->attr_start[-1] != 0 || *w->attr_end != 0)
    return ::testing::AssertionFailure() << "attribute sentinels";
  if (w->attr_end - w->attr_start != w->buf_end - w->buf_start)
    return ::testing::AssertionFailure() << "attribute length";
  if (w->attr_point - w->attr_start != w->point - w->buf_start)
    return ::testing::AssertionFailure() << "attr_point out of step";
  if (w->buf_end - w->buf_start > w->capacity - 1)
    return ::testing::AssertionFailure() << "length over capacity";
  // buf_end itself counts as in range: point may stand after the last byte.
  auto in = [w](const unsigned char* p) { return p >= w->buf_start && p <= w->buf_end; };
  if (!in(w->point)) return ::testing::AssertionFailure() << "point out of range";
  if (!in(w->the_mark)) return ::testing::AssertionFailure() << "mark out of range";
  for (int i = 0; i < 8; i++)
    if (!in(w->saved_positions[i]))
      return ::testing::AssertionFailure() << "saved position " << i << " out of range";
  return ::testing::AssertionSuccess();
}

}  // namespace quelm_test
