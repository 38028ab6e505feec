// query-replace: the plain and expression forms, the keys that answer each
// occurrence, undo of single replacements, and replace-all built in one pass.
#include <FL/Fl.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/regex.h"

namespace {

using W = QuelmWidget;

const char* const KEY_HELP =
    "Skip: SP   Change: CR   Repl-all: ^R   Undo: ^U, ^-   Exit: ^G   Repl-last: ^L";
const char* const LAST_HELP = "Undo: ^U, ^-   Exit: ^G   ";

constexpr int CTRL_G = 7, CTRL_L = 12, CR = 13, CTRL_R = 18, CTRL_U = 21, CTRL_UNDERSCORE = 31,
              SP = 32, CTRL_MINUS = 149;

bool is_undo_key(int key) {
  return key == CTRL_U || key == CTRL_UNDERSCORE || key == CTRL_MINUS;
}

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A hit of replace-all, as offsets in the text before any replacement.
struct Hit {
  size_t start, end;
  std::string replacement;
};

}  // namespace

// ---------------------------------------------------------------- finding

namespace {

// The occurrence [start, end) would cut a raw UTF-8 character in two.
bool splits_character(const W& w, const unsigned char* start, const unsigned char* end) {
  return w.inside_utf8_sequence(start) || w.inside_utf8_sequence(end);
}

// The next occurrence from point: point moves to its end; find_len, repl_len and
// (expression form) repl_string describe it. After an empty occurrence the search
// starts one byte further on; at the end of the buffer there is none. Point stays
// where it was when nothing is found.
bool find_next(W& w) {
  unsigned char* const before = w.point;
  for (;;) {
    if (w.qr_last_empty) {
      if (w.point >= w.buf_end) break;
      w.forward_char(1);
    }
    bool found;
    if (w.qr_arg_given) {
      const unsigned char* subst = nullptr;
      found = w.forw_re_sub(bytes(W::find_pattern), bytes(W::repl_pattern), subst, W::find_len,
                            W::repl_len);
      if (found) W::repl_string.assign(reinterpret_cast<const char*>(subst), size_t(W::repl_len));
    } else {
      found = w.plain_step(W::find_pattern, true);
      W::find_len = int(W::find_pattern.size());
      W::repl_len = int(W::repl_pattern.size());
    }
    if (!found) break;
    w.qr_last_empty = W::find_len == 0;
    if (!splits_character(w, w.point - W::find_len, w.point)) return true;
  }
  w.move_point(before);
  return false;
}

const std::string& replacement(const W& w) {
  return w.qr_arg_given ? W::repl_string : W::repl_pattern;
}

}  // namespace

// ---------------------------------------------------------------- replacing

namespace {

// Replaces the occurrence before point: one undo step of its own.
bool replace_one(W& w) {
  if (w.read_only) return false;
  if (!w.no_close_record)
    w.undo_write_block(COMMAND, int(w.point - w.buf_start), nullptr, 0, nullptr);
  const std::string text = replacement(w);
  w.backward_char(W::find_len);
  w.delete_char(W::find_len);
  w.insert_string(bytes(text), int(text.size()));
  w.qr_count++;
  w.need_refresh = 1;
  w.found_start = w.found_end = nullptr;
  return true;
}

void show_occurrence(W& w) {
  w.found_start = w.point - W::find_len;
  w.found_end = w.point;
  w.found_state = 1;
  w.need_refresh = 1;
  w.hscroll = 0;
  w.redraw();
}

// After SP or CR: the next occurrence is offered, or the dialog waits for ^G.
bool offer_next(W& w) {
  if (find_next(w)) {
    show_occurrence(w);
    return true;
  }
  w.qr_state = 2;
  if (w.qr_count > 0) w.redraw();
  w.message("%s", LAST_HELP);
  return false;
}

void finish(W& w) {
  w.key_state.pending_state = W::PENDING_NONE;
  w.qr_state = 0;
  w.qr_arg_given = 0;
  w.qr_last_empty = 0;
  w.message("%d occurrence%s replaced", w.qr_count, w.qr_count >= 2 ? "s" : "");
  w.found_start = w.found_end = nullptr;
  w.redraw();
}

void undo_last(W& w) {
  if (w.qr_count < 1 || w.read_only) return;
  w.qr_count--;
  bool file_changed = false;
  w.undo_block(file_changed);
  if (w.main_mode) w.main_mode->filter_buffer(&w, w.buf_start, w.attr_start, w.buf_end);
  w.found_start = w.found_end = nullptr;
  // Undo put point back at the end of the occurrence it restored.
  w.qr_last_empty = 0;
  w.redraw();
  if (w.qr_state == 2) {
    w.qr_state = 1;
    w.message("%s", KEY_HELP);
  }
}

// Where a position ends up when each hit in turn is deleted and its replacement
// inserted at the same place, with the rules of the primitives: positions inside
// a deleted text go to its start; an insertion moves the positions at (or, with
// strictly_after, only after) the place.
size_t follow_hits(size_t q, const std::vector<Hit>& hits, bool strictly_after) {
  ptrdiff_t delta = 0;
  for (const Hit& h : hits) {
    size_t s = h.start + delta, e = h.end + delta;
    if (q > e)
      q -= e - s;
    else if (q > s)
      q = s;
    if (q > s || (!strictly_after && q == s)) q += h.replacement.size();
    delta += ptrdiff_t(h.replacement.size()) - ptrdiff_t(h.end - h.start);
  }
  return q;
}

// ^R: replaces the occurrence on offer and every further one. Replacing them one
// by one would move the rest of the text once per hit; the new text is built in
// one pass instead, with the same undo records (one step per replacement), the
// same positions of marks and of the other view, and point after the last one.
void replace_all(W& w) {
  if (w.read_only) return;
  std::vector<Hit> hits;
  const unsigned char* const base = w.buf_start;
  hits.push_back(
      {size_t(w.point - base) - size_t(W::find_len), size_t(w.point - base), replacement(w)});
  // The rest of the hits, in the text as it is: each replacement changes only
  // what lies before the next search's start.
  const unsigned char* from = w.point;
  bool empty = w.qr_last_empty;
  if (w.qr_arg_given) {
    // The program and the template are those of the occurrence on offer.
    for (;;) {
      if (empty) {
        if (from >= w.buf_end) break;
        from++;
      }
      const unsigned char *s = nullptr, *e = nullptr;
      if (w.re_find_from(from, s, e)) break;
      size_t n = 0;
      const char* text = regex::_dosub(s, e, &n);
      empty = s == e;
      from = e;
      if (splits_character(w, s, e)) continue;
      hits.push_back({size_t(s - base), size_t(e - base), std::string(text, n)});
    }
  } else {
    const size_t n = W::find_pattern.size();
    while (from < w.buf_end) {
      unsigned char* e =
          w.forward_search(bytes(W::find_pattern), const_cast<unsigned char*>(from), w.buf_end);
      if (!e) break;
      from = e;
      if (splits_character(w, e - n, e)) continue;
      hits.push_back({size_t(e - n - base), size_t(e - base), W::repl_pattern});
    }
  }

  // The new text from the first hit on, with its attributes: kept bytes keep
  // theirs, inserted ones have none, as an insertion gives them.
  const size_t first = hits.front().start, old_len = size_t(w.buf_end - base);
  std::string tail, tail_attrs;
  size_t grown = 0;
  for (const Hit& h : hits) grown += h.replacement.size();
  tail.reserve(old_len - first + grown);
  tail_attrs.reserve(old_len - first + grown);
  bool newlines = false;
  size_t at = first;
  for (const Hit& h : hits) {
    tail.append(reinterpret_cast<const char*>(base + at), h.start - at);
    tail_attrs.append(reinterpret_cast<const char*>(w.attr_start + at), h.start - at);
    tail.append(h.replacement);
    tail_attrs.append(h.replacement.size(), '\0');
    newlines = newlines || memchr(base + h.start, '\n', h.end - h.start) ||
               h.replacement.find('\n') != std::string::npos;
    at = h.end;
  }
  tail.append(reinterpret_cast<const char*>(base + at), old_len - at);
  tail_attrs.append(reinterpret_cast<const char*>(w.attr_start + at), old_len - at);
  if (tail.size() > old_len - first && !w.can_insert(int64_t(tail.size() - (old_len - first)))) {
    w.message("Buffer too large: insertion refused");
    return;
  }

  // The undo records each replacement would have written.
  ptrdiff_t delta = 0;
  for (const Hit& h : hits) {
    const int s = int(ptrdiff_t(h.start) + delta), e = int(ptrdiff_t(h.end) + delta);
    if (!w.no_close_record) w.undo_write_block(COMMAND, e, nullptr, 0, nullptr);
    w.undo_write_block(DELETE, s, base + h.start, int(h.end - h.start), w.attr_start + h.start);
    w.undo_write_block(INSERT, s, bytes(h.replacement), int(h.replacement.size()), nullptr);
    delta += ptrdiff_t(h.replacement.size()) - ptrdiff_t(h.end - h.start);
  }

  // Positions as offsets, mapped through the hits.
  std::vector<std::pair<unsigned char**, size_t>> kept;
  auto keep = [&](unsigned char*& p, bool strictly_after) {
    if (p) kept.push_back({&p, follow_hits(size_t(p - base), hits, strictly_after)});
  };
  keep(w.the_mark, false);
  for (auto& p : w.saved_positions) keep(p, false);
  W* twin = w.twin;
  if (twin) {
    keep(twin->point, true);
    keep(twin->the_mark, false);
    for (auto& p : twin->saved_positions) keep(p, false);
  }
  // Point ends after the last replacement.
  const size_t new_point = size_t(ptrdiff_t(hits.back().end) + delta);

  // One change of the text, without records or colouring of its own.
  const unsigned char loading = w.loading;
  QuelmMode* const mode = w.main_mode;
  w.loading = 1;
  w.main_mode = nullptr;
  w.push_undo_off();
  w.undo_off = 1;
  w.move_point(w.buf_start + first);
  w.delete_char(int(old_len - first));
  w.insert_string(bytes(tail), int(tail.size()),
                  reinterpret_cast<const unsigned char*>(tail_attrs.data()));
  w.pop_undo_off();
  w.main_mode = mode;
  w.loading = loading;
  // Soft breaks of the kept text stay soft, as they do when each hit is replaced.
  memcpy(w.attr_start + first, tail_attrs.data(), tail_attrs.size());
  for (auto& k : kept) *k.first = w.buf_start + k.second;
  w.move_point(w.buf_start + new_point);
  if (twin) {
    twin->attr_point = twin->attr_start + (twin->point - twin->buf_start);
    twin->lines_dirty = 1;
    twin->set_cur_line();
    twin->redraw();
  }
  w.mark_changed();
  w.qr_count += int(hits.size());
  w.qr_last_empty = 0;
  // Colours as each change would have left them: the lines of the hits, or the
  // whole buffer when lines came or went.
  if (w.main_mode) {
    if (newlines) {
      w.main_mode->filter_buffer(&w, w.buf_start, w.attr_start, w.buf_end);
    } else {
      delta = 0;
      const unsigned char* done_to = nullptr;
      for (const Hit& h : hits) {
        unsigned char* p = w.buf_start + ptrdiff_t(h.start) + delta;
        delta += ptrdiff_t(h.replacement.size()) - ptrdiff_t(h.end - h.start);
        if (done_to && p < done_to) continue;  // that line is coloured already
        w.main_mode->filter_curline(&w, p, w.attr_start + (p - w.buf_start), w.buf_end,
                                    w.buf_start);
        done_to = w.end_of_line(p);
      }
    }
  }
  w.need_refresh = 1;
  w.redraw();
}

}  // namespace

// ---------------------------------------------------------------- the command

bool QuelmWidget::query_replace(int n, void* arg) {
  if (qr_state == 0) {
    if (read_only) return false;
    qr_arg_given = !CommandArg::is_key(arg);
    qr_last_empty = 0;
    std::string answer;
    SearchPrompt request;
    request.label = qr_arg_given ? "Regexpr:" : "Search:";
    request.initial = find_pattern.c_str();
    Fl_Widget_Tracker alive(this);
    bool ok = window_services.search_prompt(this, request, answer);
    if (alive.deleted()) return false;
    if (!ok) {
      qr_arg_given = 0;
      return false;
    }
    find_pattern = answer.substr(0, MAX_PATTERN_TEXT);
    request.label = "Replace by:";
    request.initial = repl_pattern.c_str();
    ok = window_services.search_prompt(this, request, answer);
    if (alive.deleted()) return false;
    if (!ok) {
      qr_arg_given = 0;
      return false;
    }
    repl_pattern = answer.substr(0, MAX_PATTERN_TEXT);
    // Replacement always compares exact bytes.
    search_case_sensitive = 1;
    if (!find_next(*this)) {
      message("Search Fails");
      qr_arg_given = 0;
      qr_last_empty = 0;
      return false;
    }
    do_save_state = true;
    qr_state = 1;
    qr_count = 0;
    key_state.pending_state = PENDING_QUERY_REPLACE;
    show_occurrence(*this);
    message("%s", KEY_HELP);
    return true;
  }

  // An answer: n is the key. A buffer made read-only meanwhile refuses the
  // replacements, but ^G still ends the dialog.
  const int key = n;
  search_case_sensitive = 1;
  if (key == CTRL_G) {
    finish(*this);
    return true;
  }
  if (is_undo_key(key)) {
    undo_last(*this);
    return true;
  }
  if (qr_state != 1) return false;
  switch (key) {
    case SP:
      return offer_next(*this);
    case CR:
      if (!replace_one(*this)) return false;
      return offer_next(*this);
    case CTRL_L:
      if (!replace_one(*this)) return false;
      finish(*this);
      return true;
    case CTRL_R:
      if (read_only) return false;
      if (!qr_arg_given && find_pattern == "\xF8") {
        // The non-ASCII scan finds characters, not a text: one by one.
        while (replace_one(*this) && find_next(*this)) {
        }
      } else {
        replace_all(*this);
      }
      finish(*this);
      return true;
    default:
      return false;
  }
}
