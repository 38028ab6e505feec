// The prompt line in a real editor window: the pane's text moves down with the pane, its first
// lines in view, while the prompt and its list take height above it, and comes back when they
// give it back. Pixels of the pane drawn into an offscreen image, compared where the window
// shows them.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/logic/contrast.h"
#include "modes/logic/QuelmMode.h"
#include "shell/FileList.h"
#include "support/offscreen.h"
#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "support/window_fixture.h"

namespace {

// A widget drawn offscreen, with the window y of its top row of pixels.
struct Shot : quelm_test::Picture {
  int top = 0;
  Shot() = default;
  Shot(quelm_test::Picture picture, int top_y) : Picture(std::move(picture)), top(top_y) {}
  unsigned at(int x, int window_y) const { return Picture::at(x, window_y - top); }
};

// Draws the window as it is now (the packs lay their children out when drawn), then v alone.
Shot shoot(Fl_Widget* v) {
  v->top_window()->redraw();
  Fl::flush();
  return Shot(quelm_test::draw_offscreen(v), v->as_window() ? 0 : v->y());  // window coordinates
}

class PromptLayout : public quelm_test::WindowFixture {
 protected:
  static void key(QuelmEdit* e, int keysym, const char* text) {
    static char buf[8];
    snprintf(buf, sizeof buf, "%s", text);
    Fl::e_keysym = keysym;
    Fl::e_state = 0;
    Fl::e_text = buf;
    Fl::e_length = int(strlen(buf));
    Fl::handle(FL_KEYBOARD, e->window);
  }
};

// The rows of `before` (a pane without prompt, drawn at rest) compared with `after`: the text
// moved down with the pane's top, so a row of `before` shows the same pixels in `after` as
// far lower as the pane went, as long as it lies wholly inside the pane of `after`. The rows
// from the first one down to `must_show` must all be compared, none lost under the prompt. The
// row of the cursor (drawn at rest only) and the lift's edge are left out.
void expect_moved_down(const Shot& before, const Shot& after, QuelmWidget* w, int cursor_top,
                       int must_show) {
  int lh = w->line_height, right = before.w - 20, shift = after.top - before.top;
  int clip_top = after.top + 2, clip_bottom = after.top + after.h - 2;
  int row = 0, compared = 0;
  for (int band = before.top + 4; band + lh <= before.top + before.h - 2; band += lh, row++) {
    bool inside = band + shift >= clip_top && band + shift + lh <= clip_bottom;
    if (row <= must_show) {
      EXPECT_TRUE(inside) << "row " << row << " is not in the pane";
    }
    if (!inside || (band >= cursor_top - lh && band <= cursor_top + lh)) continue;
    int differ = 0;
    for (int y = band; y < band + lh; y++)
      for (int x = 0; x < right; x++) differ += before.at(x, y) != after.at(x, y + shift);
    EXPECT_EQ(differ, 0) << "row " << row << " (window y " << band << ") is not as it was";
    compared++;
  }
  EXPECT_GT(compared, 0);
}

// Whether some pixel of the pane's rows in the window band y0..y1 is not the background.
bool drawn_between(const Shot& s, QuelmWidget* w, int y0, int y1) {
  int X0 = w->x() + w->gutter_width + 14;
  for (int y = y0; y < y1; y++)
    for (int x = X0; x < s.w - 20; x++)
      if (s.at(x, y) != (w->background & 0xFFFFFF00) && s.at(x, y) != 0xDEADBE00) return true;
  return false;
}

// A question or a prompt, with or without its list, never hides the first lines: the text
// moves down with the pane and comes back to its place when the prompt goes. A three-line
// text stays whole in view; a long one shows its first lines as before.
TEST_F(PromptLayout, TheTextStaysInViewWhileThePromptAndItsListComeAndGo) {
  std::string dir = quelm_test::make_temp_dir("layout");
  for (int i = 0; i < 40; i++) {
    char name[16];
    snprintf(name, sizeof name, "/f%02d", i);
    ASSERT_TRUE(quelm_test::write_file(dir + name, "x"));
  }
  std::string long_text;
  for (int i = 1; i <= 300; i++) long_text += "line " + std::to_string(i) + " of the text\n";
  const std::string short_text = "first line of three\nsecond line\nthird line\n";
  for (const std::string* text : std::vector<const std::string*>{&short_text, &long_text}) {
    // Window heights give every remainder of the pane's height by a row.
    for (int height : {480, 489, 497, 506}) {
      SCOPED_TRACE("window height " + std::to_string(height) + ", " + std::to_string(text->size()) +
                   " bytes");
      QuelmEdit* e = make_window(60, 60, 700, height);
      ASSERT_TRUE(quelm_test::wait_for_expose(e->window));
      QuelmWidget* w = e->widget;
      set_text(w, *text);
      // The cursor on the empty line after a short text, on line 4 of a long one.
      w->move_point(w->buf_start);
      w->set_cur_line();
      w->move_point(text == &short_text ? w->buf_end : w->line_starts[3]);
      w->redraw();
      settle();
      Shot rest = shoot(w);
      ASSERT_EQ(w->vshift, 0);
      int cursor_top = rest.top + 4 + (w->cur_line - w->vshift) * w->line_height;
      int pane_y = w->y();

      Shot asked, prompt_only, with_list, list_gone;
      answer_later({[&] { asked = shoot(w); }, [&] { key(e, FL_Enter, "\r"); }});
      e->prompt->ask_yes_no("Save the buffer? [Y/n]");
      answer_later({[&] { prompt_only = shoot(w); },
                    [&] { key(e, 'f', "f"); },  // 40 names: the list opens
                    [&] { with_list = shoot(w); },
                    [&] {
                      key(e, '0', "0");
                      key(e, '1', "1");  // one name: the list closes
                    },
                    [&] { list_gone = shoot(w); }, [&] { e->prompt->cancel(); }});
      e->prompt->ask("Find file:", FILE_NAME, "zz", dir.c_str());
      settle();
      Shot closed = shoot(w);

      ASSERT_GT(asked.top, pane_y);
      ASSERT_GT(with_list.top, prompt_only.top);
      EXPECT_EQ(list_gone.top, prompt_only.top);
      EXPECT_EQ(closed.top, pane_y);
      // The short text whole; of the long one, the rows that the pane still has room for.
      auto must_show = [&](const Shot& s) {
        return text == &short_text ? 2 : std::max(0, (s.h - 6) / w->line_height - 1);
      };
      for (auto [shot, what] : {std::pair<const Shot*, const char*>{&asked, "a question"},
                                {&prompt_only, "a prompt"},
                                {&with_list, "its list"},
                                {&list_gone, "its list closed"}}) {
        SCOPED_TRACE(what);
        expect_moved_down(rest, *shot, w, cursor_top, std::min(must_show(*shot), 2));
        // The first line's letters are there, just below the prompt.
        EXPECT_TRUE(drawn_between(*shot, w, shot->top + 4, shot->top + 4 + w->line_height));
      }
      {
        SCOPED_TRACE("the prompt closes");
        expect_moved_down(rest, closed, w, -1000, 2);
        EXPECT_EQ(w->vshift, 0);
      }
      QuelmEdit::destroy_all_for_tests();
    }
  }
  quelm_test::remove_tree(dir);
}

// The cursor's line near the pane's bottom stays in view under a prompt: the page scrolls by
// as few rows as that takes, and scrolls back when the prompt goes.
TEST_F(PromptLayout, TheCursorsLineStaysInViewUnderAPrompt) {
  std::string text;
  for (int i = 1; i <= 300; i++) text += "line " + std::to_string(i) + " of the text\n";
  QuelmEdit* e = make_window(60, 60, 700, 480);
  ASSERT_TRUE(quelm_test::wait_for_expose(e->window));
  QuelmWidget* w = e->widget;
  set_text(w, text);
  w->move_point(w->buf_start);
  w->redraw();
  settle();
  const int rows = w->visible_lines;
  ASSERT_GT(rows, 10);
  w->move_point(w->line_starts[rows - 1]);  // the last row of the page
  w->redraw();
  settle();
  ASSERT_EQ(w->vshift, 0);
  int top_asked = -1, cur_asked = -1, rows_asked = -1;
  answer_later({[&] {
                  w->top_window()->redraw();
                  Fl::flush();
                  top_asked = w->vshift;
                  cur_asked = w->cur_line;
                  rows_asked = w->visible_lines;
                },
                [&] { key(e, FL_Enter, "\r"); }});
  e->prompt->ask_yes_no("Save the buffer? [Y/n]");
  settle();
  EXPECT_GE(cur_asked, top_asked);
  EXPECT_LT(cur_asked, top_asked + rows_asked);
  EXPECT_EQ(top_asked, cur_asked - rows_asked + 1);  // as few rows as that takes
  EXPECT_EQ(w->vshift, 0);
}

// Pixels near the colour 0xRRGGBB00 in a box of the window.
int count_near(const Shot& s, unsigned colour, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) {
      unsigned c = s.at(x, y);
      int d = 0;
      for (int shift = 8; shift <= 24; shift += 8)
        d = std::max(d, std::abs(int((c >> shift) & 0xFF) - int((colour >> shift) & 0xFF)));
      n += d < 24;
    }
  return n;
}

// A question shows its label, readable, with the answer "Yes" filled in and selected; a key
// replaces it and shows. Also once the window is too narrow for the whole label, and again
// when it is wide (the prompt, hidden meanwhile, follows the window's width).
TEST_F(PromptLayout, AQuestionShowsItsLabelItsAnswerAndWhatIsTyped) {
  const char* question = "Some editing buffers are modified, continue? [Y/n]";
  QuelmEdit* e = make_window(60, 60, 700, 300);
  ASSERT_TRUE(quelm_test::wait_for_expose(e->window));
  Query* q = e->prompt;
  QuelmWidget* line = q->edit_line;
  for (int width : {700, 300, 700}) {
    SCOPED_TRACE("window width " + std::to_string(width));
    e->window->size(width, 300);
    settle();
    auto check_label = [&](const Shot& s) {
      Fl_Box* b = q->label_box;
      EXPECT_GT(count_near(s, QuelmEdit::yes_no_colour, b->x(), b->y(), b->w(), b->h()), 20);
      unsigned back = s.at(b->x() + 1, b->y() + 1);
      EXPECT_GE(contrast::ratio(QuelmEdit::yes_no_colour, back), 4.5)
          << std::hex << "label on " << back;
      fl_font(b->labelfont(), b->labelsize());
      EXPECT_LE(b->w(), int(fl_width(question)) + 10);
    };
    Shot asked, typed;
    answer_later({[&] { asked = shoot(e->window); },
                  [&] {
                    key(e, 'n', "n");
                    typed = shoot(e->window);
                  },
                  [&] { key(e, FL_Enter, "\r"); }});
    EXPECT_FALSE(q->ask_yes_no(question));
    ASSERT_GT(asked.w, 0);
    ASSERT_GT(typed.w, 0);
    // The line is in the window, wide enough for the answer.
    EXPECT_LE(line->x() + line->w(), e->window->w());
    EXPECT_GE(line->w(), 60);
    check_label(asked);
    check_label(typed);
    int lx = line->x(), ly = line->y(), lw = line->w(), lh = line->h();
    EXPECT_GT(count_near(asked, line->selection_colour, lx, ly, lw, lh), 40) << "Yes, selected";
    EXPECT_GT(count_near(asked, QuelmWidget::mono_foreground_colour, lx, ly, lw, lh), 10)
        << "the letters of Yes";
    EXPECT_EQ(count_near(typed, line->selection_colour, lx, ly, lw, lh), 0) << "Yes replaced";
    EXPECT_GT(count_near(typed, QuelmWidget::mono_foreground_colour, lx, ly, lw, lh), 5)
        << "the letter typed";
  }
}

}  // namespace
