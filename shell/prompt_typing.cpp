// Typing in the prompt line: each typed character, the keys the one-line key table hands over,
// and the completion of file names and choices as they are typed (rules in
// shell/logic/file_completion.h).
#include <FL/Fl.H>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/logic/utf8_chars.h"
#include "shell/FileList.h"
#include "shell/Query.h"
#include "shell/logic/file_completion.h"
#include "shell/query_internal.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/keys.h"

using query_internal::is_list_type;
using query_internal::set_answer;

namespace {
using file_completion::covered_bytes;
}  // namespace

// ---- Typed characters ----

void modified_cb(QuelmWidget* widget, int inserted, int count, int key) {
  Query* q = Query::of_widget(widget);
  if (!q || q->setting_line || q->edit_line != widget) return;
  if (inserted) {
    // An answer never gets cut: what does not fit is refused.
    int64_t len = widget->buf_end - widget->buf_start;
    if (len >= Query::ANSWER_SIZE) {
      int64_t extra = std::min<int64_t>(len - (Query::ANSWER_SIZE - 1), std::max(count, 1));
      extra = std::min<int64_t>(extra, widget->point - widget->buf_start);
      q->setting_line = true;
      widget->move_point(widget->point - extra);
      widget->delete_char(int(extra));
      widget->need_refresh = 1;
      widget->redraw();
      q->setting_line = false;
      widget->message("Answer too long");
    }
    q->typing = true;
    q->key_pressed(key);
    q->typing = false;
  } else if (q->type == INCREMENTAL) {
    q->key_pressed(key);
  }
}

void Query::show_completion(size_t typed) {
  set_line(answer);
  completed_line.clear();
  tail_from = -1;
  size_t len = size_t(edit_line->buf_end - edit_line->buf_start);
  if (typed >= len) return;
  edit_line->move_point(edit_line->buf_start + typed);
  edit_line->sel_start = edit_line->buf_start + typed;
  edit_line->sel_end = edit_line->buf_end;
  edit_line->sel_kind = 1;
  // Inside a key command the dispatcher ends the selection with the command unless told.
  if (typing) edit_line->keep_selection = 1;
  completed_line = line_text();
  tail_from = int(typed);
}

bool Query::take_completion() {
  QuelmWidget* e = edit_line;
  if (tail_from < 0 || !e->sel_kind || e->sel_start != e->buf_start + tail_from ||
      e->sel_end != e->buf_end || line_text() != completed_line)
    return false;
  e->sel_kind = 0;
  e->sel_start = e->sel_end = nullptr;
  e->move_point(e->buf_end);
  e->need_refresh = 1;
  e->redraw();
  tail_from = -1;
  completed_line.clear();
  return true;
}

bool Query::line_names_directory() {
  return names_directory(line_text());
}

bool Query::names_directory(const std::string& name) {
  const char* abs = abspath(has_dir ? dir.c_str() : nullptr, name.c_str());
  if (!abs) return false;
  // The line holds the internal code; the disk's names are UTF-8.
  std::string path = abs;
  struct stat st;
  return (stat(path.c_str(), &st) == 0 ||
          stat(file_completion::disk_name(path).c_str(), &st) == 0) &&
         S_ISDIR(st.st_mode);
}

void Query::key_pressed(int key) {
  switch (type) {
    case NUMBER: {
      // Digits, and a minus sign only as the first character; anything else,
      // typed or pasted, is taken out again.
      std::string line = line_text(), kept;
      size_t at = size_t(edit_line->point - edit_line->buf_start), new_at = 0;
      for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        bool ok = (c >= '0' && c <= '9') || (c == '-' && i == 0);
        if (ok) kept += c;
        if (i < at && ok) new_at++;
      }
      if (kept != line) {
        set_line(kept.c_str());
        edit_line->move_point(edit_line->buf_start + new_at);
      }
      set_answer(answer, kept);
      break;
    }
    case TEXT:
      set_answer(answer, line_text());
      break;
    case INCREMENTAL:
      set_answer(answer, line_text());
      if (callback) callback(this, answer);
      break;
    case FILE_NAME:
      if (first_key && (key == '~' || key == '/')) {
        tail_from = -1;
        completed_line.clear();
        char one[2] = {char(key), 0};
        set_line(one);
        hide_list();
        set_answer(answer, one);
      } else {
        set_answer(answer, line_text());
      }
      add_char();
      break;
    case CHOICE:
      set_answer(answer, line_text());
      add_char();
      break;
    case BARE_INDEX:
    case IMAGE_GRID:
      break;
  }
  first_key = false;
}

void Query::add_char() {
  if (type == CHOICE) {
    int saved_first = first_row;
    std::string prefix = answer, typed;
    int n;
    if (!prefix.empty() && prefix.back() == '\t') {
      prefix.pop_back();
      typed = prefix;
      n = list_items(prefix);
    } else {
      typed = prefix;
      n = list_items(prefix);
      bool refused = false;
      // A character that leaves no match is taken out again; a pasted text may
      // need more than one taken out, down to an empty line.
      while (n == 0 && edit_line->buf_end > edit_line->buf_start) {
        setting_line = true;
        // A character kept as its UTF-8 bytes goes whole: a part of it would be other signs.
        unsigned char* at =
            edit_line->point > edit_line->buf_start ? edit_line->point : edit_line->buf_end;
        const int k = edit_line->whole_kept_chars()
                          ? utf8_chars::char_length_before(edit_line->buf_start, at)
                          : 1;
        edit_line->move_point(at - k);
        edit_line->delete_char(k);
        edit_line->need_refresh = 1;
        setting_line = false;
        prefix = typed = line_text();
        n = list_items(prefix);
        refused = true;
      }
      if (refused)
        first_row = std::clamp(saved_first, 0, std::max(0, rows_per_column - visible_rows));
      if (n == 0) prefix = typed = line_text();
    }
    if (set_answer(answer, prefix)) show_completion(covered_bytes(prefix, typed.c_str(), false));
    if (typed_pick) {
      // The list stays, down to its last entry, so that the user sees what Return answers.
      pop_list();
    } else if (n == 1) {
      hide_list();
      Fl::focus(edit_line);
      if (confirm_unique) confirm();
    } else if (n >= 2) {
      pop_list();
    }
    return;
  }
  if (type != FILE_NAME) return;
  bool exact = EditorSettings::fsel_case_sensitive || case_sensitive;
  // The bytes of the line the user typed; what follows them, completion added.
  size_t typed = std::string::npos;
  bool pop = false, confirm_now = false;
  // Each pass may descend into a directory; a link to its own directory cannot
  // make it go on for ever.
  for (int pass = 0; pass < 64; pass++) {
    size_t len = strlen(answer);
    bool tab = len && answer[len - 1] == '\t', tab_slash = false;
    if (tab) {
      // After a directory's '/' the Tab has nothing more to say.
      tab_slash = !(len >= 2 && answer[len - 2] == dir_sep);
      answer[len - 1] = tab_slash ? dir_sep : 0;
    }
    std::string a = answer, d, prefix;
    size_t slash = a.rfind(dir_sep);
    if (slash != std::string::npos) {
      d = a.substr(0, slash);
      prefix = a.substr(slash + 1);
      if (d.empty()) d = "/";
    } else {
      d = has_dir ? dir : ".";
      prefix = a;
    }
    std::string typed_prefix = prefix;
    int n = list_files(d.c_str(), prefix, true);
    if (n <= 0) {
      bool taken_back = false;
      if (tab && typed == std::string::npos) {
        // The Tab goes to '/' only after a directory's name (one that cannot be read lists
        // nothing); after a name that matches nothing it has nothing to complete, and the
        // line stays as it was typed.
        taken_back = tab_slash && !names_directory(answer);
        if (taken_back) answer[len - 1] = 0;
        set_line(answer);
      }
      // The list showed what an earlier text matched, maybe in a directory the line has left;
      // a Tab taken back leaves the line that the list was made for.
      if (!taken_back) hide_list();
      break;
    }
    std::string completed = d == "." ? prefix : (d == "/" ? "/" : d + dir_sep) + prefix;
    if (!set_answer(answer, completed)) break;
    if (typed == std::string::npos)
      typed = completed.size() - prefix.size() + covered_bytes(prefix, typed_prefix.c_str(), exact);
    if (n >= 2) {
      pop = true;
      break;
    }
    hide_list();
    Fl::focus(edit_line);
    // The unique entry "." or ".." is not entered: completing in an empty
    // directory would otherwise climb to its parent.
    if (prefix == "." || prefix == "..") break;
    const char* abs = abspath(has_dir ? dir.c_str() : nullptr, answer);
    struct stat st;
    if (!abs || stat(abs, &st) != 0 || !S_ISDIR(st.st_mode)) {
      confirm_now = confirm_unique;
      break;
    }
    size_t l = strlen(answer);
    if (l + 1 >= sizeof answer) break;
    answer[l] = dir_sep;
    answer[l + 1] = 0;
  }
  if (typed != std::string::npos) show_completion(typed);
  if (pop) pop_list();
  if (confirm_now) confirm();
}

// ---- Keys handed over by the one-line key table ----

void quelm_keystroke_cb(QuelmWidget* widget, int key) {
  if (Query* q = Query::of_widget(widget))
    if (q->edit_line == widget) q->quelm_keystroke(widget, key);
}

void Query::quelm_keystroke(QuelmWidget*, int key) {
  using namespace KeyCodes;
  constexpr int CTRL_G = 7, CTRL_M = 13, CTRL_N = 14, CTRL_P = 16, CTRL_V = 22;
  constexpr int ESC_V = META_SPACE + ('V' - 32);
  bool scrolls =
      is_list_type(type) && file_list && file_list->visible() && rows_per_column > visible_rows;
  if (scrolls) {
    int d = rows_per_column - visible_rows, old = first_row;
    switch (key) {
      case PAGE_UP:
      case ESC_V:
      case 'v':  // Esc v hands over its last key
      case 'V':
        if (first_row > 0) first_row = std::max(0, first_row - visible_rows + 1);
        break;
      case PAGE_DOWN:
      case CTRL_V:
        if (first_row < d) first_row = std::min(first_row + visible_rows - 1, d);
        break;
      case UP:
      case CTRL_P:
        if (first_row > 0) first_row--;
        break;
      case DOWN:
      case CTRL_N:
        if (first_row < d) first_row++;
        break;
      case HOME:
        first_row = 0;
        break;
      case END:
        first_row = d;
        break;
      case CTRL_G:
        cancel();
        return;
      case CTRL_M:
        if (!typed_pick || confirm_typed_pick()) confirm();
        return;
      default:
        return;
    }
    if (first_row != old) file_list->redraw();
    return;
  }
  switch (key) {
    case CTRL_G:
      cancel();
      break;
    case CTRL_M:
      if (!typed_pick || confirm_typed_pick()) confirm();
      break;
    case CTRL_N:
    case CTRL_P:
    case UP:
    case DOWN:
      if (passthrough) passthrough(client, key);
      break;
    default:
      break;
  }
}
