// Characters the style's font lacks (Chinese, Japanese, emoji that are no picture of the
// program's own), drawn from a font that has them and measured as drawn: pixels of the widget
// drawn offscreen, and where point, the mouse and folding put them.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "events_fixture.h"
#include "support/offscreen.h"
#include "support/window_fixture.h"

namespace {

using Image = quelm_test::Picture;

// U+4E2D, U+6587 (Chinese), U+3042 (Japanese hiragana), U+1F680 (an emoji the program has no
// picture for), and U+10FFFD, a private character that no font has: the font's own box.
const std::string ZHONG = "\xE4\xB8\xAD", WEN = "\xE6\x96\x87", HIRAGANA_A = "\xE3\x81\x82",
                  ROCKET = "\xF0\x9F\x9A\x80", NO_FONT = "\xF4\x8F\xBF\xBD";

// A shown widget in the mono font, with the clock of click counting in the test's hands.
class FontFallback : public events_test::EventsFixture {
 protected:
  void SetUp() override {
    EventsFixture::SetUp();
    w->font_size = 16;
    w->measure_line_height(0);
    w->set_tab_equiv(8);
    QuelmWidget::clear_width_cache();
    w->has_focus = 0;
  }
  void TearDown() override {
    w->auto_wrap = 0;
    QuelmWidget::clear_width_cache();
    EventsFixture::TearDown();
  }

  Image render() {
    w->full_redraw = 1;
    return quelm_test::draw_offscreen(w);
  }
  int X0() const { return w->x() + w->gutter_width + 14; }
  int row_top(int row) const {
    return w->y() + w->top_offset + 4 + row * w->line_height + w->main_mode->line_spacing_offset;
  }
  int column(size_t offset) { return w->get_column(w->buf_start, w->buf_start + offset); }

  // The ink of row 0 between two columns, one string a pixel row: text pixels are those
  // that are not the background.
  std::vector<std::string> ink(const Image& img, int from, int to, int row = 0) const {
    std::vector<std::string> out;
    for (int y = row_top(row); y < row_top(row) + w->line_height; y++) {
      std::string line;
      for (int x = X0() + from; x < X0() + to; x++)
        line += img.at(x, y) == w->background ? '.' : '#';
      out.push_back(line);
    }
    return out;
  }
  static int count(const std::vector<std::string>& picture) {
    int n = 0;
    for (const std::string& line : picture)
      for (char c : line) n += c == '#';
    return n;
  }
  // The leftmost column of row 0, from `from` on, that holds ink.
  int first_ink(const Image& img, int from, int row = 0) const {
    for (int x = X0() + from; x < img.w; x++)
      for (int y = row_top(row); y < row_top(row) + w->line_height; y++)
        if (img.at(x, y) != w->background) return x - X0();
    return -1;
  }
};

TEST_F(FontFallback, CharactersTheFontLacksAreTheirOwnGlyphsNotItsBox) {
  // Each character with a space after it, so that its ink stands alone.
  const std::vector<std::string> chars = {ZHONG, WEN, HIRAGANA_A, ROCKET, NO_FONT};
  std::string text;
  std::vector<size_t> at;
  for (const std::string& c : chars) {
    at.push_back(text.size());
    text += c + " ";
  }
  set_text(text + "|", true);  // the cursor after them all
  Image img = render();
  ASSERT_GT(img.w, 0);
  std::vector<std::vector<std::string>> glyph;
  for (size_t i = 0; i < chars.size(); i++)
    glyph.push_back(ink(img, column(at[i]), column(at[i] + chars[i].size())));
  const std::vector<std::string>& box = glyph.back();
  ASSERT_GT(count(box), 0) << "the missing-glyph box is drawn";
  for (size_t i = 0; i + 1 < chars.size(); i++) {
    EXPECT_NE(box, glyph[i]) << "character " << i << " is drawn as the box";
    EXPECT_GT(count(glyph[i]), 0) << "character " << i << " is drawn";
    for (size_t j = 0; j < i; j++) EXPECT_NE(glyph[j], glyph[i]) << i << " looks like " << j;
  }
  // A Chinese character is a full square, wider than a letter of the mono font.
  int ideograph = column(at[1]) - column(at[0]) - column(1) + column(0);
  EXPECT_GE(ideograph, w->font_size - 1);
  // The glyph of U+4E2D: a vertical stroke through the middle of a box, standing out of it.
  const std::vector<std::string>& zhong = glyph[0];
  int middle = int(zhong[0].size()) / 2, rows_inked = 0;
  for (const std::string& line : zhong)
    rows_inked += line.find('#', size_t(std::max(0, middle - 2))) <= size_t(middle + 2);
  EXPECT_GE(rows_inked, w->font_size * 3 / 4);
  std::string dir = std::string(QUELM_BINARY_DIR) + "/artefacts";
  mkdir(dir.c_str(), 0755);
  EXPECT_TRUE(quelm_test::write_png(dir + "/font_fallback.png", img));
}

TEST_F(FontFallback, TextAfterThemIsDrawnWherePointAndTheMouseFindIt) {
  // Latin text after Chinese and Japanese text, in one run and in runs of other styles:
  // a, U+4E2D, U+6587, U+3042, x, space, U+1F680, y.
  set_text("a" + ZHONG + WEN + HIRAGANA_A + "x " + ROCKET + "y");
  const struct {
    size_t at, len;
  } chars[] = {{0, 1}, {1, 3}, {4, 3}, {7, 3}, {10, 1}, {11, 1}, {12, 4}, {16, 1}};
  w->styles[2] = StyleDescriptor::make(1, 0);  // the bold mono font
  for (size_t i = 1; i < 4; i++) w->attr_start[i] = 2;
  w->point = w->buf_start + 10;
  w->attr_point = w->attr_start + 10;
  w->set_cur_line();
  Image img = render();
  // Each letter's ink begins at its measured column (its own left bearing aside), and the
  // cursor stands there.
  EXPECT_NEAR(column(10), first_ink(img, column(10)), 1);
  EXPECT_NEAR(column(16), first_ink(img, column(16)), 1);
  EXPECT_EQ(column(10), w->point_column);
  EXPECT_GE(column(10) - column(1), 3 * (w->font_size - 1));
  // A click in the middle of each character's drawn place puts point on it.
  for (const auto& c : chars) {
    int middle = (column(c.at) + column(c.at + c.len)) / 2;
    events_test::fake_now += 10000;  // a click of its own, not a double click
    press(X0() + middle, row_top(0) + w->line_height / 2);
    release(X0() + middle, row_top(0) + w->line_height / 2);
    EXPECT_EQ(c.at, point_offset()) << "click at column " << middle;
  }
  // The selection of the Chinese characters ends where they are drawn.
  int xa, ya, xb, yb;
  bool above;
  ASSERT_TRUE(w->get_selection_pix(xa, ya, xb, yb, above, w->buf_start + 1, w->buf_start + 7));
  EXPECT_EQ(column(1), xa);
  EXPECT_EQ(column(7), xb);
}

TEST_F(FontFallback, FoldedLinesAreMeasuredAsDrawn) {
  // Words of four Chinese characters: folding must measure them as wide as they are drawn.
  std::string word = ZHONG + WEN + ZHONG + WEN, text;
  for (int i = 0; i < 40; i++) text += word + " ";
  set_text(text);
  w->size(420, w->h());
  w->auto_wrap = 1;
  render();
  const int fold_width = w->w() - 60;  // the folding width of a pane this wide
  ASSERT_GT(w->n_lines, 2);
  for (int row = 0; row + 1 < w->n_lines; row++) {
    unsigned char* s = w->line_starts[row];
    int end = w->get_column(s, w->line_starts[row + 1] - 1);
    // The row fits, and would not have with the next word.
    EXPECT_LT(end, fold_width) << "row " << row;
    EXPECT_GE(end + w->get_column(s, s + word.size() + 1), fold_width) << "row " << row;
  }
  w->size(800, w->h());
}

TEST_F(FontFallback, PlainTextIsMeasuredAsTheToolkitMeasuresIt) {
  // ASCII and Latin-1 text the font has: exactly the toolkit's own widths.
  fl_font(FL_COURIER, 16);
  const char* texts[] = {"plain ascii", "caf\xC3\xA9 \xC2\xAB\xC3\xA0 la\xC2\xBB", ""};
  for (const char* t : texts) EXPECT_EQ(fl_width(t), platform::text_width(t, int(strlen(t)))) << t;
  // A lacking character adds its own font's advance, not the box's.
  std::string mixed = "ab" + ZHONG;
  EXPECT_GT(platform::text_width(mixed.data(), int(mixed.size())),
            fl_width("ab") + fl_width("x") * 1.5);
}

// Names in the window's labels: a tab's, the prompt's and the status line's.
class FallbackLabels : public quelm_test::WindowFixture {
 protected:
  // The widget drawn alone, its top left corner at (0, 0).
  static Image picture(Fl_Widget* v) {
    Fl_Image_Surface surface(v->w(), v->h());
    surface.set_current();
    fl_color(FL_BLACK);
    fl_rectf(0, 0, v->w(), v->h());
    surface.draw(v);
    Fl_RGB_Image* img = surface.image();
    Fl_Display_Device::display_device()->set_current();
    Image out;
    if (!img) return out;
    out.w = img->w();
    out.h = img->h();
    const int d = img->d();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(img->data()[0]);
    for (int i = 0; i < out.w * out.h; i++)
      for (int k = 0; k < 3; k++) out.rgb.push_back(data[i * d + k]);
    delete img;
    return out;
  }
};

TEST_F(FallbackLabels, ChineseNamesAreDrawnNotBoxed) {
  QuelmEdit* e = make_window();
  QuelmEdit::add_tab(e->plus_button, e, nullptr);
  settle();
  // Two names of the same characters in another order: drawn as boxes, they would look alike.
  const std::string names[2] = {ZHONG + WEN + ".txt", WEN + ZHONG + ".txt"};
  struct Label {
    const char* where;
    std::function<Fl_Widget*(const std::string&)> show;
  } labels[] = {
      {"tab",
       [&](const std::string& name) {
         e->current_tab->set_label(name.c_str());
         e->current_tab->layout();
         return static_cast<Fl_Widget*>(e->current_tab->label_button);
       }},
      {"prompt",
       [&](const std::string& name) {
         e->prompt->set_label(name.c_str());
         return static_cast<Fl_Widget*>(e->prompt->label_box);
       }},
      {"status line",
       [&](const std::string& name) {
         e->widget->message("%s", name.c_str());
         return static_cast<Fl_Widget*>(e->status_line);
       }},
  };
  for (const Label& l : labels) {
    Image first = picture(l.show(names[0]));
    Fl_Widget* v = l.show(names[1]);
    Image second = picture(v);
    ASSERT_GT(first.w, 0) << l.where;
    EXPECT_NE(first.rgb, second.rgb) << l.where;
    // The label has room for its wide characters: its ink ends before the widget does.
    int last = 0;
    for (int x = 0; x < second.w; x++)
      for (int y = 0; y < second.h; y++)
        if (second.at(x, y) != second.at(0, 0)) last = x;
    EXPECT_LT(last, v->w() - 2) << l.where;
    EXPECT_GE(last, 2 * QuelmEdit::gui_font_size) << l.where;
  }
}

}  // namespace
