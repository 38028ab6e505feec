// The search commands: incremental forward search (also started by the key that
// invoked it), backward search, and expression searches both ways.
#include <FL/Fl.H>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/logic/process_state.h"
#include "widget/QuelmWidget.h"

std::string QuelmWidget::find_pattern;
std::string QuelmWidget::repl_pattern;
std::string QuelmWidget::repl_string;
std::string QuelmWidget::pregex;
int QuelmWidget::find_len = 0;
int QuelmWidget::repl_len = 0;

namespace {

using W = QuelmWidget;

// The incremental search: where it started (an offset: the buffer may move while
// the dialog runs), whether a step ran, and whether the last step went backwards
// (point then stands at a match's start instead of its end).
size_t search_loc = 0;
bool searched_something = false;
bool prev_was_forward = false;

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.c_str());
}

bool is_non_ascii_pattern(const std::string& p) {
  return p.size() == 1 && static_cast<unsigned char>(p[0]) == 0xF8;
}

// A string argument, cleaned as every command cleans it and cut to the bound of
// an answer; false for a key code.
bool string_argument(void* arg, std::string& out) {
  if (CommandArg::is_key(arg)) return false;
  out = W::get_arg(arg);
  if (out.size() > W::MAX_PATTERN_TEXT) out.resize(W::MAX_PATTERN_TEXT);
  return true;
}

// Asks through the prompt line; the answer becomes the argument of the current
// step, so that repeat-command and a macro being recorded replay it.
bool ask(W* w, CommandFn fn, int n, const W::SearchPrompt& request, std::string& answer) {
  if (!W::window_services.prompts.search_prompt(w, request, answer)) return false;
  if (answer.size() > W::MAX_PATTERN_TEXT) answer.resize(W::MAX_PATTERN_TEXT);
  w->set_current_step(fn, n, answer.c_str());
  return true;
}

// The hit just found, from a and b, shown as the search box.
void show_found(W* w, unsigned char* a, unsigned char* b) {
  w->found_start = a;
  w->found_end = b;
  w->found_state = 1;
  w->need_refresh = 1;
}

}  // namespace

// ---------------------------------------------------------------- plain steps

bool QuelmWidget::plain_step(const std::string& pattern, bool forward) {
  if (is_non_ascii_pattern(pattern)) {
    set_pattern(search_pattern, pattern);
    return non_ascii_search(forward);
  }
  // An empty pattern would match everywhere without moving: it finds nothing.
  if (pattern.empty() || pattern.size() > MAX_PATTERN_TEXT) return false;
  const unsigned char* pat = bytes(pattern);
  const int n = int(pattern.size());
  unsigned char* hit =
      forward ? forward_search(pat, point, buf_end) : backward_search(pat, point, buf_start);
  // A hit that begins or ends inside a character kept as its UTF-8 bytes is no occurrence
  // (a folded or accented byte can equal one of its bytes): point would land inside the
  // character and typing there would break it. The search goes on past such a hit.
  while (hit) {
    unsigned char* start = forward ? hit - n : hit;
    if (!inside_utf8_sequence(start) && !inside_utf8_sequence(start + n)) break;
    if (forward) {
      hit = forward_search(pat, start + 1, buf_end);
    } else if (start <= buf_start) {
      hit = nullptr;
    } else {
      // The next candidate begins one byte before; checked here, since the backward search
      // would skip it when another occurrence begins where it is asked to start.
      unsigned char* c = start - 1;
      hit = forward_search(pat, c, c + n) == c + n ? c : backward_search(pat, c + n - 1, buf_start);
    }
  }
  set_pattern(search_pattern, pattern);
  if (!hit) return false;
  if (forward)
    forward_char(int(hit - point));
  else
    backward_char(int(point - hit));
  return true;
}

bool QuelmWidget::do_forward_search(const std::string& pattern) {
  if (pattern.empty()) return true;
  const int len = int(pattern.size());
  unsigned char* before = point;
  const bool was_backward = prev_was_forward;
  if (was_backward) {
    // The last step went backwards and left point at a match's start.
    prev_was_forward = false;
    forward_char(std::min<int>(len, int(buf_end - point)));
  }
  if (!plain_step(pattern, true)) {
    // Nothing moves: point and the direction stay as the last step left them.
    move_point(before);
    prev_was_forward = was_backward;
    return false;
  }
  if (is_non_ascii_pattern(pattern))
    show_found(this, point, point);
  else
    show_found(this, point - len, point);
  redraw();
  return true;
}

bool QuelmWidget::do_backward_search(const std::string& pattern) {
  if (pattern.empty()) return true;
  const int len = int(pattern.size());
  unsigned char* before = point;
  const bool was_forward = !prev_was_forward;
  if (was_forward) {
    // The last step went forwards and left point at a match's end.
    prev_was_forward = true;
    backward_char(std::min<int>(len, int(point - buf_start)));
  }
  if (!plain_step(pattern, false)) {
    move_point(before);
    prev_was_forward = !was_forward;
    return false;
  }
  if (is_non_ascii_pattern(pattern))
    show_found(this, point, point);
  else
    show_found(this, point, point + len);
  redraw();
  return true;
}

void QuelmWidget::mark_all_hits(const std::string& pattern) {
  if (!highlight_all_found || pattern.empty() || is_non_ascii_pattern(pattern)) return;
  highlight_string(const_cast<unsigned char*>(bytes(pattern)));
}

// ---------------------------------------------------------------- incremental search

void QuelmWidget::incremental_search(QuelmWidget* w, const char* text) {
  if (!w || !text || !*text) return;
  searched_something = true;
  // Every edit searches again from where the search stands, forwards: point is
  // at no match's start or end any more.
  prev_was_forward = false;
  w->move_point(w->buf_start + std::min(search_loc, size_t(w->buf_end - w->buf_start)));
  if (w->do_forward_search(text)) {
    w->message(nullptr);
    w->keep_point_visible = 1;
  } else {
    w->message("Search Fails");
  }
  w->redraw();
}

void QuelmWidget::arrow_fun(QuelmWidget* w, int key, const char* line) {
  if (!w || !line || !*line) return;
  std::string text(line, strnlen(line, MAX_PATTERN_TEXT));
  searched_something = true;
  if (key == 14 || key == KeyCodes::DOWN) {
    if (!w->do_forward_search(text)) return;
    w->hscroll = 0;
    w->keep_point_visible = 1;
    w->redraw();
    // Later edits search again from the start of this match.
    search_loc =
        size_t(w->point - w->buf_start) -
        (is_non_ascii_pattern(text) ? 0 : std::min(text.size(), size_t(w->point - w->buf_start)));
  } else if (key == 16 || key == KeyCodes::UP) {
    if (!w->do_backward_search(text)) return;
    w->hscroll = 0;
    w->keep_point_visible = 1;
    w->redraw();
    search_loc = size_t(w->point - w->buf_start);
  }
}

bool QuelmWidget::forward_search_cmd(int n, void* arg) {
  search_case_sensitive = case_sensitive;
  std::string pattern;
  if (string_argument(arg, pattern)) {
    // A step of its own: no backward step came before it.
    prev_was_forward = false;
    return do_forward_search(pattern);
  }
  search_loc = size_t(point - buf_start);
  searched_something = false;
  prev_was_forward = false;
  const int key = CommandArg::key(arg);
  const bool printable = (key >= 32 && key <= 126) || (key >= 161 && key <= 255);
  if (printable) {
    // Bound to a prefix's other keys, the key itself begins the pattern.
    set_pattern(search_pattern, std::string(1, char(key)));
    if (do_forward_search(search_pattern)) {
      message(nullptr);
      keep_point_visible = 1;
      redraw();
    } else {
      message("Search Fails");
    }
  }
  SearchPrompt request;
  request.label = "Incremental Search:";
  request.initial = search_pattern.c_str();
  request.incremental = true;
  request.cursor_at_end = printable;
  request.on_edit = incremental_search;
  request.on_key = arrow_fun;
  std::string answer;
  Fl_Widget_Tracker alive(this);
  const bool confirmed = ask(this, &QuelmWidget::forward_search_cmd, n, request, answer);
  if (alive.deleted()) return false;
  if (!confirmed) {
    message("Search Aborted");
    return false;
  }
  do_save_state = true;
  if (searched_something) {
    mark_all_hits(answer);
    return true;
  }
  if (!plain_step(answer, true)) {
    message("Search Fails");
    return false;
  }
  mark_all_hits(answer);
  if (!highlight_all_found && !is_non_ascii_pattern(answer))
    show_found(this, point - answer.size(), point);
  found_state = 1;
  hscroll = 0;
  need_refresh = 1;
  redraw();
  return true;
}

bool QuelmWidget::default_forward_search_cmd(int n, void* arg) {
  return forward_search_cmd(n, arg);
}

// ---------------------------------------------------------------- backward search

bool QuelmWidget::backward_search_cmd(int n, void* arg) {
  search_case_sensitive = case_sensitive;
  std::string pattern;
  const bool prompted = !string_argument(arg, pattern);
  if (prompted) {
    SearchPrompt request;
    request.label = "Backward Search:";
    request.initial = search_pattern.c_str();
    Fl_Widget_Tracker alive(this);
    const bool confirmed = ask(this, &QuelmWidget::backward_search_cmd, n, request, pattern);
    if (alive.deleted()) return false;
    if (!confirmed) {
      message("Search Fails");
      return false;
    }
  }
  if (!plain_step(pattern, false)) {
    message("Search Fails");
    return false;
  }
  if (is_non_ascii_pattern(pattern))
    show_found(this, point, point);
  else
    show_found(this, point, point + pattern.size());
  hscroll = 0;
  if (prompted) do_save_state = true;
  redraw();
  return true;
}

// ---------------------------------------------------------------- expression searches

namespace {

// An expression search, prompted unless a string is given. A first search takes an empty
// match where point stands, as any other. Run again on the same expression from where the
// last hit ended (repeat-command, a macro, the command again), an empty match there would
// find the same place forever: the search looks one byte further on instead, and at the
// end of the buffer it stops there.
bool regexp_search(W* w, int n, void* arg, bool forward) {
  std::string pattern;
  const bool prompted = !string_argument(arg, pattern);
  CommandFn fn = forward ? &W::forward_regexp_search : &W::backward_regexp_search;
  if (prompted) {
    W::SearchPrompt request;
    request.label = forward ? "Forward Regexpr Search:" : "Backward Regexpr Search:";
    request.initial = W::regexp_pattern.c_str();
    Fl_Widget_Tracker alive(w);
    const bool confirmed = ask(w, fn, n, request, pattern);
    if (alive.deleted()) return false;
    if (!confirmed) {
      w->message("Search Aborted");
      return false;
    }
  }
  unsigned char* const before = w->point;
  const bool again = w->found_state >= 0 && (forward ? w->found_end : w->found_start) == before &&
                     (pattern.empty() || pattern == W::regexp_pattern);
  unsigned char* other = nullptr;
  const char* err = forward ? w->forward_re_search(pattern.c_str(), other)
                            : w->backward_re_search(pattern.c_str(), other);
  if (!err && again && other == before && w->point == before) {
    // Empty, where point was: look one byte further on.
    if (forward ? before < w->buf_end : before > w->buf_start) {
      if (forward)
        w->forward_char(1);
      else
        w->backward_char(1);
      err = forward ? w->forward_re_search("", other) : w->backward_re_search("", other);
      if (err) w->move_point(before);
    }
  }
  if (err) {
    w->message("%s", err);
    return false;
  }
  if (forward)
    show_found(w, other, w->point);
  else
    show_found(w, w->point, other);
  w->hscroll = 0;
  if (prompted) W::do_save_state = true;
  w->redraw();
  return true;
}

}  // namespace

bool QuelmWidget::forward_regexp_search(int n, void* arg) {
  return regexp_search(this, n, arg, true);
}

bool QuelmWidget::backward_regexp_search(int n, void* arg) {
  return regexp_search(this, n, arg, false);
}

namespace {

// What the search and replace commands remember between calls.
void reset_search_commands() {
  search_loc = 0;
  searched_something = false;
  prev_was_forward = false;
  QuelmWidget::find_pattern.clear();
  QuelmWidget::repl_pattern.clear();
  QuelmWidget::repl_string.clear();
  QuelmWidget::pregex.clear();
  QuelmWidget::find_len = QuelmWidget::repl_len = 0;
}

const process_state::Reset search_commands_reset(process_state::WIDGET | process_state::SEARCH,
                                                 reset_search_commands);

}  // namespace
