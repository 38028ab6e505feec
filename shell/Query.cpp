// The prompt line: dialogs, their modal loop, completion of file names and choices.
#include "shell/Query.h"

#include <FL/Fl.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/logic/contrast.h"
#include "base/logic/paths.h"
#include "base/logic/process_state.h"
#include "shell/FileList.h"
#include "shell/QuelmEdit.h"
#include "shell/logic/file_completion.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"
#include "widget/logic/keys.h"

std::string Query::current_d;

namespace {

// Every prompt line alive, to find the one of a window.
std::vector<Query*>& all_queries() {
  static std::vector<Query*> list;
  return list;
}

bool is_list_type(QueryType t) {
  return t == FILE_NAME || t == CHOICE || t == IMAGE_GRID;
}

// Copies s into the answer buffer; false (answer unchanged) when it does not fit.
bool set_answer(char (&answer)[Query::ANSWER_SIZE], const std::string& s) {
  if (s.size() >= sizeof answer) return false;
  memcpy(answer, s.data(), s.size());
  answer[s.size()] = 0;
  return true;
}

using file_completion::covered_bytes;
using file_completion::disk_name;
using file_completion::has_prefix;

}  // namespace

Query::Query(int x, int y, int w, int h, QuelmEdit* owner_window)
    : Fl_Pack(x, y, w, h), owner(owner_window) {
  Fl_Pack::type(Fl_Pack::HORIZONTAL);
  label_box = new Fl_Box(x, y, 140, h);
  label_box->labelfont(0);
  label_box->labelsize(QuelmEdit::gui_font_size);
  label_box->labelcolor(QuelmEdit::gui_foreground);
  label_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  edit_line = new QuelmWidget(x + 140, y, 200, h, true);
  edit_line->change_callback = modified_cb;
  edit_line->keystroke_callback = quelm_keystroke_cb;
  end();
  resizable(edit_line);
  list_font.measure(list_font_size);
  all_queries().push_back(this);
}

Query::~Query() {
  auto& all = all_queries();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // The list is not touched: it belongs to the same window and may already be gone.
}

Query* Query::of_window(const Fl_Window* window) {
  if (!window) return nullptr;
  for (Query* q : all_queries())
    if (q->top_window() == window) return q;
  return nullptr;
}

Query* Query::of_widget(const Fl_Widget* widget) {
  if (!widget) return nullptr;
  for (Query* q : all_queries())
    if (q->edit_line == widget) return q;
  return of_window(widget->top_window());
}

void Query::attach_pane(QuelmWidget* pane) {
  pane->prompt_running = &running;
  pane->prompt_hidden = &hidden;
}

// ---- The line ----

std::string Query::line_text() const {
  return std::string(reinterpret_cast<const char*>(edit_line->buf_start),
                     size_t(edit_line->buf_end - edit_line->buf_start));
}

void Query::set_line(const char* text, bool select_all) {
  setting_line = true;
  edit_line->push_undo_off();
  edit_line->undo_off = 1;
  edit_line->value(reinterpret_cast<const unsigned char*>(text ? text : ""));
  edit_line->pop_undo_off();
  edit_line->move_point(edit_line->buf_end);
  if (select_all && edit_line->buf_end > edit_line->buf_start) {
    edit_line->sel_start = edit_line->buf_start;
    edit_line->sel_end = edit_line->buf_end;
    edit_line->sel_kind = 1;
  }
  edit_line->need_refresh = 1;
  edit_line->redraw();
  setting_line = false;
}

void Query::set_label(const char* label) {
  // A hidden prompt misses the window's resizes: it takes its width from its parent first,
  // so that the label's width is measured against the line it will share, and is not scaled
  // again when the window's pack lays the prompt out.
  if (parent() && parent()->w() != w()) Fl_Pack::size(parent()->w(), h());
  label_box->copy_label(label ? label : "");
  fl_font(label_box->labelfont(), label_box->labelsize());
  int width = int(fl_width(label ? label : "")) + 10;
  // In a narrow window a long label gives way, cut, to the line: the answer stays in view.
  int most = std::max(1, w() * 2 / 3);
  label_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | (width > most ? FL_ALIGN_CLIP : 0));
  label_box->size(std::min(width, most), label_box->h());
  init_sizes();
}

void Query::set_dialog_type(QueryType t) {
  if (t == type) return;
  if (type == IMAGE_GRID) n_entries = 0;  // the entries were images, not names
  if (t == FILE_NAME || t == CHOICE) {
    if (pool.empty()) pool.assign(POOL_SIZE, 0);
    if (current_d.empty()) abspath(nullptr, nullptr);
  } else {
    std::vector<unsigned char>().swap(pool);
    n_entries = 0;  // no entry may point into the freed pool
  }
  type = t;
}

// ---- Dialogs ----

intptr_t Query::show(const char* label, QueryType new_type, const char* suffix_patterns,
                     const char* initial, bool unique_confirms, bool exact_case,
                     const char* directory, void** item_list, bool want_index) {
  bool answers_index = want_index || new_type == BARE_INDEX || new_type == IMAGE_GRID;
  // Callers take a re-entry as a cancel: an index dialog answers -1 then.
  if (running) return answers_index ? -1 : 0;
  if (list_font.size != list_font_size + list_font_boost)
    list_font.measure(list_font_size + list_font_boost);
  first_key = true;
  cancelled = false;
  tail_from = -1;
  completed_line.clear();
  index_mode = want_index;
  FileList::clear_hover();
  first_row = 0;
  switch (new_type) {
    case NUMBER:
    case TEXT:
      items = nullptr;
      callback = nullptr;
      break;
    case INCREMENTAL:
      break;
    case BARE_INDEX:
      index_mode = true;
      items = nullptr;
      callback = nullptr;
      break;
    case FILE_NAME:
      callback = nullptr;
      break;
    case CHOICE:
      items = item_list;
      callback = nullptr;
      break;
    case IMAGE_GRID:
      index_mode = true;
      items = item_list;
      callback = nullptr;
      break;
  }
  has_dir = directory != nullptr;
  dir = directory ? directory : "";
  set_label(label);
  has_suffixes = suffix_patterns != nullptr;
  suffixes = suffix_patterns ? suffix_patterns : "";
  set_dialog_type(new_type);
  confirm_unique = unique_confirms;
  case_sensitive = exact_case;

  if (!initial || !*initial || index_mode || strlen(initial) >= sizeof answer) {
    answer[0] = 0;
    set_line("");
  } else {
    set_answer(answer, initial);
    bool select =
        !(type == INCREMENTAL && !confirm_unique) && !(type == FILE_NAME && case_sensitive);
    set_line(answer, select);
  }
  edit_line->show();

  // There is no system menu bar to switch off under X11.
  show();
  redraw();
  if (Fl_Window* top = top_window()) top->redraw();

  // The modal loop: bounded waits, so that timers (and tests) keep running.
  Fl_Widget_Tracker alive(this);
  Fl_Event_Dispatch previous = Fl::event_dispatch();
  Fl::event_dispatch(my_handler);
  while (alive.exists() && running) {
    Fl::wait(0.05);
    if (!alive.exists()) break;
    Fl_Window* top = top_window();
    if (running && (!top || !top->shown())) cancel();  // the window went away
  }
  Fl::event_dispatch(previous);
  if (!alive.exists()) return answers_index ? -1 : 0;

  if (index_mode) return cancelled ? -1 : result;
  if (type == FILE_NAME) {
    if (!answer[0]) return 0;
    const char* base = has_dir ? dir.c_str() : nullptr;
    // A name typed with accented letters names the file in its UTF-8 form, unless a file of
    // the name as typed exists.
    std::string utf8 = disk_name(answer);
    struct stat st;
    const char* typed = abspath(base, answer);
    if (utf8 == answer || (typed && lstat(typed, &st) == 0))
      return reinterpret_cast<intptr_t>(typed);
    return reinterpret_cast<intptr_t>(abspath(base, utf8.c_str()));
  }
  return cancelled ? 0 : reinterpret_cast<intptr_t>(answer);
}

const char* Query::ask(const char* label, QueryType t, const char* initial, const char* directory,
                       const char* suffix_patterns, bool unique_confirms, bool exact_case) {
  return reinterpret_cast<const char*>(show(label, t, suffix_patterns, initial, unique_confirms,
                                            exact_case, directory, nullptr, false));
}

int Query::ask_index(const char* label, QueryType t, void** item_list) {
  // A click on an entry answers at once.
  return int(show(label, t, nullptr, nullptr, true, false, nullptr, item_list, true));
}

bool Query::ask_yes_no(const char* question) {
  if (running) return false;
  Fl_Widget_Tracker alive(this);
  // The question in yes_no_colour, on a background that it can be read on.
  unsigned back = contrast::readable_background(QuelmEdit::yes_no_colour, QuelmEdit::gui_background,
                                                MIN_QUESTION_CONTRAST);
  label_box->labelcolor(QuelmEdit::yes_no_colour);
  label_box->box(FL_FLAT_BOX);
  label_box->color(fl_rgb_color(uchar(back >> 24), uchar(back >> 16), uchar(back >> 8)));
  const char* a = ask(question, TEXT, "Yes");
  if (!alive.exists()) return false;
  label_box->labelcolor(QuelmEdit::gui_foreground);
  label_box->box(FL_NO_BOX);
  return a && (a[0] == 'y' || a[0] == 'Y');
}

void Query::show() {
  if (type == BARE_INDEX) edit_line->hide();
  if (type == FILE_NAME) {
    std::string prefix = answer;
    std::string d = has_dir ? dir : ".";
    int n = list_files(d.c_str(), prefix, true);
    if (n >= 1) {
      bool selected = edit_line->sel_kind != 0;
      std::string typed = answer;
      std::string completed = d == "." ? prefix : (d == "/" ? "/" : d + dir_sep) + prefix;
      if (completed != answer && set_answer(answer, completed)) {
        bool exact = QuelmEdit::fsel_case_sensitive || case_sensitive;
        // A text to replace whole stays selected whole; otherwise what completion added is
        // the part that typing replaces.
        if (selected)
          set_line(answer, true);
        else
          show_completion(completed.size() - prefix.size() +
                          covered_bytes(prefix, typed.c_str(), exact));
      }
      if (n >= 2)
        pop_list();
      else
        hide_list();
    }
  } else if (type == CHOICE) {
    std::string prefix = answer;
    int n = list_items(prefix);
    if (index_mode) {
      if (!typed_pick) edit_line->hide();
      pop_list();
    } else if (n >= 1) {
      if (set_answer(answer, prefix)) set_line(answer);
      if (n >= 2)
        pop_list();
      else
        hide_list();
    }
  } else if (type == IMAGE_GRID) {
    edit_line->hide();
    int n = list_images();
    if (n != 1) pop_list();
  }
  Fl::focus(edit_line);
  running = true;
  Fl_Pack::show();
}

void Query::hide() {
  running = false;
  first_key = false;
  hidden = true;
  Fl_Pack::hide();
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

void Query::confirm() {
  auto take_line = [this] {
    std::string line = line_text();
    for (char& c : line)
      if (static_cast<unsigned char>(c) == CharCode::MONOLINE_NEWLINE) c = '\n';
    set_answer(answer, line);  // the change callback keeps the line shorter than answer
    set_line("");
  };
  Callback cb = callback;
  switch (type) {
    case TEXT:
      take_line();
      hide();
      if (cb) cb(this, answer);
      break;
    case INCREMENTAL:
      take_line();
      hide();
      break;
    case FILE_NAME:
      take_line();
      hide_list();
      hide();
      if (cb) cb(this, abspath(has_dir ? dir.c_str() : nullptr, answer));
      break;
    case CHOICE:
      take_line();
      hide_list();
      edit_line->show();
      hide();
      if (cb) cb(this, answer);
      break;
    case IMAGE_GRID:
      hide_list();
      hide();
      edit_line->show();
      if (cb) cb(this, reinterpret_cast<const char*>(intptr_t(result)));
      break;
    case NUMBER:
    case BARE_INDEX:
      hide();
      break;
  }
}

void Query::cancel() {
  cancelled = true;
  if (index_mode) result = 255;
  if (type != IMAGE_GRID) {
    set_line("");
    answer[0] = 0;
  }
  hide_list();
  hide();
  edit_line->show();
  if (callback) callback(this, nullptr);
}

bool Query::confirm_typed_pick() {
  std::string line = line_text();
  int n = 0;
  for (void** it = items; it && *it; it++) n++;
  if (line.empty()) {
    if (!pick_needed && n > 0) {
      result = 0;
      return true;
    }
    if (client) client->message("Type a name or click one");
    return false;
  }
  // An item named as the line reads, whole or by its base name.
  for (int i = 0; i < n; i++) {
    const char* name = static_cast<const char*>(items[i]);
    const char* slash = strrchr(name, dir_sep);
    if (line == name || (slash && line.find(dir_sep) == std::string::npos && line == slash + 1)) {
      result = i;
      return true;
    }
  }
  if (n_entries == 1) {
    result = item_of_entry(0);
    return true;
  }
  if (client) client->message("%d names match: type more or click one", n_entries);
  return false;
}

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
  std::string line = line_text();
  const char* abs = abspath(has_dir ? dir.c_str() : nullptr, line.c_str());
  struct stat st;
  return abs && stat(abs, &st) == 0 && S_ISDIR(st.st_mode);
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
        if (edit_line->point > edit_line->buf_start)
          edit_line->move_point(edit_line->point - 1);
        else
          edit_line->move_point(edit_line->buf_end - 1);
        edit_line->delete_char(1);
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
  bool exact = QuelmEdit::fsel_case_sensitive || case_sensitive;
  // The bytes of the line the user typed; what follows them, completion added.
  size_t typed = std::string::npos;
  bool pop = false, confirm_now = false;
  // Each pass may descend into a directory; a link to its own directory cannot
  // make it go on for ever.
  for (int pass = 0; pass < 64; pass++) {
    size_t len = strlen(answer);
    bool tab = len && answer[len - 1] == '\t';
    if (tab) {
      // After a directory's '/' the Tab has nothing more to say.
      if (len >= 2 && answer[len - 2] == dir_sep)
        answer[len - 1] = 0;
      else
        answer[len - 1] = dir_sep;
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
      if (tab && typed == std::string::npos) set_line(answer);
      // The list showed what an earlier text matched, maybe in a directory the line has left.
      hide_list();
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

// ---- Event routing while a dialog runs ----

int my_handler(int event, Fl_Window* window) {
  if (!window) return Fl::handle_(event, window);
  Fl_Window* top = window->top_window() ? window->top_window() : window;
  Query* q = nullptr;
  for (Query* each : all_queries())
    if (each->running && each->top_window() == top) q = each;
  if (!q) return Fl::handle_(event, window);
  // Tab takes what completion added to the line. A directory's name then goes on to its '/'
  // (and its list), as a Tab at the end of a name does; any other name stays as completed:
  // "no" Tab gives "notes.txt", not "notes.txt/".
  if (event == FL_KEYDOWN && Fl::event_key() == FL_Tab &&
      !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) && q->take_completion() &&
      !(q->type == FILE_NAME && q->line_names_directory()))
    return 1;
  // A list type hands everything to the list while it shows; a hidden list
  // leaves the line to its own events.
  if (is_list_type(q->type) && q->file_list && q->file_list->visible()) {
    q->file_list->handle(event);
    return 1;
  }
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_PASTE:
      q->edit_line->handle(event);
      return 1;
    default:
      return 0;
  }
}

// ---- Paths ----

namespace {
const process_state::Reset prompt_reset(process_state::PROMPT, [] { Query::current_d.clear(); });
}  // namespace

char* Query::abspath(const char* directory, const char* name) {
  static char buf[PATH_MAX];
  if (current_d.empty()) current_d = paths::current_dir();
  std::string d = directory ? directory : current_d;
  if (!d.empty() && d[0] != '/') d = current_d + "/" + d;  // under the remembered one
  std::string n = name ? name : "";
  // A name opening with '[' is taken whole, as an absolute one.
  std::string out = !n.empty() && n[0] == '[' ? paths::normalise(n)
                                              : paths::absolute(n, d.empty() ? current_d : d);
  if (out.size() >= sizeof buf) return nullptr;  // a cut path would name another file
  memcpy(buf, out.c_str(), out.size() + 1);
  return buf;
}
