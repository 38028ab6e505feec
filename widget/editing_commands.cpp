// The commands that change text: insertion, deletion, case, line breaks and
// indentation, line kills and yanks, overwrite forms, replacement pairs, and the font
// and colour inserters, each one undo step in the common frame. The clipboard's
// commands are in clipboard.cpp.
#include <FL/Fl.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/editing_logic.h"

unsigned char QuelmWidget::auto_accent = 0;
char QuelmWidget::auto_corrected[256] = {};
int QuelmWidget::auto_corrected_length = 0;
CommandFn QuelmWidget::pcmd = nullptr;

namespace {

const unsigned char* bytes(const char* s) {
  return reinterpret_cast<const unsigned char*>(s);
}
const unsigned char* bytes(const std::string& s) {
  return bytes(s.c_str());
}

using editing::count_newlines;

// The text of a string argument, cleaned; "" for a key code.
std::string arg_text(const void* arg) {
  return QuelmWidget::get_arg(arg);
}

// The byte a command types: the invoking key, or the first byte of a string argument.
int typed_byte(const void* arg) {
  if (CommandArg::is_key(arg)) {
    int k = CommandArg::key(arg);
    return k >= 0 && k < 256 ? k : -1;
  }
  std::string s = arg_text(arg);
  return s.empty() ? -1 : static_cast<unsigned char>(s[0]);
}

void* key_arg(int key) {
  return CommandArg::from_key(key);
}

// Overwrites the character at point with c. A character kept as its UTF-8 bytes goes whole, as
// the character commands take it: its other bytes left behind would be other signs.
void overwrite_char(QuelmWidget& w, unsigned char c) {
  const size_t k =
      w.whole_kept_chars() && w.point < w.buf_end ? editing::utf8_length_at(w.point, w.buf_end) : 1;
  w.replace_string(&c, 1);
  if (k > 1) w.delete_char(int(k - 1));
}

// While a macro is recorded, the running command goes into it as these steps
// instead: all but the last are appended now; the last becomes the current
// step, which the dispatcher appends once the command has succeeded.
struct Step {
  CommandFn fn;
  int numarg;
  const void* arg;
};
void record_as(QuelmWidget* w, std::initializer_list<Step> steps) {
  if (!w->key_state.recording_macro || steps.size() == 0) return;
  const Step* last = steps.end() - 1;
  for (const Step* s = steps.begin(); s != last; ++s) w->record_step(s->fn, s->numarg, s->arg);
  w->set_current_step(last->fn, last->numarg, last->arg);
}

}  // namespace

// ---------------------------------------------------------------------------
// The common frame

void QuelmWidget::open_undo_step() {
  if (!no_close_record) undo_write_block(COMMAND, int(point - buf_start), nullptr, 0, nullptr);
}

bool QuelmWidget::begin_edit(bool delete_sel, std::string* text, TextCodes codes) {
  if (read_only) return false;
  open_undo_step();
  if (text && !admit_text(*text, codes)) return false;
  if (delete_sel && sel_kind && sel_start && sel_end && sel_start != sel_end) delete_selection();
  return true;
}

void QuelmWidget::run_typo_check(int n_inserted, bool no_correction) {
  if (auto_spell_check) check_typo(n_inserted, no_correction);
}

void QuelmWidget::end_edit(int typo_inserted, bool no_correction, int inserted, int count,
                           int key) {
  run_typo_check(typo_inserted, no_correction);
  if (change_callback) change_callback(this, inserted, count, key);
}

void QuelmWidget::move_point(unsigned char* p) {
  p = std::clamp(p, buf_start, buf_end);
  // A long way: the line table answers by binary search instead of counting the newlines
  // passed over (the table counts soft breaks as lines too, as counting does).
  const ptrdiff_t far = 4096;
  if (!monoline && (p - point > far || point - p > far)) {
    // A stale table is made again first: the count it saves is as long as the move, and the
    // next redraw needs the table anyway. Making it may move the buffer: p is kept as an offset.
    if (lines_dirty) {
      const ptrdiff_t at = p - buf_start;
      make_lines();
      p = buf_start + at;
    }
    int line = line_bsearch(p, 0, n_lines);
    if (line >= 0) {
      cur_line = line;
      attr_point += p - point;
      point = p;
      return;
    }
  }
  if (p > point)
    cur_line += count_newlines(point, p);
  else
    cur_line -= count_newlines(p, point);
  attr_point += p - point;
  point = p;
}

bool QuelmWidget::report_removed(int count) {
  message("%d char%s removed", count, count >= 2 ? "s" : "");
  need_refresh = 1;
  redraw();
  return count > 0;
}

// ---------------------------------------------------------------------------
// Insertion

bool QuelmWidget::insert_chars(int n, void* arg) {
  const char* s = CommandArg::string(arg);
  if (!s || read_only) return false;
  size_t len = n > 0 ? strnlen(s, size_t(n)) : strlen(s);
  if (len > size_t(MAX_BUFFER_SIZE)) return false;
  // Typed, pasted, picked or replayed: text decoded from UTF-8.
  std::string text(s, len);
  if (!begin_edit(true, &text, TextCodes::EMOJI)) return false;
  return insert_string(bytes(text), int(text.size()));
}

bool QuelmWidget::insert_numarg(int n, void*) {
  if (!begin_edit(false)) return false;
  char text[16];
  int len = snprintf(text, sizeof text, "%d", n);
  return insert_string(bytes(text), len);
}

bool QuelmWidget::insert_line_number(int, void*) {
  if (!begin_edit()) return false;
  char text[16];
  int len = snprintf(text, sizeof text, "%d", num_line(point));
  bool ok = insert_string(bytes(text), len);
  end_edit(len, false, 1, len, 0);
  return ok;
}

bool QuelmWidget::new_line(int n, void*) {
  if (!begin_edit()) return false;
  if (n < 1) return true;
  std::string lfs(size_t(std::min(n, 1 << 24)), '\n');
  return insert_string(bytes(lfs), int(lfs.size()));
}

bool QuelmWidget::open_line(int n, void*) {
  if (!begin_edit()) return false;
  if (n < 1) return true;
  unsigned char* start = point;
  std::string lfs(size_t(std::min(n, 1 << 24)), '\n');
  size_t off = size_t(start - buf_start);
  if (!insert_string(bytes(lfs), int(lfs.size()))) return false;
  move_point(buf_start + off);
  return true;
}

bool QuelmWidget::tabulation(int n, void*) {
  if (!begin_edit()) return false;
  if (n > 0) {
    std::string tabs(size_t(std::min(n, 1 << 24)), '\t');
    if (!insert_string(bytes(tabs), int(tabs.size()))) return false;
  }
  if (change_callback) change_callback(this, 1, 1, 9);
  // Replayed as typing by repeat-command and macros.
  set_current_step(&QuelmWidget::self_insert, n, key_arg(9));
  return true;
}

bool QuelmWidget::insert_octal(int, void*) {
  if (read_only) return false;
  start_octal_entry();
  message("Octal:");
  return false;  // the dispatcher inserts the code once its digits are typed
}

bool QuelmWidget::revert_auto_correction() {
  size_t typed = strnlen(auto_corrected, sizeof auto_corrected);
  int len = auto_corrected_length;
  if (typed == 0 || len <= 0 || len > point - buf_start) return false;
  unsigned char* start = point - len;
  if (memchr(start, '\n', size_t(len))) return false;
  move_point(start);
  if (!delete_char(len)) return false;
  return insert_string(bytes(auto_corrected), int(typed));
}

bool QuelmWidget::self_insert(int n, void* arg) {
  int key = typed_byte(arg);
  if (key < 0) return false;
  if (!begin_edit()) return false;
  if (auto_accent == 1 && (command_kinds(pcmd) & CommandKind::SELF_INSERT) &&
      !strchr("\t\n !\"'),.;?", key))
    revert_auto_correction();
  auto_accent = 0;
  const unsigned char c = static_cast<unsigned char>(key);
  int done = 0;
  if (replace_mode || word_replace_mode) {
    for (; done < n; done++) {
      if (replace_mode || !word_delimiter_at(point))
        overwrite_char(*this, c);
      else if (!insert_string(&c, 1))
        break;
    }
  } else if (n > 0) {
    // Typing many at once goes in chunks, so that a huge count asks for no huge block.
    std::string chunk(size_t(std::min(n, 4096)), char(c));
    while (done < n) {
      int k = std::min(n - done, int(chunk.size()));
      if (!insert_string(bytes(chunk), k)) break;
      done += k;
    }
  }
  bool no_correction = false;
  if (!strict_accent_check) no_correction = point > buf_start && !word_delimiter_at(point - 1);
  end_edit(done, no_correction, 1, 1, key);
  return true;
}

bool QuelmWidget::self_replace(int n, void* arg) {
  int key = typed_byte(arg);
  if (key < 0) return false;
  if (!begin_edit()) return false;
  const unsigned char c = static_cast<unsigned char>(key);
  for (int i = 0; i < n; i++) overwrite_char(*this, c);
  end_edit(0, false, 1, 1, key);
  return true;
}

// ---------------------------------------------------------------------------
// Deletion by characters and words

bool QuelmWidget::delete_char_cmd(int n, void*) {
  if (read_only) return false;
  open_undo_step();
  if (sel_kind && sel_start && sel_end && sel_start != sel_end) return delete_selection() > 0;
  long count = n < 0 ? -long(n) : long(n);
  long k = editing::bytes_forward(point, buf_end, count, whole_kept_chars());
  if (k < 0 || k > MAX_BUFFER_SIZE) {
    message("End of Buffer");
    return false;
  }
  // Two or more characters (or a negative count) are a kill onto the kill stack.
  int signed_count = (n >= 2 || n < 0) ? -int(k) : int(k);
  if (!delete_char(signed_count)) {
    message("End of Buffer");
    return false;
  }
  end_edit(0, false, 0, signed_count, 0);
  return true;
}

bool QuelmWidget::rubout_char(int n, void*) {
  if (read_only) return false;
  open_undo_step();
  if (sel_kind && sel_start && sel_end && sel_start != sel_end) return delete_selection() > 0;
  long count = n < 0 ? -long(n) : long(n);
  long k = editing::bytes_backward(buf_start, point, count, whole_kept_chars());
  if (k < 0 || k > MAX_BUFFER_SIZE) {
    message("Beginning of Buffer");
    return false;
  }
  move_point(point - k);
  int signed_count = (n >= 2 || n < 0) ? -int(k) : int(k);
  delete_char(signed_count);
  end_edit(0, false, 0, signed_count, 0);
  return true;
}

bool QuelmWidget::delete_word(int n, void*) {
  if (read_only) return false;
  open_undo_step();
  long before = buf_end - buf_start;
  if (!delete_word(n)) {
    message("End of Buffer");
    return false;
  }
  if (change_callback) change_callback(this, 0, int(before - (buf_end - buf_start)), 0);
  return true;
}

bool QuelmWidget::rubout_word(int n, void*) {
  if (read_only) return false;
  open_undo_step();
  long before = buf_end - buf_start;
  if (!rubout_word(n)) {
    message("Beginning of Buffer");
    return false;
  }
  if (change_callback) change_callback(this, 0, int(before - (buf_end - buf_start)), 0);
  return true;
}

bool QuelmWidget::delete_beg_line(int, void*) {
  if (read_only) return false;
  if (sel_kind && sel_start && sel_end && sel_start != sel_end) {
    open_undo_step();
    return delete_selection() > 0;
  }
  if (point == buf_start || point[-1] == '\n') return false;
  open_undo_step();
  unsigned char* start = point;
  while (start > buf_start && start[-1] != '\n') start--;
  int count = int(point - start);
  move_point(start);
  delete_char(count);
  if (change_callback) change_callback(this, 0, count, 0);
  return true;
}

bool QuelmWidget::wipe_point_mark(int, void*) {
  if (read_only || point == the_mark) return false;
  open_undo_step();
  int count = wipe_point_mark();
  report_removed(count);
  return true;
}

bool QuelmWidget::twiddle_chars(int, void*) {
  if (read_only || point - buf_start < 2 || point[-1] == '\n' || point[-2] == '\n') return false;
  size_t second = whole_kept_chars() ? editing::utf8_length_before(buf_start, point) : 1;
  if (size_t(point - buf_start) < second + 1) return false;
  unsigned char* second_start = point - second;
  size_t first = whole_kept_chars() ? editing::utf8_length_before(buf_start, second_start) : 1;
  unsigned char* first_start = second_start - first;
  if (first_start < buf_start || second_start[-1] == '\n') return false;
  // The earlier character may not start right after a line feed it swallowed.
  if (memchr(first_start, '\n', first + second)) return false;
  std::string swapped(reinterpret_cast<const char*>(second_start), second);
  swapped.append(reinterpret_cast<const char*>(first_start), first);
  open_undo_step();
  move_point(first_start);
  delete_char(int(first + second));
  insert_string(bytes(swapped), int(swapped.size()));
  end_edit(0, false, 1, int(swapped.size()), 0);
  return true;
}

// ---------------------------------------------------------------------------
// Case

bool QuelmWidget::capitalise_word(int, void*) {
  if (read_only) return false;
  if (point >= buf_end || word_delimiter_at(point)) return false;
  unsigned char* start = point;
  while (start > buf_start && !word_delimiter_at(start - 1)) start--;
  // A character kept as UTF-8 is no letter of ours, whatever its lead byte says: changing that
  // byte would make another character of it, or none.
  if (!raw_display && editing::utf8_length_at(start, buf_end) > 1) return false;
  if (!editing::is_cased_letter(*start)) return false;
  unsigned char c = editing::switch_case(*start);
  size_t back = size_t(point - buf_start);
  open_undo_step();
  move_point(start);
  delete_char(1);
  insert_string(&c, 1);
  move_point(buf_start + back);
  return true;
}

bool QuelmWidget::change_case_word(bool upper) {
  if (read_only) return false;
  unsigned char* w = point;
  while (w < buf_end && word_delimiter_at(w)) w++;
  unsigned char* e = w;
  while (e < buf_end && !word_delimiter_at(e)) e++;
  std::string word(reinterpret_cast<const char*>(w), size_t(e - w));
  unsigned char* text = reinterpret_cast<unsigned char*>(&word[0]);
  // Characters kept as UTF-8 keep their bytes, in every buffer that draws them so.
  if (!editing::convert_case(text, word.size(), upper, !raw_display)) {
    move_point(e);
    return true;
  }
  open_undo_step();
  move_point(w);
  delete_char(int(word.size()));
  insert_string(text, int(word.size()));
  if (change_callback) change_callback(this, 1, int(word.size()), 0);
  return true;
}

bool QuelmWidget::lower_case_word(int, void*) {
  return change_case_word(false);
}

bool QuelmWidget::upper_case_word(int, void*) {
  return change_case_word(true);
}

// ---------------------------------------------------------------------------
// Line breaks and indentation

bool QuelmWidget::new_line_indent(int, void* arg) {
  if (read_only) return false;
  std::string a = arg_text(arg);
  bool c_style = a == "C", plus = a == "+", minus = a == "-";
  bool plain = !c_style && !plus && !minus;
  bool use_tabs = false;
  int columns = get_indent(c_style, &use_tabs);
  open_undo_step();
  auto soft_break = [this](unsigned char* p) {
    return *p == '\n' && attr_start[p - buf_start] == StyleAttr::SOFT_BREAK;
  };
  auto blank = [soft_break](unsigned char* p) { return *p == ' ' || *p == '\t' || soft_break(p); };
  // The start of the logical line: after the previous real line feed.
  unsigned char* ls = point;
  while (ls > buf_start && !(ls[-1] == '\n' && !soft_break(ls - 1))) ls--;
  bool blanks_before = true;
  for (unsigned char* p = ls; p < point; p++)
    if (!blank(p)) blanks_before = false;
  bool indent = true;
  if (blanks_before) {
    unsigned char* le = point;
    while (le < buf_end && blank(le)) le++;
    bool whole_line_blank = le >= buf_end || *le == '\n';
    if (whole_line_blank) {
      move_point(ls);
      delete_char(int(le - ls));
      if (plain) indent = false;
    } else if (!c_style && point > ls) {
      int k = int(point - ls);
      move_point(ls);
      delete_char(k);
    }
  }
  unsigned char* after = point;
  while (after < buf_end && (*after == ' ' || *after == '\t')) after++;
  if (after > point) delete_char(int(after - point));
  if (plus) columns += tab_equiv;
  if (minus) columns -= tab_equiv;
  std::string text = "\n";
  if (indent) text += editing::indent_text(columns, use_tabs, tab_equiv);
  size_t ins = size_t(point - buf_start);
  if (!insert_string(bytes(text), int(text.size()))) return true;
  // Inside a C block comment the next line continues it.
  int idx = QuelmMode::block_comment_idx;
  if (idx > 0 && idx < QuelmMode::N_STYLE_SLOTS && main_mode && ins > 0 && point < buf_end) {
    const char* op = main_mode->op_regex[idx];
    const char* cl = main_mode->cl_regex[idx];
    bool in_comment = (attr_start[ins - 1] & StyleAttr::STYLE_MASK) == idx &&
                      (*attr_point & StyleAttr::STYLE_MASK) == idx;
    if (in_comment && op && cl && strncmp(op, "/\\*", 3) == 0 && strncmp(cl, "\\*/", 3) == 0) {
      // The previous line: the one that ends at the line feed just inserted.
      unsigned char* prev_end = buf_start + ins;
      unsigned char* prev = prev_end;
      while (prev > buf_start && prev[-1] != '\n') prev--;
      std::string more = editing::comment_continuation(prev, prev_end);
      if (!more.empty()) insert_string(bytes(more), int(more.size()));
    }
  }
  return true;
}

bool QuelmWidget::C_indent_line(int, void*) {
  if (read_only) return false;
  // One undo step of its own, like every other command.
  open_undo_step();
  int level = std::max(block_level(nullptr), 0);
  unsigned char* ls = point;
  while (ls > buf_start && ls[-1] != '\n') ls--;
  move_point(ls);
  unsigned char* end = ls;
  bool only_tabs = true;
  while (end < buf_end && (*end == ' ' || *end == '\t')) {
    if (*end == ' ') only_tabs = false;
    end++;
  }
  if (only_tabs && end - ls == level) {
    move_point(end);
    return true;
  }
  if (end > ls) delete_char(int(end - ls));
  std::string tabs(size_t(level), '\t');
  insert_string(bytes(tabs), int(tabs.size()));
  return true;
}

bool QuelmWidget::flasher_parenthesis(int, void* arg) {
  int key = typed_byte(arg);
  if (key < 0) return false;
  if (!begin_edit()) return false;
  const unsigned char c = static_cast<unsigned char>(key);
  insert_string(&c, 1);
  int open = c == ')' ? '(' : c == '}' ? '{' : c == ']' ? '[' : 0;
  if (!open) return true;
  size_t back = size_t(point - buf_start);
  if (!find_open(open, c, main_mode && main_mode->has_quote_style)) return true;
  // Show the opener for a moment. The toolkit gets one non-blocking turn to
  // draw; events it runs meanwhile may change the text, or close this widget.
  need_refresh = 1;
  redraw();
  Fl_Widget_Tracker alive(this);
  Fl::check();
  if (alive.deleted()) return true;
  usleep(300000);
  move_point(buf_start + std::min(back, size_t(buf_end - buf_start)));
  return true;
}

// ---------------------------------------------------------------------------
// Line kills

// A second consecutive line kill is refused in a one-line widget, with a count
// other than 1, or at the buffer end; the state is then cleared.
static bool second_kill_refused(QuelmWidget* w, int n) {
  if (w->monoline || n != 1 || w->point >= w->buf_end) {
    w->kill_lines_state = 0;
    return true;
  }
  return false;
}

bool QuelmWidget::emacs_kill_lines(int n, void*) {
  if (read_only) return false;
  if (kill_lines_state) {
    if (second_kill_refused(this, n)) return false;
    // The first kill comes back and leaves the stack, so the whole line is one item.
    if (kill_lines_state == 1 && yank(1) > 0) up_kill_stack(1);
    kill_lines_state = 0;
    return report_removed(kill_line(1));
  }
  open_undo_step();
  if (n == 1) {
    int k = kill_line(0);
    kill_lines_state = k > 0 ? 1 : 2;
    return report_removed(k);
  }
  if (monoline) {
    report_removed(0);
    return false;
  }
  return report_removed(kill_line(n));
}

bool QuelmWidget::kill_lines(int n, void*) {
  if (read_only) return false;
  if (kill_lines_state) {
    if (second_kill_refused(this, n)) return false;
    if (kill_lines_state == 1) {
      int y = yank(1);
      if (y > 0) {
        up_kill_stack(1);
        move_point(point - y);
      }
    }
    kill_lines_state = 0;
    return report_removed(kill_line(-1));
  }
  open_undo_step();
  if (n == 1) {
    int k = kill_line(0);
    bool on_line_feed = point < buf_end && *point == '\n';
    kill_lines_state = (on_line_feed || !auto_wrap) ? 1 : 0;
    return report_removed(k);
  }
  return report_removed(kill_line(n));
}

bool QuelmWidget::delete_lines(int n, void*) {
  if (read_only) return false;
  open_undo_step();
  return report_removed(kill_line(n));
}

// ---------------------------------------------------------------------------
// Yanks

bool QuelmWidget::yank_cmd(int n, void*) {
  if (read_only) return false;
  // Text killed in another buffer may need another encoding: admitted before anything changes.
  std::string text;
  TextCodes codes = TextCodes::EMOJI;
  bool is_private = false;
  const bool found = read_kill(std::max(n, 1), text, codes, &is_private);
  if (!begin_edit(true, found ? &text : nullptr, codes)) return false;
  if (found && insert_string(bytes(text), int(text.size()))) note_private_yank(is_private);
  if (change_callback) change_callback(this, 1, 0, 0);
  return true;
}

bool QuelmWidget::yank_previous(int, void*) {
  if (read_only) return false;
  // The dispatcher writes this sequence's undo step once it is over.
  if (sel_kind && sel_start && sel_end && sel_start != sel_end) delete_selection();
  yank_previous_();
  return true;
}

// ---------------------------------------------------------------------------
// Replacement pairs

bool QuelmWidget::replace_char(int n, void* arg) {
  if (read_only) return false;
  open_undo_step();
  std::string pairs = arg_text(arg);
  if (pairs.size() >= 2 && point > buf_start) {
    int to = editing::replace_char_target(bytes(pairs), pairs.size(), point[-1]);
    if (to >= 0) {
      const unsigned char c = static_cast<unsigned char>(to);
      move_point(point - 1);
      delete_char(1);
      insert_string(&c, 1);
      record_as(this, {{&QuelmWidget::backward_char, 1, key_arg(0)},
                       {&QuelmWidget::delete_char_cmd, 1, key_arg(0)},
                       {&QuelmWidget::self_insert, 1, key_arg(to)}});
      run_typo_check(1, false);
      return true;
    }
  }
  if (capture_paste) return false;  // pastes are held aside
  if (n < 0 || n > 255) return false;
  const unsigned char c = static_cast<unsigned char>(n);
  insert_string(&c, 1);
  record_as(this, {{&QuelmWidget::self_insert, 1, key_arg(n)}});
  run_typo_check(1, false);
  return true;
}

bool QuelmWidget::replace_string(int n, void* arg) {
  if (read_only) return false;
  const char* s = CommandArg::string(arg);
  std::vector<std::pair<std::string, std::string>> pairs;
  if (s && !editing::parse_string_pairs(s, pairs)) return false;
  for (const auto& pr : pairs) {
    const std::string& from = pr.first;
    std::string to = pr.second;
    size_t len = from.size();
    auto matches = [&] {
      return len != 0 && size_t(point - buf_start) >= len &&
             memcmp(point - len, from.data(), len) == 0;
    };
    if (!matches()) continue;
    // The first pair that matches wins: a later pair that undoes it must not run. A pair of
    // the configuration may give what the buffer's encoding cannot hold.
    open_undo_step();
    if (!admit_text(to, TextCodes::AS_BUFFER) || !matches()) return false;
    move_point(point - len);
    delete_char(int(len));
    insert_string(bytes(to), int(to.size()));
    record_as(this, {{&QuelmWidget::backward_char, int(len), key_arg(0)},
                     {&QuelmWidget::delete_char_cmd, -int(len), key_arg(0)},
                     {&QuelmWidget::insert_chars, int(to.size()), to.c_str()}});
    run_typo_check(int(to.size()), false);
    return true;
  }
  if (capture_paste) return true;  // pastes are held aside
  if (n >= 0 && n <= 255) {
    open_undo_step();
    const unsigned char c = static_cast<unsigned char>(n);
    insert_string(&c, 1);
    record_as(this, {{&QuelmWidget::self_insert, 1, key_arg(n)}});
  }
  run_typo_check(1, false);
  return true;
}

// ---------------------------------------------------------------------------
// Region indentation

bool QuelmWidget::reindent(int, void* arg) {
  if (read_only || point == the_mark) return false;
  bool decrease = arg_text(arg) == "-";
  std::string unit = (main_mode && main_mode->indent_with_tabs)
                         ? std::string("\t")
                         : std::string(size_t(std::max(tab_equiv, 0)), ' ');
  auto next_line_start = [this](unsigned char* p) -> unsigned char* {
    auto* nl = static_cast<unsigned char*>(memchr(p, '\n', size_t(buf_end - p)));
    return nl ? nl + 1 : buf_end;
  };
  unsigned char* lo = std::min(point, the_mark);
  unsigned char* hi = std::max(point, the_mark);
  while (lo > buf_start && lo[-1] != '\n') lo--;
  if (decrease) {
    // All or nothing: every non-empty line must have a level to give up. A
    // refusal leaves no trace, not even an empty undo step.
    for (unsigned char* p = lo; p < hi && p < buf_end; p = next_line_start(p)) {
      if (*p == '\n') continue;
      if (size_t(buf_end - p) < unit.size() || memcmp(p, unit.data(), unit.size()) != 0)
        return false;
    }
  }
  open_undo_step();
  unsigned char saved_flag = no_close_record;
  no_close_record = 1;
  bool mark_later = the_mark > point;
  unsigned char*& region_end = saved_positions[7];
  region_end = hi;
  if (mark_later) the_mark = point;
  move_point(lo);
  // Point walks the line starts before the region end, which follows the edits.
  while (point < region_end && point < buf_end) {
    if (*point != '\n' && !unit.empty()) {
      if (decrease)
        delete_char(int(unit.size()));
      else
        insert_string(bytes(unit), int(unit.size()));
    }
    move_point(next_line_start(point));
  }
  if (mark_later) {
    move_point(the_mark);
    the_mark = region_end;
  }
  no_close_record = saved_flag;
  return true;
}

// ---------------------------------------------------------------------------
// Whole buffer

bool QuelmWidget::clear_buffer(int, void*) {
  if (read_only) return false;
  open_undo_step();
  if (!clear_buffer()) return true;
  int off = int(point - buf_start);
  undo_write_block(FILENAME, off, bytes(file_name ? file_name : ""), file_name ? file_name_len : 0,
                   nullptr);
  file_mtime = 0;
  if (twin) {
    twin->file_mtime = 0;
    if (twin->file_name == file_name) twin->file_name = nullptr;
    twin->file_name_len = 0;
  }
  free(file_name);
  file_name = nullptr;
  file_name_len = 0;
  undo_write_block(FILENAME, off, bytes(""), 0, nullptr);
  if (name_callback) name_callback(this);
  if (twin && twin->name_callback) twin->name_callback(twin);
  return true;
}

// ---------------------------------------------------------------------------
// Font names and colours

bool QuelmWidget::insert_fontname(int, void*) {
  if (read_only) return false;
  int n = Fl::set_fonts(nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < n; i++) {
    const char* name = Fl::get_font_name(Fl_Font(i));
    if (name && *name) names.emplace_back(name);
  }
  int choice = window_services.prompts.choice_prompt(this, "Choose Font:", names);
  if (choice < 0 || size_t(choice) >= names.size()) return false;
  const std::string& name = names[size_t(choice)];
  set_current_step(&QuelmWidget::insert_chars, int(name.size()), name.c_str());
  std::string text = name;  // the toolkit's names are UTF-8
  if (!begin_edit(true, &text, TextCodes::EMOJI)) return true;
  insert_string(bytes(text), int(text.size()));
  return true;
}

namespace {
// The first colour written on the line around p: the offset of its '#' and what it says.
struct ColourAt {
  long hash = -1;
  editing::LineColour colour;
};

ColourAt find_line_colour(const unsigned char* start, const unsigned char* end,
                          const unsigned char* p, std::string* title) {
  const unsigned char* ls = p;
  while (ls > start && ls[-1] != '\n') ls--;
  const unsigned char* le = p;
  while (le < end && *le != '\n') le++;
  ColourAt at;
  for (const unsigned char* q = ls; q < le; q++) {
    if (*q != '#') continue;
    editing::LineColour c = editing::parse_line_colour(q, le);
    if (c.found) {
      at.hash = q - start;
      at.colour = c;
      break;
    }
  }
  if (title) *title = at.hash >= 0 ? editing::colour_title(ls, le) : "Choose colour";
  return at;
}
}  // namespace

bool QuelmWidget::insert_colour(int, void*) {
  if (read_only) return false;
  std::string title;
  ColourAt at = find_line_colour(buf_start, buf_end, point, &title);
  unsigned c1 = 0x80808000, c2 = 0;
  if (at.hash >= 0) {
    c1 = at.colour.first << 8;
    c2 = at.colour.second << 8;
  }
  const char* text =
      window_services.popups.edit_rgb(title.c_str(), &c1, at.colour.two ? &c2 : nullptr);
  if (!text) return false;
  std::string chosen(text);
  open_undo_step();
  if (sel_kind && sel_start && sel_end && sel_start != sel_end) {
    delete_selection();
    at = find_line_colour(buf_start, buf_end, point, nullptr);
  }
  if (at.hash >= 0) {
    move_point(buf_start + at.hash);
    delete_char(int(at.colour.length));
  }
  insert_string(bytes(chosen), int(chosen.size()));
  // Neither recorded nor repeated: the chooser's answer belongs to this one time.
  set_current_step(nullptr, 0, nullptr);
  return true;
}
