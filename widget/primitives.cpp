// The editing primitives: every change of a buffer's text goes through here,
// keeping positions (in both views), undo records, colours and the kill stack in step.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"

void QuelmWidget::mark_changed() {
  spell_flags[0] = spell_flags[1] = 1;
  if (twin) twin->spell_flags[0] = twin->spell_flags[1] = 1;
  if (modified != 1) {
    modified = 1;
    if (twin) twin->modified = 1;
    if (modified_callback) modified_callback(this, true);
  }
}

void QuelmWidget::recolour(bool newlines_changed, unsigned char* from, unsigned char* to) {
  if (main_mode) {
    // A text still coloured in steps: the pass under way goes on through the edit.
    const bool in_pass = !monoline && (from || !newlines_changed) &&
                         QuelmMode::colouring_pending(buf_start) &&
                         main_mode->colour_in_pass(buf_start, attr_start, buf_end, point, from, to,
                                                   !newlines_changed);
    if (in_pass) {
      // Coloured by the pass.
    } else if (newlines_changed && from) {
      // A large text that must be coloured whole again (it was not settled yet, or a name
      // learned changes other lines) is coloured as a loaded one, in steps.
      const bool steps = !monoline && size_t(buf_end - buf_start) >= colour_in_steps_from;
      main_mode->filter_edit(this, buf_start, attr_start, buf_end, from, to, steps);
      if (steps) colour_rest_in_steps();
    } else if (newlines_changed) {
      main_mode->filter_buffer(this, buf_start, attr_start, buf_end);
    } else {
      main_mode->filter_curline(this, point, attr_point, buf_end, buf_start, from, to);
    }
  }
  sel_start = sel_end = nullptr;
  sel_kind = 0;
  if (twin) {
    twin->sel_start = twin->sel_end = nullptr;
    twin->sel_kind = 0;
  }
}

bool QuelmWidget::twin_visible_span(size_t& top, size_t& bottom) {
  if (!twin) return false;
  make_lines();
  int first = std::clamp(twin->vshift, 0, n_lines - 1);
  int last = std::clamp(twin->vshift + twin->visible_lines + 1, 0, n_lines);
  top = size_t(line_starts[first] - buf_start);
  bottom = size_t(line_starts[last] - buf_start);
  return true;
}

void QuelmWidget::twin_after_change(bool span_known, size_t top, size_t bottom, size_t pos,
                                    size_t n, int newlines_above) {
  if (!twin) return;
  twin->attr_point = twin->attr_start + (twin->point - twin->buf_start);
  bool redraw_twin = !span_known || (pos <= bottom && pos + n >= top);
  if (newlines_above) {
    // Lines came or went above the twin's view: keep that view on the same text.
    twin->vshift = std::max(0, twin->vshift + newlines_above);
    if (twin->display_line_number) redraw_twin = true;
  }
  if (redraw_twin) twin->redraw();
}

using editing::count_newlines;

// The most lines the shared line table holds (as make_lines sizes it).
static int64_t line_table_limit(const QuelmWidget* w) {
  return w->line_table_size ? w->line_table_size - 1 : int64_t(w->capacity / 8 - 10);
}

// True when p lies in the array of size bytes that starts at base - 1.
static bool in_array(const void* p, const unsigned char* base, int64_t size) {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto b = reinterpret_cast<uintptr_t>(base - 1);
  return a >= b && a < b + uint64_t(size);
}

namespace {
// The other view of a shared buffer: its positions at or after P move with the n bytes
// inserted there, and it takes the buffer's new end.
void twin_follows_insert(QuelmWidget* twin, const unsigned char* P, size_t n,
                         unsigned char* buf_end, unsigned char* attr_end) {
  if (twin->point > P) twin->point += n;
  if (twin->the_mark >= P) twin->the_mark += n;
  for (auto& q : twin->saved_positions)
    if (q && q >= P) q += n;
  twin->buf_end = buf_end;
  twin->attr_end = attr_end;
  twin->lines_dirty = twin->need_refresh = 1;
}
}  // namespace

bool QuelmWidget::insert_string(const unsigned char* text, int n, const unsigned char* attrs) {
  if (n <= 0 || !text) return n == 0;
  colours_before_edit(point, point);
  // Text taken from this buffer is copied first: growth frees the arrays and the
  // move of the tail may run over it.
  std::string text_copy, attr_copy;
  if (in_array(text, buf_start, int64_t(capacity) + 1)) {
    text_copy.assign(reinterpret_cast<const char*>(text), size_t(n));
    text = reinterpret_cast<const unsigned char*>(text_copy.data());
  }
  if (attrs && in_array(attrs, attr_start, int64_t(capacity) + 1)) {
    attr_copy.assign(reinterpret_cast<const char*>(attrs), size_t(n));
    attrs = reinterpret_cast<const unsigned char*>(attr_copy.data());
  }
  int64_t len = buf_end - buf_start;
  if (int64_t(capacity) - len <= n) {
    // The text and its two sentinels must fit the largest buffer.
    if (!can_insert(n)) {
      message("Buffer too large: insertion refused");
      return false;
    }
    int64_t size = ((int64_t(capacity) + n) * 6) / 5;
    new_buffer(int(std::min(size, MAX_BUFFER_SIZE)));
  }
  size_t top = 0, bottom = 0;
  bool span = twin && twin_visible_span(top, bottom);
  unsigned char* P = point;
  size_t pos = size_t(P - buf_start);
  size_t tail = size_t(buf_end - P);
  // The line table is updated in place instead of dirtied, so that typing in a
  // large buffer never rescans it. The table is shared: both views must know it
  // current.
  int keep_line = -1;
  const int text_newlines = monoline ? 0 : count_newlines(text, size_t(n));
  if (!lines_dirty && (!twin || !twin->lines_dirty) && !monoline &&
      int64_t(n_lines) + text_newlines <= line_table_limit(this))
    keep_line = line_bsearch(P, 0, n_lines);
  if (tail) {
    memmove(P + n, P, tail);
    memmove(attr_point + n, attr_point, tail);
  }
  if (the_mark >= P) the_mark += n;
  for (auto& q : saved_positions)
    if (q && q >= P) q += n;
  buf_end += n;
  attr_end += n;
  *buf_end = '\n';
  *attr_end = 0;
  if (twin) {
    twin_follows_insert(twin, P, n, buf_end, attr_end);
  }
  // The bytes go in with one copy; only the rules of the one-line widget and of
  // soft-break marks need a pass over them.
  memcpy(point, text, size_t(n));
  if (attrs && !undoing && !monoline)
    memcpy(attr_point, attrs, size_t(n));
  else
    memset(attr_point, 0, size_t(n));
  int newlines = 0;
  if (monoline && !undoing) {
    for (unsigned char* q = point;
         (q = static_cast<unsigned char*>(memchr(q, '\n', size_t(point + n - q))));)
      *q++ = CharCode::MONOLINE_NEWLINE;
  } else {
    for (unsigned char* q = point;
         (q = static_cast<unsigned char*>(memchr(q, '\n', size_t(point + n - q)))); q++) {
      newlines++;
      // Only folding makes soft breaks: an inserted newline is always a hard one.
      if (attrs && attr_point[q - point] == StyleAttr::SOFT_BREAK) attr_point[q - point] = 0;
    }
    if (!undoing) cur_line += newlines;
  }
  point += n;
  attr_point += n;
  if (twin && twin->point > P) twin->cur_line += newlines;
  if (keep_line >= 0) {
    if (text_newlines > 0) {
      // Room for the new lines after the line of P, then their starts.
      const int at = keep_line + 1;
      line_starts.open_gap(at, text_newlines, n_lines + 1);
      unsigned char* q = P;
      for (int i = 0; i < text_newlines; i++) {
        q = static_cast<unsigned char*>(memchr(q, '\n', size_t(P + n - q))) + 1;
        line_starts.set(at + i, q);
      }
      n_lines += text_newlines;
      if (twin) twin->n_lines = n_lines;
    }
    // The later lines move lazily: a run of keys on one line costs no pass over them.
    line_starts.shift_from(keep_line + 1 + text_newlines, n);
    if (twin) twin->lines_dirty = 0;
  } else {
    lines_dirty = 1;
  }
  need_refresh = 1;
  if (!undoing && !undo_off) {
    // The attributes as stored: a newline given the soft-break mark went in as a
    // hard one, and the log must not turn it into a space.
    undo_write_block(INSERT, int(pos), text, n, attrs ? attr_start + pos : nullptr);
    mark_changed();
  }
  if (loading) {
    sel_start = sel_end = nullptr;
    sel_kind = 0;
    if (twin) {
      twin->sel_start = twin->sel_end = nullptr;
      twin->sel_kind = 0;
    }
  } else {
    recolour(!monoline && newlines > 0, buf_start + pos, buf_start + pos + size_t(n));
  }
  if (n <= 9) edit_count += n;
  twin_after_change(span, top, bottom, pos, size_t(n), span && pos < top ? newlines : 0);
  return true;
}

void QuelmWidget::take_loaded_text(size_t n) {
  colours_needed();
  size_t top = 0, bottom = 0;
  bool span = twin && twin_visible_span(top, bottom);
  unsigned char* P = buf_start;
  if (the_mark >= P) the_mark += n;
  for (auto& q : saved_positions)
    if (q && q >= P) q += n;
  buf_end = buf_start + n;
  attr_end = attr_start + n;
  *buf_end = '\n';
  *attr_end = 0;
  memset(attr_start, 0, n);
  if (twin) {
    twin_follows_insert(twin, P, n, buf_end, attr_end);
    twin->sel_start = twin->sel_end = nullptr;
    twin->sel_kind = 0;
  }
  point = buf_end;
  attr_point = attr_end;
  // The table is made when first asked for, in one pass.
  lines_dirty = 1;
  need_refresh = 1;
  sel_start = sel_end = nullptr;
  sel_kind = 0;
  if (!undoing && !undo_off) {
    undo_write_block(INSERT, 0, buf_start, int(n), nullptr);
    mark_changed();
  }
  if (n <= 9) edit_count += int(n);
  twin_after_change(span, top, bottom, 0, n, 0);
}

bool QuelmWidget::delete_char(int n) {
  int64_t k = n < 0 ? -int64_t(n) : n;
  if (k > buf_end - point) return false;
  if (k == 0) return true;
  colours_before_edit(point, point + k);
  size_t top = 0, bottom = 0;
  bool span = twin && twin_visible_span(top, bottom);
  if (!undoing && !undo_off) {
    if (n < 0) write_killed_block(point, int(k), auto_wrap ? attr_point : nullptr);
    undo_write_block(DELETE, int(point - buf_start), point, int(k), attr_point);
    mark_changed();
  }
  int newlines = count_newlines(point, size_t(k));
  unsigned char* P = point;
  size_t pos = size_t(P - buf_start);
  // Newlines removed above the twin's view (its top line starts at top).
  int above = 0;
  if (span && newlines && pos < top)
    above = count_newlines(P, size_t(std::min<int64_t>(k, int64_t(top - pos))));
  // Newlines removed before the twin's point move its line index up; counted
  // before the tail moves over them.
  int twin_lost = 0;
  if (twin && newlines && twin->point > P)
    twin_lost = count_newlines(P, size_t(std::min<int64_t>(twin->point - P, k)));
  int keep_line =
      (!lines_dirty && (!twin || !twin->lines_dirty)) ? line_bsearch(P, 0, n_lines) : -1;
  size_t tail = size_t(buf_end - (P + k));
  memmove(P, P + k, tail);
  memmove(attr_point, attr_point + k, tail);
  buf_end -= k;
  attr_end -= k;
  *buf_end = '\n';
  *attr_end = 0;
  auto follow = [P, k](unsigned char*& q) {
    if (q > P + k)
      q -= k;
    else if (q > P)
      q = P;
  };
  follow(the_mark);
  for (auto& q : saved_positions) follow(q);
  if (twin) {
    follow(twin->point);
    follow(twin->the_mark);
    for (auto& q : twin->saved_positions) follow(q);
    twin->buf_end = buf_end;
    twin->attr_end = attr_end;
    twin->lines_dirty = 1;
    twin->cur_line -= twin_lost;
  }
  if (keep_line >= 0) {
    if (newlines > 0) {
      // The lines that started inside the deleted bytes go.
      line_starts.close_gap(keep_line + 1, newlines, n_lines + 1);
      n_lines -= newlines;
      if (twin) twin->n_lines = n_lines;
    }
    line_starts.shift_from(keep_line + 1, -k);
    if (twin) twin->lines_dirty = 0;
  } else {
    lines_dirty = 1;
  }
  recolour(newlines > 0, P, P);
  if (k <= 9) edit_count += int(k);
  // The twin's first line stays within the text (n_lines is still the count from
  // before the change when the span was measured).
  if (span) twin->vshift = std::min(twin->vshift, std::max(0, n_lines - newlines - 1));
  twin_after_change(span, top, bottom, pos, size_t(k), -above);
  return true;
}

void QuelmWidget::replace_string(const unsigned char* text, int n) {
  if (monoline || n <= 0 || !text) return;
  colours_before_edit(point, std::min(point + n, buf_end));
  // Overwriting never crosses a line end; the end sentinel counts as one.
  if (n > buf_end - point || memchr(point, '\n', size_t(n))) {
    insert_string(text, n, nullptr);
    return;
  }
  std::string text_copy;
  if (in_array(text, buf_start, int64_t(capacity) + 1)) {
    text_copy.assign(reinterpret_cast<const char*>(text), size_t(n));
    text = reinterpret_cast<const unsigned char*>(text_copy.data());
  }
  size_t pos = size_t(point - buf_start);
  size_t top = 0, bottom = 0;
  bool span = twin && twin_visible_span(top, bottom);
  if (!undoing && !undo_off) undo_write_block(DELETE, int(pos), point, n, attr_point);
  // Attributes stay, but a newline written over a byte of style 1 must not read as
  // a soft break.
  int newlines = 0;
  for (int i = 0; i < n; i++)
    if (text[i] == '\n') {
      newlines++;
      if (attr_point[i] == StyleAttr::SOFT_BREAK) attr_point[i] = 0;
    }
  if (!undoing && !undo_off) {
    undo_write_block(INSERT, int(pos), text, n, attr_point);
    mark_changed();
  }
  memcpy(point, text, size_t(n));
  unsigned char* P = point;
  point += n;
  attr_point += n;
  if (newlines) {
    // New line starts inside the span: the table is rebuilt, and the twin's line
    // index counts those before its point.
    cur_line += newlines;
    lines_dirty = 1;
    if (twin) {
      twin->lines_dirty = 1;
      if (twin->point > P)
        twin->cur_line += count_newlines(P, size_t(std::min<ptrdiff_t>(twin->point - P, n)));
    }
  }
  // The twin's display lines change only when the span shows there.
  recolour(newlines != 0);
  need_refresh = 1;
  int above =
      span && pos < top ? count_newlines(P, size_t(std::min<size_t>(size_t(n), top - pos))) : 0;
  twin_after_change(span, top, bottom, pos, size_t(n), above);
}

bool QuelmWidget::delete_word(int n) {
  unsigned char* end = point;
  for (int i = 0; i < n && end < buf_end; i++) {
    while (end < buf_end && word_delimiter_at(end)) end++;
    while (end < buf_end && !word_delimiter_at(end)) end++;
  }
  if (end > buf_end) end = buf_end;
  if (end == point) return false;
  return delete_char(-int(end - point));
}

bool QuelmWidget::rubout_word(int n) {
  unsigned char* start = point;
  for (int i = 0; i < n && start > buf_start; i++) {
    while (start > buf_start && word_delimiter_at(start - 1)) start--;
    while (start > buf_start && !word_delimiter_at(start - 1)) start--;
  }
  if (start == point) return false;
  int len = int(point - start);
  cur_line -= count_newlines(start, size_t(len));
  point = start;
  attr_point -= len;
  return delete_char(-len);
}

int QuelmWidget::kill_line(int n) {
  if (n <= 0) {
    if (point < buf_end && *point == '\n') return delete_char(-1) ? 1 : 0;
    unsigned char* end = static_cast<unsigned char*>(memchr(point, '\n', size_t(buf_end - point)));
    if (!end)
      end = buf_end;
    else if (n < 0)
      end++;
    if (end > buf_end) end = buf_end;
    int len = int(end - point);
    if (len == 0) return 0;
    return delete_char(-len) ? len : 0;
  }
  // n whole lines from the start of point's line.
  unsigned char* start = point;
  while (start > buf_start && start[-1] != '\n') start--;
  attr_point -= point - start;
  point = start;
  goal_column = 0;
  hscroll = 0;
  need_refresh = 0;
  unsigned char* p = start;
  unsigned char* end = nullptr;
  for (int i = 0; i < n; i++) {
    unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
    if (!nl) {
      // The end of the text counts as the last line end; before the n-th, nothing goes.
      if (i + 1 < n) return 0;
      end = buf_end;
      break;
    }
    p = end = nl + 1;
  }
  if (!end || end == start) return 0;
  int len = int(end - start);
  return delete_char(-len) ? len : 0;
}

int QuelmWidget::wipe_point_mark() {
  if (point == the_mark) return 0;
  int len;
  if (the_mark > point) {
    len = int(the_mark - point);
  } else {
    len = int(point - the_mark);
    cur_line -= count_newlines(the_mark, size_t(len));
    attr_point -= len;
    point = the_mark;
  }
  delete_char(-len);
  return len;
}

int QuelmWidget::copy_point_mark() {
  unsigned char* lo = std::min(point, the_mark);
  int len = int(std::max(point, the_mark) - lo);
  if (len == 0) return 0;
  write_killed_block(lo, len, auto_wrap ? attr_start + (lo - buf_start) : nullptr);
  return len;
}

int QuelmWidget::copy_line() {
  if (point >= buf_end || *point == '\n') return 0;
  unsigned char* end = static_cast<unsigned char*>(memchr(point, '\n', size_t(buf_end - point)));
  if (!end) end = buf_end;
  int len = int(end - point);
  write_killed_block(point, len, nullptr);
  return len;
}

int QuelmWidget::delete_selection() {
  if (sel_start == sel_end || !sel_start || !sel_end) return 0;
  unsigned char* lo = std::min(sel_start, sel_end);
  unsigned char* hi = std::max(sel_start, sel_end);
  lo = std::clamp(lo, buf_start, buf_end);
  hi = std::clamp(hi, buf_start, buf_end);
  int len = int(hi - lo);
  if (point > lo)
    cur_line -= count_newlines(lo, size_t(point - lo));
  else
    cur_line += count_newlines(point, size_t(lo - point));
  attr_point += lo - point;
  point = lo;
  delete_char(len);
  sel_start = sel_end = nullptr;
  sel_kind = 0;
  need_refresh = 1;
  if (change_callback) change_callback(this, 0, len, 0);
  return len;
}
