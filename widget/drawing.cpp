// Drawing of the page: passes, scroll rules, gutter, search box, selection,
// miniature, rows, cursor and brace guide, then the lift and the explain-key box;
// and the one-line field.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/platform.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/page_layout.h"
#include "widget/test_seams.h"

// The option defaults name the toolkit's fonts by number, without the toolkit.
static_assert(ToolkitFont::HELVETICA == FL_HELVETICA && ToolkitFont::COURIER == FL_COURIER &&
                  ToolkitFont::COURIER_BOLD_ITALIC == FL_COURIER_BOLD_ITALIC &&
                  ToolkitFont::TIMES == FL_TIMES &&
                  ToolkitFont::TIMES_BOLD_ITALIC == FL_TIMES_BOLD_ITALIC &&
                  ToolkitFont::HELVETICA_BOLD_ITALIC == FL_HELVETICA_BOLD_ITALIC &&
                  ToolkitFont::SYMBOL == FL_SYMBOL,
              "toolkit font numbers");

void QuelmWidget::measure_line_height(int spacing_offset) {
  fl_font(fonts[style_font_slot(0)], font_size);
  line_height = fl_height() + spacing_offset;
  ascent = fl_height() - fl_descent();
}

namespace {

void set_colour(unsigned int c) {
  fl_color(uchar(c >> 24), uchar(c >> 16), uchar(c >> 8));
}

}  // namespace

void QuelmWidget::draw_utf8(const char* text, int n, int x, int y) {
  if (test_seams.draw_text)
    test_seams.draw_text(text, n, x, y);
  else
    platform::draw_text(text, n, x, y);
}
void (*QuelmWidget::draw_string)(const char*, int, float, float) = QuelmWidget::fl_draw_std;
double (*QuelmWidget::string_width)(const char*, int) = QuelmWidget::fl_width_std;

void QuelmWidget::fl_draw_std(const char* text, int n, float x, float y) {
  draw_utf8(text, n, int(x), int(y));
}

double QuelmWidget::fl_width_std(const char* text, int n) {
  return platform::text_width(text, n);
}

void QuelmWidget::fl_draw_greek(const char* text, int n, float x, float y) {
  static std::string out;
  if (n <= 0) return;
  page_layout::greek_to_utf8(text, size_t(n), out);
  draw_utf8(out.data(), int(out.size()), int(x), int(y));
}

double QuelmWidget::fl_width_greek(const char* text, int n) {
  static std::string out;
  if (n <= 0) return 0;
  page_layout::greek_to_utf8(text, size_t(n), out);
  return platform::text_width(out.data(), int(out.size()));
}

void QuelmWidget::draw_rect(float x, float y, float w, float h) {
  int x0 = int(x), y0 = int(y), x1 = int(x + w), y1 = int(y + h);
  fl_loop(x0, y0, x1, y0, x1, y1, x0, y1);
}

void QuelmWidget::fill_rect(float x, float y, float w, float h) {
  fl_rectf(int(x), int(y), int(w), int(h));
}

void QuelmWidget::draw() {
  if (monoline)
    mono_draw();
  else
    multi_draw();
}

// ---------------------------------------------------------------- one-line field

void QuelmWidget::mono_draw() {
  fl_push_clip(x(), y(), w(), h());
  set_colour(background);
  fl_rectf(x(), y() + 2, w() - 2, h() - 4);
  set_cur_line();
  set_style_font(0);
  vshift = 0;
  visible_lines = 1;
  point_column = get_column(line_starts[0], point);
  if (keep_point_visible)
    hscroll = page_layout::scroll_hscroll_mono(point_column, hscroll, w(), tab_width_px);

  // The selection: the row between its corners, filled under the text and framed over it,
  // so that a letter at either end cannot hide the frame.
  bool selected = false;
  int xa = 0, ya = 0, xb = 0, yb = 0;
  if (sel_start && sel_end && sel_start != sel_end) {
    bool above;
    unsigned char* s = std::min(sel_start, sel_end);
    unsigned char* e = std::max(sel_start, sel_end);
    if (s >= buf_start && e <= buf_end && get_selection_pix(xa, ya, xb, yb, above, s, e)) {
      int dx = x() + 4 - hscroll;
      xa += dx;
      xb += dx;
      ya += 1;
      selected = true;
      fl_push_clip(x() + 1, y() + 2, w() - 5, h() - 4);
      set_colour(selection_colour);
      fl_rectf(xa, ya, xb - xa, line_height);
      fl_pop_clip();
    }
  }
  fl_push_clip(x() + 1, y() + 2, w() - 2, h() - 4);
  if (password_mode)
    passwd_display_line(x() + 4, y() + 5, 0);
  else
    display_line(x() + 4, y() + 5, 0);
  if (selected) {
    fl_push_clip(x() + 1, y() + 2, w() - 5, h() - 4);
    set_colour(selection_border_colour);
    fl_line_style(FL_SOLID, 1);
    fl_rect(xa, ya, std::max(1, xb - xa), line_height);
    fl_pop_clip();
  }
  if (keep_point_visible) display_cursor(x() + 4, y() + 5);
  fl_pop_clip();
  fl_pop_clip();
  fl_line_style(FL_SOLID, 1);
}

// ---------------------------------------------------------------- editor pane

namespace {

// The selection: a box over the whole page, or the shape between its two corners.
void draw_selection(QuelmWidget& w, int X0, int text_top) {
  unsigned char* s = std::min(w.sel_start, w.sel_end);
  unsigned char* e = std::max(w.sel_start, w.sel_end);
  if (s < w.buf_start || e > w.buf_end) return;
  int lh = w.line_height;
  int right = w.x() + w.w() - 5;
  int last_row_line = std::min(w.vshift + w.visible_lines, w.n_lines - 1);
  bool ends_on_page = w.vshift + w.visible_lines >= w.n_lines;
  // The whole page: the selection starts above it and goes on past its last row (or,
  // when the buffer ends on the page, to the end of the buffer).
  if (s < w.line_starts[w.vshift] && e >= w.line_starts[last_row_line] &&
      (!ends_on_page || e >= w.buf_end)) {
    int left = X0 - w.hscroll;
    int bottom = ends_on_page ? text_top + (w.n_lines - w.vshift) * lh : w.y() + w.h();
    fl_push_clip(X0 - 3, w.y() + 2, w.x() + w.w() - (X0 - 3), w.h() - 4);
    set_colour(w.selection_colour);
    fl_rectf(left, text_top, right - left, bottom - text_top);
    set_colour(w.selection_border_colour);
    fl_line(left, text_top, left, bottom);
    fl_line(right, text_top, right, bottom);
    if (ends_on_page) fl_line(left, bottom, right, bottom);
    fl_pop_clip();
    return;
  }
  int xa, ya, xb, yb;
  bool above;
  if (!w.get_selection_pix(xa, ya, xb, yb, above, s, e)) return;
  int dx = X0 - w.hscroll;
  xa += dx;
  xb += dx;
  ya -= 1;
  yb -= 1;
  fl_push_clip(X0 - 3, w.y() + 2, w.x() + w.w() - (X0 - 3), w.h() - 4);
  set_colour(w.selection_colour);
  bool end_at_zero = xb == dx;
  if (ya == yb) {
    fl_rectf(xa, ya, xb - xa, lh);
  } else {
    fl_rectf(xa, ya, right - xa, lh);
    if (yb > ya + lh) fl_rectf(X0, ya + lh, right - X0, yb - ya - lh);
    if (!end_at_zero) fl_rectf(X0, yb, xb - X0, lh);
  }
  set_colour(w.selection_border_colour);
  if (ya == yb) {
    if (above) {
      fl_begin_line();
      fl_vertex(xb, ya);
      fl_vertex(xb, ya + lh);
      fl_vertex(xa, ya + lh);
      fl_vertex(xa, ya);
      fl_end_line();
    } else {
      fl_loop(xa, ya, xb, ya, xb, ya + lh, xa, ya + lh);
    }
  } else {
    fl_begin_line();
    if (!above) fl_vertex(xa, ya);
    fl_vertex(right, ya);
    if (end_at_zero) {
      fl_vertex(right, yb);
      fl_vertex(X0, yb);
    } else {
      fl_vertex(right, yb);
      fl_vertex(xb, yb);
      fl_vertex(xb, yb + lh);
      fl_vertex(X0, yb + lh);
    }
    fl_vertex(X0, ya + lh);
    fl_vertex(xa, ya + lh);
    fl_vertex(xa, ya);
    fl_end_line();
  }
  fl_pop_clip();
}

// The current search match: a box from its start corner to its end corner.
void draw_found(QuelmWidget& w, int X0, int half) {
  if (!w.found_start || !w.found_end || w.found_start >= w.found_end) return;
  if (w.found_start < w.buf_start || w.found_end > w.buf_end) return;
  int xs, ys, xe, ye;
  bool above;
  // Both ends must be on the page.
  int first = w.vshift, last = std::min(w.vshift + w.visible_lines, w.n_lines);
  if (w.found_start < w.line_starts[first] || w.found_end >= w.line_starts[last]) return;
  if (!w.get_selection_pix(xs, ys, xe, ye, above, w.found_start, w.found_end)) return;
  int dx = X0 - w.hscroll;
  xs += dx;
  xe += dx;
  ys += half;
  ye += half;
  int lh = w.line_height;
  fl_push_clip(X0 - 3, w.y() + 2, (w.x() + w.w()) - X0 - 1, w.h() - 4);
  set_colour(w.highlight_colour);
  fl_polygon(xs, ys, xs, ys + lh, xe, ye + lh, xe, ye);
  set_colour(w.highlight_border_colour);
  fl_loop(xs, ys, xs, ys + lh, xe, ye + lh, xe, ye);
  fl_pop_clip();
}

// The miniature of the buffer, right of the text, with the page's box.
void draw_miniature(QuelmWidget& w, int X0, int text_top) {
  page_layout::Miniature m =
      page_layout::miniature(w.w(), w.x() + w.w() - X0, w.visible_lines, w.line_height, w.tab_equiv,
                             w.tab_width_px, w.vshift);
  int mx = w.x() + w.w() - m.columns - 10;
  if (w.background == 0)
    set_colour(0x20203000);
  else
    fl_color(fl_color_average(Fl_Color(w.background | 0xFF) & 0xFFFFFF00, FL_BLACK, 0.67f));
  fl_rectf(mx, text_top + m.page_top, m.box_width, m.box_height);
  int bottom = w.y() + w.h() - 4;
  int line = m.first_line;
  for (int y = text_top + m.first_y; y < bottom && line < w.n_lines; y += 2, line++)
    w.display_pixel(mx, y, line);
}

// The lift: the track and the thumb, faded in unless always shown.
void draw_lift(QuelmWidget& w) {
  int L = QuelmWidget::lift_width;
  if (L < 1) return;
  int H = w.h() - 8;
  page_layout::Thumb t = page_layout::lift_thumb(w.n_lines, w.vshift, w.visible_lines, H);
  int X = w.x(), Y = w.y(), W = w.w();
  fl_push_clip(X + W - L - 3, Y + 4, L, H);
  bool fade = !QuelmWidget::lift_always_visible;
  if (QuelmWidget::lift_background) {
    unsigned int c = QuelmWidget::lift_background;
    if (fade) c = page_layout::fade_colour(w.background, c, w.lift_visible);
    set_colour(c);
    fl_rectf(X + W - L - 3, Y + 4 + w.top_offset, L, H);
  }
  unsigned int c = w.lift_state == 1   ? QuelmWidget::active_lift_colour
                   : w.lift_state == 2 ? QuelmWidget::lift_motion_colour
                                       : QuelmWidget::lift_colour;
  if (fade && w.lift_state == 0) c = page_layout::fade_colour(w.background, c, w.lift_visible);
  set_colour(c);
  int tx = X + W - L;
  int ty = Y + 4 + w.top_offset + t.top;
  int d = std::max(1, L - 4);
  fl_rectf(tx, ty, d, t.length);
  fl_pie(tx, ty - d / 2, d, d, 0, 360);
  fl_pie(tx, ty + t.length - d / 2, d, d, 0, 360);
  if (t.length < 2 * L) {
    fl_line_style(FL_SOLID, 1);
    int lx = X + W - 3 - L / 2;
    fl_line(lx, ty - 30, lx, ty + t.length + 30);
  }
  fl_pop_clip();
}

// The explain-key box in the middle of the pane.
void draw_explain_box(QuelmWidget& w) {
  const char* text = w.key_state.echo_text[0] ? w.key_state.echo_text : "Type a key";
  int n = int(strnlen(text, sizeof w.key_state.echo_text));
  fl_font(FL_HELVETICA_BOLD, std::max(w.w() / 10, 16));
  int tw = int(platform::text_width(text, n));
  int fh = fl_height();
  int X = w.x(), Y = w.y(), W = w.w(), H = w.h();
  fl_push_clip(X + 1, Y + 2, W - 3, H - 4);
  set_colour(w.background);
  fl_rectf(X + (W - tw) / 2 - 2, Y + (H - fh) / 2 + 4, tw + 4, fh);
  fl_line_style(FL_SOLID, 2);
  set_colour(QuelmWidget::long_line_colour);
  fl_rect(X + (W - tw) / 2 - 2, Y + (H - fh) / 2 + 3, tw + 4, fh + 2);
  QuelmWidget::draw_utf8(text, n, X + (W - tw) / 2, Y + (H - fh) / 2 + fh - fl_descent());
  fl_line_style(FL_SOLID, 1);
  fl_pop_clip();
}

}  // namespace

void QuelmWidget::multi_draw() {
  if (full_redraw)
    draw_passes = auto_wrap ? 1 : 0;
  else
    draw_passes--;
  int lh = std::max(1, line_height);
  int lso = main_mode ? main_mode->line_spacing_offset : 0;
  // A text coloured in steps: the lines this draw can show are coloured first.
  colours_for_page();
  while (draw_passes >= 0) {
    draw_passes--;

    // While a prompt line (and its list) holds the pane's top lower, the text moves down with
    // the pane: no row goes under the prompt, so the first lines stay in view (a short text
    // whole). Rows scroll out only when the cursor's row, in view before, would fall below the
    // pane's new bottom. Once the prompt is gone those rows come back.
    int rows = page_layout::rows_in(h(), lh);
    bool running = prompt_running && *prompt_running;
    if (!running) {
      if (prompt_rows != 0 || top_offset != 0 || rows != visible_lines) {
        vshift -= prompt_rows;
        prompt_rows = 0;
        top_offset = 0;
        keep_point_visible = 1;
        if (prompt_hidden) *prompt_hidden = false;  // the height given back is taken
      }
      prompt_base_y = y();
    } else if (visible_lines > 0) {
      if (y() != last_y || rows != visible_lines) {
        set_cur_line();
        int base = vshift - prompt_rows;  // the top line with no prompt
        int rest_rows = page_layout::rows_in(h() + y() - prompt_base_y, lh);
        int want = page_layout::prompt_scroll(cur_line, base, rest_rows, rows);
        // Only what the scroll takes is given back: a page near the end cannot scroll further.
        int moved = std::clamp(base + want, 0, std::max(0, n_lines - 1)) - vshift;
        vshift += moved;
        prompt_rows += moved;
        top_offset = 0;
        keep_point_visible = 0;
      }
    } else {
      // A pane never drawn before has nothing on the screen to keep still.
      prompt_base_y = y();
    }
    last_y = y();

    set_cur_line();
    vshift = std::clamp(vshift, 0, std::max(0, n_lines - 1));
    set_style_font(0);
    visible_lines = rows;
    int text_top = y() + top_offset + 4;

    auto follow_point = [this] {
      if (keep_point_visible && cur_line >= 0)
        vshift = std::min(
            page_layout::scroll_vshift(cur_line, vshift, visible_lines, scroll_full_screen),
            std::max(0, n_lines - 1));
    };
    // Folded text: the page is folded where it is placed, so that every row shown is folded.
    // Point off the page folds its line and those above it first: the page then placed around
    // it is folded already. Folding the page placed may still move point's row, and the page
    // with it; a few rounds settle it.
    if (auto_wrap && keep_point_visible && cur_line >= 0 &&
        (cur_line < vshift || cur_line >= vshift + visible_lines) && fold_near_point(visible_lines))
      set_cur_line();
    follow_point();
    for (int round = 0; auto_wrap && round < 4 && fold_page(); round++) {
      set_cur_line();
      follow_point();
    }

    // The gutter follows the largest line number on the page.
    if (display_line_number) {
      int largest = page_layout::largest_line_number(
          vshift, visible_lines, n_lines, auto_wrap,
          [this](int line) { return num_line(line_starts[line]); });
      char num[16];
      snprintf(num, sizeof num, "%d", largest);
      fl_font(mono_font, std::max(1, font_size));
      gutter_width = int(fl_width(num));
    } else {
      gutter_width = -10;
    }
    int X0 = x() + gutter_width + 14;

    point_column = cur_line >= 0 ? get_column(line_starts[cur_line], point) : 0;
    if (keep_point_visible) {
      int lift = lift_always_visible ? lift_width : 0;
      // A row that fits is drawn from its start in folded text: it never scrolls sideways.
      if (auto_wrap && cur_line >= 0 && row_fits(cur_line))
        hscroll = page_layout::step_hscroll_left(point_column, hscroll, tab_width_px);
      else
        hscroll =
            page_layout::scroll_hscroll(point_column, hscroll, tab_width_px, x() + w() - X0 - lift);
    }
    // A first pass of wrapping only folds and places the page: the next one draws it.
    if (draw_passes >= 0) continue;

    fl_push_clip(x(), y(), w(), h());
    set_colour(background);
    fl_rectf(x(), y(), w(), h());
    fl_pop_clip();
    fl_push_clip(x() + 1, y() + 2, w() - 3, h() - 4);
    if (display_line_number) {
      fl_line_style(FL_SOLID, 2);
      set_colour(0x70707000);
      fl_line(x() + gutter_width + 10, y() + 4, x() + gutter_width + 10, y() + h() - 4);
      fl_line_style(FL_SOLID, 1);
    }
    fl_line_style(FL_SOLID, 2);
    draw_found(*this, X0, (lso - 1) / 2);
    if (sel_start && sel_end && sel_start != sel_end) draw_selection(*this, X0, text_top);
    fl_line_style(FL_SOLID, 1);
    if (shape_flag) draw_miniature(*this, X0, text_top);

    // The rows, numbered on the first row of each logical line.
    int number = auto_wrap ? num_line(line_starts[vshift]) : vshift + 1;
    bool first_row = true;
    for (int k = 0; k < visible_lines && vshift + k < n_lines; k++) {
      int line = vshift + k;
      int y_line = text_top + k * lh + lso;
      if (display_line_number) {
        if (!auto_wrap) number = line + 1;
        if (first_row) {
          char num[16];
          snprintf(num, sizeof num, "%d", number);
          fl_font(mono_font, std::max(1, font_size));
          set_colour(0x80808000);
          draw_utf8(num, int(strlen(num)), x() + 4, y_line + ascent);
        }
      }
      display_line(X0, y_line, line);
      if (auto_wrap) {
        unsigned char* nl = line_starts[line + 1] - 1;
        bool soft = nl < buf_end && attr_start[nl - buf_start] == StyleAttr::SOFT_BREAK;
        first_row = !soft;
        if (!soft) number++;
      }
    }

    // The cursor, and the guide from a closing brace up to its opening one.
    if (keep_point_visible && cur_line >= vshift && cur_line < vshift + visible_lines) {
      int y_c = text_top + (cur_line - vshift) * lh;
      display_cursor(X0, y_c);
      if (main_mode && main_mode->has_quote_style) {
        unsigned char* brace = nullptr;
        if (point < buf_end && *point == '}')
          brace = point;
        else if (point > buf_start && point[-1] == '}')
          brace = point - 1;
        if (brace) {
          int d = find_open_('{', '}', brace + 1, true);
          if (d > 0 && d <= point - buf_start) {
            int open_line = line_bsearch(point - d, 0, n_lines);
            int j = cur_line - open_line;
            if (open_line >= 0 && j >= 2) {
              int bx = X0 + 2 + get_column(line_starts[cur_line], brace) - row_hscroll(cur_line);
              fl_line_style(FL_SOLID, 1);
              set_colour(default_fold_mark_colour);
              fl_line(bx, y_c - (j - 1) * lh, bx, y_c - 1);
            }
          }
        }
      }
    }
    fl_line_style(FL_SOLID, 1);
    fl_pop_clip();
  }

  // Overlays.
  if (lift_always_visible || lift_visible > 0) draw_lift(*this);
  if (popup_menu) window_services.popups.draw_popup_menu(this);
  if (key_state.explain_shown) draw_explain_box(*this);
  fl_line_style(FL_SOLID, 1);
  full_redraw = 1;
}
