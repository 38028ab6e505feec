// Paragraph boundaries and the commands adjust-paragraph and flatten-paragraph.
#include <algorithm>
#include <string>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"
#include "text/logic/types.h"

namespace {

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t';
}

const unsigned char* as_bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The main mode's line-comment expression, or null.
const char* line_comment_regex(const QuelmMode* m) {
  int idx = QuelmMode::line_comment_idx;
  if (!m || idx <= 0 || idx >= QuelmMode::N_STYLE_SLOTS) return nullptr;
  const char* re = m->op_regex[idx];
  return re && *re ? re : nullptr;
}

bool has_delimiters(const QuelmMode* m) {
  return m && m->paragraph_delimiters && m->paragraph_delimiters[0].regex;
}

}  // namespace

// ---------------------------------------------------------------------------
// Boundaries

namespace {

// A line feed typed or read, not one made by soft folding.
bool real_lf(const QuelmWidget* w, const unsigned char* p) {
  return p >= w->buf_start && p < w->buf_end && *p == '\n' &&
         w->attr_start[p - w->buf_start] != StyleAttr::SOFT_BREAK;
}

// The start of the logical line holding p: after the previous real line feed.
unsigned char* real_line_start(const QuelmWidget* w, unsigned char* p) {
  while (p > w->buf_start && !real_lf(w, p - 1)) p--;
  return p;
}

// The real line feed that ends the logical line holding p, or buf_end.
unsigned char* real_line_end(const QuelmWidget* w, unsigned char* p) {
  while (p < w->buf_end && !real_lf(w, p)) p++;
  return p;
}

// The line comment matched at p: its length (0 for none). at_line_start tells whether p
// starts a line: an expression anchored with ^ is tried only there.
int comment_at(const QuelmWidget* w, const char* lc, const unsigned char* p, bool at_line_start) {
  if (!lc || p >= w->buf_end) return 0;
  if (*lc == '^' && !at_line_start) return 0;
  return QuelmMode::re_match(lc, p, w->buf_end);
}

// Whether a line comment lies anywhere on the line [ls, le).
bool line_has_comment(const QuelmWidget* w, const char* lc, unsigned char* ls, unsigned char* le) {
  if (!lc) return false;
  if (*lc == '^') return comment_at(w, lc, ls, true) > 0;
  for (unsigned char* q = ls; q < le; q++)
    if (comment_at(w, lc, q, q == ls) > 0) return true;
  return false;
}

}  // namespace

bool QuelmWidget::at_beginning_of_paragraph(unsigned char* p) {
  unsigned char* q = p;
  while (q > buf_start && is_blank(q[-1])) q--;
  // The buffer's first text starts a paragraph too.
  if (q <= buf_start) return true;
  if (!real_lf(this, q - 1)) return false;
  return q - 1 == buf_start || real_lf(this, q - 2);
}

int QuelmWidget::at_beginning_of_paragraph(unsigned char* p, int& kind) {
  kind = NOT_PAR;
  if (!has_delimiters(main_mode) || p < buf_start || p >= buf_end) return 0;
  int best = 0;
  for (const ParagraphDelimiter* d = main_mode->paragraph_delimiters; d->regex; d++) {
    int len = QuelmMode::re_match(d->regex, p, buf_end);
    if (len > best) {  // among equal lengths the earlier one stays
      best = len;
      kind = d->kind;
    }
  }
  return best;
}

bool QuelmWidget::at_end_of_paragraph(unsigned char* p) {
  if (p >= buf_end - 1) return true;  // the last byte: nothing follows the line end
  if (!real_lf(this, p)) return false;
  if (real_lf(this, p + 1)) return true;
  int kind;
  return at_beginning_of_paragraph(p + 1, kind) > 0 && kind != NOT_PAR;
}

int QuelmWidget::goto_beginning_of_paragraph() {
  const char* lc = line_comment_regex(main_mode);
  bool stop_on_comment = main_mode && main_mode->stop_on_comment;
  unsigned char* ls = real_line_start(this, point);
  for (;;) {
    if (ls >= buf_end || real_lf(this, ls)) {  // an empty line
      if (point > ls) move_point(ls + 1);
      return 0;
    }
    int kind = NOT_PAR;
    int len = at_beginning_of_paragraph(ls, kind);
    if (len > 0 && kind != NOT_PAR) {
      unsigned char* m = ls + len;
      unsigned char* after = m;
      while (after < buf_end && is_blank(*after)) after++;
      // A match may take in the line feed itself ("$").
      bool alone = after >= buf_end || real_lf(this, after) || real_lf(this, m - 1);
      if (!alone) {
        move_point(ls);
        if (kind == PAR_NOIND) return 0;
        int px = tab_width_px > 0 ? tab_width_px : 1;
        int col = (get_column(ls, after) * tab_equiv + px / 2) / px;
        return col > 0 ? col : 0;
      }
      // The delimiter is a line of its own: the paragraph is the next line.
      unsigned char* next = real_line_end(this, ls);
      if (next >= buf_end) {
        move_point(ls);
        return 0;
      }
      next++;
      int next_kind;
      if (at_beginning_of_paragraph(next, next_kind) > 0) {
        move_point(ls);
        return 0;
      }
      int indent = get_indent(false, nullptr, ls);
      move_point(next);
      unsigned char* e = point;
      while (e < buf_end && is_blank(*e)) e++;
      if (e > point) delete_char(int(e - point));
      return -(kind == PAR_IND ? indent + tab_equiv : indent);
    }
    if (ls <= buf_start) {
      move_point(buf_start);
      return 0;
    }
    unsigned char* prev = real_line_start(this, ls - 1);
    if (lc && stop_on_comment && line_has_comment(this, lc, prev, ls - 1)) {
      move_point(ls);
      return 0;
    }
    ls = prev;
  }
}

// ---------------------------------------------------------------------------
// The commands

bool QuelmWidget::paragraph_refused() {
  if (read_only || !main_mode) return true;
  // Point on an empty line.
  if ((point >= buf_end || real_lf(this, point)) &&
      (point <= buf_start || real_lf(this, point - 1)))
    return true;
  if (mode && mode != main_mode && main_mode->wrap_column == 0 && !has_delimiters(main_mode))
    return true;
  return false;
}

void QuelmWidget::insert_paragraph_indent(int columns) {
  if (columns <= 0) return;
  std::string text = editing::indent_text(columns, main_mode && main_mode->indent_with_tabs,
                                          tab_equiv > 0 ? tab_equiv : 1);
  unsigned char a = point > buf_start ? attr_point[-1] : 0;
  if (a == StyleAttr::SOFT_BREAK) a = 0;
  std::string attrs(text.size(), char(a));
  insert_string(as_bytes(text), int(text.size()), as_bytes(attrs));
}

bool QuelmWidget::way_out(int b, bool result) {
  no_close_record = para_saved_no_close;
  move_point(the_mark);
  if (b == 1) {
    unsigned char* q = point;
    while (q > buf_start && (is_blank(q[-1]) || q[-1] == '\n')) q--;
    move_point(q);
  } else if (b > 1) {
    int kind = NOT_PAR;
    bool par_start = at_beginning_of_paragraph(point) ||
                     (at_beginning_of_paragraph(point, kind) > 0 && kind != NOT_PAR);
    if (point < buf_end && !par_start) {
      if (point > buf_start && (is_blank(point[-1]) || point[-1] == '\n')) move_point(point - 1);
    } else {
      // Back to the same place inside the blank run before the word.
      unsigned char* q = point;
      while (q > buf_start && (is_blank(q[-1]) || q[-1] == '\n')) q--;
      int run = int(point - q);
      int back = std::clamp(run - (b - 1), 0, run);
      move_point(point - back);
    }
  }
  QuelmMode::stop_filtering = false;
  the_mark = saved_positions[7];
  auto_wrap = para_saved_auto_wrap;
  recolour(true);
  need_refresh = 1;
  redraw();
  return result;
}

bool QuelmWidget::adjust_paragraph(int, void*) {
  if (paragraph_refused()) return false;
  const int te = tab_equiv > 0 ? tab_equiv : 1;
  const int px = tab_width_px > 0 ? tab_width_px : 1;
  const float width = main_mode->wrap_column > 0
                          ? float(main_mode->wrap_column) * float(px) / float(te)
                          : float(w() - 60);
  const char* lc = line_comment_regex(main_mode);
  const bool stop_on_comment = main_mode->stop_on_comment;
  const char* bc_op = nullptr;
  const char* bc_cl = nullptr;
  {
    int idx = QuelmMode::block_comment_idx;
    if (idx > 0 && idx < QuelmMode::N_STYLE_SLOTS) {
      bc_op = main_mode->op_regex[idx];
      bc_cl = main_mode->cl_regex[idx];
      if (!bc_op || !*bc_op || !bc_cl || !*bc_cl) bc_op = bc_cl = nullptr;
    }
  }

  para_saved_auto_wrap = auto_wrap;
  auto_wrap = 0;
  open_undo_step();
  para_saved_no_close = no_close_record;
  no_close_record = 1;
  QuelmMode::stop_filtering = true;

  // Remember the word of point: the mark follows it through the edits.
  saved_positions[7] = the_mark;
  int b = 0;
  {
    unsigned char* p = point;
    if (p < buf_end && (is_blank(*p) || *p == '\n')) {
      b = 1;
      for (unsigned char* q = p; q > buf_start && (is_blank(q[-1]) || q[-1] == '\n'); q--) b++;
      while (p < buf_end && (is_blank(*p) || *p == '\n')) p++;
    }
    the_mark = p;
  }

  int r = goto_beginning_of_paragraph();
  if (point >= buf_end || *point == '\n') return way_out(b, false);

  int i;
  if (r < 0) {
    insert_paragraph_indent(-r);
    i = -r;
    move_point(real_line_start(this, point));
  } else {
    int cur = get_indent(false, nullptr, point);
    i = r == 0 ? cur : (r > cur + te ? cur + te : r);
  }
  const float indent_x = float(i) * float(px) / float(te);

  // Offsets, not pointers: an insertion may move the whole buffer.
  auto at = [this](long off) { return buf_start + off; };
  auto len = [this]() { return long(buf_end - buf_start); };
  auto blanks_at = [this](long off) {
    long e = off;
    while (buf_start + e < buf_end && is_blank(buf_start[e])) e++;
    return e - off;
  };
  // Past the block comment opening at off: the end of its closing expression, or -1.
  auto comment_end = [&](long off, int open_len) -> long {
    for (long q = off + open_len; q < len(); q++) {
      int n = QuelmMode::re_match(bc_cl, at(q), buf_end);
      if (n > 0) return q + n;
    }
    return -1;
  };

  long pos = long(point - buf_start);
  // The first line's own indentation stays: scanning starts after it.
  pos += blanks_at(pos);
  float x = float(get_column(real_line_start(this, at(pos)), at(pos)));
  long cand = -1;

  // Keeps the line break at or after off: false when the paragraph ends there.
  auto keep_break = [&](long off) -> bool {
    unsigned char* e = real_line_end(this, at(off));
    if (at_end_of_paragraph(e)) return false;
    long next = long(e - buf_start) + 1;
    move_point(at(next));
    long nb = blanks_at(next);
    if (nb > 0) delete_char(int(nb));
    insert_paragraph_indent(i);
    pos = long(point - buf_start);
    x = indent_x;
    cand = -1;
    return true;
  };

  for (;;) {
    if (pos >= len()) break;
    unsigned char* p = at(pos);
    unsigned char c = *p;
    if (c == '\n' && real_lf(this, p)) {
      if (at_end_of_paragraph(p)) break;
      long next = pos + 1;
      long nb = blanks_at(next);
      if (comment_at(this, lc, at(next + nb), nb == 0) > 0) {
        if (stop_on_comment || !keep_break(pos)) break;
        continue;
      }
      int open = bc_op ? QuelmMode::re_match(bc_op, at(next + nb), buf_end) : 0;
      if (open > 0) {
        long e = comment_end(next + nb, open);
        if (e < 0 || !keep_break(e)) break;
        continue;
      }
      // Join: the line feed and the blanks after it become one space.
      move_point(p);
      delete_char(int(1 + nb));
      insert_string(as_bytes(" "), 1);
      c = ' ';
      p = at(pos);
    }
    if (c == ' ' || c == '\t') {
      bool before_comment = cand >= 0 && comment_at(this, lc, p + 1, false) > 0;
      if (!before_comment) cand = pos;
      if (c == '\t') {
        x = (float(int(x) / px) + 1) * float(px);
      } else {
        set_fl_font(attr_start[pos] & StyleAttr::STYLE_MASK);
        unsigned char out[16];
        x += char_width(c, out);
      }
      pos++;
      continue;
    }
    if (c == '\n') {  // a soft break: folding redoes it
      pos++;
      continue;
    }
    int open = bc_op ? QuelmMode::re_match(bc_op, p, buf_end) : 0;
    if (open > 0) {
      long e = comment_end(pos, open);
      if (e < 0 || !keep_break(e)) break;
      continue;
    }
    bool escaped =
        pos > 0 && buf_start[pos - 1] == '\\' && !(pos > 1 && buf_start[pos - 2] == '\\');
    bool line_start = pos == 0 || real_lf(this, p - 1);
    if (!escaped && comment_at(this, lc, p, line_start) > 0) {
      if (stop_on_comment || !keep_break(pos)) break;
      continue;
    }
    set_fl_font(attr_start[pos] & StyleAttr::STYLE_MASK);
    unsigned char out[16];
    unsigned char cc = c;
    x += char_width(cc, out);
    pos++;
    if (x >= width && cand >= 0) {
      // Break at the candidate, dropping the blanks that would end the line.
      long run = cand;
      while (run > 0 && is_blank(buf_start[run - 1])) run--;
      // The candidate ends the paragraph as a line feed there would.
      bool end = cand + 1 >= len() || real_lf(this, at(cand + 1));
      if (!end) {
        int kind;
        end = at_beginning_of_paragraph(at(cand + 1), kind) > 0 && kind != NOT_PAR;
      }
      move_point(at(run));
      delete_char(int(cand + 1 - run));
      unsigned char a = point > buf_start ? attr_point[-1] : 0;
      if (a == StyleAttr::SOFT_BREAK) a = 0;
      insert_string(as_bytes("\n"), 1, &a);
      if (end) break;
      insert_paragraph_indent(i);
      pos = long(point - buf_start);
      x = indent_x;
      cand = -1;
    }
  }
  return way_out(b, true);
}

bool QuelmWidget::flatten_paragraph(int, void*) {
  if (paragraph_refused()) return false;
  const char* lc = line_comment_regex(main_mode);
  const bool separate_comments = lc && (*lc == '^' || main_mode->stop_on_comment);

  para_saved_auto_wrap = auto_wrap;
  auto_wrap = 0;
  open_undo_step();
  para_saved_no_close = no_close_record;
  no_close_record = 1;
  QuelmMode::stop_filtering = true;
  saved_positions[7] = the_mark;
  the_mark = point;

  int r = goto_beginning_of_paragraph();
  if (r < 0) insert_paragraph_indent(-r);
  unsigned char* first = real_line_start(this, point);
  long seg = long(first - buf_start);
  long para_start = seg;
  while (buf_start + seg < buf_end && !real_lf(this, buf_start + seg)) {
    unsigned char* s = buf_start + seg;
    unsigned char* e = real_line_end(this, s);
    bool comment = line_has_comment(this, lc, s, e);
    if (comment && separate_comments && seg > para_start) {
      // Undo the join with the line before: the comment line stays on its own.
      long off = long(s - 1 - buf_start);
      bool mark_here = the_mark == s - 1;
      move_point(s - 1);
      unsigned char a = point > buf_start ? attr_point[-1] : 0;
      if (a == StyleAttr::SOFT_BREAK) a = 0;
      delete_char(1);
      insert_string(as_bytes("\n"), 1, &a);
      // The remembered place stays before the replaced byte, not after it.
      if (mark_here) the_mark = buf_start + off;
      e = real_line_end(this, buf_start + seg);
    }
    if (at_end_of_paragraph(e)) break;
    long e_off = long(e - buf_start);
    if (comment) {  // never joined with the line after it
      seg = e_off + 1;
      continue;
    }
    long nb = 0;
    while (buf_start + e_off + 1 + nb < buf_end && is_blank(buf_start[e_off + 1 + nb])) nb++;
    bool mark_here = the_mark == e;
    move_point(e);
    delete_char(int(1 + nb));
    insert_string(as_bytes(" "), 1);
    if (mark_here) the_mark = buf_start + e_off;
    seg = e_off + 1;
  }

  no_close_record = para_saved_no_close;
  move_point(the_mark);
  the_mark = saved_positions[7];
  QuelmMode::stop_filtering = false;
  auto_wrap = para_saved_auto_wrap;
  recolour(true);
  need_refresh = 1;
  redraw();
  return true;
}
