// Small commands reporting in the status line: counters, centring, copies, modes, key, help.
// centring, kill-stack copies, modes, key.
#include <algorithm>
#include <string>
#include <vector>

#include "modes/logic/ModeInfo.h"
#include "modes/logic/mode_services.h"
#include "modes/logic/QuelmMode.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/word_count.h"

bool QuelmWidget::set_crypt_key(int, void*) {
  std::string key;
  if (!window_services.prompts.text_prompt(this, "Crypt key:", true, key)) return false;
  hash(key.c_str());
  // The typed key is not kept longer than needed.
  std::fill(key.begin(), key.end(), '\0');
  // Its tables at once: the handler of a fatal signal, which can build nothing, then backs
  // the enciphered buffers up under the key a save would use.
  crypt_setup();
  message("Crypt key set");
  return false;
}

bool QuelmWidget::line_counter(int, void*) {
  int lines, line;
  if (auto_wrap) {
    lines = word_count::hard_lines(buf_start, buf_end, attr_start, StyleAttr::SOFT_BREAK);
    line = word_count::hard_lines(buf_start, point, attr_start, StyleAttr::SOFT_BREAK);
  } else {
    make_lines();
    lines = n_lines;
    line = set_cur_line() + 1;
  }
  // The sentinels around the text stand for the newlines before and after it.
  int words = word_count::prose_words(buf_start, buf_end, '\n', '\n');
  message("%d lines (%d), %d words, %ld bytes", lines, line, words, long(buf_end - buf_start));
  return false;
}

bool QuelmWidget::word_counter(int, void*) {
  bool selection = sel_start && sel_end && sel_start != sel_end;
  unsigned char* a = selection ? sel_start : point;
  unsigned char* b = selection ? sel_end : the_mark;
  unsigned char* lo = std::clamp(std::min(a, b), buf_start, buf_end);
  unsigned char* hi = std::clamp(std::max(a, b), buf_start, buf_end);
  // The byte at the region's end takes part (at the text's end, the newline sentinel).
  int words = word_count::blank_words(lo, hi + 1, lo[-1]);
  message("%d words in the %s", words, selection ? "selection" : "region");
  return false;
}

bool QuelmWidget::center_curline(int n, void*) {
  int rows = visible_lines > 0 ? visible_lines : std::max(1, (h() - 4) / std::max(1, line_height));
  int row;
  switch (n) {
    case 1:
      row = rows / 2;
      break;
    case 4:
      row = 0;
      break;
    case 16:
      row = rows - 1;
      break;
    default:
      row = n;
      break;
  }
  // A row off the page would leave point out of sight.
  row = std::clamp(row, 0, rows - 1);
  set_cur_line();
  vshift = std::max(0, cur_line - row);
  keep_point_visible = 1;
  redraw();
  return true;
}

bool QuelmWidget::copy_top_kstack(int, void*) {
  bool ok = top_ks_to_clipb();
  if (!ok) message("Empty kill-stack or too big to put into the clipboard");
  return ok;
}

namespace {
void report_copied(QuelmWidget* w, int n) {
  w->message("%d char%s copied", n, n >= 2 ? "s" : "");
}
}  // namespace

bool QuelmWidget::copy_line(int, void* arg) {
  if (arg_is(arg, "clipboard")) kill_to_clipboard = 1;
  int n = copy_line();
  kill_to_clipboard = 0;  // one-shot: never left over for a later kill
  report_copied(this, n);
  return n > 0;
}

bool QuelmWidget::copy_point_mark(int, void* arg) {
  if (arg_is(arg, "clipboard")) kill_to_clipboard = 1;
  int n = copy_point_mark();
  kill_to_clipboard = 0;
  if (n <= 0) return false;
  report_copied(this, n);
  return true;
}

bool QuelmWidget::pop_kill_stack(int n, void*) {
  if (read_only) return false;
  up_kill_stack(n);
  return false;
}

bool QuelmWidget::select_mode(int, void*) {
  std::vector<std::string> names = mode_services.mode_names();
  if (names.empty())
    names.push_back(fundamental_mode && fundamental_mode->name ? fundamental_mode->name
                                                               : "Fundamental");
  int choice = window_services.prompts.choice_prompt(this, "Select Mode:", names);
  if (choice < 0) return false;
  if (choice >= int(names.size())) choice = 0;  // no such name: the first mode
  mode_services.apply_mode(this, choice);
  follow_mode_charset();
  if (auto_spell_check) {
    language_switches = 0;
    language_recheck(false);
    spell_check(1, false);
  } else {
    for (unsigned char* a = attr_start; a < attr_end; a++) *a &= StyleAttr::STYLE_MASK;
    redraw();
  }
  return true;
}

bool QuelmWidget::unmodify_buffer(int, void*) {
  if (read_only) return false;
  window_services.banner.reset_modified(this);
  return false;
}

bool QuelmWidget::octal_display(int, void*) {
  raw_display = !raw_display;
  need_refresh = 1;
  redraw();
  return true;
}

bool QuelmWidget::show_help(int, void*) {
  window_services.editor.show_manual();
  return false;
}
