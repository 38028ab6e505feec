// The motion and mark commands: characters, words, lines, pages, the buffer's
// ends, scrolling, the mark and the ring of marks, brackets and underlined words.
#include <algorithm>
#include <climits>
#include <cstring>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"

namespace {

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence that starts at p; 1 for a byte that starts none.
int utf8_forward_len(const unsigned char* p, const unsigned char* end) {
  unsigned char c = *p;
  int need = c < 0xC0 ? 1 : c <= 0xDF ? 2 : c <= 0xEF ? 3 : c <= 0xF7 ? 4 : 1;
  if (need == 1 || end - p < need) return 1;
  for (int k = 1; k < need; k++)
    if (!continuation(p[k])) return 1;
  return need;
}

// Length of the UTF-8 sequence that ends just before p, never looking before start.
int utf8_backward_len(const unsigned char* start, const unsigned char* p) {
  if (p - start < 2 || !continuation(p[-1])) return 1;
  if (p[-2] >= 0xC0 && p[-2] <= 0xDF) return 2;
  if (p - start < 3 || !continuation(p[-2])) return 1;
  if (p[-3] >= 0xE0 && p[-3] <= 0xEF) return 3;
  if (p - start < 4 || !continuation(p[-3])) return 1;
  if (p[-4] >= 0xF0 && p[-4] <= 0xF7) return 4;
  return 1;
}

// Bytes taken by n characters after point (before it when back): whole UTF-8
// sequences where the buffer takes them whole, bytes otherwise; -1 when fewer
// characters are there.
int64_t char_bytes(const QuelmWidget* w, int64_t n, bool back) {
  int64_t room = back ? w->point - w->buf_start : w->buf_end - w->point;
  if (!w->whole_kept_chars() || n > room) return n <= room ? n : -1;
  const unsigned char* p = w->point;
  for (int64_t i = 0; i < n; i++) {
    if (back) {
      if (p <= w->buf_start) return -1;
      p -= utf8_backward_len(w->buf_start, p);
    } else {
      if (p >= w->buf_end) return -1;
      p += utf8_forward_len(p, w->buf_end);
    }
  }
  return back ? w->point - p : p - w->point;
}

// Moves point by n characters, forward or back; false with the buffer-end message.
bool move_chars(QuelmWidget* w, int64_t n) {
  bool back = n < 0;
  int64_t bytes = char_bytes(w, back ? -n : n, back);
  if (bytes < 0) {
    w->message(back ? "Beginning of Buffer" : "End of Buffer");
    return false;
  }
  w->shift_point(back ? -bytes : bytes);
  w->need_refresh = 1;
  return true;
}

// The selection after a motion made with the `selection` argument: it starts
// where point was when there was none, ends at point, and is published.
void extend_selection(QuelmWidget* w, unsigned char* before) {
  if (!w->sel_start || w->sel_start == w->sel_end) w->sel_start = before;
  w->sel_end = w->point;
  w->sel_kind = w->sel_start != w->sel_end;
  // The dispatcher keeps the selection active for the next command.
  w->keep_selection = 1;
  unsigned char* lo = std::min(w->sel_start, w->sel_end);
  unsigned char* hi = std::max(w->sel_start, w->sel_end);
  if (hi > lo) w->copy_to_clipboard(lo, int(hi - lo));
  w->redraw();
}

void leave_word_replace(QuelmWidget* w) {
  if (!w->word_replace_mode) return;
  w->word_replace_mode = 0;
  w->message("Leaving word replace submode");
  if (w->submode_callback) w->submode_callback(w, w->submode_style);
}

// Brackets inside quoted strings are skipped when the mode knows quotes.
bool c_aware(const QuelmWidget* w) {
  return w->main_mode && w->main_mode->has_quote_style;
}

// The underline kinds to visit: the search hits right after a search, else the mode's.
unsigned char underline_mask(const QuelmWidget* w) {
  if (w->found_state == 0) return 1u << UL_HIGHLIGHT;
  return w->main_mode ? w->main_mode->jump_type : 0;
}

}  // namespace

bool QuelmWidget::forward_char(int n, void* arg) {
  // With `selection` the argument is the key's code: one character per step.
  bool sel = arg_is(arg, "selection");
  unsigned char* before = point;
  if (!move_chars(this, sel ? 1 : int64_t(n))) return false;
  if (sel) extend_selection(this, before);
  return true;
}

bool QuelmWidget::backward_char(int n, void* arg) {
  bool sel = arg_is(arg, "selection");
  unsigned char* before = point;
  if (!move_chars(this, sel ? -1 : -int64_t(n))) return false;
  if (sel) extend_selection(this, before);
  return true;
}

bool QuelmWidget::forward_word(int n, void*) {
  if (!forward_word(n)) {
    message(n < 0 ? "Beginning of Buffer" : "End of Buffer");
    return false;
  }
  need_refresh = 1;
  return true;
}

bool QuelmWidget::end_word(int n, void*) {
  if (!end_word(n)) {
    message(n < 0 ? "Beginning of Buffer" : "End of Buffer");
    return false;
  }
  need_refresh = 1;
  return true;
}

bool QuelmWidget::backward_word(int n, void*) {
  if (!backward_word(n)) {
    message(n < 0 ? "End of Buffer" : "Beginning of Buffer");
    return false;
  }
  need_refresh = 1;
  return true;
}

bool QuelmWidget::end_of_line(int, void*) {
  end_of_line();
  return true;
}

bool QuelmWidget::beginning_of_line(int, void*) {
  beginning_of_line();
  return true;
}

bool QuelmWidget::end_of_folded_line(int, void*) {
  unsigned char* p = end_of_line(point);
  if (p != point) {
    shift_point(p - point);
    need_refresh = 1;
  }
  return true;
}

bool QuelmWidget::beginning_of_folded_line(int, void*) {
  unsigned char* p = beginning_of_line(point);
  if (p != point) {
    shift_point(p - point);
    need_refresh = 1;
  }
  return true;
}

bool QuelmWidget::next_empty_line(int, void*) {
  // An empty line is a line feed right after a line feed; soft breaks count.
  unsigned char* found = buf_end;
  for (unsigned char* p = point + (point < buf_end); p < buf_end;) {
    unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
    if (!nl) break;
    if (nl[-1] == '\n') {
      found = nl;
      break;
    }
    p = nl + 1;
  }
  shift_point(found - point);
  need_refresh = 1;
  return true;
}

bool QuelmWidget::prev_empty_line(int, void*) {
  unsigned char* found = buf_start;
  // From two bytes before point: an empty line that starts at point is passed over.
  size_t len = point - buf_start >= 2 ? size_t(point - buf_start) - 1 : 0;
  while (len > 0) {
    unsigned char* nl = static_cast<unsigned char*>(memrchr(buf_start, '\n', len));
    if (!nl) break;
    if (nl[1] == '\n') {
      found = nl + 1;
      break;
    }
    len = size_t(nl - buf_start);
  }
  shift_point(found - point);
  need_refresh = 1;
  return true;
}

bool QuelmWidget::next_line(int n, void* arg) {
  bool sel = arg_is(arg, "selection");
  unsigned char* before = point;
  if (!next_line(sel ? 1 : n)) {
    message(!sel && n < 0 ? "Top of Buffer" : "Bottom of Buffer");
    return false;
  }
  if (sel) extend_selection(this, before);
  return true;
}

bool QuelmWidget::prev_line(int n, void* arg) {
  bool sel = arg_is(arg, "selection");
  unsigned char* before = point;
  if (!prev_line(sel ? 1 : n)) {
    message(!sel && n < 0 ? "Bottom of Buffer" : "Top of Buffer");
    return false;
  }
  if (sel) extend_selection(this, before);
  return true;
}

bool QuelmWidget::goto_line(int n, void*) {
  // The default argument names no line.
  if (n == 1 && !numarg_given) return false;
  if (n < 1) return false;
  if (!auto_wrap) {
    make_lines();
    if (n > n_lines) return false;
    point = line_starts[n - 1];
    attr_point = attr_start + (point - buf_start);
    cur_line = n - 1;
  } else {
    // Folded: lines are counted by their hard line feeds only.
    unsigned char* p = buf_start;
    for (int line = 1; line < n;) {
      unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
      if (!nl) return false;
      if (attr_start[nl - buf_start] != StyleAttr::SOFT_BREAK) line++;
      p = nl + 1;
    }
    point = p;
    attr_point = attr_start + (point - buf_start);
    set_cur_line();
  }
  need_refresh = 1;
  return true;
}

bool QuelmWidget::prev_page(int n, void*) {
  if (prev_page(n) == 0) {
    message(n < 0 ? "Last Page" : "First Page");
    return false;
  }
  return true;
}

bool QuelmWidget::next_page(int n, void*) {
  if (next_page(n) == 0) {
    message(n < 0 ? "First Page" : "Last Page");
    return false;
  }
  return true;
}

bool QuelmWidget::end_of_buffer(int, void*) {
  end_of_buffer();
  return true;
}

bool QuelmWidget::beginning_of_buffer(int, void*) {
  beginning_of_buffer();
  return true;
}

bool QuelmWidget::scroll_up(int n, void* arg) {
  leave_word_replace(this);
  if (n < 0) return scroll_down(n == INT_MIN ? INT_MAX : -n, arg);
  make_lines();
  if (vshift >= n_lines) return false;
  if (!next_line(n)) return false;
  // next_line found n line ends below point, so vshift stays within the line count.
  vshift += n;
  return true;
}

bool QuelmWidget::scroll_down(int n, void* arg) {
  leave_word_replace(this);
  if (n < 0) return scroll_up(n == INT_MIN ? INT_MAX : -n, arg);
  if (vshift <= 0) return false;
  int old = vshift;
  vshift = std::max(0, vshift - n);
  set_cur_line();
  int up = std::min({n, old, std::max(cur_line, 0)});
  if (up > 0) prev_line(up);
  return true;
}

bool QuelmWidget::set_the_mark(int, void*) {
  the_mark = point;
  message("Mark Set");
  return true;
}

bool QuelmWidget::swap_point_mark(int, void*) {
  bool moved = swap_point_mark();
  need_refresh = moved;
  return moved;
}

bool QuelmWidget::set_a_mark(int, void*) {
  for (int k = 1; k <= n_ring_marks; k++)
    if (mark_ring(k) == point) {
      message("Already marked (#%d)", k);
      return false;
    }
  if (n_ring_marks >= N_RING_MARKS) {
    // A full ring: the oldest mark, the one after the last set, gives way.
    last_ring_mark = last_ring_mark % N_RING_MARKS + 1;
  } else {
    n_ring_marks++;
    last_ring_mark = last_ring_mark >= n_ring_marks ? 1 : last_ring_mark + 1;
  }
  mark_ring(last_ring_mark) = point;
  message("Mark #%d Set", last_ring_mark);
  return true;
}

bool QuelmWidget::go_next_mark(int, void*) {
  // The ring is visited in order and wraps to mark #0; an empty ring gives #0 at once.
  int next = visited_mark >= n_ring_marks ? 0 : visited_mark + 1;
  unsigned char* target = next == 0 ? the_mark : mark_ring(next);
  if (!target || target < buf_start || target > buf_end) return false;
  visited_mark = next;
  if (target != point) {
    shift_point(target - point);
    need_refresh = 1;
  }
  message("Mark #%d", next);
  return true;
}

bool QuelmWidget::find_closing_parenthesis(int, void*) {
  return find_close('(', ')', c_aware(this));
}
bool QuelmWidget::find_opening_parenthesis(int, void*) {
  return find_open('(', ')', c_aware(this));
}
bool QuelmWidget::find_closing_brace(int, void*) {
  return find_close('{', '}', c_aware(this));
}
bool QuelmWidget::find_opening_brace(int, void*) {
  return find_open('{', '}', c_aware(this));
}
bool QuelmWidget::find_closing_bracket(int, void*) {
  return find_close('[', ']', c_aware(this));
}
bool QuelmWidget::find_opening_bracket(int, void*) {
  return find_open('[', ']', c_aware(this));
}

bool QuelmWidget::next_underlined_word(int, void*) {
  if (!_next_underlined_word(underline_mask(this))) {
    message("Navigation Fails");
    return false;
  }
  hscroll = 0;
  need_refresh = 1;
  return true;
}

bool QuelmWidget::prev_underlined_word(int, void*) {
  if (!_prev_underlined_word(underline_mask(this))) {
    message("Navigation Fails");
    return false;
  }
  hscroll = 0;
  need_refresh = 1;
  return true;
}
