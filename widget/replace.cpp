// query-replace: the plain and expression forms, the keys that answer each
// occurrence, undo of single replacements, and replace-all built in one pass.
#include <FL/Fl.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "text/logic/regex.h"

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
const unsigned char* bytes_of(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}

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

// A replacement that the buffer's encoding cannot hold makes it UTF-8 before the first one
// goes in (the groups of an expression come from the buffer itself: its template decides). The
// occurrence on offer is found again in the text as it has become. False: nothing is replaced.
bool admit_replacement(W& w) {
  if (!w.text_needs_conversion(W::repl_pattern, W::TextCodes::AS_BUFFER)) return true;
  size_t start = size_t(w.point - w.buf_start) - size_t(W::find_len);
  std::string text = W::repl_pattern;
  w.open_undo_step();  // a step of its own: ^U takes back one replacement at a time
  if (!w.admit_text(text, W::TextCodes::AS_BUFFER, {&start})) return false;
  W::repl_pattern = text;
  w.move_point(w.buf_start + start);
  w.qr_last_empty = 0;
  return find_next(w) && size_t(w.point - w.buf_start) - size_t(W::find_len) == start;
}

// Replaces the occurrence before point: one undo step of its own.
bool replace_one(W& w) {
  if (w.read_only || !admit_replacement(w)) return false;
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

// The hits of replace-all, as offsets in the text before any replacement, and their
// replacement texts end to end (the plain form's one text serves every hit). Offsets fit 32
// bits: a buffer stays under 2 GB, and the texts are bounded by the growth the buffer allows.
class Hits {
 public:
  explicit Hits(const std::string* same) : same_(same) {}
  void add(size_t start, size_t end, const char* text, size_t n) {
    if (!same_) texts_.append(text, n);
    list_.push_back({uint32_t(start), uint32_t(end), uint32_t(same_ ? 0 : texts_.size())});
    growth_ += int64_t(same_ ? same_->size() : n) - int64_t(end - start);
  }
  size_t size() const { return list_.size(); }
  size_t start(size_t i) const { return list_[i].start; }
  size_t end(size_t i) const { return list_[i].end; }
  const char* text(size_t i) const {
    return same_ ? same_->data() : texts_.data() + (i ? list_[i - 1].text_end : 0);
  }
  size_t text_size(size_t i) const {
    return same_ ? same_->size() : list_[i].text_end - (i ? list_[i - 1].text_end : 0);
  }
  // What the text grows by (negative: shrinks) once every hit is replaced.
  int64_t growth() const { return growth_; }

 private:
  struct Hit {
    uint32_t start, end, text_end;
  };
  const std::string* same_;
  std::string texts_;
  std::vector<Hit> list_;
  int64_t growth_ = 0;
};

// Where a position ends up when each hit in turn is deleted and its replacement
// inserted at the same place, with the rules of the primitives: positions inside
// a deleted text go to its start; an insertion moves the positions at (or, with
// strictly_after, only after) the place.
size_t follow_hits(size_t q, const Hits& hits, bool strictly_after) {
  // The hits wholly before q only move it; the first one that ends at or after it is
  // found by halving.
  size_t lo = 0, hi = hits.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (hits.end(mid) < q)
      lo = mid + 1;
    else
      hi = mid;
  }
  ptrdiff_t delta = 0;
  for (size_t i = 0; i < lo; i++)
    delta += ptrdiff_t(hits.text_size(i)) - ptrdiff_t(hits.end(i) - hits.start(i));
  q = size_t(ptrdiff_t(q) + delta);
  for (size_t i = lo; i < hits.size(); i++) {
    size_t s = size_t(ptrdiff_t(hits.start(i)) + delta), e = size_t(ptrdiff_t(hits.end(i)) + delta);
    if (q < s) break;  // this hit and the later ones lie after q
    if (q > e)
      q -= e - s;
    else if (q > s)
      q = s;
    if (q > s || (!strictly_after && q == s)) q += hits.text_size(i);
    delta += ptrdiff_t(hits.text_size(i)) - ptrdiff_t(hits.end(i) - hits.start(i));
  }
  return q;
}

// Puts every replacement in place in the text and attribute arrays (room for the new length
// given), in place: the kept stretches move by the growth of the hits before them, those that
// move down in a pass forward, those that move up in a pass backward, so that no stretch is
// written over before it has moved; then the replacements go between them, with no
// attributes, as an insertion gives them.
void rewrite_in_place(unsigned char* text, unsigned char* attrs, size_t old_len, const Hits& hits) {
  const size_t m = hits.size();
  auto kept_end = [&](size_t i) { return i + 1 < m ? hits.start(i + 1) : old_len; };
  auto move = [&](size_t i, ptrdiff_t shift) {
    const size_t from = hits.end(i), n = kept_end(i) - from;
    memmove(text + ptrdiff_t(from) + shift, text + from, n);
    memmove(attrs + ptrdiff_t(from) + shift, attrs + from, n);
  };
  ptrdiff_t shift = 0;
  for (size_t i = 0; i < m; i++) {
    shift += ptrdiff_t(hits.text_size(i)) - ptrdiff_t(hits.end(i) - hits.start(i));
    if (shift <= 0) move(i, shift);
  }
  for (size_t i = m; i-- > 0;) {
    if (shift > 0) move(i, shift);
    shift -= ptrdiff_t(hits.text_size(i)) - ptrdiff_t(hits.end(i) - hits.start(i));
  }
  for (size_t i = 0; i < m; i++) {
    const size_t at = size_t(ptrdiff_t(hits.start(i)) + shift);
    memcpy(text + at, hits.text(i), hits.text_size(i));
    memset(attrs + at, 0, hits.text_size(i));
    shift += ptrdiff_t(hits.text_size(i)) - ptrdiff_t(hits.end(i) - hits.start(i));
  }
}

// ^R: replaces the occurrence on offer and every further one. Replacing them one
// by one would move the rest of the text once per hit; the text is rewritten in
// place in one pass instead, with the same undo records (one step per replacement),
// the same positions of marks and of the other view, and point after the last one.
void replace_all(W& w) {
  if (w.read_only || !admit_replacement(w)) return;
  // The text changes here, not through the primitives: a colouring still owed to it is made
  // first, on the text it was begun for.
  w.colours_needed();
  const size_t old_len = size_t(w.buf_end - w.buf_start);
  Hits hits(w.qr_arg_given ? nullptr : &W::repl_pattern);
  {
    const unsigned char* const base = w.buf_start;
    const std::string& first = replacement(w);
    hits.add(size_t(w.point - base) - size_t(W::find_len), size_t(w.point - base), first.data(),
             first.size());
    // The rest of the hits, in the text as it is: each replacement changes only
    // what lies before the next search's start.
    const unsigned char* from = w.point;
    bool empty = w.qr_last_empty;
    auto too_large = [&] { return hits.growth() > 0 && !w.can_insert(hits.growth()); };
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
        hits.add(size_t(s - base), size_t(e - base), text, n);
        if (too_large()) break;
      }
    } else {
      const size_t n = W::find_pattern.size();
      while (from < w.buf_end) {
        unsigned char* e =
            w.forward_search(bytes(W::find_pattern), const_cast<unsigned char*>(from), w.buf_end);
        if (!e) break;
        from = e;
        if (splits_character(w, e - n, e)) continue;
        hits.add(size_t(e - n - base), size_t(e - base), nullptr, 0);
        if (too_large()) break;
      }
    }
    if (hits.growth() > 0 && !w.can_insert(hits.growth())) {
      w.message("Buffer too large: insertion refused");
      return;
    }

    // The undo records each replacement would have written, before the text changes.
    W::UndoWriter undo(w);
    ptrdiff_t delta = 0;
    for (size_t i = 0; i < hits.size(); i++) {
      const size_t hs = hits.start(i), he = hits.end(i);
      const int s = int(ptrdiff_t(hs) + delta), e = int(ptrdiff_t(he) + delta);
      if (!w.no_close_record) undo.add(COMMAND, e, nullptr, 0, nullptr);
      undo.add(DELETE, s, base + hs, int(he - hs), w.attr_start + hs);
      undo.add(INSERT, s, bytes_of(hits.text(i)), int(hits.text_size(i)), nullptr);
      delta += ptrdiff_t(hits.text_size(i)) - ptrdiff_t(he - hs);
    }
  }

  // Lines come or go when a hit or its replacement holds a newline: then the whole buffer is
  // coloured again, and the line table made again.
  bool newlines = false;
  for (size_t i = 0; i < hits.size() && !newlines; i++)
    newlines = memchr(w.buf_start + hits.start(i), '\n', hits.end(i) - hits.start(i)) ||
               memchr(hits.text(i), '\n', hits.text_size(i));

  // Positions as offsets, mapped through the hits.
  std::vector<std::pair<unsigned char**, size_t>> kept;
  auto keep = [&](unsigned char*& p, bool strictly_after) {
    if (p) kept.push_back({&p, follow_hits(size_t(p - w.buf_start), hits, strictly_after)});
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
  const size_t new_len = size_t(int64_t(old_len) + hits.growth());
  const size_t new_point = size_t(int64_t(hits.end(hits.size() - 1)) + hits.growth());
  // The other view stays on the text it shows when lines come or go above it.
  bool twin_top_known = false;
  size_t twin_top = 0;
  if (twin && newlines) {
    w.make_lines();
    const int top = std::clamp(twin->vshift, 0, std::max(0, w.n_lines - 1));
    twin_top = follow_hits(size_t(w.line_starts[top] - w.buf_start), hits, true);
    twin_top_known = true;
  }

  // One change of the text, in place, with room made first when it grows.
  if (new_len > old_len && int64_t(w.capacity) - int64_t(old_len) <= hits.growth()) {
    const int64_t size = ((int64_t(w.capacity) + hits.growth()) * 6) / 5;
    w.new_buffer(int(std::min(size, W::MAX_BUFFER_SIZE)));
  }
  rewrite_in_place(w.buf_start, w.attr_start, old_len, hits);
  w.buf_end = w.buf_start + new_len;
  w.attr_end = w.attr_start + new_len;
  *w.buf_end = '\n';
  *w.attr_end = 0;
  for (auto& k : kept) *k.first = w.buf_start + k.second;
  w.point = w.buf_start + new_point;
  w.attr_point = w.attr_start + new_point;
  w.sel_start = w.sel_end = nullptr;
  w.sel_kind = 0;
  w.lines_dirty = w.need_refresh = 1;
  if (twin) {
    twin->buf_end = w.buf_end;
    twin->attr_end = w.attr_end;
    twin->attr_point = twin->attr_start + (twin->point - twin->buf_start);
    twin->sel_start = twin->sel_end = nullptr;
    twin->sel_kind = 0;
    twin->lines_dirty = twin->need_refresh = 1;
  }
  w.set_cur_line();
  if (twin) {
    if (twin_top_known)
      twin->vshift = std::max(0, w.line_bsearch(w.buf_start + twin_top, 0, w.n_lines));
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
      ptrdiff_t delta = 0;
      const unsigned char* done_to = nullptr;
      for (size_t i = 0; i < hits.size(); i++) {
        unsigned char* p = w.buf_start + ptrdiff_t(hits.start(i)) + delta;
        delta += ptrdiff_t(hits.text_size(i)) - ptrdiff_t(hits.end(i) - hits.start(i));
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
    bool ok = window_services.prompts.search_prompt(this, request, answer);
    if (alive.deleted()) return false;
    if (!ok) {
      qr_arg_given = 0;
      return false;
    }
    set_pattern(find_pattern, answer.substr(0, MAX_PATTERN_TEXT));
    request.label = "Replace by:";
    request.initial = repl_pattern.c_str();
    ok = window_services.prompts.search_prompt(this, request, answer);
    if (alive.deleted()) return false;
    if (!ok) {
      qr_arg_given = 0;
      return false;
    }
    set_pattern(repl_pattern, answer.substr(0, MAX_PATTERN_TEXT));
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
