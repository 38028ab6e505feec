// The prompt line: its dialogs (the line, the label, showing, confirming, cancelling), their modal
// loop and its event routing, and the names made absolute against the remembered directory.
#include "shell/Query.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/logic/contrast.h"
#include "base/logic/paths.h"
#include "shell/FileList.h"
#include "shell/daemon.h"
#include "shell/logic/file_completion.h"
#include "shell/query_internal.h"
#include "shell/window_look.h"
#include "widget/QuelmWidget.h"
#include "widget/logic/charcode.h"

using query_internal::is_list_type;
using query_internal::set_answer;

namespace {

// Every prompt line alive, to find the one of a window.
std::vector<Query*>& all_queries() {
  static std::vector<Query*> list;
  return list;
}

using file_completion::covered_bytes;
using file_completion::disk_name;

}  // namespace

Query::Query(int x, int y, int w, int h, QuelmEdit* owner_window)
    : Fl_Pack(x, y, w, h), owner(owner_window) {
  Fl_Pack::type(Fl_Pack::HORIZONTAL);
  label_box = new Fl_Box(x, y, 140, h);
  label_box->labelfont(0);
  const WindowLook look = window_look();
  label_box->labelsize(look.font_size);
  label_box->labelcolor(look.foreground);
  label_box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  label_box->labeltype(Fl_Labeltype(platform::fallback_label_type()));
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
  int width = int(platform::text_width(label ? label : "", label ? int(strlen(label)) : 0)) + 10;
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

bool Query::ask_yes_no(const char* question, bool yes_by_default) {
  if (running) return false;
  Fl_Widget_Tracker alive(this);
  // The question in yes_no_colour, on a background that it can be read on.
  const WindowLook look = window_look();
  unsigned back =
      contrast::readable_background(look.question_colour, look.background, MIN_QUESTION_CONTRAST);
  label_box->labelcolor(look.question_colour);
  label_box->box(FL_FLAT_BOX);
  label_box->color(fl_rgb_color(uchar(back >> 24), uchar(back >> 16), uchar(back >> 8)));
  const char* a = ask(question, TEXT, yes_by_default ? "Yes" : "No");
  if (!alive.exists()) return false;
  label_box->labelcolor(window_look().foreground);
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
        bool exact = EditorSettings::fsel_case_sensitive || case_sensitive;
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

char* Query::abspath(const char* directory, const char* name) {
  static char buf[PATH_MAX];
  const std::optional<std::string> out = paths::resolve(quelmd::start_dir, directory, name);
  if (!out || out->size() >= sizeof buf) return nullptr;
  memcpy(buf, out->c_str(), out->size() + 1);
  return buf;
}
