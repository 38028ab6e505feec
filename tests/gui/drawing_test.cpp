// Drawing of the page and its lines: what reaches the toolkit's draw call (recorded),
// and pixels of the widget drawn into an offscreen image.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/fl_draw.H>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "support/offscreen.h"
#include "support/widget_fixture.h"
#include "widget/logic/page_layout.h"

namespace {

struct Call {
  std::string text;
  int x, y;
  Fl_Color colour;
  Fl_Font font;
  Fl_Fontsize size;
};

std::vector<Call>* recorded = nullptr;

void record(const char* t, int n, int x, int y) {
  if (recorded)
    recorded->push_back({std::string(t, size_t(n)), x, y, fl_color(), fl_font(), fl_size()});
  fl_draw(t, n, x, y);
}

Fl_Color rgb(unsigned int c) {
  return fl_rgb_color(uchar(c >> 24), uchar(c >> 16), uchar(c >> 8));
}

using Image = quelm_test::Picture;

class Drawing : public quelm_test::WidgetFixture {
 protected:
  std::vector<Call> calls;

  void SetUp() override {
    WidgetFixture::SetUp();
    QuelmWidget::test_seams.draw_text = record;  // the fixture puts the seams back
    recorded = &calls;
    w->has_focus = 0;
  }
  void TearDown() override {
    recorded = nullptr;
    WidgetFixture::TearDown();
  }

  // Draws a widget into an offscreen image, recording every text drawn.
  Image render(QuelmWidget* v = nullptr) {
    if (!v) v = w;
    calls.clear();
    v->full_redraw = 1;
    return quelm_test::draw_offscreen(v);
  }

  void set_attrs(size_t from, size_t n, unsigned char a) {
    for (size_t i = from; i < from + n; i++) w->attr_start[i] = a;
  }
  int baseline(int row) const {
    return w->y() + w->top_offset + 4 + row * w->line_height + w->main_mode->line_spacing_offset +
           w->ascent;
  }
  std::vector<Call> row_calls(int row) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.y == baseline(row) && c.x > 3) out.push_back(c);
    return out;
  }
  int text_width(const char* s, int style = 0) {
    w->set_style_font(style);
    return int(std::lround(QuelmWidget::string_width(s, int(strlen(s)))));
  }
  int X0() const { return w->x() + w->gutter_width + 14; }
  void lines(int n, const char* each = "x") {
    std::string t;
    for (int i = 0; i < n; i++) (t += each) += '\n';
    set_text(t);
  }
  void point_at(unsigned char* p) {
    w->point = p;
    w->attr_point = w->attr_start + (p - w->buf_start);
    w->set_cur_line();
  }
};

TEST_F(Drawing, RunsSplitByAttributeKeepRawUtf8WholeAndShowLatin1AsUtf8) {
  set_text(
      "ab cd\xE4\xB8\xAD\xE9"
      "f");
  w->styles[2] = StyleDescriptor::make(0, 2);
  w->colours[2] = 0x11223300;
  set_attrs(3, 6, 2);
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(3u, r.size());
  EXPECT_EQ("ab ", r[0].text);
  EXPECT_EQ(rgb(w->colours[0]), r[0].colour);
  EXPECT_EQ("cd\xE4\xB8\xAD\xC3\xA9", r[1].text);
  EXPECT_EQ(rgb(0x11223300), r[1].colour);
  EXPECT_EQ(X0() + text_width("ab "), r[1].x);
  EXPECT_EQ("f", r[2].text);
}

TEST_F(Drawing, ControlByteIsACaretInStyleOneColourWithThePreviousFont) {
  set_text("x\x01y");
  w->styles[3] = StyleDescriptor::make(1, 0);  // font slot 1: the bold mono font
  set_attrs(0, 1, 3);
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(3u, r.size());
  EXPECT_EQ("^A", r[1].text);
  EXPECT_EQ(rgb(w->colours[w->style_colour_entry(1)]), r[1].colour);
  EXPECT_EQ(rgb(QuelmWidget::default_fold_mark_colour), r[1].colour);
  EXPECT_EQ(QuelmWidget::mono_bold_font, r[1].font);
  EXPECT_EQ(QuelmWidget::mono_font, r[2].font);
}

TEST_F(Drawing, SymbolCodesAreDrawnAsUtf8InTheirOwnColour) {
  set_text("\xA4\xAA\xB4\xBA");
  w->styles[2] = StyleDescriptor::make(0, 2);
  w->colours[2] = 0x33445500;
  set_attrs(1, 1, 2);
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(4u, r.size());
  EXPECT_EQ("\xE2\x82\xAC", r[0].text);
  EXPECT_EQ("\xC5\x92", r[1].text);
  EXPECT_EQ(rgb(0x33445500), r[1].colour);
  EXPECT_EQ("\xE2\x80\x99", r[2].text);
  EXPECT_EQ("\xC5\x93", r[3].text);
}

TEST_F(Drawing, GuillemetsHaveGapsAroundThem) {
  set_text("\xABx\xBB");
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(3u, r.size());
  int g = page_layout::guillemet_gap(w->tab_width_px, w->tab_equiv);
  ASSERT_GT(g, 0);
  int open = text_width("\xC2\xAB");
  EXPECT_EQ("\xC2\xAB", r[0].text);
  EXPECT_EQ(X0(), r[0].x);
  EXPECT_EQ(X0() + open + g, r[1].x);
  EXPECT_EQ("\xC2\xBB", r[2].text);
  EXPECT_EQ(X0() + open + g + text_width("x") + g + 1, r[2].x);
}

TEST_F(Drawing, SymbolSlotShowsGreekLetters) {
  set_text("abg[");
  w->styles[2] = StyleDescriptor::make(12, 0);
  set_attrs(0, 4, 2);
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(1u, r.size());
  EXPECT_EQ("\xCE\xB1\xCE\xB2\xCE\xB3[", r[0].text);

  // A long run through the Greek pair: no fixed buffer to overflow.
  std::string big(5000, 'b');
  big += "\xC3\xA9";
  Fl_Image_Surface surf(10, 10);
  surf.set_current();
  calls.clear();
  fl_font(FL_HELVETICA, 14);
  QuelmWidget::fl_draw_greek(big.data(), int(big.size()), 0, 10);
  // (The toolkit's own widths are 16-bit: measure a part that fits.)
  EXPECT_GT(QuelmWidget::fl_width_greek(big.data(), 1000), 1000.0);
  Fl_Display_Device::display_device()->set_current();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(10002u, calls[0].text.size());
  EXPECT_EQ("\xC3\xA9", calls[0].text.substr(10000));
}

TEST_F(Drawing, GetColumnIsWhereEachUnitIsDrawn) {
  // Units of a mixed line; each gets the other attribute than its neighbour so that
  // every drawable unit is its own draw call.
  const std::vector<std::string> units = {
      "a", "\t", "\xE4\xB8\xAD",     "\x80", "\xAB", "b",    "\xBB", "\x01", "\xE9", "\xA4",
      "c", "\t", "\xF0\x9F\x98\x80", "d",    "\x85", "\x02", "e"};
  std::string text;
  for (const std::string& u : units) text += u;
  set_text(text);
  w->utf8_mode = 1;  // the codes 0x80-0x9F are emoji
  w->styles[2] = w->styles[0];
  size_t at = 0;
  for (size_t i = 0; i < units.size(); i++) {
    set_attrs(at, units[i].size(), i % 2 ? 2 : 0);
    at += units[i].size();
  }
  render();
  std::vector<Call> r = row_calls(0);
  size_t k = 0;
  at = 0;
  int g = page_layout::guillemet_gap(w->tab_width_px, w->tab_equiv);
  unsigned char* line = w->buf_start;
  for (const std::string& u : units) {
    unsigned char c = static_cast<unsigned char>(u[0]);
    int col = w->get_column(line, line + at);
    // Inside a sequence the column is that of its start.
    for (size_t j = 1; j < u.size(); j++) EXPECT_EQ(col, w->get_column(line, line + at + j));
    if (c != '\t' && !(c >= 0x80 && c <= 0x9F)) {
      ASSERT_LT(k, r.size());
      EXPECT_EQ(X0() + col + (c == 0xBB ? g + 1 : 0), r[k].x) << "unit " << k << " at byte " << at;
      k++;
    }
    at += u.size();
  }
  EXPECT_EQ(k, r.size());
  // The first tab reaches the first tab stop; an emoji is as wide as the text size.
  EXPECT_EQ(w->tab_width_px, w->get_column(line, line + 2));
  EXPECT_EQ(QuelmWidget::default_font_size,
            w->get_column(line, line + 6) - w->get_column(line, line + 5));
}

TEST_F(Drawing, ScrolledSidewaysUnitsKeepTheirColumns) {
  set_text(
      "ab\tcd\xE4\xB8\xAD\x80\xAB"
      "e\xBB\x01"
      "fghijk");
  w->utf8_mode = 1;  // the code 0x80 is an emoji
  for (size_t i = 0; i < size_t(w->buf_end - w->buf_start); i++) w->attr_start[i] = i % 2 ? 2 : 0;
  w->styles[2] = w->styles[0];
  render();  // (a first drawing of the pane makes the view follow point)
  w->keep_point_visible = 0;
  int hs = w->tab_width_px;
  w->hscroll = hs;
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_FALSE(r.empty());
  unsigned char* line = w->buf_start;
  // The first unit drawn is the first whose column is not hidden; each is at its column.
  size_t k = 0;
  for (unsigned char* p = line; p < w->buf_end && k < r.size();
       p += std::max(1, page_layout::utf8_sequence_length(p, w->buf_end))) {
    int col = w->get_column(line, p);
    if (col < hs || *p == '\t' || (*p >= 0x80 && *p <= 0x9F)) continue;
    int extra = *p == 0xBB ? page_layout::guillemet_gap(w->tab_width_px, w->tab_equiv) + 1 : 0;
    EXPECT_EQ(X0() + col - hs + extra, r[k].x) << "byte " << (p - line);
    k++;
  }
  EXPECT_EQ(r.size(), k);
}

TEST_F(Drawing, LongLineStopsAtTheEdgeWithAnArrow) {
  set_text(std::string(100000, 'm'));
  Image img = render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(1u, r.size());
  EXPECT_LT(r[0].text.size(), 200u);  // only what can show is drawn
  int xm = w->x() + w->w() - 9;
  int fs = QuelmWidget::default_font_size;
  EXPECT_EQ(QuelmWidget::long_line_colour & 0xFFFFFF00, img.at(xm + 1, 4 + fs / 2));
  EXPECT_EQ(w->background, img.at(xm + 7, 4 + 1));
  set_text("short");
  img = render();
  EXPECT_EQ(w->background, img.at(xm + 1, 4 + fs / 2));
}

TEST_F(Drawing, SoftBreakShowsAPilcrowAndAHiddenLineDrawsNothing) {
  set_text("abc\ndef");
  w->attr_start[3] = StyleAttr::SOFT_BREAK;
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ("\xC2\xB6", r[1].text);
  EXPECT_EQ(X0() + 1 + text_width("abc"), r[1].x);
  EXPECT_EQ(rgb(w->colours[1]), r[1].colour);

  w->keep_point_visible = 0;
  w->hscroll = 500;
  render();
  EXPECT_TRUE(row_calls(0).empty());
  EXPECT_TRUE(row_calls(1).empty());
}

TEST_F(Drawing, OctalAndPasswordViews) {
  set_text(
      "\xFF"
      "A\tb\nz");
  w->raw_display = 1;
  render();
  std::vector<Call> r = row_calls(0);
  ASSERT_EQ(3u, r.size());
  EXPECT_EQ("377 ", r[0].text);
  EXPECT_EQ("A ", r[1].text);
  EXPECT_EQ("b ", r[2].text);
  EXPECT_EQ(w->tab_width_px, r[2].x - X0());
  ASSERT_EQ(1u, row_calls(1).size());
  w->raw_display = 0;

  QuelmWidget field(140, 30, 300, 25, true);
  field.value(reinterpret_cast<const unsigned char*>("ab\ncd"));
  render(&field);
  int n = 0;
  for (const Call& c : calls) n += c.text == "^J";
  EXPECT_EQ(1, n);
  field.password_mode = 1;
  render(&field);
  n = 0;
  for (const Call& c : calls) n += c.text == "*";
  EXPECT_EQ(5, n);
  for (const Call& c : calls) EXPECT_EQ("*", c.text);
}

TEST_F(Drawing, CursorIsFilledWhenFocusedAndHollowOtherwise) {
  set_text("a b", false);
  point_at(w->buf_start + 1);
  w->has_focus = 1;
  Image on = render();
  unsigned int fg = w->colours[0];
  int cx = X0() + text_width("a");
  int cw = w->tab_width_px / w->tab_equiv;
  int top = 4 + w->main_mode->line_spacing_offset - 1;
  int lh = w->line_height;
  ASSERT_GT(cw, 4);
  EXPECT_EQ(4 + w->main_mode->line_spacing_offset, w->cursor_y);
  for (int y = top + 2; y < top + lh - 2; y++)
    for (int x = cx + 1; x < cx + cw - 1; x++) ASSERT_EQ(fg, on.at(x, y)) << x << "," << y;

  w->has_focus = 0;
  Image off = render();
  for (int y = top + 2; y < top + lh - 3; y++)
    for (int x = cx + 1; x < cx + cw - 1; x++)
      ASSERT_EQ(w->background, off.at(x, y)) << x << "," << y;
  EXPECT_EQ(fg, off.at(cx, top + lh / 2));
  EXPECT_EQ(fg, off.at(cx + cw, top + lh / 2));
}

TEST_F(Drawing, CursorLeansWithAnItalicFont) {
  set_text("a b", false);
  point_at(w->buf_start + 1);
  w->submode_style = 0;
  w->font_attrs[0] |= FL_ITALIC;
  w->has_focus = 1;
  Image img = render();
  int cx = X0() + text_width("a");
  int cw = w->tab_width_px / w->tab_equiv;
  int top = w->cursor_y - 1, bottom = top + w->line_height - 1;
  unsigned int fg = w->colours[0];
  // The top edge is 2 pixels right of the cell, the bottom edge 2 pixels left.
  EXPECT_EQ(fg, img.at(cx + cw + 1, top + 1));
  EXPECT_EQ(w->background, img.at(cx, top + 1));
  EXPECT_EQ(fg, img.at(cx - 1, bottom - 1));
  EXPECT_EQ(w->background, img.at(cx + cw + 1, bottom - 1));
}

TEST_F(Drawing, CursorOnAContinuationByteShowsASuperscript) {
  set_text("x\xF0\x9F\x98\x80y");
  w->utf8_mode = 1;
  point_at(w->buf_start + 3);  // the third byte of the sequence
  w->has_focus = 1;
  render();
  bool found = false;
  for (const Call& c : calls)
    if (c.text == "\xC2\xB3") {
      found = true;
      EXPECT_EQ(rgb(w->background), c.colour);
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(text_width("x"), w->point_column);
}

TEST_F(Drawing, SelectionIsFilledAndFramed) {
  set_text("a        b\nc");
  w->sel_start = w->buf_start + 2;
  w->sel_end = w->buf_start + 7;
  Image img = render();
  int xa = X0() + w->get_column(w->buf_start, w->sel_start);
  int xb = X0() + w->get_column(w->buf_start, w->sel_end);
  int ya = 4 - 1;
  EXPECT_EQ(w->selection_colour, img.at((xa + xb) / 2, ya + w->line_height / 2));
  EXPECT_EQ(w->selection_border_colour, img.at((xa + xb) / 2, ya));
  EXPECT_EQ(w->selection_border_colour, img.at(xa, ya + w->line_height / 2));
  EXPECT_EQ(w->background, img.at(xb + 4, ya + w->line_height / 2));
}

// A one-line field's selection is the row between its two corners, filled, with its border
// on every edge, over the letters too (a letter at the first column would otherwise hide
// the left edge), and nothing of it outside.
TEST_F(Drawing, OneLineSelectionIsOneRowBetweenItsCorners) {
  QuelmWidget field(140, 30, 300, 25, true);
  field.value(reinterpret_cast<const unsigned char*>("lbdhk lbdhk"));
  field.keep_point_visible = 0;  // no cursor on an edge
  field.selection_colour = 0xFFB00000;
  field.selection_border_colour = 0x0000C000;
  struct Case {
    int from, to;
  } cases[] = {{0, 5}, {1, 4}, {6, 11}, {3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
    field.sel_start = field.buf_start + c.from;
    field.sel_end = field.buf_start + c.to;
    Image img = render(&field);  // the image's origin is the field's corner
    int left = 4 + field.get_column(field.buf_start, field.sel_start);
    int right = 4 + field.get_column(field.buf_start, field.sel_end);  // one past the box
    int top = 5, bottom = top + field.line_height;                     // one past the box
    unsigned border = field.selection_border_colour, fill = field.selection_colour;
    for (int y = top; y < bottom; y++) {
      EXPECT_EQ(border, img.at(left, y)) << "left edge, y " << y;
      EXPECT_EQ(border, img.at(right - 1, y)) << "right edge, y " << y;
      EXPECT_NE(border, img.at(left - 1, y)) << "left of it, y " << y;
      EXPECT_NE(border, img.at(right, y)) << "right of it, y " << y;
    }
    for (int x = left; x < right; x++) {
      EXPECT_EQ(border, img.at(x, top)) << "top edge, x " << x;
      EXPECT_EQ(border, img.at(x, bottom - 1)) << "bottom edge, x " << x;
      EXPECT_NE(border, img.at(x, top - 1)) << "above it, x " << x;
      EXPECT_NE(border, img.at(x, bottom)) << "below it, x " << x;
    }
    int filled = 0;
    for (int y = top + 1; y < bottom - 1; y++)
      for (int x = left + 1; x < right - 1; x++) filled += img.at(x, y) == fill;
    EXPECT_GT(filled, (right - left - 2) * (bottom - top - 2) / 3);
  }
}

TEST_F(Drawing, SelectionLeavingThePageFillsItToTheBottomInALowerPane) {
  // A pane below another one: the end of a selection below the page must be placed
  // in the same (absolute) coordinates as the rest of the shape.
  w->resize(0, 200, 800, 400);
  lines(300, "  x");
  point_at(w->line_starts[3]);
  w->sel_start = w->line_starts[2] + 1;
  w->sel_end = w->line_starts[250];
  Image img = render();  // the image's origin is the widget's corner
  ASSERT_EQ(0, w->vshift);
  int lh = w->line_height;
  int last_row_middle = 4 + (w->visible_lines - 1) * lh + lh / 2;
  EXPECT_EQ(w->selection_colour, img.at(400, 4 + 3 * lh + lh / 2));
  EXPECT_EQ(w->selection_colour, img.at(400, last_row_middle));
  EXPECT_EQ(w->selection_colour, img.at(X0() + 1, last_row_middle));
  EXPECT_EQ(w->background, img.at(400, 4 + lh / 2));  // the rows above the start
  // Reversed ends give the same shape.
  std::swap(w->sel_start, w->sel_end);
  img = render();
  EXPECT_EQ(w->selection_colour, img.at(400, last_row_middle));
}

TEST_F(Drawing, MiniatureShowsThePageBox) {
  lines(300, "some words\tand more");
  point_at(w->line_starts[150]);
  w->shape_flag = 1;
  Image img = render();
  page_layout::Miniature m =
      page_layout::miniature(w->w(), w->x() + w->w() - X0(), w->visible_lines, w->line_height,
                             w->tab_equiv, w->tab_width_px, w->vshift);
  int mx = w->x() + w->w() - m.columns - 10;
  int box_y = 4 + m.page_top;
  // Between two miniature rows the page box shows its own colour.
  EXPECT_EQ(0x20203000u, img.at(mx + m.box_width - 2, box_y + m.box_height / 2 + 1) & 0xFFFFFF00);
  int drawn = 0;
  for (int y = 4; y < w->h() - 4; y++) drawn += img.at(mx + 1, y) != w->background;
  EXPECT_GT(drawn, w->h() / 4);
  w->shape_flag = 0;
  img = render();
  EXPECT_EQ(w->background, img.at(mx + m.box_width - 2, box_y + m.box_height / 2 + 1));
}

TEST_F(Drawing, WholePageSelectionHasNoTopEdge) {
  lines(300, "  x");
  point_at(w->line_starts[150]);
  w->sel_start = w->buf_start + 1;
  w->sel_end = w->line_starts[290];
  Image img = render();
  ASSERT_GT(w->vshift, 0);
  int top = 4;
  EXPECT_EQ(w->selection_colour, img.at(400, top));
  EXPECT_EQ(w->selection_colour, img.at(400, top + 1));
  EXPECT_EQ(w->selection_colour, img.at(400, 300));
  EXPECT_EQ(w->selection_border_colour, img.at(X0(), 200));
  EXPECT_EQ(w->selection_border_colour, img.at(w->w() - 5, 200));
}

TEST_F(Drawing, SearchHitsAreFramedBoxesAndNeverMarkNewlines) {
  set_text("ab    cd\nx    \ny");
  w->attr_start[8] = StyleAttr::SOFT_BREAK;
  w->highlight_string(reinterpret_cast<unsigned char*>(const_cast<char*>("    ")));
  EXPECT_EQ(0xE0, w->attr_start[2]);
  EXPECT_EQ(0, w->attr_start[0]);
  Image img = render();
  int x = X0() + text_width("ab");
  int width = text_width("    ");
  int box_top = 4;
  EXPECT_EQ(w->highlight_colour, img.at(x + width / 2, box_top + w->line_height / 2));
  EXPECT_EQ(w->highlight_border_colour, img.at(x - 1, box_top + w->line_height / 2));

  // A hit across a soft break leaves the break alone.
  w->highlight_string(nullptr);
  for (unsigned char* a = w->attr_start; a < w->attr_end; a++) EXPECT_LT(*a, 32);
  w->highlight_string(reinterpret_cast<unsigned char*>(const_cast<char*>("cd\nx")));
  EXPECT_EQ(StyleAttr::SOFT_BREAK, w->attr_start[8]);
  EXPECT_EQ(0xE0, w->attr_start[7]);
  EXPECT_EQ(0xE0, w->attr_start[9]);
  w->highlight_string(reinterpret_cast<unsigned char*>(const_cast<char*>("")));
  EXPECT_EQ(0xE0, w->attr_start[9]);  // an empty pattern changes nothing
}

TEST_F(Drawing, SpellingUnderlineFollowsItsColour) {
  set_text("word and more");
  set_attrs(0, 4, UL_MISSPELLED << 5);
  auto red_pixels = [&](const Image& img) {
    int n = 0, U = 4 + w->line_height;
    for (int y = U - 4; y <= U + 1; y++)
      for (int x = X0(); x < X0() + text_width("word"); x++) {
        unsigned int p = img.at(x, y);
        n += (p >> 24) > 200 && ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60;
      }
    return n;
  };
  ASSERT_NE(0u, w->mark_colours[UL_MISSPELLED]);
  EXPECT_GT(red_pixels(render()), 3);
  w->mark_colours[UL_MISSPELLED] = 0;
  EXPECT_EQ(0, red_pixels(render()));
}

TEST_F(Drawing, ScrollRulesKeepPointVisible) {
  lines(300);
  point_at(w->line_starts[200]);
  render();
  int rows = w->visible_lines;
  ASSERT_GT(rows, 10);
  EXPECT_EQ(200 - rows / 2, w->vshift);
  point_at(w->line_starts[w->vshift - 1]);
  int cur = w->cur_line;
  render();
  EXPECT_EQ(rows - 1 - rows / 2, cur - w->vshift);
  point_at(w->line_starts[5]);
  render();
  EXPECT_EQ(0, w->vshift);

  // A long line scrolls sideways to point and back.
  set_text(std::string(600, 'm') + "|", true);
  render();
  EXPECT_GT(w->hscroll, 0);
  EXPECT_LE(w->point_column - w->hscroll, w->w() - X0());
  EXPECT_GE(w->point_column, w->hscroll);
  point_at(w->buf_start);
  render();
  EXPECT_EQ(0, w->hscroll);

  // Without keep_point_visible nothing moves and no cursor is drawn.
  point_at(w->buf_end);
  w->keep_point_visible = 0;
  render();
  EXPECT_EQ(0, w->hscroll);
}

TEST_F(Drawing, GutterNumbersOnlyTheFirstRowOfAWrappedLine) {
  std::string para;
  for (int i = 0; i < 60; i++) para += "word ";
  set_text(para + "\nshort\n" + para + "\n");
  w->auto_wrap = 1;
  w->display_line_number = 1;
  render();
  int soft = 0;
  for (unsigned char* p = w->buf_start; p < w->buf_end; p++)
    soft += *p == '\n' && w->attr_start[p - w->buf_start] == StyleAttr::SOFT_BREAK;
  ASSERT_GT(soft, 1) << "the paragraphs were not folded";
  std::vector<std::string> numbers;
  std::vector<int> rows;
  for (const Call& c : calls)
    if (c.x == w->x() + 4) {
      numbers.push_back(c.text);
      rows.push_back((c.y - baseline(0)) / w->line_height);
    }
  int first_rows = 0;
  while (w->attr_start[w->line_starts[first_rows + 1] - 1 - w->buf_start] == StyleAttr::SOFT_BREAK)
    first_rows++;
  first_rows++;
  ASSERT_EQ(4u, numbers.size());
  EXPECT_EQ("1", numbers[0]);
  EXPECT_EQ(0, rows[0]);
  EXPECT_EQ("2", numbers[1]);
  EXPECT_EQ(first_rows, rows[1]);
  EXPECT_EQ("3", numbers[2]);
  EXPECT_EQ(first_rows + 1, rows[2]);
  EXPECT_EQ("4", numbers[3]);
  // The gutter is as wide as the largest number on the page.
  EXPECT_EQ(text_width("4"), w->gutter_width);

  // A continuation row at the top shows its line's number.
  w->keep_point_visible = 0;
  w->vshift = 1;
  render();
  ASSERT_FALSE(calls.empty());
  bool top_numbered = false;
  for (const Call& c : calls)
    if (c.x == w->x() + 4 && c.y == baseline(0)) top_numbered = c.text == "1";
  EXPECT_TRUE(top_numbered);
}

// Lines of about 2,000 characters of words, each ending in "END" and its number.
std::string long_word_lines(int n) {
  static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
  std::string t;
  for (int i = 1; i <= n; i++) {
    size_t start = t.size();
    for (int k = 0; t.size() - start < 2000; k++) (t += words[(i * 7 + k) % 6]) += ' ';
    char end[16];
    snprintf(end, sizeof end, "END%05d\n", i);
    t += end;
  }
  return t;
}

class Wrapping : public Drawing {
 protected:
  void SetUp() override {
    Drawing::SetUp();
    w->auto_wrap = 1;
  }
  int room() const {
    return w->w() - w->gutter_width - 14 -
           (QuelmWidget::lift_always_visible ? QuelmWidget::lift_width : 0);
  }
  // Every row on the page fits the pane (none ends in the long-line mark), and every row with
  // text has it drawn from the pane's left edge; but the row that begins at unbreakable.
  void expect_page_folded_and_whole(const unsigned char* unbreakable = nullptr) {
    ASSERT_GT(w->visible_lines, 5);
    for (int k = 0; k < w->visible_lines && w->vshift + k < w->n_lines; k++) {
      unsigned char* s = w->line_starts[w->vshift + k];
      if (s == unbreakable) continue;
      unsigned char* e = std::min(w->line_starts[w->vshift + k + 1] - 1, w->buf_end);
      // A row folded is followed by its pilcrow, one pixel after it.
      bool soft = e < w->buf_end && w->attr_start[e - w->buf_start] == StyleAttr::SOFT_BREAK;
      int pilcrow = soft ? 1 + text_width("\xC2\xB6", 1) : 0;
      EXPECT_LT(w->get_column(s, e) + pilcrow, room()) << "row " << k << " is cut at the right";
      std::vector<Call> r;  // the row's text, without its number
      for (const Call& c : row_calls(k))
        if (c.x >= X0()) r.push_back(c);
      if (e > s) {
        ASSERT_FALSE(r.empty()) << "row " << k << " is blank";
        EXPECT_EQ(X0(), r[0].x) << "row " << k << " is shifted";
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s), 4), r[0].text.substr(0, 4));
      }
    }
  }
  bool drawn(const std::string& s) const {
    for (const Call& c : calls)
      if (c.text.find(s) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Wrapping, TheEndOfALongTextIsFoldedAtOnce) {
  // Numbered lines, five digits of them in a large font: the numbers take room from the text.
  std::string t;
  for (int i = 0; i < 10000; i++) t += "x\n";
  set_text(t + long_word_lines(60));
  w->display_line_number = 1;
  w->set_font_size_1(20);
  render();
  w->end_of_buffer();
  render();
  expect_page_folded_and_whole();
  EXPECT_TRUE(drawn("END00060"));
  EXPECT_EQ(w->n_lines - 1, w->cur_line);
}

TEST_F(Wrapping, AHitFarDownALongLineIsShownFoldedAndWhole) {
  std::string t = long_word_lines(150);
  set_text(t);
  render();
  point_at(w->buf_start + t.find("END00077") + 8);
  render();
  expect_page_folded_and_whole();
  EXPECT_TRUE(drawn("END00077"));
  EXPECT_GE(w->cur_line, w->vshift);
  EXPECT_LT(w->cur_line, w->vshift + w->visible_lines);
}

TEST_F(Wrapping, AFoldedLineIsDrawnWholeWhateverTheSidewaysScroll) {
  std::string word_line = long_word_lines(1);
  std::string unbreakable = "A" + std::string(600, 'm');
  set_text(word_line + unbreakable + "\n" + word_line);
  render();
  // Point at the end of the line that cannot be folded: the view scrolls sideways to it.
  point_at(w->buf_start + word_line.size() + unbreakable.size());
  render();
  ASSERT_GT(w->hscroll, 0);
  int unbreakable_row = w->line_bsearch(w->point, 0, w->n_lines) - w->vshift;
  ASSERT_GE(unbreakable_row, 0);
  ASSERT_LT(unbreakable_row, w->visible_lines);
  unsigned char* unbreakable_start = w->line_starts[w->vshift + unbreakable_row];
  std::vector<Call> r = row_calls(unbreakable_row);
  ASSERT_FALSE(r.empty());
  EXPECT_NE('A', r[0].text[0]) << "the line too wide for the pane is scrolled";
  expect_page_folded_and_whole(unbreakable_start);
  // A click at the left edge of a folded row is at the start of that row.
  int folded_row = unbreakable_row > 0 ? unbreakable_row - 1 : unbreakable_row + 1;
  int y = w->top_offset + 4 + folded_row * w->line_height + w->line_height / 2;
  EXPECT_EQ(w->line_starts[w->vshift + folded_row], w->coords2pos(w->gutter_width + 15, y));

  // Scrolled sideways by hand, the folded rows stay whole.
  w->keep_point_visible = 0;
  w->hscroll = 3 * w->tab_width_px;
  w->vshift = 0;
  render();
  expect_page_folded_and_whole(unbreakable_start);
}

TEST_F(Drawing, GutterGrowsWithTheLargestNumberOnThePage) {
  w->display_line_number = 1;
  for (int wrap = 0; wrap < 2; wrap++) {
    w->auto_wrap = wrap;
    lines(8);  // nine lines with the empty last one
    render();
    EXPECT_EQ(text_width("9"), w->gutter_width) << "wrap " << wrap;
    lines(9);
    render();
    EXPECT_EQ(text_width("10"), w->gutter_width) << "wrap " << wrap;
  }
}

// The numbers are drawn in the mono font at the widget's size, so the gutter is measured in it,
// whatever font and size offset style 0 has.
TEST_F(Drawing, GutterIsMeasuredInTheFontOfItsNumbers) {
  w->display_line_number = 1;
  lines(299);
  w->fonts[0] = FL_HELVETICA_BOLD;
  w->font_size_offsets[0] = 10;
  render();
  std::string largest = std::to_string(std::min(w->visible_lines, w->n_lines));
  fl_font(QuelmWidget::mono_font, w->font_size);
  int mono = int(fl_width(largest.c_str()));
  fl_font(FL_HELVETICA_BOLD, w->font_size + 10);
  ASSERT_NE(mono, int(fl_width(largest.c_str())));
  EXPECT_EQ(mono, w->gutter_width);
}

TEST_F(Drawing, BraceGuideRunsFromTheClosingBraceUp) {
  set_text("{\n  a\n  b\n  c\n}|", true);
  bool saved = w->main_mode->has_quote_style;
  w->main_mode->has_quote_style = true;
  Image img = render();
  int lh = w->line_height, gx = X0() + 2;
  unsigned int guide = QuelmWidget::default_fold_mark_colour;
  EXPECT_EQ(guide, img.at(gx, 4 + lh + lh / 2));  // over the lines between the braces
  EXPECT_EQ(guide, img.at(gx, 4 + 3 * lh + lh / 2));
  EXPECT_NE(guide, img.at(gx, 4 + lh / 2 - 4));  // not above the opening line's middle
  // The brace on the line just above: no guide.
  set_text("{\n}|", true);
  img = render();
  for (int y = 4; y < 4 + 2 * lh; y++) EXPECT_NE(guide, img.at(gx, y)) << y;
  w->main_mode->has_quote_style = saved;
}

TEST_F(Drawing, EmojiArePicturesAndAMissingOneIsAnEmptyBox) {
  set_text("\x80\x85|", true);
  w->utf8_mode = 1;  // the codes of a UTF-8 buffer
  Image img = render();
  int size = QuelmWidget::default_font_size;
  ASSERT_EQ(size, QuelmWidget::emojis_size);
  ASSERT_NE(nullptr, QuelmWidget::emojis_resized[5]);
  EXPECT_EQ(2 * size, w->point_column);
  // The first face: mostly yellow.
  int yellow = 0;
  for (int y = 4; y < 4 + size; y++)
    for (int x = X0(); x < X0() + size; x++) {
      unsigned int p = img.at(x, y);
      yellow += (p >> 24) > 0xC0 && ((p >> 16) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) < 0x80;
    }
  EXPECT_GT(yellow, size * size / 3);
  // The cake's picture gone: a box of the same width in the text colour.
  delete QuelmWidget::emojis_resized[5];
  QuelmWidget::emojis_resized[5] = nullptr;
  img = render();
  EXPECT_EQ(w->colours[0], img.at(X0() + size + 1, 4 + size / 2));
  EXPECT_EQ(w->colours[0], img.at(X0() + 2 * size - 2, 4 + size / 2));
  EXPECT_EQ(w->background, img.at(X0() + size + size / 2, 4 + size / 2));
  QuelmWidget::emojis_size = 0;  // the next drawing loads them again
  QuelmWidget::load_emojis(size);
  EXPECT_NE(nullptr, QuelmWidget::emojis_resized[5]);
}

TEST_F(Drawing, WithoutFullRedrawOnlyTheOverlaysAreDrawn) {
  set_text("abc\ndef");
  w->key_state.explain_shown = 1;
  render();
  size_t full = calls.size();
  ASSERT_GT(full, 1u);
  Fl_Image_Surface surf(w->w(), w->h());
  surf.set_current();
  calls.clear();
  w->full_redraw = 0;  // as the event code leaves it for a lift hover change
  surf.draw(w);
  Fl_Display_Device::display_device()->set_current();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("Type a key", calls[0].text);
  EXPECT_EQ(1, w->full_redraw);  // the next draw is whole again
}

TEST_F(Drawing, EmptyBufferHasOneNumberAndAFullLift) {
  set_text("");
  w->display_line_number = 1;
  QuelmWidget::lift_always_visible = true;
  Image img = render();
  ASSERT_EQ(1u, row_calls(0).size() + 0);
  int n = 0;
  for (const Call& c : calls) n += c.text == "1" && c.x == 4;
  EXPECT_EQ(1, n);
  int lx = w->w() - QuelmWidget::lift_width + 2;
  EXPECT_EQ(QuelmWidget::lift_colour, img.at(lx, w->h() / 2));
  EXPECT_EQ(QuelmWidget::lift_colour, img.at(lx, 12));
  EXPECT_EQ(QuelmWidget::lift_colour, img.at(lx, w->h() - 12));
}

TEST_F(Drawing, ZeroSizesNeitherDivideNorLoop) {
  set_text(
      "a\tb \xAB"
      "c\xBB \x80\n\tx\n" +
      std::string(300, 'y'));
  w->display_line_number = 1;
  w->shape_flag = 1;
  w->lift_visible = 150;
  w->sel_start = w->buf_start + 1;
  w->sel_end = w->buf_end;
  w->has_focus = 1;
  for (int variant = 0; variant < 3; variant++) {
    w->line_height = variant == 0 ? 0 : 16;
    w->tab_width_px = variant == 1 ? 0 : 64;
    w->tab_equiv = variant == 2 ? 0 : 8;
    point_at(variant == 2 ? w->buf_end : w->buf_start + 2);
    render();
    int col = w->get_column(w->buf_start, w->buf_start + 4);
    EXPECT_GE(col, 0);
  }
  w->key_state.explain_shown = 1;
  render();
  bool typed = false;
  for (const Call& c : calls) typed |= c.text == "Type a key";
  EXPECT_TRUE(typed);
}

TEST_F(Drawing, TextMovesDownWithThePaneWhileThePromptLineOpensAndCloses) {
  lines(300);
  point_at(w->line_starts[100]);
  render();
  int top_line = w->vshift;
  bool running = false, hidden = false;
  w->prompt_running = &running;
  w->prompt_hidden = &hidden;
  // The prompt takes 25 pixels above the pane: the pane moves down and shrinks.
  running = true;
  w->resize(w->x(), w->y() + 25, w->w(), w->h() - 25);
  render();
  EXPECT_EQ(0, w->keep_point_visible);
  // The same first line, at the pane's new top, whole: nothing goes under the prompt.
  EXPECT_EQ(top_line, w->vshift);
  EXPECT_EQ(0, w->top_offset);
  // Hidden again: the view follows point again, from where it was.
  running = false;
  hidden = true;
  w->resize(w->x(), w->y() - 25, w->w(), w->h() + 25);
  render();
  EXPECT_FALSE(hidden);
  EXPECT_EQ(0, w->top_offset);
  EXPECT_EQ(1, w->keep_point_visible);
  EXPECT_EQ(top_line, w->vshift);
  w->prompt_running = w->prompt_hidden = nullptr;
}

TEST_F(Drawing, EveryFeatureOnOnePageForReview) {
  set_text(
      "// A coloured buffer with a selection, a search match and an underline\n"
      "int main(int argc, char** argv) {\n"
      "\tprintf(\"caf\xE9 \x80\x8A \xABquoted\xBB \xA4 %d\\n\", argc);\n"
      "\tif (argc > 1) return misspeled(argv[1]);\n"
      "\treturn 0; \x01\n"
      "}\n");
  w->utf8_mode = 1;  // the codes 0x80-0x9F are emoji
  w->styles[2] = StyleDescriptor::make(2, 2);
  w->colours[2] = 0x80808000;  // comment: italic grey
  w->styles[3] = StyleDescriptor::make(1, 3);
  w->colours[3] = 0x60c0ff00;  // keywords: bold blue
  w->styles[4] = StyleDescriptor::make(0, 4);
  w->colours[4] = 0xe0c06000;  // strings
  set_attrs(0, 71, 2);
  const char* t = reinterpret_cast<const char*>(w->buf_start);
  auto at = [&](const char* s) { return size_t(strstr(t, s) - t); };
  set_attrs(at("int main"), 3, 3);
  set_attrs(at("if ("), 2, 3);
  set_attrs(at("return misspeled"), 6, 3);
  set_attrs(at("return 0"), 6, 3);
  set_attrs(at("\"caf"), at("\", argc") - at("\"caf") + 1, 4);
  set_attrs(at("misspeled"), 9, UL_MISSPELLED << 5);
  w->display_line_number = 1;
  w->found_start = w->buf_start + at("argc > 1");
  w->found_end = w->found_start + 4;
  w->sel_start = w->buf_start + at("main(");
  w->sel_end = w->buf_start + at("printf") + 3;
  point_at(w->buf_start + at("return 0"));
  w->has_focus = 1;
  Image img = render();
  std::string dir = std::string(QUELM_BINARY_DIR) + "/artefacts";
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/drawing_screenshot.png";
  ASSERT_TRUE(quelm_test::write_png(path, img)) << path;
  // Something of each was drawn.
  EXPECT_EQ(w->selection_colour, img.at(w->w() - 20, 4 + w->line_height + w->line_height / 2));
}

}  // namespace
